// Numbers on the command line, read whole or refused: "1.9", "1e30", "0x10", " 7" or a value
// out of range is an error, never a silent truncation.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <string>
#include <string_view>
#include <system_error>

namespace pl::app {

/// Reads `text` as a whole decimal number from `lo` to `hi` into `out`: digits, with a
/// leading '-' only where `lo` is negative; no '+', spaces, fraction, exponent or hex.
/// Returns false (and leaves `out` alone) otherwise.
template <std::integral Int>
bool ReadInteger(std::string_view text, Int lo, Int hi, Int& out) {
    Int v{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (text.empty() || ec != std::errc() || ptr != end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

/// Reads `text` as a finite decimal number ("2", "0.25", "1e3") into `out`; no '+', spaces,
/// hex, infinity or NaN, and nothing beyond the range of a double.
inline bool ReadFiniteNumber(std::string_view text, double& out) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

/// "a whole number from LO to HI", for the messages that refuse a value.
template <std::integral Int>
std::string WholeNumberRange(Int lo, Int hi) {
    return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace pl::app
