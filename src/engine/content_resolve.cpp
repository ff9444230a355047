// Resolving content: names of objects, components, templates and assets found through an index
// of names built once per tree, and every component field converted once by its kind's rules.
#include "engine/content_loader.hpp"

#include <algorithm>

#include "engine/field_kinds.hpp"

namespace pl::engine {

using json = nlohmann::json;

// Both indexes hold positions in unit.defs, so this runs after the unit's objects are read and
// before a name is resolved. Positions are added in rising order, which keeps each list in file
// order. A second run would add each position again and make every plain name look repeated.
void ContentLoader::IndexNames(RawUnit& unit) {
    const auto& defs = *unit.defs;
    for (size_t i = 0; i < defs.size(); ++i) {
        unit.byName[defs[i].name].push_back(i);
        unit.byParentAndName[{defs[i].parent, defs[i].name}].push_back(i);
    }
}

// The result is an index into unit.defs. A plain name is looked up in the whole unit and must be
// unique there; a name with a slash is walked level by level through byParentAndName.
std::optional<size_t> ContentLoader::ResolveObject(const json& j, const RawUnit& unit,
                                                   const std::string& where) {
    if (!j.is_string())
        return Fail(unit.file, where, "must name an object");
    const std::string& name = j.get_ref<const std::string&>();
    if (name.find('/') != std::string::npos) {
        // A path of names from a top of the unit: follow every object that matches so far
        // (names may repeat), and take the first in the file.
        std::vector<size_t> matches;
        // ReadTree gives a root the parent -1, so the first segment can match only objects at the
        // top.
        std::vector<int> parents = {-1};
        std::string_view rest = name;
        while (!parents.empty()) {
            // For "Door/Handle" the first round looks up "Door" under -1 and leaves "Handle" as
            // the rest. The next finds no slash, and substr with npos then takes all that remains.
            // A trailing slash leaves an empty last segment, which matches only an object whose
            // name is empty.
            const size_t slash = rest.find('/');
            const std::string_view segment = rest.substr(0, slash);
            matches.clear();
            for (int p : parents) {
                auto it = unit.byParentAndName.find({p, segment});
                if (it != unit.byParentAndName.end())
                    matches.insert(matches.end(), it->second.begin(), it->second.end());
            }
            // Leaving before parents is replaced keeps in matches the objects of the last segment,
            // which are the answer.
            if (slash == std::string_view::npos)
                break;
            rest = rest.substr(slash + 1);
            parents.assign(matches.begin(), matches.end());
            if (parents.empty())
                matches.clear();
        }
        if (matches.empty())
            return Fail(unit.file, where, "no object at the path '" + name + "'");
        // Trees are stored in pre-order, so within a tree the smallest index is the object written
        // first.
        return *std::min_element(matches.begin(), matches.end());
    }
    auto it = unit.byName.find(name);
    if (it == unit.byName.end())
        return Fail(unit.file, where, "no object named '" + name + "'");
    if (it->second.size() > 1)
        return Fail(unit.file, where, "more than one object is named '" + name + "'; give a path");
    return it->second.front();
}

// Each required name is compared with every entry of t.objects, whatever its parent, and the first
// one missing stops the load. With nothing required, the result is that of CheckHeldTriggers
// alone.
bool ContentLoader::CheckHolds(const FieldInfo& info, const Template& t, const std::string& file,
                               const std::string& where) {
    for (const std::string& required : info.eachHolds) {
        bool found = false;
        for (const ObjectDef& o : t.objects)
            found = found || o.name == required;
        if (!found)
            return Reject(file, where,
                          "template '" + t.name + "' has no object named '" + required + "'");
    }
    return CheckHeldTriggers(info, t, file, where);
}

// VisitKind picks the Rules type for the kind, whose Read parses the JSON; CheckValue then judges
// the parsed value. The rules for arrays call back here for each element, so elements pass both
// steps too. A null object reference is a present value without an index, not a failure.
std::optional<FieldValue> ContentLoader::Convert(const FieldInfo& info, const json& j,
                                                 const RawUnit& unit, const std::string& where) {
    auto value = VisitKind(
        info.kind, [&](auto rules) { return decltype(rules)::Read(*this, info, j, unit, where); });
    if (!value || !CheckValue(info, *value, unit.file, where))
        return {};
    // The value keeps a pointer to info, which Store reads later, so the FieldInfo must outlive
    // it.
    return FieldValue{&info, std::move(*value)};
}

// Used for plain lists and for tables of records before their items are read. With atLeast at 0 an
// empty array passes.
bool ContentLoader::CheckList(const FieldInfo& info, const json& j, const std::string& file,
                              const std::string& where) {
    if (!j.is_array())
        return Reject(file, where, "must be an array");
    if (j.size() < info.atLeast)
        return Reject(file, where,
                      "must hold at least " + std::to_string(info.atLeast) +
                          (info.atLeast == 1 ? " item" : " items"));
    return true;
}

// A name becomes its position in enumNames. With the names "Off", "On" and "Auto", both "On" and 1
// give 1, while 3 is refused as outside 0 to 2.
std::optional<int> ContentLoader::EnumValue(const FieldInfo& info, const json& j,
                                            const std::string& file, const std::string& where) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        for (size_t i = 0; i < info.enumNames.size(); ++i)
            if (info.enumNames[i] == s)
                return static_cast<int>(i);
        return Fail(file, where, "'" + s + "' is not one of the allowed names");
    }
    // A number written with a fraction, even 1.0, is a float to the JSON library and is refused
    // here.
    if (!j.is_number_integer())
        return Fail(file, where, "must be a name or a number");
    // When Whole fails, n is empty: the range test is skipped and the empty result is passed on.
    auto n = Whole(j, file, where);
    if (n && (*n < 0 || static_cast<size_t>(*n) >= info.enumNames.size()))
        return Fail(file, where,
                    "must be a number from 0 to " + std::to_string(info.enumNames.size() - 1));
    return n;
}

