#include "app/headless/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {
constexpr float kDragStep = 6.0f;      // pixels per frame: only the direction counts
constexpr float kComfortY = -1.0f;     // a height with room to climb and to dive
constexpr float kPitchPerUnit = 4.0f;  // degrees of dive per unit above the wanted height
constexpr float kMaxPitch = 20.0f;
constexpr float kPointerX = 640.0f;
constexpr float kPointerY0 = 360.0f;

/// Pitch as a signed angle: positive dives, negative climbs.
float Signed(float pitch) { return pitch > 180.0f ? pitch - 360.0f : pitch; }
}  // namespace

void Autopilot::Drive(engine::SceneImpl& scene, PointerState& pointer) {
    auto* gm = scene.Find<pitchline::GameManager>();
    auto* pc = scene.Find<pitchline::PlayerController>();
    if (!gm || !pc) return;
    if (!gm->isStartTriggered) {
        started_ = false;
        scene.CallOperation("GameManager.StartTriggerEvent");
        return;
    }
    if (!gm->isGameStarted || gm->isGameFinished) return;
    if (!started_ || !pointer.held) {
        // Put the finger down; the frame it goes down never turns the drawer.
        pointer.pressed = true;
        pointer.held = true;
        pointer.position = {kPointerX, kPointerY0, 0};
        started_ = true;
        targetY_ = kComfortY;
        return;
    }
    Transform& t = pc->transform();
    float y = t.position().y;
    float pitch = Signed(t.eulerAngles().x);
    float step = pc->rotationSpeed * scene.deltaTime();
    float wanted = std::clamp((y - targetY_) * kPitchPerUnit, -kMaxPitch, kMaxPitch);
    // Dragging down dives (pitch grows), dragging up climbs.
    if (pitch < wanted - step * 0.5f) {
        pointer.position.y -= kDragStep;
    } else if (pitch > wanted + step * 0.5f) {
        pointer.position.y += kDragStep;
    }
    // Near the edge of the screen, lift the finger; it goes down again in the middle.
    if (pointer.position.y < 40.0f || pointer.position.y > 680.0f) pointer.held = false;
}

}  // namespace pl::app
