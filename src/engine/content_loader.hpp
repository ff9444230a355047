// The content loader, one class whose steps live in files by what they do: parsing JSON text
// into checked values (content_parse.cpp), reading object trees (content_trees.cpp), resolving
// references and templates into component fields (content_resolve.cpp), checking what a race
// can play (content_check.cpp), and the scene file that ties them together (content.cpp). Only
// those files (and field_kinds.hpp's rules, through the loader they are given) use this class.
#pragma once

#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content.hpp"

namespace pl::engine {

class ContentLoader {
  public:
    using json = nlohmann::json;

    /// One object tree of a file before its components are converted.
    struct RawUnit {
        std::string file;
        std::vector<const json*> objects;
        std::vector<std::string> paths;  // field path of each object
        std::vector<ObjectDef>* defs = nullptr;
        // Objects by name, and by their parent and name (for paths of names); pre-order indices.
        std::unordered_map<std::string_view, std::vector<size_t>> byName;
        std::map<std::pair<int, std::string_view>, std::vector<size_t>> byParentAndName;
    };

    // The first failure stops the load; readers return an empty result after it.
    struct Failed {
        template <class T>
        operator std::optional<T>() const {
            return std::nullopt;
        }
    };

    ContentLoader(Content& c, const ComponentRegistry& r) : content_(c), registry_(r) {}

    const ContentError& error() const { return error_; }
    const Content& content() const { return content_; }

    enum class FileRead { Read, Unreadable, NotRegular };
    // The whole of a file; only a regular file is read (a FIFO would hang the load).
    static FileRead ReadFile(const std::string& path, std::string& out);
    // Folds a file read for the content into its version.
    void Fold(const std::string& name, const std::string& text);
    // Why a file was not read, as a refusal says it.
    static const char* Why(FileRead r);
    // An array place in a field path: "[i]".
    static std::string Index(size_t i);
    // The value of `key` in the object `j`, or nullptr when absent (or `j` is no object).
    static const json* Member(const json& j, std::string_view key);

    // ---- Failures: the first one is kept -------------------------------------------------------

    Failed Fail(const std::string& file, const std::string& where, const std::string& what);

    // The same, for a step that returns whether it went well.
    bool Reject(const std::string& file, const std::string& where, const std::string& what);

    // ---- Parsing: JSON text and checked values (content_parse.cpp) -----------------------------

    std::optional<json> ParseFile(const std::string& path, const std::string& shown);

    std::optional<json> ParseText(const std::string& text, const std::string& shown);

    std::optional<float> Number(const json& j, const std::string& file, const std::string& where);
    // True, with the value in `out`, when Number would take `j` as it is (most do); false
    // leaves `out` alone, and Number then says why not.
    static bool PlainNumber(const json& j, float& out);

    std::optional<int> Whole(const json& j, const std::string& file, const std::string& where);

    std::optional<bool> Boolean(const json& j, const std::string& file, const std::string& where);

    std::optional<std::string> Text(const json& j, const std::string& file,
                                    const std::string& where);

    // One of `names`, given as a string; `fallback` when the field is absent.
    std::optional<std::string> Choice(const json& parent, const char* key, const char* fallback,
                                      std::initializer_list<std::string_view> names,
                                      const std::string& file, const std::string& where);

    std::optional<Vec3> Vector(const json& j, const std::string& file, const std::string& where);

    std::optional<Color> ColorOf(const json& j, const std::string& file, const std::string& where);

    // Reads an optional number field of `parent` into `out`.
    bool OptionalNumber(const json& parent, const char* key, float& out, const std::string& file,
                        const std::string& where);

    bool OptionalBoolean(const json& parent, const char* key, bool& out, const std::string& file,
                         const std::string& where);

    bool OptionalVector(const json& parent, const char* key, Vec3& out, const std::string& file,
                        const std::string& where);

    // The name of a list item (material, mixer group, template): a string field "name".
    std::optional<std::string> ItemName(const json& item, const std::string& file,
                                        const std::string& where);

    // ---- Object trees (content_trees.cpp) ------------------------------------------------------

