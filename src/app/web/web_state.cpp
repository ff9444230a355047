/*
 * Writes the scene's stored values, game flags, score counters and both drivers as JSON fields.
 * WriteFinalFields looks each object up in the scene and uses WriteDrawer and WriteCar for the two
 * sides of the race. The order of the calls is the order of the output, so moving one changes the
 * line. An object that is not found is written as null, which keeps its key present.
 */
#include "app/web/web_state.hpp"

#include <cstdint>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"

namespace pl::web {
namespace {

// Written field by field as the headless front end writes them, so that the two lines can be
// compared byte for byte.
void WriteDrawer(app::JsonLine& j, GameObject& o, float move, float rotate) {
    Vec3 p = o.transform().position();
    j.Object()
        .Field("x", p.x)
        .Field("y", p.y)
        .Field("z", p.z)
        .Field("pitch", o.transform().eulerAngles().x)
        .Field("movementSpeed", move)
        .Field("rotationSpeed", rotate)
        .End();
}

void WriteCar(app::JsonLine& j, pitchline::Car* car) {
    // A car can be gone while its driver still holds the pointer, so both a null pointer and a
    // destroyed object give null.
    if (!car || car->gameObject().destroyed()) {
        j.Null();
        return;
    }
    Vec3 p = car->transform().position();
    // Without a rigidbody the velocity fields are still written, as zeros, so the object keeps the
    // same keys.
    Vec3 v = car->gameObject().rigidbody() ? car->gameObject().rigidbody()->velocity() : Vec3{};
    j.Object()
        .Field("x", p.x)
        .Field("y", p.y)
        .Field("z", p.z)
        .Field("pitch", car->transform().eulerAngles().x)
        .Field("vx", v.x)
        .Field("vy", v.y)
        .End();
}

}  // namespace

void WriteFinalFields(app::JsonLine& j, engine::SceneImpl& scene) {
    j.Key("store").Object();
    for (auto& [k, v] : scene.storeBackend().All()) {
        j.Field(k, static_cast<int>(v));
    }
    j.End();
    j.Key("game");
    if (auto* gm = scene.Find<pitchline::GameManager>()) {
        j.Object();
        gm->ForEachFlag([&](const char* name, bool v) { j.Field(name, v); });
        j.End();
    } else {
        j.Null();
    }
    j.Key("score");
    if (auto* sc = scene.Find<pitchline::Score>()) {
        j.Object();
        sc->ForEachCounter([&](const char* name, double v) {
            // A counter without a fraction is written as an integer and others as a float: 12.0
            // takes the first branch as 12, while 2.5 becomes 2 in the cast, differs, and takes
            // the second.
            if (v == static_cast<double>(static_cast<int64_t>(v))) {
                j.Field(name, static_cast<int64_t>(v));
            } else {
                j.Field(name, static_cast<float>(v));
            }
        });
        j.End();
    } else {
        j.Null();
    }
    auto* player = scene.Find<pitchline::PlayerController>();
    j.Key("player");
    if (player) {
        j.Object().Key("drawer");
        WriteDrawer(j, player->gameObject(), player->movementSpeed, player->rotationSpeed);
        j.Key("car");
        WriteCar(j, player->playerCar);
        j.End();
    } else {
        j.Null();
    }
    auto* ai = scene.Find<pitchline::AIController>();
    j.Key("opponent");
    if (ai) {
        j.Object().Key("drawer");
        WriteDrawer(j, ai->gameObject(), ai->movementSpeed, ai->rotationSpeed);
        j.Key("car");
        WriteCar(j, ai->opponentCar);
        j.End();
    } else {
        j.Null();
    }
}

}  // namespace pl::web
