// The headless trace: one JSON line per event the game makes (sounds, haptics, analytics,
// store writes, screens, texts, reloads, sky), a line per frame on request, and the final line.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "app/session/json_line.hpp"
#include "engine/engine.hpp"

namespace pitchline {
class Car;
}

namespace pl::app {

/// Writes the trace lines; the frame and time stamp of each line come from the scene.
class TraceWriter final : public engine::SceneObserver, public Haptics, public Analytics {
  public:
    /// `out` may be null: then nothing is written.
    explicit TraceWriter(std::ostream* out) : out_(out), sink_(out ? &ToStream : nullptr) {}
    /// Lines appended to a string: the page's build links no streams.
    explicit TraceWriter(std::string* out) : out_(out), sink_(out ? &ToString : nullptr) {}
    void Attach(engine::SceneImpl* s) { scene_ = s; }
    bool writing() const { return sink_ != nullptr; }

    /// A line stamped with the frame now running; `afterFrame` for the lines written once a
    /// frame has ended (the frame and final lines), which carry that frame's number.
    JsonLine Begin(const char* ev, bool afterFrame = false);
    void Emit(JsonLine& j);
    /// Hands every line written so far on, so that a watcher or a killed run sees whole frames.
    void Flush();

    /// The frame line of `--trace-frames`: both drivers and their cars.
    void WriteFrame(engine::SceneImpl& scene);
    /// The last line: the store, the race flags, the score counters, both drivers.
    void WriteFinal(engine::SceneImpl& scene);

    /// With `--trace-frames` and a ghost: the ghost's car after the frame (null when it has
    /// none to show) and its race's seconds.
    void WriteGhost(const pitchline::Car* car, double raceSeconds);
    /// The frame in which the ghost's car crossed the finish: its race time, and whether it
    /// won its race.
    void WriteGhostFinish(double raceSeconds, bool won);
    /// A watch writes nothing to a store: its trace leaves out the store's lines.
    void LeaveOutStoreWrites() { leaveOutStore_ = true; }

    void OnActive(GameObject& o, bool active) override;
    void OnText(GameObject& o, const std::string& text) override;
    void OnSound(const AudioSource& s) override;
    void OnStoreWrite(std::string_view key, int32_t value) override;
    void OnReload(const std::string&) override;
    void OnSky(const SkyBackground& sky) override;
    void Play(HapticPattern p) override;
    void RaceStarted(const std::string& label) override;
    void RaceFinished(bool completed, double score, const std::string& label,
                      const std::map<std::string, std::string>&) override;

  private:
    // A line to write, or null to hand on what was written.
    using Sink = void (*)(void* out, const std::string* line);
    static void ToStream(void* out, const std::string* line) {
        auto& stream = *static_cast<std::ostream*>(out);
        if (line)
            stream << *line << '\n';
        else
            stream.flush();
    }
    static void ToString(void* out, const std::string* line) {
        if (line)
            static_cast<std::string*>(out)->append(*line).push_back('\n');
    }
    void* out_;
    Sink sink_;
    engine::SceneImpl* scene_ = nullptr;
    bool leaveOutStore_ = false;
};

/// Haptics and analytics of the scene are owned by the scene; these forward to the writer.
class HapticsToTrace final : public Haptics {
  public:
    explicit HapticsToTrace(TraceWriter& w) : w_(w) {}
    void Play(HapticPattern p) override { w_.Play(p); }

  private:
    TraceWriter& w_;
};

class AnalyticsToTrace final : public Analytics {
  public:
    explicit AnalyticsToTrace(TraceWriter& w) : w_(w) {}
    void RaceStarted(const std::string& l) override { w_.RaceStarted(l); }
    void RaceFinished(bool c, double s, const std::string& l,
                      const std::map<std::string, std::string>& p) override {
        w_.RaceFinished(c, s, l, p);
    }

  private:
    TraceWriter& w_;
};

}  // namespace pl::app
