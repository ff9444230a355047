// The soundscape over a whole race: what every source played, mixed offline as the speakers
// would get it, stays below full scale with the cues standing out of the music and engines;
// the engines follow the cars' speed; and with the sound switched off nothing is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "app/bots/autopilot.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/input.hpp"
#include "presentation/AudioManager.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"
#include "test_support.hpp"

namespace {

using pitchline::AudioManager;
using pitchline::GameManager;

constexpr double kRate = 44100;
constexpr float kFrame = 1.0f / 60;

/// What one source was told, and when (seconds of game time).
struct Change {
    double t;
    enum Kind { Play, Stop, Volume, Pitch, Mute } kind;
    float value = 0;
};

/// A source that keeps its settings, as the null one does, and writes down every change.
class LoggingSource final : public pl::AudioSource {
  public:
    explicit LoggingSource(const double& now) : now_(now) {}
    void SetClip(const pl::AudioClip* c) override { clip_ = c; }
    void SetVolume(float v) override { Log(Change::Volume, volume_ = v); }
    void SetPitch(float p) override { Log(Change::Pitch, pitch_ = p); }
    void SetLoop(bool l) override { loop_ = l; }
    void SetMute(bool m) override { Log(Change::Mute, (mute_ = m) ? 1.0f : 0.0f); }
    void SetOutputGroup(const pl::MixerGroup* g) override { group_ = g; }
    void Play() override {
        playing_ = clip_ != nullptr;
        Log(Change::Play, 0);
    }
    void Stop() override {
        playing_ = false;
        Log(Change::Stop, 0);
    }
    const pl::AudioClip* clip() const override { return clip_; }
    float volume() const override { return volume_; }
    float pitch() const override { return pitch_; }
    bool loop() const override { return loop_; }
    bool mute() const override { return mute_; }
    bool isPlaying() const override { return playing_; }
    const pl::MixerGroup* outputGroup() const override { return group_; }

    /// Adds what this source sent to the speakers into `out` (samples at kRate from t = 0).
    void MixInto(std::vector<double>& out) const {
        if (!clip_)
            return;
        const std::vector<float>& s = clip_->samples();
        double step = clip_->sampleRate / kRate;
        float volume = 1, pitch = 1;
        bool mute = false, playing = false;
        double pos = 0;
        size_t next = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            for (; next < log_.size() && log_[next].t <= t; ++next) {
                const Change& c = log_[next];
                switch (c.kind) {
                    case Change::Play:
                        playing = true, pos = 0;
                        break;
                    case Change::Stop:
                        playing = false;
                        break;
                    case Change::Volume:
                        volume = c.value;
                        break;
                    case Change::Pitch:
                        pitch = c.value;
                        break;
                    case Change::Mute:
                        mute = c.value != 0;
                        break;
                }
            }
            if (!playing)
                continue;
            if (pos >= static_cast<double>(s.size())) {
                if (!loop_ || s.empty()) {
                    playing = false;
                    continue;
                }
                pos = std::fmod(pos, static_cast<double>(s.size()));
            }
            float group = group_ ? group_->volume : 1.0f;
            if (!mute)
                out[i] += s[static_cast<size_t>(pos)] * volume * group;
            pos += step * pitch;
        }
    }

    std::string name() const { return label; }

  private:
    void Log(Change::Kind k, float v) { log_.push_back({now_, k, v}); }
    const double& now_;
    std::vector<Change> log_;
    const pl::AudioClip* clip_ = nullptr;
    const pl::MixerGroup* group_ = nullptr;
    float volume_ = 1, pitch_ = 1;
    bool loop_ = false, mute_ = false, playing_ = false;
};

class LoggingAudio final : public pl::engine::AudioBackend {
  public:
    std::unique_ptr<pl::AudioSource> CreateSource() override {
        auto s = std::make_unique<LoggingSource>(now);
        sources.push_back(s.get());
        return s;
    }
    double now = 0;
    std::vector<LoggingSource*> sources;  // the sources live as long as their objects
};

/// One won race on the game's own content, steered by the autopilot, with the options opened
/// and closed on the start screen and the reward claimed, the game ticking it up; a few
/// seconds after the claim it stops. Every frame, `watch` sees the scene.
struct Race {
    std::unique_ptr<pl::test::TestGame> game;
    LoggingAudio* audio = nullptr;
    double seconds = 0;

