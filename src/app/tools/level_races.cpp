// The races of the level check: the autopilot against one difficulty on one level, each a
// whole headless run until the result has settled.
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "app/tools/levels.hpp"

namespace pl::app {

namespace {

/// What a race process sends back.
struct RaceRecord {
    int winner = -1;  // 0 none, 1 player, 2 opponent, -1 error
    double raceSeconds = 0;
    int obstaclesHitPlayer = 0;
    int obstaclesHitOpponent = 0;
    int settled = 0;
    int prizeMultiplier = 1;
    int frames = 0;
    int diamonds = 0;
};

}  // namespace

HeadlessOptions LevelRaceOptions(const std::string& gameFile, const RaceRequest& r) {
    HeadlessOptions o;
    o.content = gameFile;
    o.autopilot = true;
    o.ai = r.ai;
    o.seed = r.seed;
    o.seconds = kLevelRaceLimitSeconds;
    o.stopWhenSettled = true;
    o.sets.emplace_back("LevelCount", r.level);
    return o;
}

namespace {

RaceRecord RunOne(const std::string& gameFile, const RaceRequest& r) {
    HeadlessResult res;
    std::ostringstream err;
    RaceRecord rec;
    if (RunHeadless(LevelRaceOptions(gameFile, r), &res, err) != 0)
        return rec;
    rec.winner = res.winner == "player" ? 1 : res.winner == "opponent" ? 2 : 0;
    rec.raceSeconds = res.raceSeconds;
    rec.obstaclesHitPlayer = res.obstaclesHitPlayer;
    rec.obstaclesHitOpponent = res.obstaclesHitOpponent;
    rec.settled = res.settled ? 1 : 0;
    rec.prizeMultiplier = res.prizeMultiplier;
    rec.frames = res.frames;
    rec.diamonds = res.diamonds;
    return rec;
}

HeadlessResult ToResult(const RaceRecord& rec) {
    HeadlessResult r;
    r.winner = rec.winner == 1   ? "player"
               : rec.winner == 2 ? "opponent"
               : rec.winner == 0 ? "none"
                                 : "error";
    r.raceSeconds = rec.raceSeconds;
    r.obstaclesHitPlayer = rec.obstaclesHitPlayer;
    r.obstaclesHitOpponent = rec.obstaclesHitOpponent;
    r.settled = rec.settled != 0;
    r.prizeMultiplier = rec.prizeMultiplier;
    r.frames = rec.frames;
    r.diamonds = rec.diamonds;
    return r;
}

}  // namespace

std::vector<HeadlessResult> RunRaces(const std::string& gameFile,
                                     const std::vector<RaceRequest>& races, int jobs) {
    std::vector<RaceRecord> records(races.size());
    if (jobs <= 1) {
        for (size_t i = 0; i < races.size(); ++i)
            records[i] = RunOne(gameFile, races[i]);
    } else {
        struct Running {
            pid_t pid;
            int fd;
            size_t index;
        };
        std::vector<Running> running;
        size_t next = 0;
        std::cout.flush();
        std::cerr.flush();
        auto reap = [&](Running& r) {
            RaceRecord rec;
            size_t got = 0;
            auto* bytes = reinterpret_cast<char*>(&rec);
            while (got < sizeof rec) {
                ssize_t n = read(r.fd, bytes + got, sizeof rec - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            close(r.fd);
            int status = 0;
            waitpid(r.pid, &status, 0);
            records[r.index] = got == sizeof rec ? rec : RaceRecord{};
        };
        while (next < races.size() || !running.empty()) {
            while (next < races.size() && running.size() < static_cast<size_t>(jobs)) {
                int fds[2];
                if (pipe(fds) != 0) {
                    records[next] = RunOne(gameFile, races[next]);
                    ++next;
                    continue;
                }
                pid_t pid = fork();
                if (pid == 0) {
                    close(fds[0]);
                    RaceRecord rec = RunOne(gameFile, races[next]);
                    const char* bytes = reinterpret_cast<const char*>(&rec);
                    size_t put = 0;
                    while (put < sizeof rec) {
                        ssize_t n = write(fds[1], bytes + put, sizeof rec - put);
                        if (n <= 0)
                            break;
                        put += static_cast<size_t>(n);
                    }
                    close(fds[1]);
                    _exit(0);
                }
                close(fds[1]);
                if (pid < 0) {
                    close(fds[0]);
                    records[next] = RunOne(gameFile, races[next]);
                } else {
                    running.push_back({pid, fds[0], next});
                }
                ++next;
            }
            if (!running.empty()) {
                // Results come back in any order; take the oldest race, the others keep running.
                reap(running.front());
                running.erase(running.begin());
            }
        }
    }
    std::vector<HeadlessResult> out;
    out.reserve(records.size());
    for (const RaceRecord& r : records)
        out.push_back(ToResult(r));
    return out;
}

}  // namespace pl::app
