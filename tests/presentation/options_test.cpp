// The sound and vibration switches, their saved values, and the haptic operations.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/recording_haptics.hpp"
#include "fixtures.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/Vibrations.hpp"
#include "test_support.hpp"

namespace {

using pitchline::AudioManager;
using pitchline::Vibrations;
using pl::HapticPattern;
using pl::engine::RecordingHaptics;
using pl::test::TestGame;

// Drives the options switches and the haptic operations against an in-memory store, and checks
// three things for agreement: which control of a pair is shown, which integer is saved, and what
// the audio sources or the haptic device do. Each test builds an OptionsScene, which seeds the
// store, loads a small scene and runs it so that start-up has read the saved values. Tests then
// press buttons by name and read the results back through the helpers. In all four keys 0 means
// the plain "on" state and 1 the crossed one; the keys differ in how they treat other values,
// which is why 2 turns up as a saved value.
constexpr const char* kSoundKey = "SoundEffectsStatusCount";
constexpr const char* kVibrationKey = "VibrationEffectsStatusCount";
constexpr const char* kMotionKey = "ReducedMotionStatusCount";
constexpr const char* kGhostKey = "GhostStatusCount";

/// The options screen's eight switch controls, the sound manager with two entries, and Vibrations,
/// started on a store holding `saved`.
struct OptionsScene {
    // Owns the engine, and through it the store and the haptics that the helpers read.
    std::unique_ptr<TestGame> game;
    // Not owned: it points into the object handed to the engine's services, so it may be used only
    // while the game lives.
    RecordingHaptics* haptics = nullptr;

    // Seeds the store before loading, because the start-up code reads the switches in the first
    // run. If the scene fails to load, the engine stays null and nothing is run, so tests assert
    // game->engine before they touch the scene.
    explicit OptionsScene(const std::map<std::string, int>& saved = {}) {
        // Both buttons of a pair call the same operation, so the operation has to work out the new
        // state itself, not from which button was pressed. The sound and vibration crosses start
        // active here, so start-up has to hide them when the saved value is 0; the motion and
        // ghost crosses start hidden and have to be shown when needed.
        nlohmann::json scene = nlohmann::json::parse(R"({
            "scene": "Race", "sounds": "sounds.json",
            "objects": [
                {"name": "AudioManager", "components": [{"type": "AudioManager", "sounds": [
                    {"name": "A", "clip": "beep"}, {"name": "B", "clip": "beep"}]}]},
                {"name": "OptionsManager", "components": [{"type": "OptionsManager",
                    "audioTickBtn": "Options/audioTickBtn",
                    "audioCloseBtn": "Options/audioCloseBtn",
                    "vibrationTickBtn": "Options/vibrationTickBtn",
                    "vibrationCloseBtn": "Options/vibrationCloseBtn",
                    "motionTickBtn": "Options/motionTickBtn",
                    "motionCloseBtn": "Options/motionCloseBtn",
                    "ghostTickBtn": "Options/ghostTickBtn",
                    "ghostCloseBtn": "Options/ghostCloseBtn"}]},
                {"name": "Vibrations", "components": [{"type": "Vibrations"}]},
                {"name": "Options", "ui": true, "children": [
                    {"name": "audioTickBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfSoundEffects"}]},
                    {"name": "audioCloseBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfSoundEffects"}]},
                    {"name": "vibrationTickBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfVibrationEffects"}]},
                    {"name": "vibrationCloseBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfVibrationEffects"}]},
                    {"name": "motionTickBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfMotion"}]},
                    {"name": "motionCloseBtn", "active": false, "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfMotion"}]},
                    {"name": "ghostTickBtn", "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfGhost"}]},
                    {"name": "ghostCloseBtn", "active": false, "components": [
                        {"type": "Button", "onClick": "OptionsManager.ChangeStatusOfGhost"}]}
                ]}]})");
        pl::engine::EngineServices services;
        auto store = std::make_unique<pl::engine::MemoryStore>();
        for (auto& [k, v] : saved)
            store->SetInt(k, v);
        services.store = std::move(store);
        auto h = std::make_unique<RecordingHaptics>();
        // The raw pointer is taken before the move; afterwards h is empty and the recorder could
        // no longer be reached from here.
        haptics = h.get();
        services.haptics = std::move(h);
        game =
            TestGame::Load(scene, {{"sounds.json", pl::test::BeepRecipes()}}, std::move(services));
        if (game->engine)
            game->Run(1);
    }
    pl::engine::SceneImpl& scene() { return game->scene(); }
    // Reads the control's own active flag. The lookup finds hidden objects too, so a switched-off
    // cross gives false; a misspelt name makes at(0) throw.
    bool Shown(const char* control) {
        return pl::test::Named(scene(), control).at(0)->activeSelf();
    }
    int Saved(const char* key) { return scene().store().GetInt(key); }
    /// Whether every source is muted (true), none is (false); fails the test on a mix.
    bool AllMuted() {
        // With the two sounds of this scene the count is 0, 1 or 2. A count of 1 fails the
        // expectation and the method still returns true; an EXPECT is used since ASSERT can't be
        // used in a function that returns a value.
        auto* audio = AudioManager::Live(scene());
        int muted = 0;
        for (auto& s : audio->sounds)
            muted += s.source->mute() ? 1 : 0;
        EXPECT_TRUE(muted == 0 || muted == static_cast<int>(audio->sounds.size()));
        return muted > 0;
    }
    /// Calls the nitro pickup's haptic and says whether it reached the device.
    bool Vibrates() {
        // Compares the count before and after, so requests left by earlier calls don't matter. A
        // call that gets through leaves its own request in the record.
        size_t before = haptics->requests().size();
        scene().Find<Vibrations>()->ShakePhoneLightImpact();
        return haptics->requests().size() > before;
    }
};

