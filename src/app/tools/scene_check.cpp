// The check of the scene around the levels: the player's car and the opponent car templates,
// the cameras, the theme and the scenery, the screens with their labels and controls, the
// names of referenced objects and the sound table.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/tools/level_inspect.hpp"
#include "driving/Car.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/CameraManager.hpp"
#include "presentation/OptionsManager.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pl::app::inspect {

namespace {

using pitchline::rules::kOpponentLane;
using pitchline::rules::kSceneryLeap;

// CheckSounds compares these with the `name` of each entry in AudioManager's table, by exact text,
// so upper and lower case matter. A sound that is not listed here is not checked.
const char* const kSoundNames[] = {"CountDown", "StartUp", "Nitro", "Blocked", "Success"};

// Two cars get the same string only when their renderers agree in path, material name, shape and
// local scale, taken depth first in child order. Positions and the material's colour are not part
// of it, so cars that differ only in those count as the same look.
std::string LookOf(const GameObject* o, const std::string& prefix) {
    std::string s;
    if (auto* r = o->GetComponent<MeshRenderer>()) {
        Vec3 sc = o->transform().localScale();
        // A child Chassis of the root with a material Red and the shape box adds an entry starting
        // "/Chassis:Red:box:", followed by its three scales. A renderer without a material writes
        // "-" in place of the name.
        s += prefix + ":" + (r->material ? r->material->name : "-") + ":" + r->shape + ":" +
             Num(sc.x) + "," + Num(sc.y) + "," + Num(sc.z) + ";";
    }
    for (size_t i = 0; i < o->childCount(); ++i)
        s += LookOf(o->GetChild(i), prefix + "/" + o->GetChild(i)->name());
    return s;
}

// Serves the player's car and the opponents alike; `defs` must pair this very object with its
// definition. Problems are collected and the check goes on, so one run lists them together.
void CheckCar(GameObject* car, const DefMap& defs, bool player, const std::string& where,
              Problems& problems) {
    auto* c = car->GetComponent<pitchline::Car>();
    // The only early end: the checks further down read `wheels` and `carOffset` through this
    // pointer.
    if (!c) {
        problems.Add(where, "has no Car component");
        return;
    }
    // Comparing the two flags catches both mistakes at once: a player's car without the tag and an
    // opponent that carries it.
    if (player != car->CompareTag("Player"))
        problems.Add(where, player ? "is not tagged Player"
                                   : "is tagged Player: it would be taken for the player's car");
    // The body is read from the paired definition, not from the live object. The lookup must be
    // tested first, since `it` cannot be dereferenced at the end of the map.
    auto it = defs.find(car);
    if (it == defs.end() || !it->second->body) {
        problems.Add(where, "has no physics body");
    } else {
        const engine::BodyDef& b = *it->second->body;
        if (b.desc.type != engine::BodyType::Dynamic)
            problems.Add(where, "its body is not dynamic: it cannot ride its road");
        // Looked at only when there is a body, so a car without one gets the body message and no
        // second one about colliders.
        Colliders cs = CollidersOf(car, defs);
        if (!cs.solid)
            problems.Add(where, "has no solid collider");
    }
    // A missing canvas, a missing child and a child without a Text all end in the same message, as
    // the null is passed down the chain.
    GameObject* canvas = car->FindChild("PlayerCanvas");
    GameObject* label = canvas ? canvas->GetChild(0) : nullptr;
    if (!label || !label->GetComponent<Text>())
        problems.Add(where, "has no name label: PlayerCanvas -> child 0 must hold a Text");
    // The effect's own flag counts here, not that of its parents: an effect left on under a hidden
    // parent is still reported.
    for (const char* effect : {"NitroEffect", "SpeedUpEffect"}) {
        GameObject* e = car->FindChild(effect);
        if (!e)
            problems.Add(where, std::string("has no child ") + effect);
        else if (e->activeSelf())
            problems.Add(where, std::string(effect) + " is shown at start");
    }
    if (c->wheels.empty())
        problems.Add(where, "has no wheels");
    // A list that holds only empty references is not `empty()`, so it passes the test above and is
    // caught here, slot by slot.
    for (GameObject* w : c->wheels)
        if (!w)
            problems.Add(where, "a wheel reference is empty");
    GameObject* rays = car->FindChild("RaySenders");
    if (!rays || rays->childCount() < 2)
        problems.Add(where, "needs RaySenders with at least two ray origins (has " +
                                std::to_string(rays ? rays->childCount() : 0) + ")");
    // The negated comparison also catches NaN, which `carOffset <= 0` would let through.
    if (!(c->carOffset > 0.0f))
        problems.Add(where, "carOffset must be positive");
}

/// The first control below `o` (or `o` itself) bound to `op`.
GameObject* ControlFor(GameObject* o, const std::string& op) {
    // Callers pass UIManager fields without testing them; an unset screen then simply has no such
    // control.
    if (!o)
        return nullptr;
    // The binding is compared as exact text, the object itself before its children. Whether the
    // button is shown plays no part, so controls on screens hidden at load are found too.
    if (auto* b = o->GetComponent<Button>(); b && b->onClick == op)
        return o;
    for (size_t i = 0; i < o->childCount(); ++i)
        if (GameObject* found = ControlFor(o->GetChild(i), op))
            return found;
    return nullptr;
}

void CheckPlayerCar(engine::SceneImpl& scene, const DefMap& defs, Problems& problems) {
    // With several tagged objects the count is reported and only the first is examined further;
    // with none, the count is the only message.
    std::vector<GameObject*> players = Live(scene.FindAllWithTag("Player"));
    if (players.size() != 1)
        problems.Add("scene", std::to_string(players.size()) +
                                  " objects are tagged Player; the game needs exactly one");
    if (!players.empty())
        CheckCar(players[0], defs, true, "player car '" + players[0]->Path() + "'", problems);
}

/// The opponent cars, each created the way the race controller does, far from the track.
/// False when the scene has no LevelCreator.
bool CheckOpponentCars(engine::SceneImpl& scene, Problems& problems) {
    auto* creator = scene.Find<pitchline::LevelCreator>();
    if (!creator) {
        problems.Add("scene", "has no LevelCreator");
        return false;
    }
    // An empty level list is reported without stopping, because the cars below can be checked
    // without levels.
    if (creator->levels.empty())
        problems.Add("scene", "LevelCreator has no levels");
    if (creator->carPrefabs.size() < 3)
        problems.Add("scene", "LevelCreator has " + std::to_string(creator->carPrefabs.size()) +
                                  " opponent cars; the rotation needs at least three");
    // Maps a look to the name of the first template that has it, so a later twin can name its
    // model.
    std::map<std::string, std::string> looks;
    for (size_t i = 0; i < creator->carPrefabs.size(); ++i) {
        const Template* t = creator->carPrefabs[i];
        if (!t)
            continue;
        const std::string where = "opponent car " + t->name + " (" + t->file + ")";
        // Template i stands at x = -1000 - 50 * i, so index 2 lands at -1100, raised to a height
        // of 100.
        GameObject* car =
            scene.Instantiate(*t, {-1000.0f - 50.0f * static_cast<float>(i), 100.0f, kOpponentLane},
                              Quat::Identity());
        if (!car) {
            problems.Add(where, "is empty");
            continue;
        }
        // The scene's own pairs were made before this car was created, so it needs a map of its
        // own, filled from the template's objects with `next` starting at 0 again.
        DefMap carDefs;
        size_t next = 0;
        PairWithDefs(car, t->objects, next, carDefs);
        CheckCar(car, carDefs, false, where, problems);
        // The empty prefix leaves the car's own name out of the string, so two templates that
        // differ only in the root's name still count as alike.
        std::string look = LookOf(car, "");
        // `emplace` keeps an entry that is already there and returns it, so of three identical
        // cars the second and the third both name the first.
        auto [it, fresh] = looks.emplace(look, t->name);
        if (!fresh)
            problems.Add(where, "looks exactly like " + it->second);
        // Must come after CheckCar and LookOf, which read the live car. The car is removed because
        // later checks walk all objects of the scene, where a test car has no place.
        scene.Destroy(car);
    }

    return true;
}

/// The cameras: one to follow, the dancing camera below every other until it is raised.
void CheckCameras(engine::SceneImpl& scene, Problems& problems) {
    if (!scene.Find("Camera_Follower"))
        problems.Add("scene", "no object named Camera_Follower for the cameras to follow");
    GameObject* dancing = scene.Find("CM_Dancing");
    // A missing object and an object without a camera are treated alike, and the priorities are
    // compared only when there is something to compare with.
    auto* dancingCam = dancing ? dancing->GetComponent<VirtualCamera>() : nullptr;
    if (!dancingCam) {
        problems.Add("scene", "no virtual camera on an object named CM_Dancing");
    } else {
        for (GameObject* o : scene.AllObjects()) {
            auto* cam = o->GetComponent<VirtualCamera>();
            // A tie is a problem too: with CM_Dancing at 10, another camera at 10 is reported and
            // one at 11 passes.
            if (cam && cam != dancingCam && cam->priority <= dancingCam->priority)
                problems.Add("scene", "CM_Dancing (priority " +
                                          std::to_string(dancingCam->priority) +
                                          ") is not below '" + o->Path() + "' (priority " +
                                          std::to_string(cam->priority) +
                                          "): it would drive the view before it is raised");
        }
    }
}

/// The theme: colours and materials for three themes.
void CheckTheme(engine::SceneImpl& scene, Problems& problems) {
    if (auto* cm = scene.Find<pitchline::CameraManager>()) {
        // Six colours for three themes means two for each. Only the number is tested, not whether
        // the colours differ.
        if (cm->colors.size() < 6)
            problems.Add("scene", "CameraManager has " + std::to_string(cm->colors.size()) +
                                      " colours; three themes need six");
        // Repeated materials count once and empty slots not at all: a list of A, A, null, B gives
        // two and is reported.
        std::set<const Material*> mats(cm->materials.begin(), cm->materials.end());
        mats.erase(nullptr);
        if (mats.size() < 3)
            problems.Add("scene", "CameraManager has " + std::to_string(mats.size()) +
                                      " different materials; three themes need three");
    } else {
        problems.Add("scene", "has no CameraManager");
    }
}

/// The scenery: items that together tile the leapfrog period, each piece with a renderer.
void CheckScenery(const pitchline::GameManager* gm, Problems& problems) {
    // A null `gm` is allowed and gives the same message as an empty list.
    if (!gm || gm->environmentItems.empty()) {
        problems.Add("scene", "GameManager has no environment items");
    } else {
        // Where each item draws, relative to the leapfrog period; together they must tile it.
        std::vector<std::pair<float, float>> spans;
        for (GameObject* item : gm->environmentItems) {
            if (!item)
                continue;
            // The span starts inside out, so the first piece sets both ends. An item with no drawn
            // piece stays that way and is left out by the test after the loop.
            float x0 = INFINITY, x1 = -INFINITY;
            for (size_t i = 0; i < item->childCount(); ++i) {
                GameObject* ch = item->GetChild(i);
                if (!ch->GetComponent<MeshRenderer>()) {
                    problems.Add("scene",
                                 "environment item '" + ch->Path() +
                                     "' has no renderer: the theme material cannot reach it");
                    continue;
                }
                // The world scale along x is taken as the full width, which fits a shape one unit
                // wide. The absolute value keeps the width positive for a mirrored piece with a
                // negative scale.
                float half = 0.5f * std::fabs(ch->transform().lossyScale().x);
                x0 = std::min(x0, ch->transform().position().x - half);
                x1 = std::max(x1, ch->transform().position().x + half);
            }
            if (x1 > x0)
                spans.emplace_back(x0, x1);
        }
        // Unroll the spans over three periods and look for a hole in the middle one.
        std::vector<std::pair<float, float>> all;
        for (auto [a, b] : spans) {
            // `fmod` keeps the sign of `a`, so a negative start needs one period added to land in
            // the first one. With a period L, a start at -0.25 L becomes 0.75 L.
            float s = std::fmod(a, kSceneryLeap);
            if (s < 0)
                s += kSceneryLeap;
            // The copies to the left and right bring in spans that cross a period's edge. One from
            // 0.75 L to 1.25 L has a copy from -0.25 L to 0.25 L, which covers the beginning of
            // the middle period.
            for (int k = -1; k <= 1; ++k)
                all.emplace_back(s + kSceneryLeap * static_cast<float>(k),
                                 s + (b - a) + kSceneryLeap * static_cast<float>(k));
        }
        // Sorted by start, so the sweep below only has to remember how far right the spans have
        // reached.
        std::sort(all.begin(), all.end());
        float covered = -kSceneryLeap;
        for (auto [a, b] : all) {
            // Only a hole that opens inside the middle period counts; the outer ones lack
            // neighbours. A single span from 0 to 0.8 L first leaves a hole at -0.2 L, which is
            // passed over, and then the same one at 0.8 L, which is reported as 0.2 L wide.
            if (a > covered && covered < kSceneryLeap && covered >= 0.0f) {
                problems.Add("scene", "the scenery leaves a gap " + Num(a - covered) +
                                          " wide (at " + Num(covered) + " in the " +
                                          Num(kSceneryLeap) +
                                          "-unit leapfrog period): it shows between the items");
                break;
            }
            // The maximum is needed because a short span may end inside a longer one that started
            // earlier.
            covered = std::max(covered, b);
        }
    }
}

/// The screens, their labels and controls, and which are shown at load.
void CheckScreens(engine::SceneImpl& scene, Problems& problems) {
    auto* ui = scene.Find<pitchline::UIManager>();
    if (!ui) {
        problems.Add("scene", "has no UIManager");
    } else {
        // Hands a null parent on as null, so a chain of steps can be written without a test at
        // each link.
        auto child = [](GameObject* o, size_t i) { return o ? o->GetChild(i) : nullptr; };
        // The label is found by position alone: a new first child at one of these three levels
        // would shift it and bring up this message.
        GameObject* total = child(child(child(ui->gameScreen, 0), 0), 0);
        if (!total || !total->GetComponent<Text>())
            problems.Add(
                "scene",
                "gameScreen -> child 0 -> child 0 -> child 0 must hold the total diamonds Text");
        for (auto [screen, name] :
             {std::pair{ui->failScreen, "failScreen"}, std::pair{ui->wonScreen, "wonScreen"}}) {
            // The holder is looked up by name, the label inside it by position, as the second
            // child.
            GameObject* holder = screen ? screen->FindChild("DiamondObject") : nullptr;
            GameObject* label = child(holder, 1);
            if (!label || !label->GetComponent<Text>())
                problems.Add("scene",
                             std::string(name) +
                                 " -> DiamondObject -> child 1 must hold the earned diamonds Text");
            if (!ControlFor(screen, "UIManager.OpenAgain"))
                problems.Add("scene", std::string(name) +
                                          " has no replay control bound to UIManager.OpenAgain");
        }
        if (!ControlFor(ui->startScreen, "GameManager.StartTriggerEvent"))
            problems.Add("scene",
                         "startScreen has no control bound to GameManager.StartTriggerEvent");
        // ControlFor tries the object itself first, so the binding may sit on claimBtn or on
        // something below it.
        if (!ControlFor(ui->claimBtn, "Score.ClaimRewardDiamonds"))
            problems.Add("scene", "claimBtn is not bound to Score.ClaimRewardDiamonds");
        for (const char* op :
             {"OptionsManager.ChangeStatusOfSoundEffects",
              "OptionsManager.ChangeStatusOfVibrationEffects", "UIManager.CloseOptionsScreen"})
            if (!ControlFor(ui->optionsScreen, op))
                problems.Add("scene", std::string("optionsScreen has no control bound to ") + op);
        // The opening control may sit on any screen, so every object is tried as a starting point;
        // once one is found, the short circuit skips the remaining searches.
        bool opens = false;
        for (GameObject* o : scene.AllObjects())
            opens = opens || ControlFor(o, "UIManager.OpenOptionsScreen");
        if (!opens)
            problems.Add("scene", "no control is bound to UIManager.OpenOptionsScreen");
        // These two fields hold a component rather than an object, so the object is taken from it,
        // and only after the null test.
        GameObject* multiplier =
            ui->rewardMultiplierText ? &ui->rewardMultiplierText->gameObject() : nullptr;
        GameObject* countDown = ui->countDownText ? &ui->countDownText->gameObject() : nullptr;
        const std::pair<GameObject*, const char*> named[] = {
            {ui->startScreen, "startScreen"},
            {countDown, "countDownText"},
            {ui->instructionScreen, "instructionScreen"},
            {ui->gameScreen, "gameScreen"},
            {ui->optionsScreen, "optionsScreen"},
            {ui->failScreen, "failScreen"},
            {ui->wonScreen, "wonScreen"},
            {ui->shopScreen, "shopScreen"},
            {multiplier, "rewardMultiplierText"},
            {ui->claimBtn, "claimBtn"}};
        // Being unset and having the wrong name exclude each other, so a field gets at most one
        // message from this loop.
        for (auto [o, field] : named) {
            if (!o)
                problems.Add("scene", std::string("UIManager.") + field + " is not set");
            else if (o->name() != field)
                problems.Add("scene", std::string("UIManager.") + field + " refers to '" +
                                          o->name() + "'; name it after the field");
        }
        // A hidden parent also hides the start screen, so the whole chain is tested here. The
        // fields below must be off by their own flag instead, even when a parent already hides
        // them. Unset fields are passed over, having been reported above.
        if (ui->startScreen && !ui->startScreen->activeInHierarchy())
            problems.Add("scene", "the start screen is hidden at load");
        for (auto [o, field] :
             {std::pair{ui->gameScreen, "gameScreen"},
              std::pair{ui->optionsScreen, "optionsScreen"},
              std::pair{ui->failScreen, "failScreen"}, std::pair{ui->wonScreen, "wonScreen"},
              std::pair{ui->claimBtn, "claimBtn"}, std::pair{multiplier, "rewardMultiplierText"}})
            if (o && o->activeSelf())
                problems.Add("scene", std::string(field) + " is shown at load");
    }
}

/// Fields that refer to an object by name are named after the object.
void CheckFieldNames(engine::SceneImpl& scene, Problems& problems) {
    auto* gm = scene.Find<pitchline::GameManager>();
    // The order of the tests matters, as each guards the next access. An unset field passes
    // without a message; only a wrong name is reported here.
    if (auto* score = scene.Find<pitchline::Score>();
        score && score->diamondFeedbackText &&
        score->diamondFeedbackText->name() != "diamondFeedbackText")
        problems.Add("scene", "Score.diamondFeedbackText refers to '" +
                                  score->diamondFeedbackText->name() +
                                  "'; name it after the field");
    if (gm && gm->startPlatform && gm->startPlatform->name() != "startPlatform")
        problems.Add("scene", "GameManager.startPlatform refers to '" + gm->startPlatform->name() +
                                  "'; name it after the field");
    if (auto* om = scene.Find<pitchline::OptionsManager>()) {
        // Empty buttons are skipped, so this loop judges names and not whether the buttons are
        // set.
        for (auto [o, field] : {std::pair{om->audioTickBtn, "audioTickBtn"},
                                std::pair{om->audioCloseBtn, "audioCloseBtn"},
                                std::pair{om->vibrationTickBtn, "vibrationTickBtn"},
                                std::pair{om->vibrationCloseBtn, "vibrationCloseBtn"},
                                std::pair{om->motionTickBtn, "motionTickBtn"},
                                std::pair{om->motionCloseBtn, "motionCloseBtn"}})
            if (o && o->name() != field)
                problems.Add("scene", std::string("OptionsManager.") + field + " refers to '" +
                                          o->name() + "'; name it after the field");
    }
}

/// The sound table has every sound the game plays.
void CheckSounds(engine::SceneImpl& scene, Problems& problems) {
    if (auto* audio = scene.Find<pitchline::AudioManager>()) {
        for (const char* name : kSoundNames) {
            bool found = false;
            // An entry with the right name but no clip does not count, though another entry of
            // that name with a clip does.
            for (const auto& s : audio->sounds)
                found = found || (s.name == name && s.clip);
            if (!found)
                problems.Add("scene", std::string("the sound table has no entry \"") + name +
                                          "\" with a clip");
        }
    } else {
        problems.Add("scene", "has no AudioManager");
    }
}

}  // namespace

// Adds its findings to `out.problems`. PairScene must run first, since the check of the player's
// car looks up its body in `defs`.
void CheckScene(engine::SceneImpl& scene, ContentCheck& out) {
    Problems problems(out.problems);
    DefMap defs;
    PairScene(scene, defs);
    CheckPlayerCar(scene, defs, problems);
    // Without a LevelCreator the check ends here, and nothing is said about the cameras, theme,
    // screens or sounds.
    if (!CheckOpponentCars(scene, problems))
        return;
    CheckCameras(scene, problems);
    CheckTheme(scene, problems);
    CheckScenery(scene.Find<pitchline::GameManager>(), problems);
    CheckScreens(scene, problems);
    CheckFieldNames(scene, problems);
    CheckSounds(scene, problems);
}

}  // namespace pl::app::inspect
