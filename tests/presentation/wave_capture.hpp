// What openal-soft's wave writer captured: the RIFF file read back, and the level of a tone
// in it. The file is WAVE_FORMAT_EXTENSIBLE with float samples, which common readers refuse.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pl::test {

struct WaveCapture {
    uint32_t rate = 0;
    uint16_t channels = 0;
    bool isFloat = false;
    std::vector<float> left;  ///< the first channel
};

/// Reads `path`; `left` stays empty when it is not a float WAVE file.
inline WaveCapture ReadWaveCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, &b[at], 2);
        return v;
    };
    WaveCapture c;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return c;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::string id = b.substr(at, 4);
        size_t size = std::min<size_t>(u32(at + 4), b.size() - at - 8);
        size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            uint16_t format = u16(body);
            c.channels = u16(body + 2);
            c.rate = u32(body + 4);
            uint16_t bits = u16(body + 14);
            // The extensible header names its sample type in the first two bytes of its GUID.
            uint16_t type = format == 0xFFFE && size >= 26 ? u16(body + 24) : format;
            c.isFloat = type == 3 && bits == 32;
        } else if (id == "data" && c.isFloat && c.channels > 0) {
            size_t frames = size / (4u * c.channels);
            c.left.resize(frames);
            for (size_t i = 0; i < frames; ++i)
                std::memcpy(&c.left[i], &b[body + 4u * c.channels * i], 4);
        }
        at += 8 + size + (size & 1);
    }
    return c;
}

/// Amplitude of the `hz` component of samples [begin, begin + count), Hann-windowed: a
/// full-scale sine at `hz` gives 1.
inline double ToneLevel(const std::vector<float>& s, size_t begin, size_t count, double hz,
                        double rate) {
    constexpr double kTwoPi = 6.283185307179586;
    double re = 0, im = 0;
    for (size_t i = 0; i < count && begin + i < s.size(); ++i) {
        double x = static_cast<double>(i);
        double hann = 0.5 - 0.5 * std::cos(kTwoPi * x / static_cast<double>(count));
        re += hann * s[begin + i] * std::cos(kTwoPi * hz * x / rate);
        im += hann * s[begin + i] * std::sin(kTwoPi * hz * x / rate);
    }
    return count == 0 ? 0.0 : 4.0 * std::hypot(re, im) / static_cast<double>(count);
}

/// The loudest level found between `lowHz` and `highHz` (in 10 Hz steps) over the capture.
inline double LoudestBetween(const WaveCapture& c, double lowHz, double highHz) {
    constexpr size_t kWindow = 2048;
    double best = 0;
    for (size_t at = 0; at + kWindow <= c.left.size(); at += kWindow / 2)
        for (double hz = lowHz; hz <= highHz; hz += 10)
            best = std::max(best, ToneLevel(c.left, at, kWindow, hz, c.rate));
    return best;
}

}  // namespace pl::test
