// OpenAL playback, heard through openal-soft's wave writer: every process writes what it plays
// to its own file, in real time, for as long as the device is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include "engine/audio_backend.hpp"
#include "tone.hpp"
#include "wait_until.hpp"

namespace {

using pl::AudioClip;
using pl::AudioSource;
using pl::MixerGroup;
using pl::engine::AudioBackend;
using pl::engine::CreateOpenAlAudio;
using pl::test::ToneAmplitude;

constexpr int kRate = 44100;
constexpr double kToneHz = 1000.0;
constexpr double kClipSeconds = 0.3;
/// Long enough to analyse, short against a clip.
constexpr size_t kWindow = kRate / 100;

/// Points openal-soft at its wave writer, once per process: the library reads its settings at
/// the first device it opens.
const std::filesystem::path& CaptureFile() {
    struct Folder {
        std::filesystem::path dir;
        Folder() {
            dir = std::filesystem::temp_directory_path() /
                  ("pitchline_audio_" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            std::ofstream conf(dir / "alsoft.conf");
            conf << "[general]\ndrivers = wave\n[wave]\nfile = " << (dir / "out.wav").string()
                 << "\n";
            conf.close();
            ::setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static Folder folder;
    static const std::filesystem::path file = folder.dir / "out.wav";
    return file;
}

std::unique_ptr<AudioBackend> OpenCapture() {
    CaptureFile();
    std::string notice;
    auto audio = CreateOpenAlAudio(&notice);
    EXPECT_TRUE(audio) << notice;
    return audio;
}

struct Capture {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<float> left;  ///< the first channel
};

uint32_t U32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

/// Reads the finished capture; an empty `left` when the file is not a float WAVE.
Capture ReadCapture() {
    std::ifstream in(CaptureFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture c;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "not a RIFF WAVE file (" << bytes.size() << " bytes)";
        return c;
    }
    bool isFloat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = std::min<size_t>(U32(&bytes[at + 4]), bytes.size() - at - 8);
        const char* body = &bytes[at + 8];
        if (id == "fmt " && size >= 16) {
            c.format = U16(body);
            c.channels = U16(body + 2);
            c.rate = U32(body + 4);
            c.bits = U16(body + 14);
            // The extensible header names its sample type in the first two bytes of its GUID.
            uint16_t type = c.format == 0xFFFE && size >= 26 ? U16(body + 24) : c.format;
            isFloat = type == 3 && c.bits == 32;
        } else if (id == "data" && isFloat && c.channels > 0) {
            size_t frames = size / (4u * c.channels);
            c.left.resize(frames);
            for (size_t i = 0; i < frames; ++i)
                std::memcpy(&c.left[i], body + 4u * c.channels * i, 4);
        }
        at += 8 + size + (size & 1);
    }
    return c;
}

/// The 1 kHz level of the loudest window.
double LoudestTone(const Capture& c) {
    double best = 0.0;
    for (size_t at = 0; at + kWindow <= c.left.size(); at += kWindow / 2) {
        best = std::max(best, ToneAmplitude(c.left, at, kWindow, kToneHz, kRate));
    }
    return best;
}

/// How long the tone sounds, at least half as loud as its loudest.
double ToneSeconds(const Capture& c) {
    double loudest = LoudestTone(c);
    size_t windows = 0;
    for (size_t at = 0; at + kWindow <= c.left.size(); at += kWindow) {
        if (ToneAmplitude(c.left, at, kWindow, kToneHz, kRate) > 0.5 * loudest)
            ++windows;
    }
    return static_cast<double>(windows * kWindow) / kRate;
}

/// Waits until a source that does not loop has played to its end.
bool PlaysOut(const AudioSource& source) {
    return pl::test::WaitUntil([&] { return !source.isPlaying(); });
}

/// The seconds of sound in the capture file so far. The wave writer writes what the device
/// mixes as it mixes it, so this is the device's own clock, whatever the machine's load.
double CapturedSeconds() {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(CaptureFile(), ec);
    return ec ? 0.0 : static_cast<double>(bytes) / (kRate * 2 * sizeof(float));
}

/// Waits until the capture file holds at least `seconds` of sound.
bool Captured(double seconds) {
    return pl::test::WaitUntil([&] { return CapturedSeconds() >= seconds; });
}

/// Lets the device mix at least `seconds` more than the capture held at `from`
/// (CapturedSeconds), then says how much more it has mixed.
double MixFor(double from, double seconds) {
    EXPECT_TRUE(Captured(from + seconds));
    return CapturedSeconds() - from;
}

AudioClip ToneClip() {
    AudioClip clip;
    clip.name = "tone";
    clip.sampleRate = kRate;
    clip.SetSamples(pl::test::Sine(kToneHz, kClipSeconds, 0.5, kRate));
    return clip;
}

TEST(OpenAlAudio, PlaysTheClipOnceAtItsPitch) {
    AudioClip clip = ToneClip();
    {
        auto audio = OpenCapture();
        ASSERT_TRUE(audio);
        auto source = audio->CreateSource();
        source->SetClip(&clip);
        source->Play();
        EXPECT_TRUE(source->isPlaying());
        EXPECT_TRUE(PlaysOut(*source)) << "a clip that does not loop ends";
    }
    Capture c = ReadCapture();
    EXPECT_EQ(c.format, 0xFFFE);
    EXPECT_EQ(c.rate, static_cast<uint32_t>(kRate));
    ASSERT_GT(c.left.size(), static_cast<size_t>(kClipSeconds * kRate));

    double tone = LoudestTone(c);
    EXPECT_GT(tone, 0.1);
    double elsewhere = 0.0;
    for (size_t at = 0; at + kWindow <= c.left.size(); at += kWindow / 2) {
        for (double hz : {500.0, 1600.0, 3000.0}) {
            elsewhere = std::max(elsewhere, ToneAmplitude(c.left, at, kWindow, hz, kRate));
        }
    }
    EXPECT_GT(tone, 30 * elsewhere);
    EXPECT_NEAR(ToneSeconds(c), kClipSeconds, 0.04);
}

TEST(OpenAlAudio, MutedSourcePlaysSilently) {
    AudioClip clip = ToneClip();
    {
        auto audio = OpenCapture();
        ASSERT_TRUE(audio);
        auto source = audio->CreateSource();
        source->SetClip(&clip);
        source->SetMute(true);
        source->Play();
        EXPECT_TRUE(source->isPlaying()) << "a muted source still plays";
        EXPECT_TRUE(source->mute());
        EXPECT_TRUE(PlaysOut(*source));
    }
    Capture c = ReadCapture();
    ASSERT_GT(c.left.size(), static_cast<size_t>(kClipSeconds * kRate));
    float peak = 0.0f;
    for (float s : c.left)
        peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, 1e-4f);
}

/// The loudest 1 kHz level of the clip played once with these settings.
double LevelOf(float volume, float groupAtSetter, float groupAtPlay) {
    AudioClip clip = ToneClip();
    MixerGroup group{"effects", groupAtSetter};
    {
        auto audio = OpenCapture();
        if (!audio)
            return 0.0;
        auto source = audio->CreateSource();
        source->SetClip(&clip);
        source->SetVolume(volume);
        source->SetOutputGroup(&group);
        group.volume = groupAtPlay;  // read again at play
        source->Play();
        EXPECT_TRUE(PlaysOut(*source));
    }
    return LoudestTone(ReadCapture());
}

TEST(OpenAlAudio, GainIsVolumeTimesGroupVolume) {
    const double full = LevelOf(1.0f, 1.0f, 1.0f);
    ASSERT_GT(full, 0.1);
    const struct {
        float volume, groupAtSetter, groupAtPlay;
        double ratio;
    } kCases[] = {{1.0f, 0.5f, 0.5f, 0.5}, {1.0f, 1.0f, 0.5f, 0.5}, {0.5f, 0.5f, 0.5f, 0.25}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(::testing::Message() << "volume " << k.volume << ", group " << k.groupAtSetter
                                          << " then " << k.groupAtPlay);
        EXPECT_NEAR(LevelOf(k.volume, k.groupAtSetter, k.groupAtPlay) / full, k.ratio,
                    0.05 * k.ratio);
    }
}

TEST(OpenAlAudio, PlayRestartsAndLoopRunsUntilStop) {
    AudioClip clip = ToneClip();
    double restartAfter = 0.0, stopAfter = 0.0;
    {
        auto audio = OpenCapture();
        ASSERT_TRUE(audio);
        auto restarted = audio->CreateSource();
        restarted->SetClip(&clip);
        const double start = CapturedSeconds();
        restarted->Play();
        restartAfter = MixFor(start, 0.2);
        restarted->Play();
        EXPECT_TRUE(PlaysOut(*restarted));
    }
    EXPECT_NEAR(ToneSeconds(ReadCapture()), restartAfter + kClipSeconds, 0.05);

    {
        auto audio = OpenCapture();
        ASSERT_TRUE(audio);
        auto looping = audio->CreateSource();
        looping->SetClip(&clip);
        looping->SetLoop(true);
        const double start = CapturedSeconds();
        looping->Play();
        stopAfter = MixFor(start, 2 * kClipSeconds + 0.1);
        EXPECT_TRUE(looping->isPlaying());
        looping->Stop();
        EXPECT_FALSE(looping->isPlaying());
        EXPECT_TRUE(Captured(start + stopAfter + 0.1));
    }
    EXPECT_NEAR(ToneSeconds(ReadCapture()), stopAfter, 0.05);
}

TEST(OpenAlAudio, ClipsAreMadeOneAFrameAndALoopWaitsForItsOwn) {
    int loopMade = 0, shotMade = 0, lastMade = 0;
    auto lazy = [](int& made) {
        AudioClip clip = ToneClip();
        clip.SetMaker([&made] {
            ++made;
            return pl::test::Sine(kToneHz, kClipSeconds, 0.5, kRate);
        });
        return clip;
    };
    AudioClip loopClip = lazy(loopMade), shotClip = lazy(shotMade), lastClip = lazy(lastMade);
    double heard = 0.0;
    {
        auto audio = OpenCapture();
        ASSERT_TRUE(audio);
        auto loop = audio->CreateSource();
        auto shot = audio->CreateSource();
        auto last = audio->CreateSource();
        loop->SetClip(&loopClip);
        loop->SetLoop(true);
        shot->SetClip(&shotClip);
        shot->SetVolume(0.0f);  // only the loop is to be heard
        last->SetClip(&lastClip);
        EXPECT_EQ(loopMade + shotMade + lastMade, 0) << "giving a source its clip makes nothing";

        loop->Play();
        EXPECT_EQ(loopMade, 0) << "a loop is never synthesized inside Play";
        EXPECT_TRUE(loop->isPlaying());
        shot->Play();
        EXPECT_EQ(shotMade, 1) << "a one-shot played early is made at once";

        audio->Update();  // the first frame is drawn before anything is made
        EXPECT_EQ(loopMade, 0);
        audio->Update();  // the clip a waiting loop needs goes first; the loop starts now
        EXPECT_EQ(loopMade, 1);
        EXPECT_EQ(lastMade, 0) << "one clip a frame";
        const double start = CapturedSeconds();
        heard = MixFor(start, 0.3);
        EXPECT_TRUE(loop->isPlaying());
        loop->Stop();
        audio->Update();
        EXPECT_EQ(lastMade, 1);
        audio->Update();
        EXPECT_EQ(loopMade + shotMade + lastMade, 3) << "each clip is made once";
        EXPECT_TRUE(Captured(start + heard + 0.1));
    }
    EXPECT_GT(ToneSeconds(ReadCapture()), 0.25) << "the loop was heard once its clip was made";
}

TEST(OpenAlAudio, UnplayableClipsAndLateSourcesAreHarmless) {
    AudioClip empty;
    AudioClip noRate = ToneClip();
    noRate.sampleRate = 0;
    auto audio = OpenCapture();
    ASSERT_TRUE(audio);
    const AudioClip* unplayable[] = {nullptr, &empty, &noRate};
    for (const AudioClip* clip : unplayable) {
        auto source = audio->CreateSource();
        source->SetClip(clip);
        source->Play();
        EXPECT_FALSE(source->isPlaying());
        EXPECT_EQ(source->clip(), clip);
    }
    // The game may let go of the backend before its sources: they keep working, silently.
    AudioClip clip = ToneClip();
    auto source = audio->CreateSource();
    source->SetClip(&clip);
    audio.reset();
    source->SetVolume(0.5f);
    source->SetPitch(0.0f);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->volume(), 0.5f);
    EXPECT_EQ(source->pitch(), 0.0f) << "the setting is kept even where OpenAL cannot take it";
    source.reset();
}

TEST(OpenAlAudio, NoDeviceMeansSilenceAndOneNotice) {
    // A fresh process, so that openal-soft reads these settings instead of the capture's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("ALSOFT_CONF");
            ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            std::string notice;
            auto audio = CreateOpenAlAudio(&notice);
            std::fprintf(stderr, "%s\n", notice.c_str());
            bool oneLine = !notice.empty() && notice.find('\n') == std::string::npos;
            std::_Exit(!audio && oneLine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "silently");
}

}  // namespace
