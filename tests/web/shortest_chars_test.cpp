#include "app/session/shortest_chars.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>

namespace pl::app {
namespace {

template <class F>
std::string Reference(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The web build writes trace numbers with ShortestChars; they must read as the native
// build's std::to_chars does, or the same race would give different traces.
TEST(ShortestCharsTest, WritesWhatToCharsWrites) {
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.5,
                            100.0,
                            1e21,
                            1e22,
                            1e-7,
                            123456789.0,
                            1.0 / 3.0,
                            1e300,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            60.0,
                            16.666666666666668,
                            2.600000135600567,
                            700.0,
                            1e16,
                            12345678901234567890.0};
    for (double d : edges) {
        EXPECT_EQ(ShortestChars(d), Reference(d)) << d;
        const float f = static_cast<float>(d);
        if (std::isfinite(f)) {  // the trace writes null for the others
            EXPECT_EQ(ShortestChars(f), Reference(f)) << f;
        }
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 50000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
            ASSERT_EQ(ShortestChars(d), Reference(d)) << bits;
        }
        uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(f)) {
            ASSERT_EQ(ShortestChars(f), Reference(f)) << fbits;
        }
        // The values of a race: positions and speeds of a few hundred units, game times.
        const float game = std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(rng);
        ASSERT_EQ(ShortestChars(game), Reference(game)) << game;
        const double t = static_cast<double>(i) * (1.0 / 60.0);
        ASSERT_EQ(ShortestChars(t), Reference(t)) << t;
    }
}

}  // namespace
}  // namespace pl::app
