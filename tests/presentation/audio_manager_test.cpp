// The sound table: playback variation, lookups by name, mute, and the manager kept across
// reloads.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "presentation/AudioManager.hpp"
#include "test_support.hpp"

namespace {

using pitchline::AudioManager;
using pl::test::Named;
using pl::test::TestGame;

/// A scene with nothing but the sound manager and `sounds` as its table.
std::unique_ptr<TestGame> SoundScene(const char* sounds) {
    // The table is left empty here and filled in below, so the index path objects[0].components[0]
    // must keep pointing at the AudioManager component. Its mixerGroup has to match a name in
    // mixerGroups.
    nlohmann::json game = nlohmann::json::parse(R"({
        "scene": "Race", "sounds": "sounds.json", "mixerGroups": [{"name": "Effects"}],
        "objects": [{"name": "AudioManager", "components": [
            {"type": "AudioManager", "mixerGroup": "Effects", "sounds": []}]}]})");
    game["objects"][0]["components"][0]["sounds"] = nlohmann::json::parse(sounds);
    return TestGame::Load(game, {{"sounds.json", pl::test::BeepRecipes()}});
}

// Looks the manager up through the scene, so the engine must have loaded; each test asserts
// g->engine before calling this.
AudioManager& Manager(TestGame& g) {
    auto* m = AudioManager::Live(g.scene());
    EXPECT_NE(m, nullptr);
    return *m;
}

TEST(AudioManager, PlayDrawsTheVolumeThenThePitch) {
    struct Case {
        float volume, volumeVariance, pitch, pitchVariance;
    };
    // Unequal spreads, so that draws taken in the other order give other values.
    const Case kCases[] = {{0.75f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.2f, 2.0f, 0.6f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << "variances " << c.volumeVariance << ", " << c.pitchVariance);
        nlohmann::json entry = {{"name", "Nitro"},    {"clip", "beep"},
                                {"volume", c.volume}, {"volumeVariance", c.volumeVariance},
                                {"pitch", c.pitch},   {"pitchVariance", c.pitchVariance}};
        auto g = SoundScene(nlohmann::json::array({entry}).dump().c_str());
        ASSERT_TRUE(g->engine);
        AudioManager& audio = Manager(*g);
        pl::AudioSource* source = audio.sounds[0].source;
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->volume(), c.volume) << "set from the table when the manager is made";

        // Repeats the draws Play should make, in the same order. This matches only if nothing else
        // has drawn from the scene's generator since loading, so a new draw during start-up would
        // break it.
        pl::Random expected(1);  // the scene's generator, seeded as TestGame seeds it
        float r1 = expected.Range(-c.volumeVariance / 2, c.volumeVariance / 2);
        float r2 = expected.Range(-c.pitchVariance / 2, c.pitchVariance / 2);
        audio.Play("Nitro");
        EXPECT_TRUE(source->isPlaying());
        EXPECT_FLOAT_EQ(source->volume(), c.volume * (1 + r1));
        EXPECT_FLOAT_EQ(source->pitch(), c.pitch * (1 + r2));
        EXPECT_EQ(source->outputGroup(), audio.mixerGroup);
    }
}

TEST(AudioManager, OnlyTheFirstEntryOfANameIsPlayedAndUnknownNamesDoNothing) {
    auto g = SoundScene(R"([{"name": "Beep", "clip": "beep", "volume": 0.5},
                            {"name": "Beep", "clip": "beep", "volume": 0.9},
                            {"name": "Other", "clip": "beep"}])");
    ASSERT_TRUE(g->engine);
    AudioManager& audio = Manager(*g);
    pl::AudioSource* first = audio.sounds[0].source;
    pl::AudioSource* second = audio.sounds[1].source;
    pl::AudioSource* other = audio.sounds[2].source;

    // Unknown and differently cased names touch nothing, not even the random generator.
    for (const char* name : {"Nope", "beep", ""}) {
        // Lookup is by exact, case-sensitive name, so "beep" does not find "Beep" even though a
        // clip is called that.
        audio.Play(name);
        audio.Stop(name);
    }
    for (pl::AudioSource* s : {first, second, other}) {
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->pitch(), 1.0f);
    }
    // A fresh generator with the same seed gives the first draw. If one of the unknown names above
    // had used up a number, the volume below would not match. The 0.05 either way comes from the
    // table's default variance, as the entry sets none.
    pl::Random expected(1);
    float r = expected.Range(-0.05f, 0.05f);
    audio.Play("Beep");
    EXPECT_FLOAT_EQ(first->volume(), 0.5f * (1 + r));
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(second->volume(), 0.9f);

    // Started directly on its source, because Play by name cannot reach the second entry.
    second->Play();
    audio.Stop("Beep");
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying()) << "Stop reaches the first entry only";
}