    // Reads the tree at `root` into `unit` in pre-order, with a stack of its own.
    bool ReadTree(const json& root, const std::string& rootWhere, RawUnit& unit);

    bool ReadObject(const json& j, int parent, const std::string& file, const std::string& where,
                    RawUnit& unit);

    std::optional<BodyDef> ReadBody(const json& j, const std::string& file,
                                    const std::string& where);

    // ---- References, templates and component fields (content_resolve.cpp) ----------------------

    // The unit's index of names, once every object has been read.
    static void IndexNames(RawUnit& unit);

    std::optional<size_t> ResolveObject(const json& j, const RawUnit& unit,
                                        const std::string& where);

    // A template that the game looks into must hold the objects it looks up there.
    bool CheckHolds(const FieldInfo& info, const Template& t, const std::string& file,
                    const std::string& where);

    // A field's value, read by the rules of its kind.
    std::optional<FieldValue> Convert(const FieldInfo& info, const json& j, const RawUnit& unit,
                                      const std::string& where);

    bool CheckList(const FieldInfo& info, const json& j, const std::string& file,
                   const std::string& where);

    std::optional<int> EnumValue(const FieldInfo& info, const json& j, const std::string& file,
                                 const std::string& where);

    std::optional<size_t> ResolveComponent(const FieldInfo& info, const json& j,
                                           const RawUnit& unit, const std::string& where);

    std::optional<std::vector<FieldValue>> ConvertFields(const std::vector<FieldInfo>& fields,
                                                         const json& j, const RawUnit& unit,
                                                         const std::string& where,
                                                         const std::set<std::string>& extraKeys);

    bool ConvertComponents(RawUnit& unit);

    /// The item of `list` (templates, materials, clips, mixer groups) that `j` names.
    template <class List>
    std::optional<const void*> ByName(const List& list, const json& j, const std::string& file,
                                      const std::string& where, const std::string& what) {
        if (!j.is_string())
            return Fail(file, where, "must name a " + what);
        const std::string& name = j.get_ref<const std::string&>();
        for (const auto& item : list)
            if (item.name == name)
                return static_cast<const void*>(&item);
        return Fail(file, where, "no " + what + " named '" + name + "'");
    }

    // ---- Checks: what a race can play (content_check.cpp) ----------------------------------

    // `v` from `least` to `most` (more than `least` when `aboveLeast`), or a refusal that says
    // the range and the value.
    bool InRange(double v, double least, double most, bool aboveLeast, const std::string& file,
                 const std::string& where);
    // The same for the field at `where` followed by `tail` (".scale[0]"), a path that is only
    // put together for a refusal: most values pass.
    bool InRange(double v, double least, double most, bool aboveLeast, const std::string& file,
                 const std::string& where, const char* tail);
    // Every key of the object `j` is one of `keys`; `of` says what `j` is ("a body").
    bool KnownKeys(const json& j, std::initializer_list<std::string_view> keys,
                   const std::string& file, const std::string& where, const char* of);
    // A value read for a field, against the field's range or the values it knows.
    bool CheckValue(const FieldInfo& info, const FieldValue::Value& v, const std::string& file,
                    const std::string& where);
    // Every object of a tree within reach and every collider of a size the physics keeps
    // exact, once the scales above them apply.
    bool CheckBodySizes(const RawUnit& unit);
    // The triggers that a template named by the field must hold.
    bool CheckHeldTriggers(const FieldInfo& info, const Template& t, const std::string& file,
                           const std::string& where);

    // ---- The scene file (content.cpp) ----------------------------------------------------------

    bool ReadSettings(const json& game, const std::string& shown);

    bool ReadSounds(const json& game, const std::string& shown);

    // Reads every template file; `files` keeps their JSON alive while the units point into it.
    bool ReadTemplates(const json& game, const std::string& shown, std::deque<json>& files,
                       std::deque<RawUnit>& units);

    bool Load(const std::string& gameFile);

  private:
    Content& content_;
    const ComponentRegistry& registry_;
    ContentError error_;
    bool failed_ = false;
};

}  // namespace pl::engine
