/*
 * Bridges C++ to the browser page: each EM_JS body runs in JavaScript, and a thin pl::web function
 * passes it C strings or ints and converts what comes back. Strings that JavaScript returns are
 * heap blocks which pass through Taken, so they become owned std::string values and a null pointer
 * becomes nullopt. Some calls use browser features directly, while others go to hook functions the
 * page puts on window and do nothing when the hook is absent. PageStorage ties the storage,
 * console and notice calls into one StorageAccess for WebStore.
 */
#include "app/web/web_page.hpp"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "app/web/web_store.hpp"

namespace {

// The functions below are JavaScript.
// clang-format off
// Strings going to JavaScript are read there with UTF8ToString; strings coming back are
// allocated with _malloc and freed here.
EM_JS(char*, pl_js_storage_items, (const char* prefix), {
    var p = UTF8ToString(prefix);
    var out = {};
    try {
        // Merely reading localStorage can throw when the browser blocks storage, so this access
        // has to stay inside the try.
        var s = window["localStorage"];
        for (var i = 0; i < s["length"]; ++i) {
            var k = s["key"](i);
            // The key is null when the index is past the end, as when another tab removes items
            // during the loop. indexOf giving 0 means the key starts with the prefix.
            if (k !== null && k.indexOf(p) === 0)
                out[k] = s["getItem"](k);
        }
    } catch (e) {
        // Null means storage could not be read. Readable storage with no matching key gives "{}"
        // instead, so callers can tell the two apart.
        return 0;
    }
    var text = JSON.stringify(out);
    var n = lengthBytesUTF8(text) + 1;
    var mem = _malloc(n);
    stringToUTF8(text, mem, n);
    return mem;
});

// Returns 0 when the write throws, for instance when the storage quota is full.
EM_JS(int, pl_js_storage_set, (const char* key, const char* value), {
    try {
        window["localStorage"]["setItem"](UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, pl_js_storage_remove, (const char* key), {
    try {
        window["localStorage"]["removeItem"](UTF8ToString(key));
    } catch (e) {
    }
});

EM_JS(void, pl_js_console, (int level, const char* text), {
    var t = UTF8ToString(text);
    var c = window["console"];
    if (level == 2)
        c["error"](t);
    else if (level == 1)
        c["warn"](t);
    else
        c["log"](t);
});

// The pattern is JSON, so "200" becomes one number and "[100,50,100]" an array. Malformed text
// throws in JSON.parse and is dropped.
EM_JS(void, pl_js_vibrate, (const char* pattern), {
    var n = window["navigator"];
    if (n && typeof n["vibrate"] === "function") {
        try {
            n["vibrate"](JSON.parse(UTF8ToString(pattern)));
        } catch (e) {
        }
    }
});

EM_JS(void, pl_js_beacon, (const char* url, const char* body), {
    var n = window["navigator"];
    if (n && typeof n["sendBeacon"] === "function") {
        try {
            // The Blob carries the JSON content type; a plain string body would be sent as
            // text/plain.
            n["sendBeacon"](UTF8ToString(url),
                            new Blob([UTF8ToString(body)], { "type" : "application/json" }));
        } catch (e) {
        }
    }
});

EM_JS(void, pl_js_share, (const char* text, const char* fileName, const char* packed), {
    var share = window["pitchlineShare"];
    if (typeof share === "function")
        share(UTF8ToString(text), UTF8ToString(fileName), UTF8ToString(packed));
});

EM_JS(void, pl_js_notice, (const char* text, int fatal), {
    var show = window["pitchlineNotice"];
    if (typeof show === "function")
        show(UTF8ToString(text), !!fatal);
});

// The safe area's inset on one side (0 top, 1 right, 2 bottom, 3 left), in CSS pixels.
EM_JS(double, pl_js_safe_inset, (int side), {
    var probe = document["getElementById"]("safe-area");
    if (!probe) return 0;
    var style = window["getComputedStyle"](probe);
    var names = ["paddingTop", "paddingRight", "paddingBottom", "paddingLeft"];
    var v = parseFloat(style[names[side]]);
    return isFinite(v) && v > 0 ? v : 0;
});

// A parameter that is present but empty, as in "?a=", gives an empty string; only an absent one
// gives null.
EM_JS(char*, pl_js_query, (const char* name), {
    var v = new URLSearchParams(window["location"]["search"])["get"](UTF8ToString(name));
    if (v === null)
        return 0;
    var n = lengthBytesUTF8(v) + 1;
    var mem = _malloc(n);
    stringToUTF8(v, mem, n);
    return mem;
});

EM_JS(void, pl_js_show_screen, (const char* screen), {
    var show = window["pitchlineScreen"];
    if (typeof show === "function")
        show(UTF8ToString(screen));
});

// 1 unless the page found the save held by another tab (no Web Locks: 1, as before).
EM_JS(int, pl_js_prefers_reduced_motion, (), {
    var w = window;
    if (typeof w["matchMedia"] !== "function")
        return 0;
    return w["matchMedia"]("(prefers-reduced-motion: reduce)")["matches"] ? 1 : 0;
});

// Only a value of exactly false gives 0, so an unset flag counts as held.
EM_JS(int, pl_js_save_held, (), {
    return window["pitchlineSaveHeld"] === false ? 0 : 1;
});

EM_JS(void, pl_js_suspend_sound, (int suspended), {
    var set = window["pitchlineSound"];
    if (typeof set === "function")
        set(!!suspended);
});

// clang-format on

std::optional<std::string> Taken(char* text) {
    if (!text) {
        return std::nullopt;
    }
    // The copy must be made before the free, since the block is gone afterwards.
    std::string s(text);
    std::free(text);
    return s;
}

}  // namespace

namespace pl::web {

std::optional<std::string> StorageItems(const std::string& prefix) {
    return Taken(pl_js_storage_items(prefix.c_str()));
}

bool StorageSet(const std::string& key, const std::string& value) {
    return pl_js_storage_set(key.c_str(), value.c_str()) != 0;
}

void StorageRemove(const std::string& key) {
    pl_js_storage_remove(key.c_str());
}

void Console(int level, const std::string& text) {
    pl_js_console(level, text.c_str());
}

void Vibrate(const std::string& patternJson) {
    pl_js_vibrate(patternJson.c_str());
}

void Beacon(const std::string& url, const std::string& body) {
    pl_js_beacon(url.c_str(), body.c_str());
}

void ShareRace(const std::string& recording, const std::string& fileName,
               const std::string& packed) {
    pl_js_share(recording.c_str(), fileName.c_str(), packed.c_str());
}

void Notice(const std::string& text, bool fatal) {
    pl_js_notice(text.c_str(), fatal ? 1 : 0);
}

// The side numbers must match the order of names in pl_js_safe_inset. A computed padding of "47px"
// arrives as 47; a missing element, or an unparsable or negative value, gives 0.
layout::Insets SafeArea() {
    layout::Insets in;
    in.top = static_cast<float>(pl_js_safe_inset(0));
    in.right = static_cast<float>(pl_js_safe_inset(1));
    in.bottom = static_cast<float>(pl_js_safe_inset(2));
    in.left = static_cast<float>(pl_js_safe_inset(3));
    return in;
}

std::optional<std::string> Query(const std::string& name) {
    return Taken(pl_js_query(name.c_str()));
}

void ShowScreen(const std::string& screenJson) {
    pl_js_show_screen(screenJson.c_str());
}

bool PrefersReducedMotion() {
    return pl_js_prefers_reduced_motion() == 1;
}

bool SaveHeld() {
    return pl_js_save_held() == 1;
}

void SuspendSound(bool suspended) {
    pl_js_suspend_sound(suspended ? 1 : 0);
}

// The lambdas capture nothing, so the returned StorageAccess can be copied and kept without
// lifetime concerns.
StorageAccess WebStore::PageStorage() {
    StorageAccess a;
    a.items = [](std::map<std::string, std::string>& out) {
        auto text = StorageItems(kPrefix);
        if (!text) {
            return false;
        }
        // With exceptions turned off, bad JSON yields a discarded value, which the is_object check
        // below rejects.
        auto j = nlohmann::json::parse(*text, nullptr, false);
        if (!j.is_object()) {
            return false;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            // An item removed between reading its key and its value arrives as JSON null. Skipping
            // non-strings also keeps get from throwing.
            if (it.value().is_string()) {
                // Keys keep their prefix, and entries already in the map stay unless the same key
                // is read again.
                out[it.key()] = it.value().get<std::string>();
            }
        }
        return true;
    };
    a.set = [](const std::string& k, const std::string& v) { return StorageSet(k, v); };
    a.remove = [](const std::string& k) { StorageRemove(k); };
    a.held = [] { return SaveHeld(); };
    // Level 1 sends the line to the console as a warning.
    a.console = [](const std::string& line) { Console(1, line); };
    a.notice = [](const std::string& text) { Notice(text); };
    return a;
}

}  // namespace pl::web
