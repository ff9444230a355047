// The desktop's analytics kit: every report appended as one JSON line to a local log.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "platform/analytics.hpp"

namespace pl::desktop {

/// Where the desktop keeps its analytics log: $XDG_STATE_HOME/pitchline/analytics.jsonl, or
/// ~/.local/state/pitchline/analytics.jsonl when XDG_STATE_HOME is unset or not absolute.
std::string DefaultAnalyticsPath();

/// Appends each report to a JSON Lines file, one object per line with "time" (UTC, ISO 8601),
/// "call" ("start" or "finish"), "label", and for a finish "completed" and "score" (plus
/// "properties" when there are any). Each line is flushed as it is written. A log that cannot
/// be opened or written loses its reports and never stops the game: `ok()` turns false and
/// `problem()` says why.
class JsonlAnalytics final : public Analytics {
  public:
    /// Opens (creating its folders) the log at `path` for appending.
    explicit JsonlAnalytics(const std::string& path);

    void RaceStarted(const std::string& levelLabel) override;
    void RaceFinished(bool completed, double score, const std::string& levelLabel,
                      const std::map<std::string, std::string>& properties) override;

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

  private:
    void Write(const std::string& line);

    std::string path_;
    std::ofstream out_;
    std::string problem_;
};

}  // namespace pl::desktop
