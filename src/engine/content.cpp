// Reads the scene file and the files it names, converts every component field once, and
// checks references and ranges, so that a broken content file stops the load with its file,
// its field and the rule it breaks.
//
// Nothing here throws (the web build has no exceptions): every reader returns a result, and
// the first failure is kept with its file and field path. Trees are read with a stack of their
// own, never by recursion, so a deep file cannot exhaust the program's stack, and references
// are found through an index of names built once per tree.
#include "engine/content.hpp"

#include <deque>

#include "engine/content_loader.hpp"

#include "engine/synth/synth.hpp"

namespace pl::engine {

using json = nlohmann::json;

namespace {

// Returns what stands before the last slash: "data/race/game.json" gives "data/race". A bare
// "game.json" gives ".", so that joining the folder, a slash and a file name still makes a
// relative path.
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Reads the optional sections straight into content_; a section that is absent leaves what
// content_ already holds. Returning false stops the load at the first failure, and Content::Load
// then throws away whatever was filled in so far.
bool ContentLoader::ReadSettings(const json& game, const std::string& shown) {
    if (const json* p = Member(game, "physics")) {
        if (!p->is_object())
            return Reject(shown, "physics", "must be an object");
        if (!KnownKeys(*p, {"gravity", "rate", "comment"}, shown, "physics", "the physics"))
            return false;
        if (!OptionalNumber(*p, "gravity", content_.gravity_, shown, "physics") ||
            !OptionalNumber(*p, "rate", content_.physicsRate_, shown, "physics"))
            return false;
        // Written as a negated range so that a NaN fails too, since every comparison with it is
        // false. The check also runs when "rate" is absent, on the value content_ already holds.
        if (!(content_.physicsRate_ >= 10 && content_.physicsRate_ <= 1000))
            return Reject(shown, "physics.rate", "must be between 10 and 1000 steps per second");
        if (!InRange(content_.gravity_, -kMaxContentGravity, kMaxContentGravity, false, shown,
                     "physics.gravity"))
            return false;
    }
    if (const json* ms = Member(game, "materials")) {
        if (!ms->is_array())
            return Reject(shown, "materials", "must be an array");
        for (size_t i = 0; i < ms->size(); ++i) {
            const std::string w = "materials" + Index(i);
            if (!KnownKeys((*ms)[i], {"name", "color", "comment"}, shown, w, "a material"))
                return false;
            auto name = ItemName((*ms)[i], shown, w);
            if (!name)
                return false;
            Material m;
            m.name = *name;
            if (const json* color = Member((*ms)[i], "color")) {
                auto c = ColorOf(*color, shown, w + ".color");
                if (!c)
                    return false;
                m.color = *c;
            }
            content_.materials_.push_back(m);
        }
    }
    if (const json* gs = Member(game, "mixerGroups")) {
        if (!gs->is_array())
            return Reject(shown, "mixerGroups", "must be an array");
        for (size_t i = 0; i < gs->size(); ++i) {
            const std::string w = "mixerGroups" + Index(i);
            if (!KnownKeys((*gs)[i], {"name", "volume", "comment"}, shown, w, "a mixer group"))
                return false;
            auto name = ItemName((*gs)[i], shown, w);
            if (!name)
                return false;
            MixerGroup g;
            g.name = *name;
            // The range is tested only once the number has been read. A group without "volume" has
            // its default value tested in the same way.
            if (!OptionalNumber((*gs)[i], "volume", g.volume, shown, w) ||
                !InRange(g.volume, 0, 1, false, shown, w + ".volume"))
                return false;
            content_.groups_.push_back(g);
        }
    }
    return true;
}

// A scene without "sounds" is valid and adds no clips. The recipe file is looked up in the scene
// file's folder, and from there on failures are reported against the recipe file instead of the
// scene file.
bool ContentLoader::ReadSounds(const json& game, const std::string& shown) {
    const json* sounds = Member(game, "sounds");
    if (sounds == nullptr)
        return true;
    // The type test must come first, because get_ref may only be asked for a string when the value
    // is one.
    if (!sounds->is_string() || sounds->get_ref<const std::string&>().empty())
        return Reject(shown, "sounds", "must name a recipe file");
    const std::string rel = sounds->get<std::string>();
    std::string text;
    if (const FileRead r = ReadFile(content_.folder_ + "/" + rel, text); r != FileRead::Read)
        return Reject(rel, "(file)", Why(r));
    // The digest takes the raw text before it is parsed, so an edit to whitespace alone counts as
    // a change of content too.
    Fold(rel, text);
    // Syntax, range and nesting are checked here, with the field; the recipes themselves
    // by the synthesizer.
    std::optional<json> recipes = ParseText(text, rel);
    if (!recipes)
        return false;
    // Clips are gathered in a local list and moved into content_ only after synthesis has
    // succeeded as a whole.
    std::vector<AudioClip> clips;
    std::string err;
    if (!SynthesizeClips(*recipes, clips, &err, &content_.sounds_))
        return Reject(rel, "(recipes)", err);
    for (auto& c : clips)
        content_.clips_.push_back(std::move(c));
    return true;
}

// Reads the template trees without converting their components. Each template leaves a RawUnit in
// `units`, which Load converts once all names are known. Both deques belong to the caller because
// they have to outlast this call.
bool ContentLoader::ReadTemplates(const json& game, const std::string& shown,
                                  std::deque<json>& files, std::deque<RawUnit>& units) {
    const json* ts = Member(game, "templates");
    if (ts == nullptr)
        return true;
    if (!ts->is_array())
        return Reject(shown, "templates", "must be an array of file names");
    for (size_t i = 0; i < ts->size(); ++i) {
        if (!(*ts)[i].is_string() || (*ts)[i].get_ref<const std::string&>().empty())
            return Reject(shown, "templates" + Index(i), "must be a file name");
        const std::string file = (*ts)[i].get<std::string>();
        auto parsed = ParseFile(content_.folder_ + "/" + file, file);
        if (!parsed)
            return false;
        // Adding to the end of a deque does not move its elements, so `tf` and references to
        // earlier documents stay valid as more files are read.
        const json& tf = files.emplace_back(std::move(*parsed));
        if (!KnownKeys(tf, {"templates", "comment"}, file, "", "a template file"))
            return false;
        const json* list = Member(tf, "templates");
        if (list == nullptr || !list->is_array())
            return Reject(file, "templates", "must be an array of templates");
        for (size_t k = 0; k < list->size(); ++k) {
            const std::string w = "templates" + Index(k);
            if (!KnownKeys((*list)[k], {"name", "object", "comment"}, file, w, "a template"))
                return false;
            auto name = ItemName((*list)[k], file, w);
            if (!name)
                return false;
            // Looks through the templates of all files read so far, so a name repeated in another
            // file is caught and reported at its second use. It must run before emplace_back
            // below, or the template would find itself.
            if (content_.FindTemplate(*name))
                return Reject(file, w + ".name", "template '" + *name + "' is defined twice");
            const json* object = Member((*list)[k], "object");
            if (object == nullptr)
                return Reject(file, w + ".object", "is missing");
            Template& t = content_.templates_.emplace_back();
            t.name = *name;
            t.file = file;
            RawUnit& u = units.emplace_back();
            u.file = file;
            // The unit keeps a pointer into the template just added and is used again after later
            // ones are added, so templates_ must not move its elements as it grows.
            u.defs = &t.objects;
            if (!ReadTree(*object, w + ".object", u) || !CheckBodySizes(u))
                return false;
            IndexNames(u);
        }
    }
    return true;
}

// Runs in two passes: first settings, sounds and all object trees are read, then components are
// converted. Materials, mixer groups, clips and template names are therefore all in content_
// before the first component is converted.
bool ContentLoader::Load(const std::string& gameFile) {
    content_.folder_ = FolderOf(gameFile);
    const std::string& shown = gameFile;
    auto parsed = ParseFile(gameFile, shown);
    if (!parsed)
        return false;
    const json& game = *parsed;
    if (!KnownKeys(game,
                   {"scene", "physics", "materials", "mixerGroups", "sounds", "templates",
                    "objects", "comment"},
                   shown, "", "the scene file"))
        return false;
    const json* sceneName = Member(game, "scene");
    if (sceneName == nullptr || !sceneName->is_string())
        return Reject(shown, "scene", "is missing or not a string");
    content_.scene_.name = sceneName->get<std::string>();
    content_.scene_.file = shown;
    if (!ReadSettings(game, shown) || !ReadSounds(game, shown))
        return false;

    // Templates: read every tree first, so that templates may name each other.
    std::deque<json> files;
    std::deque<RawUnit> units;
    if (!ReadTemplates(game, shown, files, units))
        return false;
    // All top-level objects go into one unit, so the scene is size-checked and name-indexed once
    // as a whole, whereas each template has a unit of its own.
    RawUnit sceneUnit;
    sceneUnit.file = shown;
    sceneUnit.defs = &content_.scene_.objects;
    const json* objs = Member(game, "objects");
    if (objs == nullptr || !objs->is_array())
        return Reject(shown, "objects", "must be an array of objects");
    for (size_t i = 0; i < objs->size(); ++i)
        if (!ReadTree((*objs)[i], "objects" + Index(i), sceneUnit))
            return false;
    if (!CheckBodySizes(sceneUnit))
        return false;
    IndexNames(sceneUnit);
    // Conversion must wait until here: a template may name one from a later file, and that one is
    // registered only when ReadTemplates has finished.
    for (RawUnit& u : units)
        if (!ConvertComponents(u))
            return false;
    return ConvertComponents(sceneUnit);
}

// Shortens long field paths by folding four or more equal neighbouring steps into one.
// "a.b.b.b.b.c" splits into "a", ".b" four times and ".c", and comes out as "a(.b x4).c"; with
// only three ".b" steps it would be written out in full.
std::string ContentError::Message() const {
    // The steps of the field path, each from one '.' to the next.
    std::vector<std::string_view> steps;
    const std::string_view path = where;
    for (size_t at = 0; at < path.size();) {
        // After the first step, `at` stands on the dot that opens the step. Searching from `at`
        // itself would find that same dot, give an empty step and never advance.
        const size_t next = path.find('.', at + 1);
        const size_t end = next == std::string_view::npos ? path.size() : next;
        steps.push_back(path.substr(at, end - at));
        at = end;
    }
    constexpr size_t kLongRun = 4;
    std::string said;
    for (size_t i = 0; i < steps.size();) {
        size_t run = 1;
        while (i + run < steps.size() && steps[i + run] == steps[i])
            ++run;
        if (run >= kLongRun)
            said += "(" + std::string(steps[i]) + " x" + std::to_string(run) + ")";
        else
            for (size_t k = 0; k < run; ++k)
                said += steps[i];
        // Skips the whole run, which is at least 1, so the loop always moves on.
        i += run;
    }
    return file + ": " + said + ": " + what;
}

// Returns either complete content or nullptr, never a half-filled object: on failure the
// unique_ptr destroys what was read. `error` may be null when the caller does not need the reason.
std::unique_ptr<Content> Content::Load(const std::string& gameFile,
                                       const ComponentRegistry& registry, ContentError* error) {
    auto content = std::unique_ptr<Content>(new Content());
    ContentLoader loader(*content, registry);
    if (!loader.Load(gameFile)) {
        if (error)
            *error = loader.error();
        return nullptr;
    }
    return content;
}

// Mixes a file's name and text into the running digest. Each byte is XORed in and the result
// multiplied, wrapping at 64 bits, so the order in which files are folded affects the version.
void ContentLoader::Fold(const std::string& name, const std::string& text) {
    // Named as within the content's folder, so that the same files anywhere are one version.
    const std::string& folder = content_.folder_;
    std::string_view within = name;
    // The size test guards the index after it. Requiring a slash right after the folder keeps
    // "data2/a.json" whole when the folder is "data", while "data/a.json" becomes "a.json".
    if (within.size() > folder.size() && within.substr(0, folder.size()) == folder &&
        within[folder.size()] == '/')
        within.remove_prefix(folder.size() + 1);
    constexpr uint64_t kPrime = 1099511628211ull;
    auto fold = [&](std::string_view bytes) {
        // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed,
        // and the digest would differ between platforms.
        for (const char c : bytes)
            content_.digest_ = (content_.digest_ ^ static_cast<unsigned char>(c)) * kPrime;
    };
    fold(within);
    // The zero byte separates name from text, so name "ab" with text "c" differs from "a" with
    // "bc". The length is given because a view made from the literal alone would stop at the zero
    // and be empty.
    fold(std::string_view("\0", 1));
    fold(text);
}

// Writes the digest as 16 hex digits, filling from the right with the lowest four bits first; a
// digest of 0x1f gives fourteen zeros and then "1f".
std::string Content::version() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i)
        out[static_cast<size_t>(15 - i)] = kHex[(digest_ >> (4 * i)) & 0xf];
    return out;
}

// Returns the first exact match, or nullptr. The pointer refers to an element held by this
// Content, so it must not be used after the Content is gone.
const Template* Content::FindTemplate(std::string_view name) const {
    for (const Template& t : templates_)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Searches in the order the scene file lists the materials, so the earliest entry with the name is
// the one returned.
const Material* Content::FindMaterial(std::string_view name) const {
    for (const Material& m : materials_)
        if (m.name == name)
            return &m;
    return nullptr;
}

}  // namespace pl::engine
