// The fixed game clock: displays of every rate, with and without jitter, and stalls.
#include "app/session/game_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace pl::app {
namespace {

constexpr int64_t kMs = 1'000'000;

// The game frames run for each of `durations`, in order.
std::vector<int> Counts(GameClock& clock, const std::vector<int64_t>& durations) {
    std::vector<int> counts;
    for (int64_t d : durations) {
        counts.push_back(clock.Advance(d));
    }
    return counts;
}

std::vector<int64_t> Display(int64_t hz, int64_t frames) {
    std::vector<int64_t> d;
    for (int64_t i = 0; i < frames; ++i) {
        d.push_back(DisplayedFrameNs(i, hz));
    }
    return d;
}

int Sum(const std::vector<int>& v) {
    int s = 0;
    for (int x : v) {
        s += x;
    }
    return s;
}

TEST(GameClockTest, EveryDisplayRateRunsRealTimeWithoutDrift) {
    struct Case {
        int64_t hz;
        int most, fewest, first;  // game frames in one displayed frame, and in the first
    };
    const Case cases[] = {{20, 3, 3, 3},  {30, 2, 2, 2},  {60, 1, 1, 1},  {90, 1, 0, 1},
                          {120, 1, 0, 1}, {144, 1, 0, 0}, {240, 1, 0, 0}, {1000, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        GameClock clock;
        // An hour of frames: a count that drifted by a fraction of a nanosecond a frame would
        // be off by now.
        const std::vector<int> counts = Counts(clock, Display(c.hz, c.hz * 3600));
        EXPECT_EQ(Sum(counts), 60 * 3600);
        EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), c.most);
        EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), c.fewest);
        EXPECT_EQ(counts[0], c.first);
    }
}

TEST(GameClockTest, AJitteryDisplayOfSixtyHertzRunsOneGameFrameEachFrame) {
    // Frames shown at 60 Hz whose timestamps come early or late, by up to `jitter`.
    for (int64_t jitterUs : {0, 500, 2000, 6000, 8000}) {
        SCOPED_TRACE(jitterUs);
        std::mt19937 random(7);
        std::uniform_int_distribution<int64_t> off(-jitterUs * 1000, jitterUs * 1000);
        GameClock clock;
        int64_t last = 0;
        for (int64_t i = 1; i <= 6000; ++i) {
            const int64_t shown = i * NS_PER_SECOND / 60 + off(random);
            ASSERT_EQ(clock.Advance(shown - last), 1) << "displayed frame " << i;
            last = shown;
        }
    }
}

TEST(GameClockTest, UnevenFramesAddUpToTheRealTime) {
    // A busy machine: frames of 5 to 70 ms in no order; each runs the frames its time holds.
    std::mt19937 random(3);
    std::uniform_int_distribution<int64_t> length(5 * kMs, 70 * kMs);
    GameClock clock;
    int64_t real = 0;
    int frames = 0;
    for (int i = 0; i < 20000; ++i) {
        const int64_t d = length(random);
        real += d;
        frames += clock.Advance(d);
        // Every game frame that real time holds has run, counted from half a frame (and a
        // microsecond) ahead.
        ASSERT_EQ(frames, (real * 60 + NS_PER_SECOND / 2 + 60'000) / NS_PER_SECOND) << i;
        ASSERT_GE(clock.Blend(), 0.0f);
        ASSERT_LT(clock.Blend(), 1.0f);
    }
}

TEST(GameClockTest, AStallSlowsTheGameDownAndKeepsItsRhythm) {
    GameClock clock;
    EXPECT_EQ(clock.Advance(DisplayedFrameNs(0, 60)), 1);
    EXPECT_EQ(clock.Advance(5 * NS_PER_SECOND), MAX_GAME_FRAMES_PER_DISPLAYED_FRAME);
    EXPECT_EQ(clock.Advance(int64_t{1} << 62), MAX_GAME_FRAMES_PER_DISPLAYED_FRAME);
    // Back to 60 Hz: one game frame each, as before the stall.
    for (int64_t i = 0; i < 600; ++i) {
        ASSERT_EQ(clock.Advance(DisplayedFrameNs(i, 60)), 1) << i;
    }
}

TEST(GameClockTest, NoTimeOrTimeGoingBackRunsNothing) {
    GameClock clock;
    const int64_t owed = clock.owedNs();
    EXPECT_EQ(Counts(clock, {0, -5 * kMs, INT64_MIN}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(clock.owedNs(), owed);
}

TEST(GameClockTest, BlendIsTheShareOfAGameFrameOwed) {
    GameClock clock;
    std::vector<float> blends;
    for (int64_t i = 0; i < 4; ++i) {
        clock.Advance(DisplayedFrameNs(i, 120));
        blends.push_back(clock.Blend());
    }
    const float expected[] = {0.0f, 0.5f, 0.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(blends[i], expected[i], 1e-4f) << i;
    }
}

TEST(GameClockTest, DisplayedFramesAddUpToWholeSeconds) {
    for (int64_t hz : {20, 30, 60, 120, 144, 165, 240}) {
        int64_t total = 0;
        for (int64_t i = 0; i < hz * 10; ++i) {
            const int64_t d = DisplayedFrameNs(i, hz);
            EXPECT_LE(std::abs(d - NS_PER_SECOND / hz), 1);
            total += d;
        }
        EXPECT_EQ(total, 10 * NS_PER_SECOND) << hz;
    }
}

}  // namespace
}  // namespace pl::app
