#include "app/desktop/desktop_game.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/desktop/desktop_session.hpp"
#include "app/desktop/desktop_watch.hpp"
#include "app/desktop/desktop_window.hpp"
#include "app/desktop/downloads.hpp"
#include "app/desktop/jsonl_analytics.hpp"
#include "app/icon/icon.hpp"
#include "app/install/content_dir.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/session/json_line.hpp"
#include "app/session/option_reader.hpp"
#include "app/session/session_recorder.hpp"
#include "app/session/strict_number.hpp"
#include "app/session/trace_writer.hpp"
#include "engine/audio_backend.hpp"
#include "engine/engine.hpp"
#include "engine/recording_haptics.hpp"
#include "engine/store_backend.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace pl::desktop {
namespace {

constexpr const char* kTitle = "Pitchline";
// Where vsync does not hold the loop back (some virtual displays), frames are spaced at least
// this far apart, so that the game does not spin a core for frames nobody sees.
constexpr double kMinFrameSeconds = 1.0 / 250.0;
// A minimised window draws nothing; it looks at its events this often.
constexpr auto kIconifiedPoll = std::chrono::milliseconds(50);
std::atomic<bool> stopRequested{false};

// The loop sees the flag the next time it tests its condition, so the frame in progress is
// finished and the flush and the recording still follow.
extern "C" void RequestStop(int) {
    stopRequested = true;
}

// The game's icon in the colours of the content it plays, at the sizes window lists and
// switchers show. None when the content lacks a colour the icon needs (the content's own
// errors are reported when it loads).
constexpr int kWindowIconSizes[] = {32, 48, 128};

std::vector<DesktopWindow::Icon> WindowIcons(const std::string& gameFile) {
    icon::Palette palette;
    std::string error;
    // The error text is dropped because the icon is optional: SetIcon does nothing with an empty
    // list.
    if (!icon::ReadPalette(gameFile, palette, error)) {
        return {};
    }
    const icon::Drawing drawing = icon::PlayerCarIcon(palette, false);
    std::vector<DesktopWindow::Icon> icons;
    for (int size : kWindowIconSizes) {
        icons.push_back({size, icon::Rasterize(drawing, size).rgba});
    }
    return icons;
}

// The window and the renderer drawing into its context, which must go first.
struct Display {
    std::unique_ptr<DesktopWindow> window = std::make_unique<DesktopWindow>();
    std::unique_ptr<render::Renderer> renderer = std::make_unique<render::Renderer>();
    // The renderer frees its GL objects while the context still exists; destroying the window
    // takes the context with it.
    ~Display() {
        renderer.reset();
        window.reset();
    }
};

// The game's state as `--state` keeps it: the final line of a headless run and the displayed
// frames so far, replaced whole, so that a reader never sees half a line.
void WriteState(engine::SceneImpl& scene, uint64_t displayed, const std::string& path) {
    std::ostringstream out;
    app::TraceWriter line(&out);
    line.Attach(&scene);
    line.WriteFinal(scene);
    std::string text = out.str();
    // With the newlines gone, the last character is the brace that closes the object.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();  // the line's closing brace: the desktop's own field follows
    }
    app::JsonLine extra;
    // Two objects are spliced into one: {"a":1} has lost its last brace, {"displayedFrames":5}
    // loses its first through substr(1), and the comma joins them as {"a":1,"displayedFrames":5}.
    extra.Object().Field("displayedFrames", displayed).End();
    // Beside the target, so on the same file system, where a POSIX rename replaces the old file in
    // one step.
    const std::string aside = path + ".new";
    {
        std::ofstream file(aside, std::ios::binary | std::ios::trunc);
        file << text << "," << extra.str().substr(1) << "\n";
        // A failed stream skips the rename: the previous state file stays, and the next frame that
        // runs tries again.
        if (!file) {
            return;
        }
    }
    std::rename(aside.c_str(), path.c_str());
}

}  // namespace