TEST(AudioManager, MutedSourcesStillPlay) {
    auto g = SoundScene(R"([{"name": "A", "clip": "beep"}, {"name": "B", "clip": "beep"}])");
    ASSERT_TRUE(g->engine);
    AudioManager& audio = Manager(*g);
    audio.MuteSound();
    audio.Play("A");
    EXPECT_TRUE(audio.sounds[0].source->isPlaying());
    // B was never played but must be muted as well: muting covers the whole table, not just what
    // is sounding.
    for (auto& s : audio.sounds)
        EXPECT_TRUE(s.source->mute());
    audio.MuteSoundFalse();
    for (auto& s : audio.sounds)
        EXPECT_FALSE(s.source->mute());
}

TEST(AudioManager, TheFirstManagerIsKeptAndAReloadsSecondGoesAfterItsFirstFrame) {
    auto g = SoundScene(R"([{"name": "Beep", "clip": "beep"}])");
    ASSERT_TRUE(g->engine);
    g->Run(1);
    // These pointers are used across the reload below, which works only because the kept manager
    // and its sources outlive the scene that made them.
    AudioManager* kept = &Manager(*g);
    pl::AudioSource* keptSource = kept->sounds[0].source;
    kept->MuteSound();

    g->scene().LoadScene(g->scene().activeSceneName());
    g->Run(1);  // the reload happens at the end of this frame
    // The kept manager comes first in this list and the reload's own second; the index 1 below
    // relies on that order.
    auto managers = Named(g->scene(), "AudioManager");
    ASSERT_EQ(managers.size(), 2u) << "the reload's own manager exists during its first frame";
    auto* second = managers[1]->GetComponent<AudioManager>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->sounds[0].source, nullptr) << "it builds its sources all the same";
    EXPECT_EQ(AudioManager::Live(g->scene()), kept);
    EXPECT_EQ(g->scene().Find<AudioManager>(), kept);

    // What plays during that frame is the kept table, with its mute carried over.
    AudioManager::Live(g->scene())->Play("Beep");
    EXPECT_TRUE(keptSource->isPlaying());
    EXPECT_TRUE(keptSource->mute());
    EXPECT_FALSE(second->sounds[0].source->isPlaying());

    // The second manager goes away during this frame, so the list is fetched again and the pointer
    // to it is not used after this point.
    g->Run(1);
    managers = Named(g->scene(), "AudioManager");
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->GetComponent<AudioManager>(), kept);
    // The reload must leave the same manager registered, with its original source and not a
    // rebuilt one.
    EXPECT_EQ(AudioManager::instance(g->scene()), kept);
    EXPECT_EQ(kept->sounds[0].source, keptSource);
}

}  // namespace

namespace {

TEST(AudioManager, EachEngineKeepsItsOwnManager) {
    auto a = SoundScene(R"([{"name": "Beep", "clip": "beep"}])");
    ASSERT_TRUE(a->engine);
    a->Run(1);
    // Remembered before the second engine exists, to compare with after that engine has come and
    // gone.
    AudioManager* keptInA = AudioManager::instance(a->scene());
    {
        // Lives only inside this block, so its engine and manager are destroyed while A keeps
        // running. A manager held per process, not per engine, would be shared or cleared here.
        auto b = SoundScene(R"([{"name": "Beep", "clip": "beep"}])");
        ASSERT_TRUE(b->engine);
        b->Run(1);
        EXPECT_NE(AudioManager::instance(b->scene()), keptInA) << "B keeps its own manager";
        EXPECT_EQ(AudioManager::instance(a->scene()), keptInA);
    }
    a->scene().LoadScene(a->scene().activeSceneName());
    // Two frames: the reload happens at the end of the first, and the newcomer leaves after its
    // own first frame, the second. Had A lost its kept manager, the newcomer would have had
    // nothing to give way to.
    a->Run(2);
    auto managers = Named(a->scene(), "AudioManager");
    ASSERT_EQ(managers.size(), 1u) << "dropping engine B must not unset A's kept manager";
    EXPECT_EQ(managers[0]->GetComponent<AudioManager>(), keptInA);
}

}  // namespace
