// The C library's inexact math functions that the game, the engine and Box2D call, computed
// here with nothing but additions, multiplications, divisions and square roots, which every
// IEEE 754 machine rounds the same. The C libraries' own versions (glibc natively, musl in the
// browser) differ in the last bits, which would make the same race differ between the two
// builds; these give every build the same numbers. They replace the C library's symbols at
// link time, so no header is included here: the C library's declarations differ between the
// two. The float versions are the double ones rounded to float.
//
// The double results are within eight units in the last place of the exact ones for the
// arguments a race meets; the reduction of sin and cos loses accuracy (never determinism)
// past about a million radians. `cmake/check_pinned_math.py` fails the build's tests when the
// game reaches an inexact math function that is not here.

#include <cstdint>
#include <cstring>

namespace {

double Bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

uint64_t BitsOf(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double Abs(double x) {
    return Bits(BitsOf(x) & ~(uint64_t{1} << 63));
}

bool Negative(double x) {
    return (BitsOf(x) >> 63) != 0;
}

double WithSignOf(double magnitude, double sign) {
    return Negative(sign) ? -Abs(magnitude) : Abs(magnitude);
}

bool IsNan(double x) {
    return x != x;
}

bool IsInf(double x) {
    return Abs(x) == Bits(0x7ff0000000000000);
}

// The nearest whole number to x (ties to even), for |x| < 2^51.
double Nearest(double x) {
    constexpr double kShift = 0x1.8p52;
    return (x + kShift) - kShift;
}

// 2^n for n in [-1022, 1023].
double PowerOfTwo(int n) {
    return Bits(static_cast<uint64_t>(n + 1023) << 52);
}

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiLow = 0x1.1a62633145c07p-53;  // pi - kPi
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts of which the first two have 33 bits: k times them is exact for the
// k of any argument below a million.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kLn2High = 0x1.62e42ffp-1;  // 32 bits: k times it is exact
constexpr double kLn2Low = -0x1.718432a1b0e26p-35;
constexpr double kOneOverLn2 = 0x1.71547652b82fep+0;

// sin and cos of r in [-pi/4, pi/4] by their Taylor series, which there fall below a unit in
// the last place after the terms given.
double SinNear0(double r) {
    const double r2 = r * r;
    double p = 1.0 / 355687428096000.0;  // 1/17!
    p = p * r2 - 1.0 / 1307674368000.0;  // 1/15!
    p = p * r2 + 1.0 / 6227020800.0;     // 1/13!
    p = p * r2 - 1.0 / 39916800.0;       // 1/11!
    p = p * r2 + 1.0 / 362880.0;         // 1/9!
    p = p * r2 - 1.0 / 5040.0;           // 1/7!
    p = p * r2 + 1.0 / 120.0;            // 1/5!
    p = p * r2 - 1.0 / 6.0;              // 1/3!
    return r + r * r2 * p;
}

double CosNear0(double r) {
    const double r2 = r * r;
    double p = -1.0 / 6402373705728000.0;  // 1/18!
    p = p * r2 + 1.0 / 20922789888000.0;   // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;      // 1/14!
    p = p * r2 + 1.0 / 479001600.0;        // 1/12!
    p = p * r2 - 1.0 / 3628800.0;          // 1/10!
    p = p * r2 + 1.0 / 40320.0;            // 1/8!
    p = p * r2 - 1.0 / 720.0;              // 1/6!
    p = p * r2 + 1.0 / 24.0;               // 1/4!
    // 1 - r2/2 + r2^2 p, with 1 - r2/2 formed so that its rounding error is kept.
    const double half = 0.5 * r2;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + r2 * r2 * p);
}

// x = k pi/2 + r with r in about [-pi/4, pi/4]; returns r and the quadrant k mod 4.
double Reduce(double x, int& quadrant) {
    const double k = Nearest(x * kTwoOverPi);
    quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

void SinCos(double x, double& s, double& c) {
    if (IsNan(x) || IsInf(x)) {
        s = c = x - x;  // NaN
        return;
    }
    if (Abs(x) < 0x1p-27) {
        s = x;  // keeps -0
        c = 1.0;
        return;
    }
    int quadrant = 0;
    const double r = Abs(x) < 0x1p51 ? Reduce(x, quadrant) : 0.0;
    const double sr = SinNear0(r), cr = CosNear0(r);
    switch (quadrant) {
        case 0:
            s = sr;
            c = cr;
            break;
        case 1:
            s = cr;
            c = -sr;
            break;
        case 2:
            s = -sr;
            c = -cr;
            break;
        default:
            s = -cr;
            c = sr;
            break;
    }
}

// atan of a in [0, 1]: halved twice (atan a = 2 atan(a / (1 + sqrt(1 + a^2)))) to below
// tan(pi/16), then its Taylor series.
double AtanUnit(double a) {
    for (int i = 0; i < 2; ++i) {
        a = a / (1.0 + __builtin_sqrt(1.0 + a * a));
    }
    const double a2 = a * a;
    double p = 0;
    for (int n = 27; n >= 3; n -= 2) {
        p = p * a2 + ((n & 2) ? -1.0 : 1.0) / n;
    }
    return 4.0 * (a + a * a2 * p);
}

double Atan(double x) {
    if (IsNan(x)) {
        return x;
    }
    const double a = Abs(x);
    double r;
    if (a <= 1.0) {
        r = AtanUnit(a);
    } else {
        r = kHalfPi - (AtanUnit(1.0 / a) - kHalfPiLow);
    }
    return WithSignOf(r, x);
}

double Atan2(double y, double x) {
    if (IsNan(x) || IsNan(y)) {
        return x + y;
    }
    const double pi = kPi + kPiLow;  // rounds to kPi
    if (y == 0.0) {
        return Negative(x) ? WithSignOf(pi, y) : y;
    }
    if (x == 0.0) {
        return WithSignOf(kHalfPi, y);
    }
    if (IsInf(x)) {
        if (IsInf(y)) {
            return WithSignOf(Negative(x) ? 3.0 * (kHalfPi / 2.0) : kHalfPi / 2.0, y);
        }
        return Negative(x) ? WithSignOf(pi, y) : WithSignOf(0.0, y);
    }
    if (IsInf(y)) {
        return WithSignOf(kHalfPi, y);
    }
    const double a = Atan(Abs(y / x));
    if (!Negative(x)) {
        return WithSignOf(a, y);
    }
    return WithSignOf(kPi - (a - kPiLow), y);
}

double Asin(double x) {
    if (!(Abs(x) <= 1.0)) {
        return (x - x) / (x - x);  // NaN, for NaN too
    }
    return Atan2(x, __builtin_sqrt((1.0 - x) * (1.0 + x)));
}

double Acos(double x) {
    if (!(Abs(x) <= 1.0)) {
        return (x - x) / (x - x);
    }
    return Atan2(__builtin_sqrt((1.0 - x) * (1.0 + x)), x);
}

double Exp(double x) {
    if (IsNan(x)) {
        return x;
    }
    if (x > 709.782712893384) {
        return Bits(0x7ff0000000000000);  // +inf
    }
    if (x < -745.1332191019412) {
        return 0.0;
    }
    const double k = Nearest(x * kOneOverLn2);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    // Taylor series of exp(r) for |r| <= ln 2 / 2, to a term below a unit in the last place.
    double p = 0;
    double factorial = 355687428096000.0;  // 17!
    for (int n = 17; n >= 1; --n) {
        p = (p + 1.0 / factorial) * r;
        factorial /= n;
    }
    const double e = 1.0 + p;
    const int n = static_cast<int>(k);
    if (n > 1023) {
        return e * PowerOfTwo(1023) * PowerOfTwo(n - 1023);
    }
    if (n < -1022) {
        return e * PowerOfTwo(n + 1000) * PowerOfTwo(-1000);
    }
    return e * PowerOfTwo(n);
}

float ToFloat(double d) {
    return static_cast<float>(d);
}

}  // namespace

extern "C" {

double sin(double x) {
    double s, c;
    SinCos(x, s, c);
    return s;
}

double cos(double x) {
    double s, c;
    SinCos(x, s, c);
    return c;
}

void sincos(double x, double* s, double* c) {
    SinCos(x, *s, *c);
}

double atan(double x) {
    return Atan(x);
}

double atan2(double y, double x) {
    return Atan2(y, x);
}

double asin(double x) {
    return Asin(x);
}

double acos(double x) {
    return Acos(x);
}

double exp(double x) {
    return Exp(x);
}

float sinf(float x) {
    double s, c;
    SinCos(x, s, c);
    return ToFloat(s);
}

float cosf(float x) {
    double s, c;
    SinCos(x, s, c);
    return ToFloat(c);
}

void sincosf(float x, float* s, float* c) {
    double sd, cd;
    SinCos(x, sd, cd);
    *s = ToFloat(sd);
    *c = ToFloat(cd);
}

float atanf(float x) {
    return ToFloat(Atan(x));
}

float atan2f(float y, float x) {
    return ToFloat(Atan2(y, x));
}

float asinf(float x) {
    return ToFloat(Asin(x));
}

float acosf(float x) {
    return ToFloat(Acos(x));
}

float expf(float x) {
    return ToFloat(Exp(x));
}

}  // extern "C"
