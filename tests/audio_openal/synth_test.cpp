// The game's recipe file builds every sound it needs, and the recipe format does what it says.
#include "engine/synth/synth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tone.hpp"

namespace {

using pl::AudioClip;
using pl::SynthesizeClips;
using pl::test::ToneAmplitude;

// Times in seconds become sample indexes through this rate, and frequencies are measured against
// it, so it has to be the rate the synthesizer really renders at.
constexpr int kRate = pl::kSynthSampleRate;
constexpr double kPi = 3.14159265358979323846;

// The path starts from a source directory fixed at compile time, so the working directory does not
// matter. A file that cannot be opened gives an empty string, not an error; the caller has to
// notice.
std::string ReadContent(const std::string& rel) {
    std::ifstream in(std::string(PITCHLINE_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Builds a one-clip recipe file and returns its clip; fails the test on an error.
AudioClip Build(const std::string& layers) {
    // The layers come as bare JSON objects separated by commas; the brackets and the clip name "c"
    // are added here. One call can therefore hold a single layer or a mix of several.
    std::vector<AudioClip> out;
    std::string error;
    bool ok = SynthesizeClips(R"({"c": {"layers": [)" + layers + "]}}", out, &error);
    EXPECT_TRUE(ok) << error;
    // A refused recipe must also leave the list empty. These are EXPECTs, so the test runs on
    // after a failure, and the empty clip returned below keeps it from indexing into nothing.
    EXPECT_EQ(out.size(), ok ? 1u : 0u);
    return out.empty() ? AudioClip{} : out[0];
}

/// Mean frequency over [from, to) seconds, from the count of zero crossings.
double CrossingHz(const AudioClip& c, double from, double to) {
    // Both ends are cut to whole samples. Past the end of the clip the counting stops, but the
    // division still uses the full span, so a window that overruns the clip reads too low.
    size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
    int crossings = 0;
    for (size_t i = a + 1; i < b && i < c.samples().size(); ++i) {
        // Zero counts as positive on both sides of the comparison, so a sample of exactly 0 on the
        // way up gives one crossing, not two.
        if ((c.samples()[i - 1] < 0.0f) != (c.samples()[i] < 0.0f))
            ++crossings;
    }
    // A wave crosses zero twice a cycle, hence the 2. Over 0.08 s a 440 Hz tone gives about 70
    // crossings, and 70 / 0.16 is 437.5 Hz. One crossing more or less moves that by 6.25 Hz, so
    // the tolerances of callers must be wider than this step.
    return crossings / (2.0 * (to - from));
}

float Peak(const AudioClip& c, size_t from = 0, size_t count = SIZE_MAX) {
    float peak = 0.0f;
    // Written as a difference because from + count would wrap round with the default SIZE_MAX. A
    // start past the end of the clip gives 0.
    for (size_t i = from; i < c.samples().size() && i - from < count; ++i) {
        peak = std::max(peak, std::abs(c.samples()[i]));
    }
    return peak;
}

TEST(SoundContent, EveryClipTheGameNeedsBuildsCleanly) {
    const std::string text = ReadContent("content/sounds.json");
    ASSERT_FALSE(text.empty()) << "content/sounds.json could not be read";
    std::vector<AudioClip> clips;
    std::string error;
    ASSERT_TRUE(SynthesizeClips(text, clips, &error)) << error;

    // Nothing is synthesized until a clip is first played.
    for (const AudioClip& c : clips)
        EXPECT_FALSE(c.built()) << c.name;

    // Lengths are in seconds and must match to 0.01 s. The loops flag picks the click test further
    // down: loops are checked at their seam, the others for silence at both ends.
    const struct {
        const char* name;
        double seconds;
        bool loops = false;
    } kNeeded[] = {{"countdown_beep", 0.15}, {"startup", 0.8},        {"nitro_whoosh", 0.6},
                   {"blocked_thud", 0.3},    {"success_jingle", 0.9}, {"finish_burst", 0.59},
                   {"button_click", 0.035},  {"countup_tick", 0.05},  {"engine_hum", 1.0, true},
                   {"music_loop", 8.0, true}};
    for (const auto& need : kNeeded) {
        SCOPED_TRACE(need.name);
        auto it = std::find_if(clips.begin(), clips.end(),
                               [&](const AudioClip& c) { return c.name == need.name; });
        // Has to be an ASSERT: the iterator is dereferenced next, and a missing clip would leave
        // it at the end.
        ASSERT_NE(it, clips.end());
        const AudioClip& c = *it;
        EXPECT_EQ(c.sampleRate, kRate);
        // The clip was still unbuilt above, so asking for its samples here is what synthesizes it.
        // A recipe that parses but renders badly shows up from this point on.
        EXPECT_NEAR(static_cast<double>(c.samples().size()) / kRate, need.seconds, 0.01);
        for (float s : c.samples())
            ASSERT_TRUE(std::isfinite(s) && s >= -1.0f && s <= 1.0f) << s;
        EXPECT_GT(Peak(c), 0.2f) << "should be clearly audible";
        if (need.loops) {
            // Round and round without a click: the seam steps no further than the wave does.
            const auto& s = c.samples();
            // The largest step between neighbouring samples is the clip's own measure of how fast
            // it moves. In a loop the last sample is followed by the first, so that pair is held
            // to the same limit.
            float steepest = 0;
            for (size_t i = 1; i < s.size(); ++i)
                steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
            EXPECT_LE(std::abs(s.front() - s.back()), steepest);
        } else {
            // No click: the first and last few milliseconds rise from and fall to silence.
            EXPECT_LT(Peak(c, 0, 4), 0.01f);
            EXPECT_LT(Peak(c, c.samples().size() - 4), 0.01f);
        }
    }

    // Same recipes, same samples: noise is seeded.
    std::vector<AudioClip> again;
    ASSERT_TRUE(SynthesizeClips(text, again, &error)) << error;
    // The loop below indexes both lists with one counter, so the sizes must agree first. The
    // samples are then compared exactly, with no tolerance.
    ASSERT_EQ(again.size(), clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(again[i].samples(), clips[i].samples());
}

TEST(SoundContent, BeepIsAnA5AndTheJingleRises) {
    std::vector<AudioClip> clips;
    std::string error;
    ASSERT_TRUE(SynthesizeClips(ReadContent("content/sounds.json"), clips, &error)) << error;
    // Returns a copy, and an empty clip when the name is unknown.
    auto find = [&](const char* name) {
        for (const AudioClip& c : clips) {
            if (c.name == name)
                return c;
        }
        return AudioClip{};
    };
    AudioClip beep = find("countdown_beep");
    double at880 = ToneAmplitude(beep.samples(), 0, beep.samples().size(), 880, kRate);
    // The two comparison tones lie 220 Hz below and above 880, so a beep tuned well off in either
    // direction fails one of them.
    EXPECT_GT(at880, 10 * ToneAmplitude(beep.samples(), 0, beep.samples().size(), 660, kRate));
    EXPECT_GT(at880, 10 * ToneAmplitude(beep.samples(), 0, beep.samples().size(), 1100, kRate));

    AudioClip jingle = find("success_jingle");
    // The stretches from 0.2 to 0.3 s and from 0.45 to 0.55 s are left out, so a change of note
    // there does not blur the counts.
    double first = CrossingHz(jingle, 0.05, 0.2), second = CrossingHz(jingle, 0.3, 0.45),
           third = CrossingHz(jingle, 0.55, 0.8);
    // Each part must be more than a tenth higher than the one before: after 500 Hz, the next has
    // to pass 550 Hz. Counting error alone should not pass for a rise.
    EXPECT_LT(first * 1.1, second);
    EXPECT_LT(second * 1.1, third);
}

TEST(Synth, WaveShapesHaveTheirHarmonics) {
    // Amplitudes of the 2nd and 3rd harmonics relative to the fundamental.
    const struct {
        // The ratios are the Fourier series of the ideal shapes: a saw has all harmonics at 1/n, a
        // square only the odd ones at 1/n, a triangle only the odd ones at 1/n².
        const char* wave;
        double second, third;
    } kCases[] = {{"sine", 0.0, 0.0},
                  {"square", 0.0, 1.0 / 3.0},
                  {"saw", 1.0 / 2.0, 1.0 / 3.0},
                  {"triangle", 0.0, 1.0 / 9.0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.wave);
        AudioClip c =
            Build(R"({"wave": ")" + std::string(k.wave) + R"(", "freq": 440, "duration": 0.5})");
        ASSERT_EQ(c.samples().size(), static_cast<size_t>(0.5 * kRate));
        // Half a second holds 220 whole cycles of 440 Hz, and whole cycles of 880 and 1320 Hz too,
        // so no partial cycle skews the comparison.
        double f1 = ToneAmplitude(c.samples(), 0, c.samples().size(), 440, kRate);
        EXPECT_GT(f1, 0.5);
        // The tolerance is absolute. For the triangle's third harmonic it allows about 0.08 to
        // 0.14, which still tells 1/9 from the sine's 0 and the square's 1/3.
        EXPECT_NEAR(ToneAmplitude(c.samples(), 0, c.samples().size(), 880, kRate) / f1, k.second,
                    0.03);
        EXPECT_NEAR(ToneAmplitude(c.samples(), 0, c.samples().size(), 1320, kRate) / f1, k.third,
                    0.03);
    }
}

TEST(Synth, ClipLastsUntilItsLongestLayerEnds) {
    // Notes within a layer add up (0.1 + 0.2), a start delay counts towards the end (0.1 + 0.2),
    // and parallel layers do not add: 0.4 beside 0.1 stays 0.4.
    const struct {
        const char* layers;
        double seconds;
    } kCases[] = {
        {R"({"wave": "sine", "freq": 440, "duration": 0.25})", 0.25},
        {R"({"wave": "sine", "notes": [{"freq": 440, "duration": 0.1}, {"freq": 660, "duration": 0.2}]})",
         0.3},
        {R"({"wave": "sine", "freq": 440, "duration": 0.2, "start": 0.1})", 0.3},
        {R"({"wave": "sine", "freq": 440, "duration": 0.4}, {"wave": "noise", "duration": 0.1})",
         0.4},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.layers);
        AudioClip c = Build(k.layers);
        // Rounded, not cut off: a decimal such as 0.3 has no exact double, so the product may land
        // just under a whole number and lose a sample.
        EXPECT_EQ(c.samples().size(), static_cast<size_t>(std::lround(k.seconds * kRate)));
    }
    AudioClip late = Build(R"({"wave": "sine", "freq": 440, "duration": 0.2, "start": 0.1})");
    // Compared with exactly 0, since samples before the start should be untouched, not merely
    // quiet.
    EXPECT_EQ(Peak(late, 0, static_cast<size_t>(0.1 * kRate)), 0.0f) << "silent before it starts";
}

TEST(Synth, PitchGlidesAndNotesFollowEachOther) {
    // The windows are centred on u = 0.1 and u = 0.9, where the pitch should be about 230 and 696
    // Hz. A glide even in hertz would be at 260 and 740 there, outside both tolerances.
    AudioClip glide = Build(R"({"wave": "sine", "freq": [200, 800], "duration": 1.0})");
    // An even glide in pitch: 200 Hz × 4^u.
    EXPECT_NEAR(CrossingHz(glide, 0.05, 0.15), 200 * std::pow(4.0, 0.1), 15);
    EXPECT_NEAR(CrossingHz(glide, 0.85, 0.95), 200 * std::pow(4.0, 0.9), 30);

    AudioClip notes = Build(
        R"({"wave": "triangle", "notes": [{"freq": 440, "duration": 0.1}, {"freq": 880, "duration": 0.2}]})");
    // Both windows keep clear of the ends of the notes, where the fades are.
    EXPECT_NEAR(CrossingHz(notes, 0.01, 0.09), 440, 30);
    EXPECT_NEAR(CrossingHz(notes, 0.12, 0.28), 880, 30);
    // Each note fades out and the next fades in: no click where they meet.
    size_t seam = static_cast<size_t>(0.1 * kRate);
    // Six samples straddle the seam, three of each note.
    EXPECT_LT(Peak(notes, seam - 3, 6), 0.01f);
}

TEST(Synth, EnvelopeShapesTheLevel) {
    AudioClip c = Build(
        R"({"wave": "sine", "freq": 1000, "duration": 0.5,
            "envelope": {"attack": 0.1, "decay": 0.1, "sustain": 0.5, "release": 0.1}})");
    // At 44100 Hz the 441 samples last 10 ms, ten cycles of the tone, and the result is roughly
    // the level at the middle of the window. That is why the times below sit 5 ms early: 0.045
    // measures the level at 0.05 s.
    auto level = [&](double at) {
        return ToneAmplitude(c.samples(), static_cast<size_t>(at * kRate), 441, 1000, kRate);
    };
    EXPECT_NEAR(level(0.045), 0.5, 0.05);  // halfway up the attack
    // This window straddles the top of the envelope: it climbs from 0.95 to 1, then decays to
    // 0.975, so the average stays a little under 1.
    EXPECT_NEAR(level(0.095), 0.975, 0.05);
    EXPECT_NEAR(level(0.3), 0.5, 0.02);     // sustain
    // The release lies inside the duration: it starts at 0.5 - 0.1 = 0.4 s from the sustain level,
    // so at 0.45 s half of 0.5 is left.
    EXPECT_NEAR(level(0.445), 0.25, 0.05);  // halfway down the release
}

TEST(Synth, LowpassTakesOutTheHighsOfNoise) {
    // Mean squared step between samples over mean square: about 2 for white noise.
    auto roughness = [](const AudioClip& c) {
        // For independent samples the mean square of a difference is twice the mean square of a
        // sample, hence the 2. Dividing by the power cancels loudness, so the filtered and raw
        // clips compare fairly even if their levels differ.
        double steps = 0, power = 0;
        for (size_t i = 1; i < c.samples().size(); ++i) {
            steps += std::pow(c.samples()[i] - c.samples()[i - 1], 2);
            power += std::pow(c.samples()[i], 2);
        }
        return steps / power;
    };
    AudioClip raw = Build(R"({"wave": "noise", "duration": 0.3})");
    AudioClip low = Build(R"({"wave": "noise", "duration": 0.3, "lowpass": 500})");
    EXPECT_GT(roughness(raw), 1.5);
    // For scale, a 500 Hz sine at 44100 Hz has a roughness of about 0.005, so noise held mostly
    // below that frequency falls far under the limit.
    EXPECT_LT(roughness(low), 0.05 * roughness(raw));
}

TEST(Synth, NoiseDependsOnlyOnItsSeed) {
    AudioClip a = Build(R"({"wave": "noise", "duration": 0.1, "seed": 7})");
    AudioClip b = Build(R"({"wave": "noise", "duration": 0.1, "seed": 7})");
    AudioClip other = Build(R"({"wave": "noise", "duration": 0.1, "seed": 8})");
    // Two separate builds must agree exactly, which also fails if the generator carries state over
    // from one clip to the next.
    EXPECT_EQ(a.samples(), b.samples());
    EXPECT_NE(a.samples(), other.samples());
}

TEST(Synth, LoudMixIsScaledDownNotClipped) {
    // Two equal sines in step add up to twice full scale, so the mix has to be halved to fit.
    AudioClip c = Build(R"({"wave": "sine", "freq": 500, "duration": 0.2},
                           {"wave": "sine", "freq": 500, "duration": 0.2})");
    EXPECT_LE(Peak(c), 1.0f);
    // The lower bound catches a mix turned down further than it needs.
    EXPECT_GT(Peak(c), 0.99f);
    // An unclipped full-scale sine spends only about 3 percent of its time above 0.999, well under
    // the tenth allowed.
    size_t flat = std::count_if(c.samples().begin(), c.samples().end(),
                                [](float s) { return std::abs(s) > 0.999f; });
    // A sine pushed twice over full scale and clipped would sit there two thirds of the time.
    EXPECT_LT(flat, c.samples().size() / 10);
}

TEST(Synth, ALoopIsItsLengthAndWhatRingsPastItsEndComesRound) {
    // A 100 Hz sine of 0.52 s in a 0.5 s loop: its last 20 ms, fading out, come round under
    // its first 20 ms, fading in, so that the wave goes on through the seam at its full level.
    std::vector<AudioClip> out;
    std::string error;
    ASSERT_TRUE(SynthesizeClips(R"({"hum": {"loop": 0.5, "layers": [{"wave": "sine", "freq": 100,
        "duration": 0.52, "envelope": {"attack": 0.02, "release": 0.02}}]}})",
                                out, &error))
        << error;
    ASSERT_EQ(out.size(), 1u);
    const AudioClip& c = out[0];
    // The loop length sets the size, not the 0.52 s note; the extra 20 ms must be folded in, not
    // appended.
    ASSERT_EQ(c.samples().size(), static_cast<size_t>(kRate / 2));
    EXPECT_GT(Peak(c, 0, kRate / 50), 0.97f) << "a fade-in alone peaks at 0.88 here";
    // The loop holds 50 whole cycles, so the tail comes back in phase with the start, and the two
    // fades add up to 1: 5 ms in, the attack gives 0.25 and the tail 0.75.
    EXPECT_NEAR(ToneAmplitude(c.samples(), 0, kRate / 10, 100, kRate), 1.0, 0.03);
    // The bound is the steepest step a full-scale 100 Hz sine takes between two samples, so the
    // jump from last sample to first must look like part of the wave.
    EXPECT_LT(std::abs(c.samples().front() - c.samples().back()), 2 * kPi * 100 / kRate);

    // A note longer than the loop comes round as often as it rings: a second of it in a
    // quarter-second loop stacks up four times (scaled back to full scale).
    out.clear();
    ASSERT_TRUE(SynthesizeClips(R"({"long": {"loop": 0.25, "layers": [{"wave": "sine", "freq": 400,
        "duration": 1.0}]}})",
                                out, &error))
        << error;
    EXPECT_EQ(out[0].samples().size(), static_cast<size_t>(kRate / 4));
    // A quarter second is 100 whole cycles of 400 Hz, so the four passes line up and add to about
    // 4 before scaling. Passes out of step would partly cancel.
    EXPECT_NEAR(ToneAmplitude(out[0].samples(), 0, kRate / 4, 400, kRate), 1.0, 0.05);
}

