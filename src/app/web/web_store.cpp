/*
 * Answers reads from maps in memory and copies each change to the browser's storage. The
 * constructor fills those maps once, so storage is not read again afterwards. A setter changes
 * memory first and then writes; a key whose write is refused, or comes while others wait, joins a
 * waiting set. EndFrame and Flush empty those sets through WriteUnsaved, and only in the tab that
 * holds the save.
 */
#include "app/web/web_store.hpp"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace pl::web {

// Takes an optional minus and one to ten digits, so an empty text or a lone "-" fails. Ten digits
// cannot overflow strtoll, which leaves the range check to settle the rest: "2147483647" passes,
// "2147483648" does not. `out` is untouched on failure.
bool ParseStoredInt(const std::string& text, int32_t& out) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 10) {
        return false;
    }
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return false;
        }
    }
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

WebStore::WebStore(StorageAccess access) : access_(std::move(access)) {
    held_ = !access_.held || access_.held();
    if (!held_) {
        access_.console("pitchline: another tab holds the save; this one saves nothing");
        access_.notice(kOtherTab);
        // Keeps Refused() silent from here on, so the player sees the other-tab message alone.
        told_ = true;
    }
    std::map<std::string, std::string> items;
    // Unreadable storage leaves the maps empty, but later writes are still tried.
    if (!access_.items(items)) {
        Refused();
        return;
    }
    const std::string prefix = kPrefix;
    const std::string textPrefix = kTextPrefix;
    for (const auto& [key, text] : items) {
        // Must come before the number test: the text prefix itself begins with kPrefix, so a text
        // would otherwise be parsed as a number and moved to the backup key.
        if (key.compare(0, textPrefix.size(), textPrefix) == 0) {
            texts_[key.substr(textPrefix.size())] = text;
            continue;
        }
        if (key.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string name = key.substr(prefix.size());
        int32_t v = 0;
        if (ParseStoredInt(text, v)) {
            values_[name] = v;
            continue;
        }
        if (!held_) {
            continue;  // the tab that holds the save keeps it aside
        }
        // Written by something else: kept aside, read as absent.
        const std::string backup = kBackupPrefix + name;
        const bool kept = access_.set(backup, text);
        access_.remove(key);
        access_.console("pitchline: the stored value of \"" + name + "\" is not a saved number; " +
                        (kept ? "it is kept as \"" + backup + "\"" : "it could not be kept") +
                        " and the game reads the key as absent");
    }
}

int32_t WebStore::GetInt(std::string_view key) {
    const std::string k(key);
    // A stored 0 counts as saved and wins over a presumed value.
    if (auto it = values_.find(k); it != values_.end()) {
        return it->second;
    }
    auto presumed = presumed_.find(k);
    return presumed == presumed_.end() ? 0 : presumed->second;
}

void WebStore::SetInt(std::string_view key, int32_t value) {
    const std::string k(key);
    values_[k] = value;
    if (!held_ || !unsaved_.empty()) {
        unsaved_.insert(k);  // written in order with the others at the next try
        return;
    }
    if (!Write(k, value)) {
        unsaved_.insert(k);
        framesToRetry_ = kRetryFrames;
        Refused();
        if (listener_) {
            listener_(kCannotSave);
        }
    }
}

std::string WebStore::GetText(std::string_view key) {
    auto it = texts_.find(std::string(key));
    return it == texts_.end() ? std::string() : it->second;
}

void WebStore::SetText(std::string_view key, std::string text) {
    const std::string k(key);
    texts_[k] = std::move(text);
    // A text waits behind refused numbers as well as refused texts.
    const bool waiting = !unsaved_.empty() || !unsavedTexts_.empty();
    if (!held_ || waiting) {
        unsavedTexts_.insert(k);
        return;
    }
    if (!WriteText(k)) {
        unsavedTexts_.insert(k);
        framesToRetry_ = kRetryFrames;
        Refused();
        if (listener_) {
            listener_(kCannotSave);
        }
    }
}

void WebStore::EndFrame() {
    // The countdown comes last in the condition, so it runs only while something waits: set to 60,
    // it leads to a try at the 60th call.
    if (held_ && (!unsaved_.empty() || !unsavedTexts_.empty()) && --framesToRetry_ <= 0) {
        WriteUnsaved();
    }
}

bool WebStore::Flush() {
    return (unsaved_.empty() && unsavedTexts_.empty()) || (held_ && WriteUnsaved());
}

// Each key leaves its set only once written, so a refusal halfway keeps just the rest for the next
// try. Values are looked up now, so a key changed several times while waiting is written once,
// with its latest value. The listener's empty text, meaning no problem, is sent only when both
// sets are empty.
bool WebStore::WriteUnsaved() {
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        if (!Write(*it, values_[*it])) {
            framesToRetry_ = kRetryFrames;
            return false;
        }
        it = unsaved_.erase(it);
    }
    for (auto it = unsavedTexts_.begin(); it != unsavedTexts_.end();) {
        if (!WriteText(*it)) {
            framesToRetry_ = kRetryFrames;
            return false;
        }
        it = unsavedTexts_.erase(it);
    }
    access_.console("pitchline: the browser keeps the progress again");
    if (listener_) {
        listener_("");
    }
    return true;
}

bool WebStore::Write(const std::string& key, int32_t value) {
    return access_.set(kPrefix + key, std::to_string(value));
}

bool WebStore::WriteText(const std::string& key) {
    return access_.set(kTextPrefix + key, texts_[key]);
}

void WebStore::Refused() {
    if (told_) {
        return;
    }
    told_ = true;
    access_.console("pitchline: the browser's storage refuses the progress; playing on in memory");
    access_.notice(kCannotSave);
}

}  // namespace pl::web