bool ParseDesktopOptions(const std::vector<std::string>& args, DesktopOptions& o,
                         std::string* error) {
    const std::pair<const char*, std::string*> files[] = {
        {"--record", &o.record}, {"--watch", &o.watch}, {"--content", &o.content},
        {"--store", &o.store},   {"--state", &o.state}, {"--analytics", &o.analytics}};
    app::OptionReader in(args, error);
    while (!in.Done()) {
        const std::string& a = in.Next();
        auto file = std::find_if(std::begin(files), std::end(files),
                                 [&](const auto& f) { return a == f.first; });
        std::string v;
        if (a == "--desktop") {
            continue;
        } else if (file != std::end(files)) {
            if (!in.Path(a, *file->second))
                return false;
        } else if (a == "--seed") {
            if (!in.Value(a, v))
                return false;
            if (!app::ReadInteger(v, uint64_t{0}, std::numeric_limits<uint64_t>::max(), o.seed))
                return in.Fail("--seed: '" + v + "' is not a whole number of 0 or more");
        } else if (a == "--display-hz") {
            if (!in.Integer(a, 1, 1000, o.displayHz))
                return false;
        } else if (a == "--size") {
            if (!in.Value(a, v))
                return false;
            const size_t x = v.find('x');
            std::string_view text = v;
            if (x == std::string::npos ||
                !app::ReadInteger(text.substr(0, x), 64, 16384, o.width) ||
                !app::ReadInteger(text.substr(x + 1), 64, 16384, o.height))
                return in.Fail("--size: '" + v + "' is not WIDTHxHEIGHT, each from 64 to 16384");
        } else {
            return in.Fail("unknown option '" + a + "'");
        }
    }
    // The recording is written when the window closes: a path that cannot take it is said now.
    return o.record.empty() || in.WritableLater("--record", o.record);
}