    explicit Race(bool soundOff, const std::function<void(pl::engine::SceneImpl&)>& watch = {}) {
        auto backend = std::make_unique<LoggingAudio>();
        audio = backend.get();
        pl::engine::EngineServices services;
        services.audio = std::move(backend);
        auto store = std::make_unique<pl::engine::MemoryStore>();
        store->SetInt("SoundEffectsStatusCount", soundOff ? 1 : 0);
        services.store = std::move(store);
        game = pl::test::LoadGame({}, std::move(services));
        if (!game->engine)
            return;
        auto& scene = game->scene();
        // The kept manager made the first sources, one per entry in table order.
        auto* manager = AudioManager::Live(scene);
        EXPECT_TRUE(manager && audio->sources.size() >= manager->sounds.size());
        if (!manager || audio->sources.size() < manager->sounds.size())
            return;
        for (size_t i = 0; i < manager->sounds.size(); ++i)
            audio->sources[i]->label = manager->sounds[i].name;
        pl::app::Autopilot pilot;
        pl::PointerState finger;
        int frame = 0;
        auto step = [&] {
            audio->now = frame * static_cast<double>(kFrame);
            game->engine->Frame(kFrame);
            finger.pressed = false;
            if (watch)
                watch(scene);
            ++frame;
        };
        step();
        EXPECT_TRUE(scene.Press("optionsBtn"));
        step();
        EXPECT_TRUE(scene.Press("closeOptionsBtn"));
        step();
        int wonAt = -1;
        for (; frame < 60 * 90; ++frame) {
            pilot.Drive(scene, finger);
            scene.SetPointer(finger);
            audio->now = frame * static_cast<double>(kFrame);
            game->engine->Frame(kFrame);
            finger.pressed = false;
            if (watch)
                watch(scene);
            auto* ui = scene.Find<pitchline::UIManager>();
            bool won = ui && ui->wonScreen && ui->wonScreen->activeInHierarchy();
            if (won && wonAt < 0)
                wonAt = frame;
            if (wonAt >= 0 && frame - wonAt == 120) {
                EXPECT_TRUE(scene.Press("claimBtn"));
            }
            if (wonAt >= 0 && frame - wonAt > 300)
                break;
        }
        EXPECT_GE(wonAt, 0) << "the autopilot wins the race";
        seconds = frame * static_cast<double>(kFrame);
    }

    /// What the sources named in `names` (all when empty) sent to the speakers.
    std::vector<double> Mix(const std::vector<std::string>& names = {}) const {
        std::vector<double> out(static_cast<size_t>((seconds + 1) * kRate), 0.0);
        for (const LoggingSource* s : audio->sources)
            if (names.empty() || std::find(names.begin(), names.end(), s->name()) != names.end())
                s->MixInto(out);
        return out;
    }
};

double Peak(const std::vector<double>& v, size_t from = 0, size_t to = SIZE_MAX) {
    double p = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::abs(v[i]));
    return p;
}

double Rms(const std::vector<double>& v, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, v.size());
    for (size_t i = from; i < to; ++i)
        sum += v[i] * v[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

const std::vector<std::string> kBed = {"Music", "Engine", "OpponentEngine"};

TEST(Soundscape, AWholeRaceNeverClipsAndEveryCueStandsOutOfTheBed) {
    Race race(false);
    ASSERT_TRUE(race.game->engine);
    std::vector<double> all = race.Mix();
    EXPECT_LT(Peak(all), 0.95) << "the loudest moment of the race, every source together";
    RecordProperty("peak", std::to_string(Peak(all)));

    // Each cue's own peak is well above the music and engines around it.
    std::vector<double> bed = race.Mix(kBed);
    const std::vector<std::string> cues = {"CountDown", "StartUp", "Nitro", "Blocked", "Finish",
                                           "Success",   "Click",   "Tick",  "Thump"};
    std::map<std::string, int> heard;
    for (const std::string& cue : cues) {
        std::vector<double> alone = race.Mix({cue});
        // Each stretch in which the cue sounds (50 ms windows above a whisper), its loudest
        // moment against the bed's level over the stretch.
        const size_t w = static_cast<size_t>(0.05 * kRate);
        for (size_t at = 0; at + w <= alone.size();) {
            size_t end = at;
            while (end + w <= alone.size() && Peak(alone, end, end + w) >= 0.02)
                end += w;
            if (end == at) {
                at += w;
                continue;
            }
            ++heard[cue];
            EXPECT_GT(Peak(alone, at, end), 2.0 * Rms(bed, at, end))
                << cue << " at " << static_cast<double>(at) / kRate << " s";
            at = end;
        }
    }
    for (const char* cue : {"CountDown", "StartUp", "Finish", "Success", "Click", "Tick", "Thump"})
        EXPECT_GT(heard[cue], 0) << cue << " is heard in a won race";
    // The bed itself is there under the whole race, and stays a bed.
    double racing = Rms(bed, static_cast<size_t>(6 * kRate), static_cast<size_t>(20 * kRate));
    RecordProperty("bedRms", std::to_string(racing));
    EXPECT_GT(racing, 0.01);
    EXPECT_LT(racing, 0.2);
}

TEST(Soundscape, WithTheSoundSwitchedOffTheRaceIsSilentThoughItsSourcesPlay) {
    Race race(true);
    ASSERT_TRUE(race.game->engine);
    EXPECT_LT(Peak(race.Mix()), 1e-9);
    auto* audio = AudioManager::Live(race.game->scene());
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->IsPlaying("Music")) << "the music goes on, muted, to be heard when on";
    for (const auto& s : audio->sounds)
        EXPECT_TRUE(s.source->mute()) << s.name;
}

