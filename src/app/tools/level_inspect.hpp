// What the content check reads off a live scene: the definitions its objects were built from,
// their colliders as the engine builds them, and a list that collects problems.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/tools/levels.hpp"
#include "engine/scene_impl.hpp"

namespace pl::app::inspect {

/// A number as the check's messages write it (at most four significant digits).
std::string Num(double v);

/// Collects problems into a check's list.
class Problems {
  public:
    explicit Problems(std::vector<LevelProblem>& out) : out_(out) {}
    void Add(const std::string& where, const std::string& what) { out_.push_back({where, what}); }

  private:
    std::vector<LevelProblem>& out_;
};

/// The definitions the live objects were built from.
using DefMap = std::map<const GameObject*, const ObjectDef*>;

/// Pairs the live tree under `root` with the definition list `defs` from index `next` on
/// (both are in pre-order), as an instantiated template's objects.
void PairWithDefs(const GameObject* root, const std::vector<ObjectDef>& defs, size_t& next,
                  DefMap& out);

/// Pairs every live object not yet in `out` with the scene definition of the same path.
void PairScene(engine::SceneImpl& scene, DefMap& out);

/// The colliders of an object as the engine builds them: their joint extent, and whether they
/// are triggers (all of them) or solid (any).
struct Colliders {
    bool any = false;
    bool trigger = false;
    bool solid = false;
    LevelBox box;
};
Colliders CollidersOf(const GameObject* o, const DefMap& defs);

/// The objects of `v` that are not destroyed.
std::vector<GameObject*> Live(const std::vector<GameObject*>& v);

/// "the player's lane (z 0)" or "the opponent's lane (z 5)".
std::string LaneName(float lane);

/// How many live objects hold a component of type T.
template <class T>
int CountComponents(engine::SceneImpl& scene) {
    int n = 0;
    for (GameObject* o : scene.AllObjects())
        if (!o->destroyed() && o->GetComponent<T>())
            ++n;
    return n;
}

/// Checks the scene around the levels: the player's car and the opponent car templates, the
/// cameras, theme and scenery, the screens with their labels and controls, and the sounds.
void CheckScene(engine::SceneImpl& scene, ContentCheck& out);

/// Checks the level that `scene` created at start-up (`tpl`, 1-based `number`) and adds its
/// layout to `out.levels` when the game created it.
void CheckLevel(engine::SceneImpl& scene, int number, const Template& tpl, ContentCheck& out);

}  // namespace pl::app::inspect
