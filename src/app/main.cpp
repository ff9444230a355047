// The game's command line: the desktop window, the headless race, and the level tools.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/headless/headless.hpp"

namespace {

void Usage(std::ostream& out) {
    out << "usage: pitchline                 play (a window when there is a display, else one\n"
           "                                 headless race with the autopilot and a summary)\n"
           "       pitchline --headless [--seconds S | --frames N] [--fps N] [--seed N]\n"
           "                 [--store PATH] [--set KEY=VALUE]... [--script FILE]\n"
           "                 [--trace FILE|-] [--trace-frames] [--autopilot]\n"
           "                 [--ai easy|medium|hard] [--content GAME.json] [--summary]\n"
           "                 [--until-settled]\n"
           "       pitchline races [--seeds N] [--level N]   player wins, times and obstacle\n"
           "                                 hits over N seeds for each difficulty\n"
           "       pitchline levels --check | --map N --out FILE.png\n";
}

void PrintSummary(const pl::app::HeadlessResult& r) {
    std::cout << "winner: " << r.winner << "\n";
    std::cout << "race time: " << r.raceSeconds << " s\n";
    std::cout << "diamonds: " << r.diamonds << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        Usage(std::cout);
        return 0;
    }
    if (!args.empty() && args[0] == "races")
        return pl::app::RunRacesCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "levels")
        return pl::app::RunLevelsCommand({args.begin() + 1, args.end()});
    bool headless = args.empty() || args[0] == "--headless";
    if (!headless) {
        std::cerr << "pitchline: unknown command '" << args[0] << "'\n";
        Usage(std::cerr);
        return 2;
    }
    pl::app::HeadlessOptions opt;
    std::string error;
    if (args.empty()) {
        // No window yet: one headless race with the autopilot.
        opt.autopilot = true;
        opt.summary = true;
        opt.stopWhenSettled = true;
        opt.seconds = 180;
    } else if (!pl::app::ParseHeadlessOptions(args, opt, &error)) {
        std::cerr << "pitchline: " << error << "\n";
        Usage(std::cerr);
        return 2;
    }
    pl::app::HeadlessResult result;
    int rc = pl::app::RunHeadless(opt, &result, std::cerr);
    if (rc == 0 && opt.summary) PrintSummary(result);
    return rc;
}