TEST(Soundscape, TheEnginesFollowTheCarsAndTheOpponentsIsTheQuieter) {
    float boostPitch = 0, countDownPitch = 0;
    std::vector<float> atBase;
    int racingFrames = 0, louderOpponent = 0;
    Race race(false, [&](pl::engine::SceneImpl& scene) {
        auto* gm = scene.Find<GameManager>();
        auto* pc = scene.Find<pitchline::PlayerController>();
        auto* audio = AudioManager::Live(scene);
        if (!gm || !pc || !pc->playerCar || !audio)
            return;
        auto source = [&](const char* name) -> pl::AudioSource* {
            for (auto& s : audio->sounds)
                if (s.name == name)
                    return s.source;
            return nullptr;
        };
        pl::AudioSource* engine = source("Engine");
        pl::AudioSource* opponent = source("OpponentEngine");
        if (!engine || !opponent)
            return;
        if (gm->isStartTriggered && !gm->isGameStarted)
            countDownPitch = engine->pitch();
        if (!gm->isGameStarted || gm->isGameFinished)
            return;
        ++racingFrames;
        if (opponent->isPlaying() && opponent->volume() >= engine->volume())
            ++louderOpponent;
        if (pc->playerCar->nitroCollected())
            boostPitch = std::max(boostPitch, engine->pitch());
        else if (pc->movementSpeed == pc->playerCar->initialMovementSpeed())
            atBase.push_back(engine->pitch());
    });
    ASSERT_TRUE(race.game->engine);
    ASSERT_GT(racingFrames, 600);
    EXPECT_EQ(louderOpponent, 0);
    ASSERT_GT(atBase.size(), 60u) << "the car runs at its base speed for a while";
    // The middle one: the pitch glides, so it reads a little high just after a boost.
    std::nth_element(atBase.begin(), atBase.begin() + atBase.size() / 2, atBase.end());
    float basePitch = atBase[atBase.size() / 2];
    EXPECT_LT(countDownPitch, basePitch) << "ticking over before the start";
    EXPECT_GT(boostPitch, basePitch * 1.1f) << "a boost revs the engine up";

    // After the finish both engines die away and stop.
    auto* audio = AudioManager::Live(race.game->scene());
    EXPECT_FALSE(audio->IsPlaying("Engine"));
    EXPECT_FALSE(audio->IsPlaying("OpponentEngine"));
    EXPECT_TRUE(audio->IsPlaying("Music"));
}

TEST(Soundscape, AGameWithoutSoundBuildsNoClip) {
    // The headless game plays into null sources: its start-up and race synthesize nothing.
    auto g = pl::test::LoadGame();
    ASSERT_TRUE(g->engine);
    ASSERT_TRUE(g->scene().CallOperation("GameManager.StartTriggerEvent"));
    g->Run(6 * 60);
    ASSERT_TRUE(g->scene().Find<GameManager>()->isGameStarted);
    ASSERT_FALSE(g->scene().content().clips().empty());
    for (const pl::AudioClip& c : g->scene().content().clips())
        EXPECT_FALSE(c.built()) << c.name;
}

}  // namespace
