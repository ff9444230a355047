/*
 * Turns race reports into lines of JSON and appends them to a log file. Each report builds an
 * object, Dump makes it text and Write puts it in the stream. The constructor and Write share
 * problem_: the first failure fills it, and from then on Write drops each report without touching
 * the stream.
 */
#include "app/desktop/jsonl_analytics.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

namespace pl::desktop {
namespace {

// The wall-clock time of a report, in UTC with milliseconds: "2026-01-31T18:04:05.123Z".
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part within the second: 1700000000123 ms since the epoch gives 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// A label that is not UTF-8 gets replacement characters instead of failing the report.
std::string Dump(const nlohmann::ordered_json& j) {
    // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
    // Write's newline is the only one.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string DefaultAnalyticsPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        return std::string(state) + "/pitchline/analytics.jsonl";
    }
    const char* home = std::getenv("HOME");
    // Without a usable HOME the path starts at the working directory:
    // "./.local/state/pitchline/analytics.jsonl".
    return std::string(home && home[0] ? home : ".") + "/.local/state/pitchline/analytics.jsonl";
}

JsonlAnalytics::JsonlAnalytics(const std::string& path) : path_(path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        // The error code keeps this from throwing; a folder that could not be made shows up when
        // the open below fails.
        std::filesystem::create_directories(folder, ec);
    }
    out_.open(path, std::ios::app | std::ios::binary);
    if (!out_) {
        problem_ = path + ": cannot be opened for appending; analytics reports are not kept";
    }
}

void JsonlAnalytics::RaceStarted(const std::string& levelLabel) {
    nlohmann::ordered_json j;
    j["time"] = UtcNow();
    j["call"] = "start";
    j["label"] = levelLabel;
    Write(Dump(j));
}

void JsonlAnalytics::RaceFinished(bool completed, double score, const std::string& levelLabel,
                                  const std::map<std::string, std::string>& properties) {
    nlohmann::ordered_json j;
    j["time"] = UtcNow();
    j["call"] = "finish";
    j["label"] = levelLabel;
    j["completed"] = completed;
    j["score"] = score;
    if (!properties.empty()) {
        j["properties"] = properties;
    }
    Write(Dump(j));
}

void JsonlAnalytics::Write(const std::string& line) {
    if (!ok()) {
        return;
    }
    out_ << line << '\n';
    // Flushing before the check brings out errors that buffering would hide until a later report.
    out_.flush();
    if (!out_) {
        problem_ = path_ + ": cannot be written; later analytics reports are not kept";
    }
}

}  // namespace pl::desktop
