// Measuring a tone in a run of samples, for the synth and playback tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pl::test {

/// Amplitude of the `hz` component of samples [begin, begin + count): a full-scale sine at
/// `hz` gives 1. A Hann window keeps a tone that starts or stops inside the run from
/// spreading into other frequencies.
inline double ToneAmplitude(const std::vector<float>& s, size_t begin, size_t count, double hz,
                            int rate) {
    constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
    double re = 0.0, im = 0.0;
    const double w = kTwoPi * hz / rate;
    for (size_t i = 0; i < count && begin + i < s.size(); ++i) {
        double x = static_cast<double>(i);
        double hann = 0.5 - 0.5 * std::cos(kTwoPi * x / static_cast<double>(count));
        re += hann * s[begin + i] * std::cos(w * x);
        im += hann * s[begin + i] * std::sin(w * x);
    }
    // The window passes half of a steady tone.
    return count == 0 ? 0.0 : 4.0 * std::hypot(re, im) / static_cast<double>(count);
}

/// A sine of `hz` at `amplitude`, with 5 ms fades so that it starts and ends on silence.
inline std::vector<float> Sine(double hz, double seconds, double amplitude, int rate) {
    size_t n = static_cast<size_t>(seconds * rate);
    size_t fade = static_cast<size_t>(0.005 * rate);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        double env =
            std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        out[i] = static_cast<float>(amplitude * env *
                                    std::sin(2.0 * 3.14159265358979323846 * hz * i / rate));
    }
    return out;
}

}  // namespace pl::test
