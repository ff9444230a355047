// Writes the race's fixed rules as JSON on standard output: tools/make_content.py reads them
// from tools/race_rules.json, and a test compares that file with what this program writes, so
// the content generator always builds on the numbers the game is compiled with.
#include <charconv>
#include <cstdio>
#include <string>

#include "race/RaceRules.hpp"

namespace {

/// The shortest text that reads back as the same float, always with a decimal point so that
/// the reader sees a float.
std::string FloatText(float v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

void Put(const char* name, const std::string& value, bool last = false) {
    std::printf("  \"%s\": %s%s\n", name, value.c_str(), last ? "" : ",");
}

}  // namespace

int main() {
    namespace rules = pitchline::rules;
    std::printf("{\n");
    Put("kPlayerLane", FloatText(rules::kPlayerLane));
    Put("kOpponentLane", FloatText(rules::kOpponentLane));
    Put("kLaneSplit", FloatText(rules::kLaneSplit));
    Put("kLaneSplitReach", FloatText(rules::kLaneSplitReach));
    Put("kDrawerFloor", FloatText(rules::kDrawerFloor));
    Put("kDrawerCeiling", FloatText(rules::kDrawerCeiling));
    Put("kLowestCarY", FloatText(rules::kLowestCarY));
    Put("kHighestCarY", FloatText(rules::kHighestCarY));
    Put("kRoadLifetime", FloatText(rules::kRoadLifetime));
    Put("kBoostSeconds", FloatText(rules::kBoostSeconds));
    Put("kPrizeZoneWidth", FloatText(rules::kPrizeZoneWidth));
    Put("kPrizeZoneCount", std::to_string(rules::kPrizeZoneCount));
    Put("kFinalPointMargin", FloatText(rules::kFinalPointMargin));
    Put("kOpponentDodge", FloatText(rules::kOpponentDodge));
    Put("kSceneryLeap", FloatText(rules::kSceneryLeap), true);
    std::printf("}\n");
    return 0;
}
