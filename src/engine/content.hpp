// Game content as data: the scene, templates, materials, mixer groups and clips, loaded from
// JSON and checked before anything runs.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/physics_world.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/render.hpp"

namespace pl {

struct ObjectDef;

/// A stored object tree. `objects` lists the tree in pre-order; object 0 is the root.
struct Template {
    std::string name;
    std::string file;
    std::vector<ObjectDef> objects;
};

namespace engine {

/// A value of a field, converted from JSON once at load.
struct FieldValue {
    using Value = std::variant<std::monostate, float, int, bool, std::string, Vec3, Color,
                               const void*, size_t /* object index in the unit */,
                               std::vector<FieldValue>, std::vector<std::vector<FieldValue>>>;
    const FieldInfo* info = nullptr;
    Value value;
};

struct ComponentDef {
    const ComponentType* type = nullptr;
    std::vector<FieldValue> fields;  // one per field given in the content
};

/// How a body is made for an object; collider sizes are multiplied by the object's world
/// scale when the body is created.
struct BodyDef {
    BodyDesc desc;
    std::vector<float> depths;  // z extent of each collider, before scale
    std::vector<float> centersZ;
};

}  // namespace engine

struct ObjectDef {
    std::string name;
    std::string tag;
    bool active = true;
    bool ui = false;
    Vec3 position{};
    Vec3 euler{};
    Vec3 scale{1, 1, 1};
    int parent = -1;  // index in the unit, -1 for the root(s)
    std::optional<engine::BodyDef> body;
    std::vector<engine::ComponentDef> components;
};

namespace engine {

/// A loaded scene definition: top-level objects and their trees, in pre-order.
struct SceneDef {
    std::string name;
    std::string file;
    std::vector<ObjectDef> objects;
};

/// Objects nested inside objects, at most (the game's own go five deep).
inline constexpr int kMaxObjectDepth = 100;
/// JSON arrays and objects nested inside each other in any content file, at most.
inline constexpr size_t kMaxContentNesting = 2 * kMaxObjectDepth + 24;

/// Every number in the content lies within ±this: far beyond the game's levels (about 2,000
/// units long) and tunings, and well inside what a float and the physics keep exact.
inline constexpr double kMaxContentMagnitude = 100000;
/// Scales and collider sizes, in every axis (colliders also once the scales above them apply).
inline constexpr double kMinContentSize = 0.0001;
inline constexpr double kMaxContentSize = 10000;
/// The strongest pull the physics is given, in units per second squared.
inline constexpr double kMaxContentGravity = 1000;

/// Where and what went wrong in a content file.
struct ContentError {
    std::string file;
    std::string where;  // the field path, e.g. objects[3].components[0].movementSpeed
    std::string what;
    /// "file: where: what", with a field of a run of the same step many times over (a chain
    /// of objects nested too deep) said once with its count: objects[0](.children[0] x100).
    std::string Message() const;
};

class Content {
  public:
    /// Loads `gameFile` (the scene file) and every file it names, relative to its folder.
    /// Returns nullptr and fills `error` when anything is missing, mistyped or unknown.
    static std::unique_ptr<Content> Load(const std::string& gameFile,
                                         const ComponentRegistry& registry, ContentError* error);

    const SceneDef& scene() const { return scene_; }
    const Template* FindTemplate(std::string_view name) const;
    const Material* FindMaterial(std::string_view name) const;
    const std::deque<Template>& templates() const { return templates_; }
    const std::deque<Material>& materials() const { return materials_; }
    const std::deque<MixerGroup>& groups() const { return groups_; }
    const std::deque<AudioClip>& clips() const { return clips_; }
    float gravity() const { return gravity_; }
    float physicsRate() const { return physicsRate_; }
    const std::string& folder() const { return folder_; }
    /// The format of Pack's bytes; a file of another format is refused.
    static constexpr uint32_t kPackFormat = 1;
    /// The content as loaded and checked, as bytes that Unpack reads back into the same
    /// values (with the same version) for the same component types.
    std::string Pack(const ComponentRegistry& registry) const;
    /// The content that Pack wrote. Returns nullptr and fills `error` when the bytes are not
    /// packed content, are damaged, are of another format, were packed for other component
    /// types or rules, or (when `expectedVersion` is not empty) hold another version.
    static std::unique_ptr<Content> Unpack(std::string_view bytes,
                                           const ComponentRegistry& registry,
                                           std::string_view expectedVersion, ContentError* error);
    /// What the content is, as 16 hex digits: a digest of the name and text of every file
    /// read for it. Two games with the same version run the same races from the same input.
    std::string version() const;

  private:
    friend class ContentLoader;
    friend class ContentUnpacker;
    std::string folder_;
    SceneDef scene_;
    std::deque<Template> templates_;
    std::deque<Material> materials_;
    std::deque<MixerGroup> groups_;
    std::deque<AudioClip> clips_;
    float gravity_ = -9.81f;
    float physicsRate_ = 60.0f;
    uint64_t digest_ = 14695981039346656037ull;  // FNV-1a 64 over the files read
    std::string sounds_;  // the sound recipes as read, packed (ClipsFromPacked)
};

}  // namespace engine
}  // namespace pl
