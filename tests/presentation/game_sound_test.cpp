// The game's own count-down beep through OpenAL, heard with openal-soft's wave writer: the
// game's scene and sound table, the real backend, no sound card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio_backend.hpp"
#include "presentation/AudioManager.hpp"
#include "test_support.hpp"
#include "wait_until.hpp"
#include "wave_capture.hpp"

namespace {

namespace fs = std::filesystem;
using pitchline::AudioManager;

/// The count-down recipe's note, with the pitch varied by up to 5 per cent either way.
constexpr double kBeepLowHz = 820, kBeepHighHz = 940;

/// Points openal-soft at its wave writer, once per process: the library reads its settings at
/// the first device it opens. Each device opened afterwards rewrites the file.
const fs::path& CaptureFile() {
    struct Folder {
        fs::path dir;
        Folder() {
            dir = fs::temp_directory_path() / ("pitchline_sound_" + std::to_string(::getpid()));
            fs::create_directories(dir);
            std::ofstream(dir / "alsoft.conf")
                << "[general]\ndrivers = wave\n[wave]\nfile = " << (dir / "out.wav").string()
                << "\n";
            ::setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    };
    static Folder folder;
    static const fs::path file = folder.dir / "out.wav";
    return file;
}

/// Loads the game with OpenAL and the sound switch saved as `soundOff`, starts the race and
/// runs its first frame, which beeps; lets the beep sound out and returns what was heard.
pl::test::WaveCapture FirstBeep(bool soundOff) {
    CaptureFile();
    pl::engine::EngineServices services;
    std::string notice;
    services.audio = pl::engine::CreateOpenAlAudio(&notice);
    EXPECT_TRUE(services.audio) << notice;
    if (!services.audio)
        return {};
    auto store = std::make_unique<pl::engine::MemoryStore>();
    store->SetInt("SoundEffectsStatusCount", soundOff ? 1 : 0);
    services.store = std::move(store);
    {
        pl::engine::ContentError error;
        auto engine = pl::engine::Engine::Create(pl::test::GameContent(), pl::test::Registry(),
                                                 std::move(services), &error);
        EXPECT_TRUE(engine) << error.Message();
        if (!engine)
            return {};
        auto& scene = engine->scene();
        EXPECT_TRUE(scene.CallOperation("GameManager.StartTriggerEvent"));
        engine->Frame(1.0f / 60);
        auto* audio = AudioManager::Live(scene);
        EXPECT_TRUE(audio && audio->sounds.at(0).name == "CountDown");
        pl::AudioSource* beep = audio->sounds.at(0).source;
        EXPECT_TRUE(beep->isPlaying()) << "a muted source plays all the same";
        EXPECT_EQ(beep->mute(), soundOff);
        // The wave writer writes in real time: the beep is in the file once it has played out.
        EXPECT_TRUE(pl::test::WaitUntil([&] { return !beep->isPlaying(); }))
            << "the beep plays out";
    }  // the device closes with the scene's last source, and the file is complete
    return pl::test::ReadWaveCapture(CaptureFile().string());
}

/// Seconds of sound the wave writer has written so far (stereo float).
double CapturedSeconds() {
    std::error_code ec;
    auto bytes = fs::file_size(CaptureFile(), ec);
    return ec ? 0.0 : static_cast<double>(bytes) / (44100.0 * 2 * sizeof(float));
}

TEST(GameSound, TheMusicPlaysOnTheStartScreenFromItsFirstMoments) {
    CaptureFile();
    pl::engine::EngineServices services;
    std::string notice;
    services.audio = pl::engine::CreateOpenAlAudio(&notice);
    ASSERT_TRUE(services.audio) << notice;
    {
        pl::engine::ContentError error;
        auto engine = pl::engine::Engine::Create(pl::test::GameContent(), pl::test::Registry(),
                                                 std::move(services), &error);
        ASSERT_TRUE(engine) << error.Message();
        // Its clip is synthesized in the second frame's audio update, ahead of the one-shots.
        for (int i = 0; i < 2; ++i)
            engine->Frame(1.0f / 60);
        auto* audio = AudioManager::Live(engine->scene());
        ASSERT_NE(audio, nullptr);
        EXPECT_TRUE(audio->IsPlaying("Music"));
        EXPECT_FALSE(audio->IsPlaying("Engine")) << "no engine before the count-down";
        const double from = CapturedSeconds();
        EXPECT_TRUE(pl::test::WaitUntil([&] { return CapturedSeconds() >= from + 1.5; }));
    }
    auto capture = pl::test::ReadWaveCapture(CaptureFile().string());
    ASSERT_TRUE(capture.isFloat);
    // The first bar's C: the bass's C3 and the arpeggio's C4, well above a note it never plays.
    double bass = pl::test::LoudestBetween(capture, 125, 135);
    double arpeggio = pl::test::LoudestBetween(capture, 255, 265);
    EXPECT_GT(bass, 0.01);
    EXPECT_GT(arpeggio, 0.005);
    EXPECT_GT(std::min(bass, arpeggio), 4 * pl::test::LoudestBetween(capture, 4000, 4050));
}

TEST(GameSound, TheCountDownBeepIsHeard) {
    auto capture = FirstBeep(false);
    ASSERT_TRUE(capture.isFloat);
    ASSERT_GT(capture.left.size(), capture.rate / 4);
    double beep = pl::test::LoudestBetween(capture, kBeepLowHz, kBeepHighHz);
    EXPECT_GT(beep, 0.1);
    // The beep itself, not noise: far louder than anywhere away from its note and overtone.
    EXPECT_GT(beep, 20 * pl::test::LoudestBetween(capture, 300, 600));
    EXPECT_GT(beep, 20 * pl::test::LoudestBetween(capture, 2500, 2800));
}

TEST(GameSound, WithSoundSwitchedOffTheBeepPlaysSilence) {
    auto capture = FirstBeep(true);
    ASSERT_TRUE(capture.isFloat);
    ASSERT_GT(capture.left.size(), capture.rate / 4);
    float peak = 0;
    for (float s : capture.left)
        peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, 1e-4f);
}

}  // namespace