TEST(Synth, BrokenRecipeNamesItsClipAndField) {
    const struct {
        const char* text;
        // Fragments that must all appear in the message; the rest of its wording is free. Array
        // elements are named by index, as in layers[0].notes[1].freq. Two notes of 20 s are
        // refused for their sum of 40 s, with the 30 s limit in the message.
        std::vector<const char*> says;
    } kCases[] = {
        {"{ not json", {"not valid JSON"}},
        {"[]", {"keyed by clip name"}},
        {R"({"beep": {"layers": []}})", {"beep", "layers"}},
        {R"({"beep": {"layer": []}})", {"beep", "layer", "not a known field"}},
        {R"({"beep": {"layers": [{"wave": "sinus", "freq": 880, "duration": 0.1}]}})",
         {"beep", "layers[0].wave", "sine"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 880}]}})",
         {"beep", "layers[0].duration", "missing"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 880, "duration": "0.1"}]}})",
         {"layers[0].duration", "number"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 880, "duration": 600}]}})",
         {"layers[0].duration", "600"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 30000, "duration": 0.1}]}})",
         {"layers[0].freq"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": [100, -5], "duration": 0.1}]}})",
         {"layers[0].freq[1]"}},
        {R"({"beep": {"layers": [{"wave": "noise", "freq": 100, "duration": 0.1}]}})",
         {"layers[0].freq"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 1, "duration": 0.1,
                                  "envelope": {"sustain": 1.5}}]}})",
         {"layers[0].envelope.sustain"}},
        {R"({"beep": {"layers": [{"wave": "sine", "freq": 1, "duration": 0.1,
                                  "envelope": {"atack": 0.1}}]}})",
         {"layers[0].envelope.atack", "not a known field"}},
        {R"({"beep": {"layers": [{"wave": "sine", "notes": [{"freq": 1, "duration": 0.1}, {"duration": 0.1}]}]}})",
         {"layers[0].notes[1].freq", "missing"}},
        {R"({"beep": {"layers": [{"wave": "sine", "notes": [{"freq": 1, "duration": 20}, {"freq": 1, "duration": 20}]}]}})",
         {"beep", "layers[0]", "30 s"}},
        {R"({"beep": {"layers": [{"wave": "noise", "duration": 0.1, "seed": -1}]}})",
         {"layers[0].seed"}},
        {R"({"hum": {"loop": 0, "layers": [{"wave": "sine", "freq": 50, "duration": 1}]}})",
         {"hum", "loop"}},
        {R"({"hum": {"loop": 31, "layers": [{"wave": "sine", "freq": 50, "duration": 1}]}})",
         {"hum", "loop", "31"}},
        // A later clip's fault is still found, and nothing of the earlier one is kept.
        {R"({"a_fine": {"layers": [{"wave": "sine", "freq": 440, "duration": 0.1}]},
             "b_broken": {"layers": [{"wave": "sine", "freq": 440, "duration": 0.1, "gain": 2}]}})",
         {"b_broken", "layers[0].gain"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.text);
        // The list starts with a clip in it, so the checks below can tell that a failed call
        // neither clears nor adds to nor overwrites what the caller already had.
        std::vector<AudioClip> out(1);
        out[0].name = "already loaded";
        std::string error;
        EXPECT_FALSE(SynthesizeClips(k.text, out, &error));
        for (const char* part : k.says)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].name, "already loaded");
        // The error pointer is optional: the same refusal must work with nowhere to write the
        // message.
        EXPECT_FALSE(SynthesizeClips(k.text, out, nullptr));
    }
}