TEST(OptionsManager, StartUpAppliesTheSavedSwitches) {
    // The start-up reads "off" only for exactly 1; any other value shows the tick.
    struct Case {
        int saved;
        bool off;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
        SCOPED_TRACE(::testing::Message() << "saved " << c.saved);
        // The same value goes under both keys, so one case covers both switches.
        OptionsScene o({{kSoundKey, c.saved}, {kVibrationKey, c.saved}});
        ASSERT_TRUE(o.game->engine);
        EXPECT_EQ(o.Shown("audioTickBtn"), !c.off);
        EXPECT_EQ(o.Shown("audioCloseBtn"), c.off);
        EXPECT_EQ(o.AllMuted(), c.off);
        EXPECT_EQ(o.Shown("vibrationTickBtn"), !c.off);
        EXPECT_EQ(o.Shown("vibrationCloseBtn"), c.off);
        EXPECT_EQ(o.Saved(kSoundKey), c.saved) << "the start-up writes nothing";
    }
}

TEST(OptionsManager, TheSoundSwitchFlipsMuteAndSavesIt) {
    // With nothing saved the switch starts on, so the first press mutes and writes 1, and the
    // second, on the cross that has replaced the tick, undoes it and writes 0.
    OptionsScene o;
    ASSERT_TRUE(o.game->engine);
    ASSERT_TRUE(o.scene().Press("audioTickBtn"));
    EXPECT_TRUE(o.AllMuted());
    EXPECT_EQ(o.Saved(kSoundKey), 1);
    EXPECT_FALSE(o.Shown("audioTickBtn"));
    EXPECT_TRUE(o.Shown("audioCloseBtn"));
    ASSERT_TRUE(o.scene().Press("audioCloseBtn"));
    EXPECT_FALSE(o.AllMuted());
    EXPECT_EQ(o.Saved(kSoundKey), 0);
    EXPECT_TRUE(o.Shown("audioTickBtn"));

    // A saved 2 reads as "on" at start-up but as "off" to the switch: its first press
    // writes 0, and the tick stays shown.
    OptionsScene two({{kSoundKey, 2}});
    ASSERT_TRUE(two.scene().Press("audioTickBtn"));
    EXPECT_EQ(two.Saved(kSoundKey), 0);
    EXPECT_TRUE(two.Shown("audioTickBtn"));
    EXPECT_FALSE(two.Shown("audioCloseBtn"));
    EXPECT_FALSE(two.AllMuted());
}

