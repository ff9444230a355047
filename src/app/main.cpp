// The game's command line: the desktop window, the headless race, and the level tools.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/headless/headless.hpp"
#include "app/headless/race_sweep.hpp"
#ifdef PITCHLINE_HAS_DESKTOP
#include "app/desktop/desktop_game.hpp"
#endif

namespace {

// The caller picks the stream: asked-for help goes to standard output, while help after an unknown
// command goes to standard error.
void Usage(std::ostream& out) {
    out << "usage: pitchline                 play (a window when there is a display, else one\n"
           "                                 headless race with the autopilot and a summary)\n"
           "       pitchline --desktop [--record FILE] [--content GAME.json] [--store PATH]\n"
           "                 [--analytics FILE] [--seed N] [--size WxH] [--display-hz N]\n"
           "                 [--state FILE]\n"
           "                                 play in a window; --record writes the session as\n"
           "                                 a script for --headless --script; --state keeps\n"
           "                                 the game's state in FILE, frame by frame\n"
           "       pitchline --watch FILE [--content GAME.json] [--size WxH] ...\n"
           "                                 watch a shared or recorded race in a window,\n"
           "                                 and race it; nothing is saved\n"
           "       pitchline --headless [--seconds S | --frames N] [--fps N] [--seed N]\n"
           "                 [--store PATH] [--set KEY=VALUE]... [--script FILE]\n"
           "                 [--trace FILE|-] [--trace-frames] [--autopilot]\n"
           "                 [--ai easy|medium|hard] [--content GAME.json] [--summary]\n"
           "                 [--until-settled] [--display-hz N] [--record FILE]\n"
           "                 [--wait-for-store]\n"
           "       pitchline races [--seeds N] [--level N]   player wins, times and obstacle\n"
           "                                 hits over N seeds for each difficulty\n"
           "       pitchline levels --check | --map N --out FILE.png\n"
           "       pitchline sweep [--races N] [--seed S] [--jobs J] [--race I]\n"
           "                 [--content GAME.json]\n"
           "                                 N short races drawn at random (wild frame rates,\n"
           "                                 inputs, reloads, saved values), each checked\n"
           "       pitchline link RECORDING [--page URL]\n"
           "                                 the link to the page that holds a recorded race\n"
           "       pitchline --version | --help\n";
}

void PrintSummary(const pl::app::HeadlessResult& r, std::ostream& out) {
    out << "winner: " << r.winner << "\n";
    out << "race time: " << r.raceSeconds << " s\n";
    out << "diamonds: " << r.diamonds << "\n";
}

#ifdef PITCHLINE_HAS_DESKTOP
// A variable that is set but empty counts as no display. This only decides whether a window is
// worth trying; RunDesktop can still report that it got none.
bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}
#endif

}  // namespace

// The first argument alone picks the command, so the order of the tests matters only for an empty
// list, which each test rules out before it reads args[0]. A command line that is refused here
// returns 2; otherwise the chosen command's own code is passed on.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        Usage(std::cout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::cout << "pitchline " << PITCHLINE_VERSION << "\n";
        return 0;
    }
    // The tools get what follows their name: `pitchline races --seeds 5` hands over `--seeds` and
    // `5`. The list is known not to be empty here, so begin() + 1 is a valid start.
    if (!args.empty() && args[0] == "races")
        return pl::app::RunRacesCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "levels")
        return pl::app::RunLevelsCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "link")
        return pl::app::RunLinkCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "sweep")
        return pl::app::RunSweepCommand({args.begin() + 1, args.end()});
    // `--record` and `--watch` may open the line without `--desktop`. They are options themselves,
    // so the parser gets the whole list, first argument included.
    if (!args.empty() &&
        (args[0] == "--desktop" || args[0] == "--record" || args[0] == "--watch")) {
#ifdef PITCHLINE_HAS_DESKTOP
        pl::desktop::DesktopOptions desktop;
        std::string error;
        if (!pl::desktop::ParseDesktopOptions(args, desktop, &error)) {
            std::cerr << "pitchline: " << error << " (pitchline --help shows the options)\n";
            return 2;
        }
        // RunDesktop reports a missing window through this flag, apart from its return code. A
        // window asked for by name is not replaced by a headless race: the code is returned as it
        // is, and for a watched race the command that does without a window is printed first.
        bool noWindow = false;
        const int rc = pl::desktop::RunDesktop(desktop, std::cerr, &noWindow);
        if (noWindow && !desktop.watch.empty())
            std::cerr << "pitchline: to watch without a window: pitchline --headless --watch "
                      << desktop.watch << "\n";
        return rc;
#else
        // Without the desktop front end these options are still recognised, so the player reads
        // the real reason and not "unknown command".
        std::cerr << "pitchline: this build has no desktop front end\n";
        return 2;
#endif
    }
#ifdef PITCHLINE_HAS_DESKTOP
    // With no arguments a window is tried first, and only when a display is announced. If none
    // opens, `rc` is dropped and control runs on with `args` still empty, which is what selects
    // the headless race below.
    if (args.empty() && HaveDisplay()) {
        bool noWindow = false;
        int rc = pl::desktop::RunDesktop({}, std::cerr, &noWindow);
        if (!noWindow)
            return rc;
        std::cerr << "pitchline: playing one headless race instead\n";
    }
#endif
    // An empty list gets here when there is no display, when no window opened, or when the build
    // has no desktop front end.
    bool headless = args.empty() || args[0] == "--headless";
    if (!headless) {
        std::cerr << "pitchline: unknown command '" << args[0] << "'\n";
        Usage(std::cerr);
        return 2;
    }
    pl::app::HeadlessOptions opt;
    std::string error;
    // There is nothing to parse on an empty line, so the fields are set directly; with
    // `--headless` they come from the parser, and a parse error ends the run before any race
    // starts.
    if (args.empty()) {
        // No window yet: one headless race with the autopilot.
        opt.autopilot = true;
        opt.summary = true;
        opt.stopWhenSettled = true;
        opt.seconds = 180;
    } else if (!pl::app::ParseHeadlessOptions(args, opt, &error)) {
        std::cerr << "pitchline: " << error << " (pitchline --help shows the options)\n";
        return 2;
    }
    // Filled in by RunHeadless. `result.ran`, not `rc`, decides whether there is a race to sum up,
    // so a failing code can still come with a summary.
    pl::app::HeadlessResult result;
    int rc = pl::app::RunHeadless(opt, &result, std::cerr);
    // A trace on standard output keeps it to JSON Lines: the summary goes to standard error.
    // A race played to its end is summed up even when its progress could not be saved.
    if (result.ran && opt.summary)
        PrintSummary(result, opt.trace == "-" ? std::cerr : std::cout);
    // Printing the summary leaves the run's code untouched, so a calling script sees the failure
    // even after a full summary.
    return rc;
}
