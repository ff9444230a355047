#include "app/web/web_services.hpp"

#include <nlohmann/json.hpp>

#include "app/headless/json_line.hpp"
#include "app/web/web_page.hpp"
#include "platform/camera.hpp"

namespace pl::web {
namespace {

app::JsonLine Begin(engine::SceneImpl* scene, const char* ev) {
    app::JsonLine j;
    j.Object()
        .Field("frame", scene ? scene->frameCount() : uint64_t{0})
        .Field("t", scene ? scene->time() : 0.0)
        .Field("ev", ev);
    return j;
}

}  // namespace

#define PL_TRACE_LINE(ev, body)                \
    do {                                       \
        if (!recording_)                       \
            return;                            \
        app::JsonLine j = Begin(scene_, (ev)); \
        body;                                  \
        j.End();                               \
        lines_.push_back(j.str());             \
    } while (0)

void EventTrace::OnActive(GameObject& o, bool active) {
    PL_TRACE_LINE("active", j.Field("path", o.Path()).Field("value", active));
}

void EventTrace::OnText(GameObject& o, const std::string& text) {
    PL_TRACE_LINE("text", j.Field("path", o.Path()).Field("text", text));
}

void EventTrace::OnSound(const AudioSource& s) {
    PL_TRACE_LINE("sound", j.Field("name", s.label); if (s.mute()) j.Field("muted", true));
}

void EventTrace::OnStoreWrite(std::string_view key, int32_t value) {
    PL_TRACE_LINE("store", j.Field("key", key).Field("value", static_cast<int>(value)));
}

void EventTrace::OnReload(const std::string&) {
    PL_TRACE_LINE("reload", (void)0);
}

void EventTrace::OnSky(const SkyBackground& sky) {
    auto color = [](app::JsonLine& line, const char* key, const Color& c) {
        line.Key(key).Array().Value(c.r).Value(c.g).Value(c.b).Value(c.a).EndArray();
    };
    PL_TRACE_LINE("sky", color(j, "top", sky.colorKeys()[0].color);
                  color(j, "bottom", sky.colorKeys()[1].color));
}

void EventTrace::Haptic(HapticPattern p) {
    PL_TRACE_LINE("haptic", j.Field("pattern", HapticPatternName(p)));
}

void EventTrace::RaceStarted(const std::string& label) {
    PL_TRACE_LINE("analytics", j.Field("call", "start").Field("label", label));
}

void EventTrace::RaceFinished(bool completed, double score, const std::string& label) {
    PL_TRACE_LINE("analytics", j.Field("call", "finish")
                                   .Field("label", label)
                                   .Field("completed", completed)
                                   .Field("score", score));
}

#undef PL_TRACE_LINE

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
    return "[]";
}

void WebHaptics::Play(HapticPattern p) {
    trace_.Haptic(p);
    Vibrate(VibrationPattern(p));
}

void WebAnalytics::RaceStarted(const std::string& levelLabel) {
    trace_.RaceStarted(levelLabel);
    Send(nlohmann::json{{"call", "start"}, {"label", levelLabel}}.dump());
}

void WebAnalytics::RaceFinished(bool completed, double score, const std::string& levelLabel,
                                const std::map<std::string, std::string>& properties) {
    trace_.RaceFinished(completed, score, levelLabel);
    Send(nlohmann::json{{"call", "finish"},
                        {"label", levelLabel},
                        {"completed", completed},
                        {"score", score},
                        {"properties", properties}}
             .dump());
}

void WebAnalytics::Send(const std::string& report) {
    Console(0, "pitchline analytics " + report);
    if (!beaconUrl_.empty()) {
        Beacon(beaconUrl_, report);
    }
}

}  // namespace pl::web
