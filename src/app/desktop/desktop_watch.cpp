/*
 * Opens a recorded race from a file and plays it back under a set of controls, one displayed frame
 * at a time. Each Frame lays out the controls, turns clicks and keys into control actions, then
 * advances the player by the time since the previous call. Draw lays out again for its own size
 * and draws the scene between game frames with the player's poses and blend. It relies on the
 * pixel ratio, pointer position and press state that the last Frame left.
 */
#include "app/desktop/desktop_watch.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/session/game_clock.hpp"
#include "app/session/race_link.hpp"
#include "app/view/watch_controls.hpp"
#include "engine/engine.hpp"

namespace pl::desktop {

#ifndef __EMSCRIPTEN__
std::unique_ptr<app::RacePlayer> OpenWatchFile(const std::string& path, const std::string& gameFile,
                                               std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot be read";
        return nullptr;
    }
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // A recording is a JSON object; anything else is taken for a link.
    const size_t first = text.find_first_not_of(" \t\r\n");
    // An empty or blank file has no first character and also goes to the link decoder, whose error
    // is then the one reported.
    if (first == std::string::npos || text[first] != '{') {
        app::RaceLinkResult link = app::DecodeRaceLink(text, path);
        if (!link.ok) {
            if (error)
                *error = link.error;
            return nullptr;
        }
        text = std::move(link.text);
    }
    return app::RacePlayer::Open(text, path, gameFile, error);
}
#endif

void DesktopWatch::Lay(int width, int height) {
    controls_ =
        layout::LayOutWatch(width, height, pixelRatio_, {}, player_.paused(), player_.speed());
    // Built second, because it needs the room for the screens that the controls' layout has just
    // worked out.
    layout_.Build(player_.game().scene(), width, height, pixelRatio_, controls_.screens);
}

bool DesktopWatch::Frame(const InputFrame& input) {
    pixelRatio_ = input.contentScale > 0 ? input.contentScale : 1.0f;
    Lay(input.framebufferWidth, input.framebufferHeight);
    bool raceIt = false;
    auto act = [&](layout::WatchAction a) {
        // Act stands before the `||` so that it runs even when raceIt is already true.
        raceIt = player_.Act(a) || raceIt;
        // An action can change the pause state or speed that the layout is made from, so later hit
        // tests in this frame need a new one.
        Lay(input.framebufferWidth, input.framebufferHeight);
    };
    // A control acts when it is let go over: pressed and released on the same one.
    const PointerFrame& p = input.pointer;
    pointerX_ = p.x;
    pointerY_ = p.y;
    auto press = [&](float x, float y) {
        const layout::WatchButton* b = controls_.At(x, y);
        down_ = true;
        // The action is remembered rather than the button, since controls_ is laid out anew before
        // the release may come.
        downOnControl_ = b != nullptr;
        if (b)
            downOn_ = b->action;
    };
    auto release = [&](float x, float y) {
        const layout::WatchButton* b = controls_.At(x, y);
        if (down_ && downOnControl_ && b && b->action == downOn_)
            act(b->action);
        down_ = false;
    };
    // Ends a press from an earlier frame before this frame's press overwrites it. A click that
    // starts and ends within one frame finds down_ false here and is finished below, where the
    // press finds the button no longer held.
    if (p.released && down_)
        release(p.releaseAt ? p.releaseX : p.x, p.releaseAt ? p.releaseY : p.y);
    if (p.pressed) {
        press(p.pressAt ? p.pressX : p.x, p.pressAt ? p.pressY : p.y);
        if (!p.held)
            release(p.releaseAt ? p.releaseX : p.x, p.releaseAt ? p.releaseY : p.y);
    } else if (down_ && !p.held) {
        // The button is up but no release was reported, so the press is dropped without acting.
        down_ = false;
    }
    if (input.space.pressed)
        act(layout::WatchAction::Pause);
    if (input.enter.pressed)
        act(layout::WatchAction::RaceIt);

    everFocused_ = everFocused_ || input.focused;
    // A window that has never had the focus still plays; only losing it stops the clock.
    const bool still = input.iconified || (everFocused_ && !input.focused);
    const auto nowNs = static_cast<int64_t>(std::llround(input.now * 1e9));
    const int64_t elapsedNs = lastNs_ < 0 ? app::GAME_FRAME_NS : nowNs - lastNs_;
    // Updated while standing still too, so a pause of 10 s is not played back in one jump on
    // return.
    lastNs_ = nowNs;
    ran_ = 0;
    if (!still && elapsedNs > 0)
        ran_ =
            player_.Advance(elapsedNs, [this](engine::SceneImpl& scene) { view_.Observe(scene); });
    return raceIt;
}

// Tests the same condition as a release, so the control shown as held is the one that would act if
// let go here.
const layout::WatchButton* DesktopWatch::Held(float x, float y) const {
    const layout::WatchButton* b = controls_.At(x, y);
    return down_ && downOnControl_ && b && b->action == downOn_ ? b : nullptr;
}

void DesktopWatch::Draw(int width, int height, render::DrawList& out) {
    Lay(width, height);
    view_.Build(player_.game().scene(), layout_, {}, width, height, out, &player_.poses(),
                player_.blend());
    DrawWatchControls(controls_, player_.StatusLine(), controls_.At(pointerX_, pointerY_),
                      Held(pointerX_, pointerY_), out);
}

}  // namespace pl::desktop
