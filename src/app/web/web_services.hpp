// The browser's haptics and analytics. Each also hands its event to the game's trace writer,
// which writes the headless trace's lines while a script is played in the page.
#pragma once

#include <map>
#include <string>

#include "platform/analytics.hpp"
#include "platform/haptics.hpp"

namespace pl::web {

/// The on/off milliseconds navigator.vibrate is given for each pattern: each one distinct.
const char* VibrationPattern(HapticPattern p);

/// Vibration through navigator.vibrate; nothing where the browser has none.
class WebHaptics final : public Haptics {
  public:
    explicit WebHaptics(Haptics& trace) : trace_(trace) {}
    void Play(HapticPattern p) override;

  private:
    Haptics& trace_;
};

/// The two reports of each race, as JSON lines in the console and, when the build names an
/// endpoint, sent there with navigator.sendBeacon.
class WebAnalytics final : public Analytics {
  public:
    WebAnalytics(Analytics& trace, std::string beaconUrl)
        : trace_(trace), beaconUrl_(std::move(beaconUrl)) {}
    void RaceStarted(const std::string& levelLabel) override;
    void RaceFinished(bool completed, double score, const std::string& levelLabel,
                      const std::map<std::string, std::string>& properties) override;

  private:
    void Send(const std::string& report);
    Analytics& trace_;
    std::string beaconUrl_;
};

}  // namespace pl::web
