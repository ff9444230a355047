// Colour as players with the three common colour-vision deficiencies see it, and how far apart
// two colours look: the simulations of Machado, Oliveira and Fernandes (2009) at full severity,
// applied to linear RGB, and the CIEDE2000 colour difference.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pl::test {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
};

/// "#rrggbb", for messages.
inline std::string Hex(Rgb8 c) {
    // Room for `#`, six digits and the closing zero.
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

enum class Vision { Typical, Protanopia, Deuteranopia, Tritanopia };
// Kept by hand beside the enum: a new vision must be added here as well, or loops over this array
// will pass it by.
constexpr std::array<Vision, 4> kVisions{Vision::Typical, Vision::Protanopia, Vision::Deuteranopia,
                                         Vision::Tritanopia};

inline const char* VisionName(Vision v) {
    switch (v) {
        case Vision::Typical:
            return "typical vision";
        case Vision::Protanopia:
            return "protanopia";
        case Vision::Deuteranopia:
            return "deuteranopia";
        case Vision::Tritanopia:
            return "tritanopia";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when an
    // enumerator is left out.
    return "?";
}

struct Lab {
    double l = 0, a = 0, b = 0;
};

inline double ToLinear(uint8_t c) {
    // Undoes the sRGB curve, which is a straight line near black and a power above it. 10 gives
    // 0.0392, under the threshold, and so 0.0392 / 12.92 = 0.0030; 128 takes the power and gives
    // about 0.216.
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

/// The colour as seen with `v`, in linear RGB (0 to 1).
inline std::array<double, 3> Seen(Rgb8 c, Vision v) {
    using M = std::array<std::array<double, 3>, 3>;
    // Each row gives one output channel from red, green and blue. In all three matrices the rows
    // add up to 1 within rounding, so greys stay grey; a mistyped figure would tint them.
    static constexpr M kProtanopia{{{0.152286, 1.052583, -0.204868},
                                    {0.114503, 0.786281, 0.099216},
                                    {-0.003882, -0.048116, 1.051998}}};
    static constexpr M kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                      {0.280085, 0.672501, 0.047413},
                                      {-0.011820, 0.042940, 0.968881}}};
    static constexpr M kTritanopia{{{1.255528, -0.076749, -0.178779},
                                    {-0.078411, 0.930809, 0.148602},
                                    {0.004733, 0.691367, 0.303900}}};
    const std::array<double, 3> rgb{ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
    if (v == Vision::Typical) {
        return rgb;
    }
    const M& m = v == Vision::Protanopia     ? kProtanopia
                 : v == Vision::Deuteranopia ? kDeuteranopia
                                             : kTritanopia;
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double x = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2];
        // The matrices can leave the range: with protanopia, pure green gives a red of 1.052583,
        // cut to 1, and pure blue gives -0.204868, raised to 0.
        out[i] = std::fmin(1.0, std::fmax(0.0, x));
    }
    return out;
}

/// CIE L*a*b* (D65) of a linear RGB colour.
inline Lab ToLab(const std::array<double, 3>& rgb) {
    // White (1, 1, 1) gives 0.95047, 1 and 1.08883, the divisors used below, so it comes out as L
    // 100 with a and b at 0.
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    auto f = [](double t) {
        // The straight part avoids the cube root's steepness near 0 and meets it at the threshold.
        // For black it gives 16/116, which makes L exactly 0.
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

/// The CIEDE2000 difference of two colours (1 is about the least a person notices).
inline double DeltaE2000(const Lab& p, const Lab& q) {
    constexpr double kPi = 3.14159265358979323846;
    auto deg = [&](double r) { return r * 180.0 / kPi; };
    auto rad = [&](double d) { return d * kPi / 180.0; };
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double cMean = (c1 + c2) / 2;
    const double c7 = std::pow(cMean, 7);
    // Stretches the a axis for dull colours: the factor 1 + g is 1.5 at zero chroma and nears 1
    // for vivid ones.
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
    auto hue = [&](double b, double a) {
        // A grey has no hue, so it is given 0; the mean hue below relies on this.
        if (a == 0 && b == 0) {
            return 0.0;
        }
        const double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.l - p.l, dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: from 350 to 10 the raw difference is -340, which
        // becomes 20.
        if (dh > 180) {
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
    const double lMean = (p.l + q.l) / 2, cpMean = (cp1 + cp2) / 2;
    // If either colour is grey, its hue is 0 and the sum is simply the other's hue, so it is not
    // halved.
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180) {
            hMean = (h1 + h2) / 2;
        } else {
            // Averages across the 0/360 seam: 350 and 10 give (360 - 360) / 2 = 0, and 10 and 200
            // give (210 + 360) / 2 = 285.
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
                     0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
    // Largest at a hue of 275, in the blues, and fades quickly to either side; through `rt` it
    // ties chroma and hue differences together there.
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cp7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    // Exactly 1 at a mean lightness of 50 and larger towards black and white, where the same step
    // in lightness counts for less.
    const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sc = 1 + 0.045 * cpMean;
    const double sh = 1 + 0.015 * cpMean * t;
    const double rt = -std::sin(rad(2 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

/// How far apart two screen colours look with `v`.
inline double Apart(Rgb8 x, Rgb8 y, Vision v) {
    // Both colours go through the same vision before they are compared, so two that differ plainly
    // for typical vision can come out close here.
    return DeltaE2000(ToLab(Seen(x, v)), ToLab(Seen(y, v)));
}

}  // namespace pl::test
