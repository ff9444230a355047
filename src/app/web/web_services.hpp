// The browser's haptics and analytics, and the game events as the headless trace writes
// them, for scripts played in the page.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/scene_impl.hpp"
#include "platform/analytics.hpp"
#include "platform/haptics.hpp"

namespace pl::web {

/// The game's events as lines of the headless trace ("sound", "haptic", "analytics", "store",
/// "active", "text", "reload", "sky"), while recording.
class EventTrace final : public engine::SceneObserver {
  public:
    void Attach(engine::SceneImpl* scene) { scene_ = scene; }
    void Record(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    std::vector<std::string>& lines() { return lines_; }

    void OnActive(GameObject& o, bool active) override;
    void OnText(GameObject& o, const std::string& text) override;
    void OnSound(const AudioSource& s) override;
    void OnStoreWrite(std::string_view key, int32_t value) override;
    void OnReload(const std::string&) override;
    void OnSky(const SkyBackground& sky) override;
    void Haptic(HapticPattern p);
    void RaceStarted(const std::string& label);
    void RaceFinished(bool completed, double score, const std::string& label);

  private:
    engine::SceneImpl* scene_ = nullptr;
    bool recording_ = false;
    std::vector<std::string> lines_;
};

/// The on/off milliseconds navigator.vibrate is given for each pattern: each one distinct.
const char* VibrationPattern(HapticPattern p);

/// Vibration through navigator.vibrate; nothing where the browser has none.
class WebHaptics final : public Haptics {
  public:
    explicit WebHaptics(EventTrace& trace) : trace_(trace) {}
    void Play(HapticPattern p) override;

  private:
    EventTrace& trace_;
};

/// The two reports of each race, as JSON lines in the console and, when the build names an
/// endpoint, sent there with navigator.sendBeacon.
class WebAnalytics final : public Analytics {
  public:
    WebAnalytics(EventTrace& trace, std::string beaconUrl)
        : trace_(trace), beaconUrl_(std::move(beaconUrl)) {}
    void RaceStarted(const std::string& levelLabel) override;
    void RaceFinished(bool completed, double score, const std::string& levelLabel,
                      const std::map<std::string, std::string>& properties) override;

  private:
    void Send(const std::string& report);
    EventTrace& trace_;
    std::string beaconUrl_;
};

}  // namespace pl::web
