/*
 * Pauses, resumes and restarts the race, and keeps the pause button and pause screen in step with
 * it. The scene holds the pause state and GameManager the race state; Update derives both controls
 * from them each frame, and the bound operations also set them at once.
 */
#include "presentation/RacePause.hpp"

#include "race/GameManager.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
// Update calls this every frame, so an object already in the wanted state is left alone.
void Show(pl::GameObject* o, bool visible) {
    if (o && o->activeSelf() != visible)
        o->SetActive(visible);
}
}  // namespace

void RacePause::Describe(pl::Fields<RacePause>& f) {
    f.Field("pauseButton", &RacePause::pauseButton).Optional();
    f.Field("pauseScreen", &RacePause::pauseScreen).Optional();
    f.Operation("Pause", &RacePause::Pause);
    f.Operation("Resume", &RacePause::Resume);
    f.Operation("Restart", &RacePause::Restart);
}

// Ignores the pause, so a paused race still counts as running.
bool RacePause::Running() {
    auto* gm = scene().Find<GameManager>();
    return gm && gm->isGameStarted && !gm->isGameFinished;
}

void RacePause::Update() {
    const bool paused = scene().paused();
    Show(pauseButton, Running() && !paused);
    Show(pauseScreen, paused);
}

void RacePause::Pause() {
    if (!Running() || scene().paused())
        return;
    scene().SetPaused(true);
    Show(pauseButton, false);
    Show(pauseScreen, true);
}

void RacePause::Resume() {
    if (!scene().paused())
        return;
    // The options screen may be open over the pause, and would otherwise stay up over the resumed
    // race.
    if (auto* ui = scene().Find<UIManager>();
        ui && ui->optionsScreen && ui->optionsScreen->activeSelf())
        ui->CloseOptionsScreen();
    scene().SetPaused(false);
    Show(pauseScreen, false);
    Show(pauseButton, Running());
}

void RacePause::Restart() {
    // The pause outlives a reload: the race that loads again starts unpaused.
    scene().SetPaused(false);
    Show(pauseScreen, false);
    if (auto* ui = scene().Find<UIManager>())
        ui->OpenAgain();
}

}  // namespace pitchline
