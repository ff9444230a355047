// The game's own math functions, which replace the C library's in every program that links
// the game: the C standard's results at the special values, and within eight units in the
// last place of the exact result elsewhere (measured against the long double functions,
// which are left to the C library).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Calls the math functions by their plain names and judges the results in three ways. Special
// inputs are compared exactly through Same, which tells the two zeros apart and accepts a NaN for
// a NaN. Dense sweeps over ordinary inputs convert the long double result to double and measure
// the gap with UlpsApart, keeping only the worst gap for the check. The float versions are then
// held to exact equality with the double ones, so their accuracy rests on the sweeps. The tests
// share no state and can run in any order.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// How many doubles lie between a and b.
int64_t UlpsApart(double a, double b) {
    // A double's bits, read as an integer, rise with its magnitude, so negative values would run
    // backwards. Subtracting them from the minimum flips them: -0.0 has the minimum's own bits and
    // becomes 0, like +0.0, and the smallest negative double becomes -1. Neighbours then differ by
    // one even across zero.
    auto ordered = [](double d) {
        int64_t i;
        std::memcpy(&i, &d, sizeof i);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Plain equality would reject a NaN result that is wanted and let +0 pass for -0.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// The limits sit just past the representable range: exp exceeds the largest double from about
// 709.78 and rounds to zero below about -745.13, while expf overflows from about 88.72.
TEST(PinnedMathTest, GivesTheStandardResultsAtTheSpecialValues) {
    const double pi = 3.141592653589793, half = pi / 2;
    struct Case {
        const char* what;
        double got, want;
    } cases[] = {
        {"sin(-0)", sin(-0.0), -0.0},
        {"sin(inf)", sin(kInf), kNan},
        {"cos(nan)", cos(kNan), kNan},
        {"cos(0)", cos(0.0), 1.0},
        {"atan(-inf)", atan(-kInf), -half},
        {"atan(-0)", atan(-0.0), -0.0},
        {"atan2(+0, -0)", atan2(0.0, -0.0), pi},
        {"atan2(-0, -1)", atan2(-0.0, -1.0), -pi},
        {"atan2(-0, +0)", atan2(-0.0, 0.0), -0.0},
        {"atan2(1, 0)", atan2(1.0, 0.0), half},
        {"atan2(-1, -0)", atan2(-1.0, -0.0), -half},
        {"atan2(inf, -inf)", atan2(kInf, -kInf), 3 * pi / 4},
        {"atan2(-inf, inf)", atan2(-kInf, kInf), -pi / 4},
        {"atan2(1, -inf)", atan2(1.0, -kInf), pi},
        {"atan2(-1, inf)", atan2(-1.0, kInf), -0.0},
        {"atan2(nan, 1)", atan2(kNan, 1.0), kNan},
        {"asin(1)", asin(1.0), half},
        {"asin(-0)", asin(-0.0), -0.0},
        {"asin(1.0000001)", asin(1.0000001), kNan},
        {"acos(1)", acos(1.0), 0.0},
        {"acos(-1)", acos(-1.0), pi},
        {"acos(-2)", acos(-2.0), kNan},
        {"exp(0)", exp(0.0), 1.0},
        {"exp(-inf)", exp(-kInf), 0.0},
        {"exp(inf)", exp(kInf), kInf},
        {"exp(710)", exp(710.0), kInf},
        {"exp(-746)", exp(-746.0), 0.0},
        {"exp(nan)", exp(kNan), kNan},
        {"acosf(1)", acosf(1.0f), 0.0},
        {"asinf(-1)", asinf(-1.0f), static_cast<float>(-half)},
        {"expf(89)", expf(89.0f), kInf},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(c.got, c.want)) << c.what << " = " << c.got << ", not " << c.want;
    }
}

TEST(PinnedMathTest, StaysWithinAFewUnitsInTheLastPlace) {
    struct Function {
        const char* name;
        double (*pinned)(double);
        long double (*exact)(long double);
        double from, to;
    } functions[] = {
        {"sin", sin, sinl, -2000, 2000},       {"cos", cos, cosl, -2000, 2000},
        {"atan", atan, atanl, -50, 50},        {"asin", asin, asinl, -1, 1},
        {"acos", acos, acosl, -1, 1},          {"exp", exp, expl, -740, 709},
        {"sin small", sin, sinl, -1e-6, 1e-6},
    };
    constexpr int kSteps = 200000;
    for (const Function& f : functions) {
        int64_t worst = 0;
        double worstAt = 0;
        for (int i = 0; i <= kSteps; ++i) {
            // An irregular step, so that the points fall on no pattern of the reduction.
            const double x = f.from + (f.to - f.from) * ((i + 0.37 * std::sin(i * 1.7)) / kSteps);
            // The shift is at most 0.37 of a step, so the last point can pass the end of the
            // range, where asin and acos would give NaN.
            if (x < f.from || x > f.to) {
                continue;
            }
            const int64_t apart = UlpsApart(f.pinned(x), static_cast<double>(f.exact(x)));
            if (apart > worst) {
                worst = apart;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, 8) << f.name << " at " << worstAt;
    }
    // atan2 on a ring and a spread of ratios, every quadrant.
    int64_t worst = 0;
    for (int i = 0; i < 100000; ++i) {
        // The angle runs to about 73 radians, over eleven turns, while the radius grows from 0.001
        // to about 1370. The factors 3 and 1.3 keep y and x from tracing a plain circle, which
        // varies their ratio.
        const double a = i * 0.000731, r = 1e-3 + i * 0.0137;
        const double y = r * std::sin(a) * 3, x = r * std::cos(a * 1.3);
        worst = std::max(worst, UlpsApart(atan2(y, x), static_cast<double>(atan2l(y, x))));
    }
    EXPECT_LE(worst, 8) << "atan2";
}

TEST(PinnedMathTest, FloatVersionsAreTheDoubleOnesRounded) {
    for (int i = -20000; i <= 20000; ++i) {
        // x spans -9.8 to 9.8, and the factors fit each function: x / 10 stays within 0.98 for
        // asinf and acosf, since a NaN would fail ASSERT_EQ even against a NaN, and x * 8 stays
        // within 78.4, short of expf's overflow.
        const float x = static_cast<float>(i) * 0.00049f;
        ASSERT_EQ(sinf(x * 90), static_cast<float>(sin(static_cast<double>(x * 90)))) << x;
        ASSERT_EQ(cosf(x * 90), static_cast<float>(cos(static_cast<double>(x * 90)))) << x;
        ASSERT_EQ(atanf(x * 50), static_cast<float>(atan(static_cast<double>(x * 50)))) << x;
        ASSERT_EQ(asinf(x / 10), static_cast<float>(asin(static_cast<double>(x / 10)))) << x;
        ASSERT_EQ(acosf(x / 10), static_cast<float>(acos(static_cast<double>(x / 10)))) << x;
        ASSERT_EQ(expf(x * 8), static_cast<float>(exp(static_cast<double>(x * 8)))) << x;
        ASSERT_EQ(atan2f(x, 0.3f),
                  static_cast<float>(atan2(static_cast<double>(x), static_cast<double>(0.3f))))
            << x;
        float s = 0, c = 0;
        sincosf(x * 90, &s, &c);
        ASSERT_EQ(s, sinf(x * 90));
        ASSERT_EQ(c, cosf(x * 90));
    }
}

}  // namespace
