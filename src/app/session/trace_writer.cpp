/*
 * Turns scene events and end-of-frame state into JSON lines. Each writer follows one path: Begin
 * opens an object stamped with frame, time and event name, the writer adds its fields, and Emit
 * closes the object and passes the line to the sink chosen by the constructor. The helpers at the
 * top write nested values into a line that is already open, so the caller must have written the
 * key first where the value needs one. Without an attached scene the stamps are zero, and without
 * a sink the line is still built but goes nowhere.
 */
#include "app/session/trace_writer.hpp"

#include <cmath>
#include <cstdint>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/camera.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {

using engine::SceneImpl;

void WriteDrawer(JsonLine& j, GameObject& o, float move, float rotate) {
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

// A value that an integer holds exactly; not a number and the infinities are not whole.
bool IsWhole(double v) {
    constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
    // The range is tested before the cast because casting a double outside int64_t is undefined.
    // The upper bound is exclusive since the largest int64_t is 2^63 - 1, while -2^63 itself fits.
    return std::isfinite(v) && v >= -kInt64Limit && v < kInt64Limit &&
           v == static_cast<double>(static_cast<int64_t>(v));
}

// A piece of traced state as its kind shows it: a flag as true or false, a count as a whole
// number, and a measure as a number, written whole when it holds a whole value.
void WriteTraced(JsonLine& j, const TracedField& t, double v) {
    // The order of the tests matters: a flag must be caught first, or its 1 would be written as a
    // number. A measure of 3.0 is written as 3, and one of 2.5 goes out as a float.
    if (t.kind == FieldKind::Bool)
        j.Field(t.name, v != 0);
    else if (t.kind == FieldKind::Int || IsWhole(v))
        j.Field(t.name, static_cast<int64_t>(v));
    else
        j.Field(t.name, static_cast<float>(v));
}

// Writes exactly one value in either case, null for a missing or destroyed car, so the key before
// it is never left without a value. A car without a rigidbody reports zero velocity.
void WriteCar(JsonLine& j, const pitchline::Car* car) {
    if (!car || car->gameObject().destroyed()) {
        j.Null();
        return;
    }
    Vec3 p = car->transform().position();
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

// Adds the "player" and "opponent" keys to the object the caller has open. Both keys are written
// even when the scene lacks that driver, with null as the value, so the frame and final lines keep
// the same shape.
void WriteDrivers(JsonLine& j, SceneImpl& scene) {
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

}  // namespace

// The returned line is still open, so each Begin needs one Emit after its fields.
JsonLine TraceWriter::Begin(const char* ev, bool afterFrame) {
    JsonLine j;
    uint64_t frame = scene_ ? scene_->frameCount() : 0;
    // Once a frame has ended the scene's count is one past it: a count of 5 stamps frame 4. At 0
    // the count is left alone, as the unsigned value would wrap round. The time is not shifted
    // back.
    if (afterFrame && frame > 0)
        --frame;
    j.Object().Field("frame", frame).Field("t", scene_ ? scene_->time() : 0.0).Field("ev", ev);
    return j;
}

// Closes the object that Begin opened, so nested objects must already be ended by the writer.
void TraceWriter::Emit(JsonLine& j) {
    j.End();
    if (sink_)
        sink_(out_, &j.str());
}

// A null line is the sink's signal to flush; the string sink ignores it.
void TraceWriter::Flush() {
    if (sink_)
        sink_(out_, nullptr);
}

void TraceWriter::WriteFrame(SceneImpl& scene) {
    auto j = Begin("frame", true);
    WriteDrivers(j, scene);
    Emit(j);
}

// The store is read from the scene's backend as it stands now, and leaveOutStore_ is not
// consulted, so this line has its "store" object even when single store writes are left out.
void TraceWriter::WriteFinal(SceneImpl& scene) {
    auto j = Begin("final", true);
    j.Key("store").Object();
    for (auto& [k, v] : scene.storeBackend().All())
        j.Field(k, static_cast<int>(v));
    j.End();
    j.Key("game");
    if (auto* gm = scene.Find<pitchline::GameManager>()) {
        j.Object();
        // ForEachTraced supplies the fields, so the keys under "game" and "score" follow what it
        // visits and are not listed here.
        pl::ForEachTraced(*gm, [&](const TracedField& t, double v) { WriteTraced(j, t, v); });
        j.End();
    } else {
        j.Null();
    }
    j.Key("score");
    if (auto* sc = scene.Find<pitchline::Score>()) {
        j.Object();
        pl::ForEachTraced(*sc, [&](const TracedField& t, double v) { WriteTraced(j, t, v); });
        j.End();
    } else {
        j.Null();
    }
    WriteDrivers(j, scene);
    Emit(j);
}

void TraceWriter::WriteGhost(const pitchline::Car* car, double raceSeconds) {
    auto j = Begin("ghost", true);
    j.Key("car");
    WriteCar(j, car);
    j.Field("raceSeconds", raceSeconds);
    Emit(j);
}

void TraceWriter::WriteGhostFinish(double raceSeconds, bool won) {
    auto j = Begin("ghostFinish", true);
    j.Field("raceSeconds", raceSeconds).Field("won", won);
    Emit(j);
}

void TraceWriter::OnActive(GameObject& o, bool active) {
    auto j = Begin("active");
    j.Field("path", o.Path()).Field("value", active);
    Emit(j);
}

void TraceWriter::OnText(GameObject& o, const std::string& text) {
    auto j = Begin("text");
    j.Field("path", o.Path()).Field("text", text);
    Emit(j);
}

void TraceWriter::OnSound(const AudioSource& s) {
    auto j = Begin("sound");
    j.Field("name", s.label);
    // The key appears only on a muted source; a line without it means the sound was not muted.
    if (s.mute())
        j.Field("muted", true);
    Emit(j);
}

void TraceWriter::OnStoreWrite(std::string_view key, int32_t value) {
    if (leaveOutStore_)
        return;
    auto j = Begin("store");
    j.Field("key", key).Field("value", static_cast<int>(value));
    Emit(j);
}

void TraceWriter::OnReload(const std::string&) {
    auto j = Begin("reload");
    Emit(j);
}

// Writes the first two colour keys, entry 0 as "top" and entry 1 as "bottom", each as an array in
// the order r, g, b, a.
void TraceWriter::OnSky(const SkyBackground& sky) {
    auto j = Begin("sky");
    auto color = [&](const char* key, const Color& c) {
        j.Key(key).Array().Value(c.r).Value(c.g).Value(c.b).Value(c.a).EndArray();
    };
    color("top", sky.colorKeys()[0].color);
    color("bottom", sky.colorKeys()[1].color);
    Emit(j);
}

void TraceWriter::Play(HapticPattern p) {
    auto j = Begin("haptic");
    j.Field("pattern", HapticPatternName(p));
    Emit(j);
}

// The start and the finish of a race share the event name "analytics"; the "call" field tells them
// apart.
void TraceWriter::RaceStarted(const std::string& label) {
    auto j = Begin("analytics");
    j.Field("call", "start").Field("label", label);
    Emit(j);
}

// The unnamed map of extra parameters is not written to the trace.
void TraceWriter::RaceFinished(bool completed, double score, const std::string& label,
                               const std::map<std::string, std::string>&) {
    auto j = Begin("analytics");
    j.Field("call", "finish")
        .Field("label", label)
        .Field("completed", completed)
        .Field("score", score);
    Emit(j);
}

}  // namespace pl::app