namespace {

/// The player's own services: the store of their progress (or one in memory when it cannot
/// be opened), sound, haptics and the analytics log. `saveProblem` follows the store's.
engine::EngineServices PlayerServices(const DesktopOptions& opt, std::ostream& err,
                                      std::string& saveProblem) {
    engine::EngineServices services;
    services.seed = opt.seed;
    std::string notice;
    services.store = engine::OpenSqliteStore(
        opt.store.empty() ? engine::DefaultStorePath() : opt.store, &notice);
    if (!notice.empty()) {
        err << "pitchline: " << notice << "\n";
    }
    if (!services.store) {
        err << "pitchline: progress is not saved in this session\n";
        services.store = std::make_unique<engine::MemoryStore>();
    }
    // Shown on screen for as long as saving fails, and said at once on standard error.
    saveProblem = services.store->SaveProblem();
    services.store->OnSaveProblem([&err, &saveProblem](const std::string& problem) {
        err << "pitchline: " << (problem.empty() ? "Progress is saved again." : problem) << "\n";
        saveProblem = problem;
    });
    return services;
}

/// Sound, haptics and the analytics log added to `services`.
void AddDevices(const DesktopOptions& opt, std::ostream& err, engine::EngineServices& services) {
    std::string notice;
    services.audio = engine::CreateOpenAlAudio(&notice);
    if (!services.audio) {
        err << "pitchline: " << (notice.empty() ? "no sound device; playing silently" : notice)
            << "\n";
    }
    // The desktop has no vibration device: requests are kept and go nowhere.
    services.haptics = std::make_unique<engine::RecordingHaptics>();
    auto analytics = std::make_unique<JsonlAnalytics>(opt.analytics.empty() ? DefaultAnalyticsPath()
                                                                            : opt.analytics);
    if (!analytics->ok()) {
        err << "pitchline: " << analytics->problem() << "\n";
    }
    services.analytics = std::move(analytics);
}

/// A display slower than the machine: each frame is shown no sooner than its period after the
/// previous one began.
void Pace(const DesktopOptions& opt, DesktopWindow& window, double began) {
    const double minFrameSeconds =
        opt.displayHz > 0 ? std::max(kMinFrameSeconds, 1.0 / opt.displayHz) : kMinFrameSeconds;
    if (const double left = minFrameSeconds - (window.Now() - began); left > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
}

enum class Watched { Closed, RaceIt };

/// The watch screen until the window closes or the player asks to race it. `--state` keeps
/// the watched game's state.
Watched Watch(const DesktopOptions& opt, Display& display, app::RacePlayer& player) {
    DesktopWatch watch(player);
    InputFrame input;
    render::DrawList frame;
    uint64_t displayed = 0;
    while (!display.window->ShouldClose() && !stopRequested) {
        display.window->BeginFrame(input);
        const bool raceIt = watch.Frame(input);
        ++displayed;
        if (watch.ran() > 0 && !opt.state.empty()) {
            WriteState(player.game().scene(), displayed, opt.state);
        }
        if (raceIt) {
            return Watched::RaceIt;
        }
        if (input.iconified) {
            std::this_thread::sleep_for(kIconifiedPoll);
            continue;
        }
        watch.Draw(input.framebufferWidth, input.framebufferHeight, frame);
        display.renderer->Draw(frame);
        display.window->EndFrame();
        Pace(opt, *display.window, input.now);
    }
    return Watched::Closed;
}

/// The race of `--watch` opened to be watched; null, with its line said, when it is refused.
std::unique_ptr<app::RacePlayer> OpenWatch(const DesktopOptions& opt, std::ostream& err,
                                           std::string& refusal) {
    auto player = OpenWatchFile(opt.watch, app::ContentFile(opt.content), &refusal);
    if (!player) {
        err << "pitchline: " << refusal << "\n";
    }
    return player;
}

}  // namespace

int RunDesktop(const DesktopOptions& opt, std::ostream& err, bool* noWindow) {
    if (noWindow) {
        *noWindow = false;
    }
    auto windowless = [&](const std::string& why) {
        err << "pitchline: " << why << "\n";
        if (noWindow) {
            *noWindow = true;
        }
        return 1;
    };
    if (!opt.store.empty()) {
        // What stands at the path and is not the game's is refused before the game starts.
        if (std::string why = engine::StorePathRefusal(opt.store); !why.empty()) {
            err << "pitchline: --store " << opt.store << ": it " << why
                << ", not a settings file of this game; it is left as it is\n";
            return 2;
        }
    }
    Display display;
    DesktopWindow& window = *display.window;
    render::Renderer& renderer = *display.renderer;
    {
        std::string error;
        if (!window.Open(kTitle, opt.width, opt.height, &error)) {
            return windowless("no window: " + error);
        }
        if (!renderer.Init(&error)) {
            return windowless("no renderer: " + error);
        }
    }
    window.SetIcon(WindowIcons(app::ContentFile(opt.content)));
    stopRequested = false;
    auto previousInt = std::signal(SIGINT, RequestStop);
    auto previousTerm = std::signal(SIGTERM, RequestStop);
    struct RestoreSignals {
        decltype(previousInt) i, t;
        ~RestoreSignals() {
            std::signal(SIGINT, i);
            std::signal(SIGTERM, t);
        }
    } restore{previousInt, previousTerm};

    // A watch opens no store: it and the race against it save nothing. A refused one leaves
    // the game to be played as usual, its line on screen until the race starts.
    std::string refusal;
    std::unique_ptr<app::RacePlayer> watched;
    if (!opt.watch.empty()) {
        watched = OpenWatch(opt, err, refusal);
        if (watched && Watch(opt, display, *watched) == Watched::Closed) {
            return 0;
        }
    }
    std::string saveProblem;
    engine::EngineServices services =
        watched ? watched->RaceItServices() : PlayerServices(opt, err, saveProblem);
    engine::StoreBackend& store = *services.store;
    AddDevices(opt, err, services);

    std::unique_ptr<SessionRecorder> recorder;
    if (!opt.record.empty()) {
        recorder = std::make_unique<SessionRecorder>(services.seed, services.store->All());
    }

    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    engine::ContentError contentError;
    const uint64_t seed = services.seed;
    auto game = engine::Engine::Create(app::ContentFile(opt.content), registry, std::move(services),
                                       &contentError);
    if (!game) {
        err << "pitchline: content error: " << contentError.Message() << "\n";
        store.OnSaveProblem(nullptr);
        return 2;
    }
    if (recorder) {
        recorder->SetContentVersion(game->content().version());
        if (watched && watched->recording().randomState) {
            recorder->SetRandomState(*watched->recording().randomState);  // the race raced against
        }
    }

    InputFrame input;
    render::DrawList frame;
    DesktopSession session(*game, recorder.get());
    session.KeepBestRuns(app::ContentFile(opt.content), seed);
    session.OnShare(ShareToDownloads);
    if (watched) {
        session.RaceAgainst(watched->recording(), watched->recordedSeconds());
    }
    uint64_t displayed = 0;
    while (!window.ShouldClose() && !stopRequested) {
        window.BeginFrame(input);
        auto* gm = game->scene().Find<pitchline::GameManager>();
        const bool refusalShown = !refusal.empty() && !(gm && gm->isStartTriggered);
        session.SetNotice(refusalShown ? refusal : saveProblem);
        if (!refusalShown) {
            refusal.clear();  // said until the first race starts, then gone
        }
        const bool ran = session.Frame(input);
        if (const std::string said = session.TakeBestRunNotice(); !said.empty()) {
            err << "pitchline: " << said << "\n";
        }
        ++displayed;
        if (ran && !opt.state.empty()) {
            WriteState(game->scene(), displayed, opt.state);
        }
        if (input.iconified) {
            std::this_thread::sleep_for(kIconifiedPoll);
            continue;
        }
        session.Draw(input.framebufferWidth, input.framebufferHeight, frame);
        renderer.Draw(frame);
        window.EndFrame();
        Pace(opt, window, input.now);
    }

    int rc = 0;
    if (!store.Flush()) {
        err << "pitchline: the session ends with unsaved progress: " << store.SaveProblem() << "\n";
        rc = 1;
    }
    store.OnSaveProblem(nullptr);
    if (recorder && !recorder->SaveAndSay(opt.record, err))
        rc = 1;
    return rc;
}

}  // namespace pl::desktop
