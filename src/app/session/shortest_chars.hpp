// The shortest decimal text that reads back as the same float or double, written as
// std::to_chars(first, last, value) writes it: fixed or scientific notation, whichever is
// shorter (fixed on a tie). For standard libraries without floating-point std::to_chars
// (Emscripten's libc++), so that a trace reads the same in every build.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pl::app {

template <class F>
std::string ShortestChars(F value) {
    constexpr int kMaxDigits = sizeof(F) == sizeof(float) ? 9 : 17;
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::string sign = value < 0 ? "-" : "";
    const double v = std::fabs(static_cast<double>(value));
    char buf[64];
    std::string digits;
    int exponent = 0;
    for (int p = 1; p <= kMaxDigits; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, v);
        const bool same = sizeof(F) == sizeof(float)
                              ? std::strtof(buf, nullptr) == static_cast<float>(v)
                              : std::strtod(buf, nullptr) == v;
        if (same || p == kMaxDigits) {
            const std::string text = buf;
            const size_t e = text.find('e');
            for (size_t i = 0; i < e; ++i) {
                if (text[i] != '.') {
                    digits += text[i];
                }
            }
            exponent = std::atoi(text.c_str() + e + 1);
            break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int n = static_cast<int>(digits.size());

    std::string fixed;
    if (exponent >= 0) {
        if (n <= exponent + 1) {
            // A whole number: every digit of it, as exact as the shortest digits are short.
            std::snprintf(buf, sizeof buf, "%.0f", v);
            fixed = buf;
        } else {
            fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                    digits.substr(static_cast<size_t>(exponent + 1));
        }
    } else {
        fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    std::string scientific = digits.substr(0, 1);
    if (n > 1) {
        scientific += "." + digits.substr(1);
    }
    std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += buf;
    return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace pl::app