// Returns the index of the object, not of the component. The component itself is fetched from the
// built object when the field is stored.
std::optional<size_t> ContentLoader::ResolveComponent(const FieldInfo& info, const json& j,
                                                      const RawUnit& unit,
                                                      const std::string& where) {
    auto idx = ResolveObject(j, unit, where);
    if (!idx)
        return {};
    // Every object's component types are known before any field is converted.
    const ComponentType* t = registry_.Find(info.componentType);
    // Types are compared by pointer, so the match is exact. If the registry has no such type, t is
    // null, nothing matches and the message says "such".
    bool has = false;
    for (const ComponentDef& cd : (*unit.defs)[*idx].components)
        has = has || (t != nullptr && cd.type == t);
    if (!has)
        return Fail(unit.file, where,
                    "object '" + j.get<std::string>() + "' has no " +
                        (t ? t->name : std::string("such")) + " component");
    return idx;
}

// Unknown keys are looked for first, so a misspelled field is reported by its own name and not as
// a missing one. Values come out in the order of fields, and an absent optional field gets no
// entry. Keys in extraKeys are let through unless a field claims them, in which case they are
// converted as well.
std::optional<std::vector<FieldValue>> ContentLoader::ConvertFields(
    const std::vector<FieldInfo>& fields, const json& j, const RawUnit& unit,
    const std::string& where, const std::set<std::string>& extraKeys) {
    if (!j.is_object())
        return Fail(unit.file, where, "must be an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (extraKeys.count(it.key()))
            continue;
        bool known = false;
        for (const FieldInfo& f : fields)
            known = known || f.name == it.key();
        if (!known)
            return Fail(unit.file, where + "." + it.key(), "is not a field of this type");
    }
    std::vector<FieldValue> out;
    for (const FieldInfo& f : fields) {
        const json* value = Member(j, f.name);
        if (value == nullptr) {
            if (!f.optional)
                return Fail(unit.file, where + "." + f.name, "is missing");
            continue;
        }
        auto v = Convert(f, *value, unit, where + "." + f.name);
        if (!v)
            return {};
        out.push_back(std::move(*v));
    }
    return out;
}

// Needs objects, paths and defs filled in step by ReadTree, and the name indexes built. A false
// result can leave the unit partly converted.
bool ContentLoader::ConvertComponents(RawUnit& unit) {
    // Types first, so that component references can check their targets.
    for (size_t i = 0; i < unit.objects.size(); ++i) {
        const json* cs = Member(*unit.objects[i], "components");
        if (cs == nullptr)
            continue;
        if (!cs->is_array())
            return Reject(unit.file, unit.paths[i] + ".components", "must be an array");
        for (size_t k = 0; k < cs->size(); ++k) {
            const std::string w = unit.paths[i] + ".components" + Index(k);
            const json* type = Member((*cs)[k], "type");
            if (!(*cs)[k].is_object())
                return Reject(unit.file, w, "must be an object");
            if (type == nullptr || !type->is_string())
                return Reject(unit.file, w + ".type", "is missing or not a string");
            const ComponentType* t = registry_.Find(type->get_ref<const std::string&>());
            if (!t)
                return Reject(unit.file, w + ".type",
                              "no component type '" + type->get<std::string>() + "'");
            ComponentDef cd;
            cd.type = t;
            (*unit.defs)[i].components.push_back(std::move(cd));
        }
    }
    // References may now point forward: a field on object 0 can name a component on object 4,
    // whose type is already recorded.
    for (size_t i = 0; i < unit.objects.size(); ++i) {
        const json* cs = Member(*unit.objects[i], "components");
        if (cs == nullptr)
            continue;
        for (size_t k = 0; k < cs->size(); ++k) {
            const std::string w = unit.paths[i] + ".components" + Index(k);
            // The first pass added one ComponentDef for each JSON entry without skipping any, so k
            // means the same component in both lists.
            auto& cd = (*unit.defs)[i].components[k];
            // The first pass has used "type", and "comment" is accepted without being stored;
            // neither needs to be a field of the component.
            auto fields = ConvertFields(cd.type->fields, (*cs)[k], unit, w, {"type", "comment"});
            if (!fields)
                return false;
            cd.fields = std::move(*fields);
        }
    }
    return true;
}

}  // namespace pl::engine
