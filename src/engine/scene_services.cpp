/*
 * Forwards gameplay's settings and audio calls to the backends and tells the observer, if one is
 * set, after a store write or a Play. Both wrappers keep a reference to SceneServices and ask it
 * for the observer at each call, so SetObserver also takes effect for sources already handed out.
 * The constructor fills every missing backend, which lets the accessors dereference without a null
 * check.
 */
#include "engine/scene_services.hpp"

namespace pl::engine {

namespace {

class TracedStore final : public SettingsStore {
  public:
    explicit TracedStore(SceneServices& s) : services_(s) {}
    int32_t GetInt(std::string_view key) override { return services_.storeBackend().GetInt(key); }
    void SetInt(std::string_view key, int32_t value) override {
        services_.storeBackend().SetInt(key, value);
        // Told after the write, and even when the value is unchanged: setting 5 over 5 reports
        // again.
        if (services_.observer())
            services_.observer()->OnStoreWrite(key, value);
    }

  private:
    SceneServices& services_;
};

/// Forwards to the backend's source and reports every play.
class TracedSource final : public AudioSource {
  public:
    // Takes ownership of `inner`. Play goes through `s`, so SceneServices must outlive any source
    // still played.
    TracedSource(SceneServices& s, std::unique_ptr<AudioSource> inner)
        : services_(s), inner_(std::move(inner)) {}
    void SetClip(const AudioClip* c) override { inner_->SetClip(c); }
    void SetVolume(float v) override { inner_->SetVolume(v); }
    void SetPitch(float p) override { inner_->SetPitch(p); }
    void SetLoop(bool l) override { inner_->SetLoop(l); }
    void SetMute(bool m) override { inner_->SetMute(m); }
    void SetOutputGroup(const MixerGroup* g) override { inner_->SetOutputGroup(g); }
    void Play() override {
        inner_->Play();
        // Passes the wrapper, not `inner_`, so the observer sees the same object the caller holds.
        if (services_.observer())
            services_.observer()->OnSound(*this);
    }
    void Stop() override { inner_->Stop(); }
    const AudioClip* clip() const override { return inner_->clip(); }
    float volume() const override { return inner_->volume(); }
    float pitch() const override { return inner_->pitch(); }
    bool loop() const override { return inner_->loop(); }
    bool mute() const override { return inner_->mute(); }
    bool isPlaying() const override { return inner_->isPlaying(); }
    const MixerGroup* outputGroup() const override { return inner_->outputGroup(); }

  private:
    SceneServices& services_;
    std::unique_ptr<AudioSource> inner_;
};

class SilentHaptics final : public Haptics {
  public:
    void Play(HapticPattern) override {}
};
class SilentAnalytics final : public Analytics {
  public:
    void RaceStarted(const std::string&) override {}
    void RaceFinished(bool, double, const std::string&,
                      const std::map<std::string, std::string>&) override {}
};

}  // namespace

SceneServices::SceneServices(EngineServices services) : services_(std::move(services)) {
    // Can precede the store's fallback below: the facade keeps only the reference and looks up the
    // backend at each call.
    storeFacade_ = std::make_unique<TracedStore>(*this);
    if (!services_.store)
        services_.store = std::make_unique<MemoryStore>();
    if (!services_.audio)
        services_.audio = CreateNullAudio();
    if (!services_.haptics)
        services_.haptics = std::make_unique<SilentHaptics>();
    if (!services_.analytics)
        services_.analytics = std::make_unique<SilentAnalytics>();
}

SceneServices::~SceneServices() = default;

std::unique_ptr<AudioSource> SceneServices::NewAudioSource() {
    return std::make_unique<TracedSource>(*this, services_.audio->CreateSource());
}

void SceneServices::EndFrame() {
    // With the SQLite store this writes the frame's queued values; a failure leaves them queued
    // for a later frame.
    services_.store->EndFrame();
}

void SceneServices::UpdateAudio() {
    services_.audio->Update();
}

}  // namespace pl::engine
