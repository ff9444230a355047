/*
 * Passes haptic and race events first to the trace object and then to the browser. WebHaptics
 * turns a pattern into JSON for Vibrate; WebAnalytics builds one JSON report per event and hands
 * it to Send. The trace objects are held by reference and must outlive both classes.
 */
#include "app/web/web_services.hpp"

#include <nlohmann/json.hpp>

#include "app/web/web_page.hpp"

namespace pl::web {

const char* VibrationPattern(HapticPattern p) {
    switch (p) {
        case HapticPattern::Classic:
            return "[400]";
        case HapticPattern::Selection:
            return "[8]";
        case HapticPattern::Light:
            return "[15]";
        case HapticPattern::Medium:
            return "[35]";
        case HapticPattern::Warning:
            return "[30,60,30]";
        case HapticPattern::Success:
            return "[20,50,60]";
        case HapticPattern::Failure:
            return "[70,40,70,40,70]";
    }
    // Reached only by a value outside the cases above; an empty pattern asks for no vibration.
    return "[]";
}

void WebHaptics::Play(HapticPattern p) {
    trace_.Play(p);
    Vibrate(VibrationPattern(p));
}

void WebAnalytics::RaceStarted(const std::string& levelLabel) {
    trace_.RaceStarted(levelLabel);
    Send(nlohmann::json{{"call", "start"}, {"label", levelLabel}}.dump());
}

void WebAnalytics::RaceFinished(bool completed, double score, const std::string& levelLabel,
                                const std::map<std::string, std::string>& properties) {
    trace_.RaceFinished(completed, score, levelLabel, properties);
    Send(nlohmann::json{{"call", "finish"},
                        {"label", levelLabel},
                        {"completed", completed},
                        {"score", score},
                        {"properties", properties}}
             .dump());
}

void WebAnalytics::Send(const std::string& report) {
    // The console line is written whether or not an endpoint is set; an empty beaconUrl_ turns off
    // only the beacon.
    Console(0, "pitchline analytics " + report);
    if (!beaconUrl_.empty()) {
        Beacon(beaconUrl_, report);
    }
}

}  // namespace pl::web
