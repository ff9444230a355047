// The services a scene hands to gameplay (settings store, audio, haptics, analytics), wrapped
// so that the front end's observer hears every store write and every sound played.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio_backend.hpp"
#include "engine/store_backend.hpp"
#include "platform/analytics.hpp"
#include "platform/audio.hpp"
#include "platform/haptics.hpp"
#include "platform/object.hpp"
#include "platform/store.hpp"

namespace pl {
class SkyBackground;
}

namespace pl::engine {

/// What the scene reports to the front end: the headless trace is built from these.
class SceneObserver {
  public:
    virtual ~SceneObserver() = default;
    virtual void OnActive(GameObject& object, bool active) { (void)object, (void)active; }
    virtual void OnText(GameObject& object, const std::string& text) { (void)object, (void)text; }
    virtual void OnSound(const AudioSource& source) { (void)source; }
    virtual void OnStoreWrite(std::string_view key, int32_t value) { (void)key, (void)value; }
    virtual void OnReload(const std::string& scene) { (void)scene; }
    /// The sky background's gradient was set (its keys are already the new ones).
    virtual void OnSky(const SkyBackground& sky) { (void)sky; }
};

/// The backends a front end gives its engine; any left out is replaced by a silent one (a
/// store in memory, null audio, no haptics, no analytics).
struct EngineServices {
    std::unique_ptr<StoreBackend> store;
    std::unique_ptr<AudioBackend> audio;
    std::unique_ptr<Haptics> haptics;
    std::unique_ptr<Analytics> analytics;
    uint64_t seed = 1;
    /// When given, the random generator starts from this state instead of the seed's (a race
    /// recorded after others in one session starts where the generator stood then).
    std::optional<uint64_t> randomState;
};

class SceneServices {
  public:
    explicit SceneServices(EngineServices services);
    SceneServices(const SceneServices&) = delete;
    SceneServices& operator=(const SceneServices&) = delete;
    ~SceneServices();

    SettingsStore& store() { return *storeFacade_; }
    StoreBackend& storeBackend() { return *services_.store; }
    Haptics& haptics() { return *services_.haptics; }
    Analytics& analytics() { return *services_.analytics; }
    /// A new source of the audio backend whose plays are reported; the caller owns it.
    std::unique_ptr<AudioSource> NewAudioSource();
    /// The frame has ended: the store commits, the audio backend moves on.
    void EndFrame();
    void UpdateAudio();
    uint64_t seed() const { return services_.seed; }
    std::optional<uint64_t> randomState() const { return services_.randomState; }

    void SetObserver(SceneObserver* o) { observer_ = o; }
    SceneObserver* observer() const { return observer_; }

  private:
    EngineServices services_;
    std::unique_ptr<SettingsStore> storeFacade_;
    SceneObserver* observer_ = nullptr;
};

}  // namespace pl::engine
