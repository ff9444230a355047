#include "app/desktop/desktop_session.hpp"

#include <cmath>

#include "app/desktop/save_problem_line.hpp"
#include "app/session/session_recorder.hpp"
#include "app/view/ghost_car.hpp"
#include "driving/Car.hpp"
#include "engine/engine.hpp"

namespace pl::desktop {

DesktopSession::DesktopSession(engine::Engine& game, SessionRecorder* recorder)
    : game_(game), recorder_(recorder), loop_(game) {}

bool DesktopSession::Frame(const InputFrame& input) {
    engine::SceneImpl& scene = game_.scene();
    // A window that was never focused (as on a bare X server) keeps the clock running.
    everFocused_ = everFocused_ || input.focused;
    paused_ = input.iconified || (everFocused_ && !input.focused);
    pixelRatio_ = input.contentScale > 0 ? input.contentScale : 1.0f;
    layout_.Build(scene, input.framebufferWidth, input.framebufferHeight, pixelRatio_, {},
                  Notice());
    loop_.Give(controls_.Update(input, layout_, scene));

    // The first frame has no frame before it to measure from: it counts as one game frame,
    // so that the start-ups run before anything is shown.
    const auto nowNs = static_cast<int64_t>(std::llround(input.now * 1e9));
    const int64_t elapsedNs = lastNs_ < 0 ? app::GAME_FRAME_NS : nowNs - lastNs_;
    lastNs_ = nowNs;
    if (paused_ || elapsedNs <= 0) {
        return false;
    }
    const int ran = loop_.Advance(elapsedNs);
    if (recorder_) {
        recorder_->Displayed(elapsedNs, ran);
    }
    for (int i = 0; i < ran; ++i) {
        // Each game frame's input is recorded with the time it stands for, so that a replay
        // gives every game frame the same input whatever the display's rate.
        const double t = scene.unpausedTime();  // runs on while the race is paused
        loop_.RunGameFrame();
        if (recorder_ && !loop_.frameInputs().empty()) {
            recorder_->Given(t, loop_.frameInputs());
        }
        if (bestRuns_) {
            bestRuns_->AfterGameFrame(loop_.frameInputs());
        }
        view_.Observe(scene);  // the view follows game time, drawn or not
    }
    return ran > 0;
}

void DesktopSession::Draw(int width, int height, render::DrawList& out) {
    engine::SceneImpl& scene = game_.scene();
    layout_.Build(scene, width, height, pixelRatio_, {}, Notice());  // as the last frame left them
    view_.SetGhost(bestRuns_ && bestRuns_->ghostCar() ? &bestRuns_->ghostCar()->gameObject()
                                                      : nullptr);
    view_.Build(scene, layout_, controls_.look(), width, height, out, &loop_.poses(),
                loop_.blend());
    if (bestRuns_) {
        const std::string& finish = bestRuns_->FinishLine();
        DrawGhostLine(layout_, finish.empty() ? bestRuns_->StatusLine() : finish, out);
    }
    DrawSaveProblem(layout_, out);
}

void DesktopSession::KeepBestRuns(std::string gameFile, uint64_t seed) {
    bestRuns_ =
        std::make_unique<app::BestRunGhosts>(game_, std::move(gameFile), seed, "pitchline desktop");
}

void DesktopSession::RaceAgainst(app::Recording shared, double sharedSeconds) {
    if (bestRuns_)
        bestRuns_->RaceAgainst(std::move(shared), sharedSeconds);
    sessionNotice_ = "A shared race: no level is advanced and no diamonds are banked.";
}

void DesktopSession::OnShare(app::ShareRace share) {
    if (bestRuns_)
        bestRuns_->OnShare(std::move(share));
}

std::string DesktopSession::Notice() const {
    std::string shown = notice_;
    for (const std::string* more :
         {&sessionNotice_, bestRuns_ ? &bestRuns_->ShareLine() : nullptr}) {
        if (more && !more->empty())
            shown += (shown.empty() ? "" : " ") + *more;
    }
    return shown;
}

std::string DesktopSession::TakeBestRunNotice() {
    return bestRuns_ ? bestRuns_->TakeNotice() : std::string();
}

}  // namespace pl::desktop