// Reduced motion only for a saved 1, ghosts off for anything but 0 (as the view and the races
// read them); a press flips what the switch shows, whatever was saved, and saves it.
TEST(OptionsManager, TheMotionAndGhostSwitchesShowAndSaveTheirState) {
    struct Case {
        const char* key;
        const char* tick;
        const char* cross;
        int saved;
        bool crossed;
    };
    // The value 2 separates the two rules: motion still shows its tick, while ghosts show the
    // cross.
    for (Case c : {Case{kMotionKey, "motionTickBtn", "motionCloseBtn", 0, false},
                   Case{kMotionKey, "motionTickBtn", "motionCloseBtn", 1, true},
                   Case{kMotionKey, "motionTickBtn", "motionCloseBtn", 2, false},
                   Case{kGhostKey, "ghostTickBtn", "ghostCloseBtn", 0, false},
                   Case{kGhostKey, "ghostTickBtn", "ghostCloseBtn", 1, true},
                   Case{kGhostKey, "ghostTickBtn", "ghostCloseBtn", 2, true}}) {
        SCOPED_TRACE(::testing::Message() << c.key << " saved " << c.saved);
        OptionsScene o({{c.key, c.saved}});
        ASSERT_TRUE(o.game->engine);
        EXPECT_EQ(o.Shown(c.tick), !c.crossed);
        EXPECT_EQ(o.Shown(c.cross), c.crossed);
        EXPECT_EQ(o.Saved(c.key), c.saved) << "the start-up writes nothing";
        // Presses whichever control start-up left showing, as a player would.
        ASSERT_TRUE(o.scene().Press(c.crossed ? c.cross : c.tick));
        // The new value follows from what was shown, not from the old number: motion saved as 2
        // shows the tick, so a press writes 1, where the sound switch would write 0 for the same
        // 2.
        EXPECT_EQ(o.Saved(c.key), c.crossed ? 0 : 1);
        EXPECT_EQ(o.Shown(c.tick), c.crossed);
        EXPECT_EQ(o.Shown(c.cross), !c.crossed);
    }
}

TEST(Vibrations, EveryOperationAsksForItsOwnPattern) {
    OptionsScene o;
    ASSERT_TRUE(o.game->engine);
    auto& v = *o.scene().Find<Vibrations>();
    // Pairs each operation with the pattern it must request, through member pointers, so both
    // loops below run the same list. A new operation needs a row here to be covered.
    const struct {
        void (Vibrations::*op)();
        HapticPattern pattern;
    } kOps[] = {{&Vibrations::ShakePhoneClassic, HapticPattern::Classic},
                {&Vibrations::ShakePhoneSelectionImpact, HapticPattern::Selection},
                {&Vibrations::ShakePhoneLightImpact, HapticPattern::Light},
                {&Vibrations::ShakePhoneMediumImpact, HapticPattern::Medium},
                {&Vibrations::ShakePhoneWarningImpact, HapticPattern::Warning},
                {&Vibrations::ShakePhoneSuccess, HapticPattern::Success},
                {&Vibrations::ShakePhoneFailure, HapticPattern::Failure}};
    for (const auto& k : kOps) {
        // Emptied each time round, so a size of exactly 1 proves that this operation asked once
        // and no more. The size is asserted before element 0 is read.
        o.haptics->Clear();
        (v.*k.op)();
        ASSERT_EQ(o.haptics->requests().size(), 1u) << pl::HapticPatternName(k.pattern);
        EXPECT_EQ(o.haptics->requests()[0], k.pattern);
    }

    // Off: not one of them reaches the device.
    o.scene().store().SetInt(kVibrationKey, 1);
    // The last pass of the loop above left its Failure request behind, which would spoil the check
    // for an empty record. The switch is written straight to the store, with no button and no
    // reload, and the same component must still obey it.
    o.haptics->Clear();
    for (const auto& k : kOps)
        (v.*k.op)();
    EXPECT_TRUE(o.haptics->requests().empty());
}

TEST(Vibrations, TheSwitchActsFromTheNextCallWithoutAReload) {
    OptionsScene o;
    ASSERT_TRUE(o.game->engine);
    // Each press is followed by a real haptic call, so the test ties the saved number to its
    // effect: 0 reaches the device, 1 does not.
    EXPECT_TRUE(o.Vibrates());
    ASSERT_TRUE(o.scene().Press("vibrationTickBtn"));
    EXPECT_EQ(o.Saved(kVibrationKey), 1);
    EXPECT_FALSE(o.Vibrates());
    ASSERT_TRUE(o.scene().Press("vibrationCloseBtn"));
    EXPECT_EQ(o.Saved(kVibrationKey), 0);
    EXPECT_TRUE(o.Vibrates());

    // A saved 2 shows the tick, yet stays silent until a press writes 0.
    OptionsScene two({{kVibrationKey, 2}});
    // The screen and the haptics read 2 differently: start-up crosses the switch only for 1, while
    // the haptic call gets through for 0 but not for 2. The press turns 2 into 0, which both read
    // as on.
    EXPECT_TRUE(two.Shown("vibrationTickBtn"));
    EXPECT_FALSE(two.Vibrates());
    ASSERT_TRUE(two.scene().Press("vibrationTickBtn"));
    EXPECT_EQ(two.Saved(kVibrationKey), 0);
    EXPECT_TRUE(two.Shown("vibrationTickBtn"));
    EXPECT_TRUE(two.Vibrates());
}

}  // namespace
