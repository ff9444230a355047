// The colour-difference maths the colour-vision frame test relies on, against published values.
#include "colour_vision.hpp"

#include <gtest/gtest.h>

namespace pl::test {
namespace {

// Pairs from Sharma, Wu and Dalal's CIEDE2000 test data, chosen across its hard cases: blue hues
// near the rotation term, a neutral against a near-neutral, large differences, hue wrap-round.
TEST(ColourVision, DeltaE2000MatchesThePublishedPairs) {
    const struct {
        Lab p, q;
        double expected;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
    };
    for (const auto& c : pairs) {
        EXPECT_NEAR(DeltaE2000(c.p, c.q), c.expected, 1e-4);
        EXPECT_NEAR(DeltaE2000(c.q, c.p), c.expected, 1e-4) << "the difference is symmetric";
    }
}

// The simulations keep greys grey, and fold together what each deficiency confuses: red and
// green for the first two, blue and green for the third, while telling apart what it keeps.
TEST(ColourVision, SimulationsConfuseWhatEachDeficiencyConfuses) {
    for (Vision v : kVisions) {
        const auto grey = Seen({128, 128, 128}, v);
        EXPECT_NEAR(grey[0], grey[1], 0.01) << VisionName(v);
        EXPECT_NEAR(grey[1], grey[2], 0.01) << VisionName(v);
    }
    const Rgb8 red{200, 60, 40}, green{110, 140, 40}, blue{40, 90, 200}, teal{40, 150, 150};
    EXPECT_GT(Apart(red, green, Vision::Typical), 30);
    EXPECT_LT(Apart(red, green, Vision::Deuteranopia), Apart(red, green, Vision::Typical) / 2);
    EXPECT_LT(Apart(red, green, Vision::Protanopia), Apart(red, green, Vision::Typical) / 2);
    EXPECT_LT(Apart(blue, teal, Vision::Tritanopia), Apart(blue, teal, Vision::Typical) / 2);
    EXPECT_GT(Apart(red, blue, Vision::Deuteranopia), 30);
}

}  // namespace
}  // namespace pl::test