// The recipes as read, packed for a build that reads no JSON: every kind of field makes the
// same samples again, and a packed file cut anywhere is refused.
TEST(Synth, PackedRecipesMakeTheSameClipsAndACutFileIsRefused) {
    const auto recipes = nlohmann::json::parse(R"({
        "hum": {"loop": 0.25, "layers": [
            {"wave": "saw", "freq": [110, 220], "duration": 0.4, "gain": 0.5,
             "lowpass": [800, 2400], "q": 2, "tremolo": {"rate": [3, 9], "depth": 0.4}},
            {"wave": "noise", "duration": 0.3, "seed": 77, "start": 0.05,
             "envelope": {"attack": 0.01, "decay": 0.05, "sustain": 0.3, "release": 0.1}}]},
        "tune": {"layers": [{"wave": "square", "notes": [
            {"freq": 440, "duration": 0.1}, {"freq": 660, "duration": 0.15, "gain": 0.7}]}]}
    })");
    std::vector<AudioClip> read;
    std::string packed;
    std::string error;
    // This overload takes parsed JSON and also fills the packed form, so both sets of clips come
    // from one reading of the recipes.
    ASSERT_TRUE(pl::SynthesizeClips(recipes, read, &error, &packed)) << error;
    std::vector<AudioClip> unpacked;
    ASSERT_TRUE(pl::ClipsFromPacked(packed, unpacked));
    ASSERT_EQ(unpacked.size(), read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(unpacked[i].name, read[i].name);
        // Exact equality means that packing may not round a number or drop a field: a slightly
        // changed frequency or seed would already show in the samples.
        EXPECT_EQ(unpacked[i].samples(), read[i].samples()) << read[i].name;
    }
    // Tries each length from 0 to one byte short of the whole, including cuts that fall neatly
    // between two clips or fields.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        std::vector<AudioClip> none;
        EXPECT_FALSE(pl::ClipsFromPacked(std::string_view(packed).substr(0, cut), none)) << cut;
        // A cut late in the file may come after a complete first clip, and even that one must not
        // be handed over.
        EXPECT_TRUE(none.empty());
    }
}

}  // namespace
