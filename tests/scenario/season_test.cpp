// A season: every level template won in a row from an empty store, then two more races once
// the levels have gone random, driven by the headless autopilot in this process. It runs in
// three parts side by side: each starts from the store as the wins before it leave it (every
// key the game keeps, as the part before checks them).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/bots/autopilot.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/ui.hpp"
#include "progress/OpponentDB.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "scenario.hpp"
#include "small_race.hpp"

namespace {

using namespace pitchline::scenario;
using pitchline::test::RaceLog;

/// The game on its content, raced by the autopilot, with everything it sends out recorded.
class Season {
  public:
    explicit Season(const std::string& content, const std::map<std::string, int>& saved = {}) {
        pl::engine::EngineServices services;
        auto store = std::make_unique<pl::engine::MemoryStore>();
        for (const auto& [key, value] : saved)
            store->SetInt(key, value);
        services.store = std::move(store);
        services.haptics = std::make_unique<pitchline::test::LogHaptics>(log);
        services.analytics = std::make_unique<pitchline::test::LogAnalytics>(log);
        engine_ =
            pl::engine::Engine::Create(content, pl::test::Registry(), std::move(services), &error_);
        if (engine_)
            scene().SetObserver(&observer_);
    }
    ~Season() {
        if (engine_)
            scene().SetObserver(nullptr);
    }
    bool loaded() const { return engine_ != nullptr; }
    std::string error() const { return error_.Message(); }
    pl::engine::SceneImpl& scene() { return engine_->scene(); }
    template <class T>
    T* Find() {
        return scene().Find<T>();
    }

    void Frame() {
        pilot_.Drive(scene(), pointer_);
        scene().SetPointer(pointer_);
        engine_->Frame(1.0f / 60.0f);
        pointer_.pressed = false;
    }
    /// Races until the result is settled or lost and the end screen is up. False when the
    /// race has not ended within five minutes of game time.
    bool RaceToTheEnd() {
        for (int f = 0; f < 60 * 300; ++f) {
            Frame();
            auto* pc = Find<pitchline::PlayerController>();
            auto* gm = Find<pitchline::GameManager>();
            if ((pc && pc->resultCalculated()) || (gm && gm->isPlayerFailed)) {
                for (int i = 0; i < 150; ++i)
                    Frame();
                return true;
            }
        }
        return false;
    }
    /// Presses the replay control of the end screen and lets the reload happen.
    bool Replay() {
        bool pressed = scene().Press("wonReplayBtn") || scene().Press("failReplayBtn");
        Frame();
        return pressed;
    }
    int Stored(const std::string& key) { return scene().storeBackend().GetInt(key); }

    RaceLog log;

  private:
    pitchline::test::LogObserver observer_{log};
    pl::engine::ContentError error_;
    std::unique_ptr<pl::engine::Engine> engine_;
    pl::app::Autopilot pilot_;
    pl::PointerState pointer_;
};

std::string Nickname(pitchline::Car& car) {
    pl::GameObject* canvas = car.gameObject().FindChild("PlayerCanvas");
    pl::GameObject* label = canvas ? canvas->GetChild(0) : nullptr;
    auto* text = label ? label->GetComponent<pl::Text>() : nullptr;
    return text ? text->text() : "<no label>";
}

/// One of the parts of the season's races, in order.
class SeasonPart : public testing::TestWithParam<int> {};
constexpr int kSeasonParts = 3;

TEST_P(SeasonPart, EveryTemplateInOrderThenRandomWithTheCountersWrapping) {
    pl::test::TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kHeldBack);
    ContentFacts facts = FactsOf(content);
    const int n = static_cast<int>(facts.levels.size());
    const int cars = static_cast<int>(facts.cars.size());
    ASSERT_GE(n, 1);
    ASSERT_GE(cars, 1);
    const auto& names = pitchline::OpponentDB::Nicknames();

    // This part's races, and what the races before it saved.
    const int first = GetParam() * (n + 2) / kSeasonParts + 1;
    const int last = (GetParam() + 1) * (n + 2) / kSeasonParts;
    int banked = 0;
    for (int race = 1; race < first; ++race)
        banked += facts.rewards[static_cast<size_t>(race - 1)];
    std::map<std::string, int> saved;
    if (first > 1) {
        const int won = first - 1;
        saved = {{"UI_LevelCount", won + 1},   {"LevelCount", won + 1},
                 {"MaterialCount", won % 3},   {"GradientCount", 2 * (won % 3)},
                 {"OpponentIndex", won % 192}, {"OppoCarIndex", won % cars},
                 {"DiamondCount", banked},     {"isTwentyComp", won >= n ? 1 : 0}};
        ASSERT_LT(won, n) << "every part starts while templates are left";
    }

    Season season(content, saved);
    ASSERT_TRUE(season.loaded()) << season.error();
    for (int race = first; race <= last; ++race) {
        SCOPED_TRACE("race " + std::to_string(race) + " of " + std::to_string(n) + " templates");
        size_t startedBefore = season.log.started.size();
        season.log.writes.clear();
        ASSERT_TRUE(season.RaceToTheEnd());

        // The level: in order while templates are left, then drawn under the LevelCreator.
        auto* creator = season.Find<pitchline::LevelCreator>();
        ASSERT_NE(creator, nullptr);
        pl::GameObject* level = creator->level();
        ASSERT_NE(level, nullptr);
        bool random = race > n;
        if (!random) {
            EXPECT_EQ(level->name(), facts.levels[static_cast<size_t>(race - 1)]);
        }
        EXPECT_EQ(level->parent(), random ? &creator->gameObject() : nullptr);
        auto raced = std::find(facts.levels.begin(), facts.levels.end(), level->name());
        ASSERT_NE(raced, facts.levels.end());
        banked += facts.rewards[static_cast<size_t>(raced - facts.levels.begin())];

        // The race-started report carries the saved level counter, 0 read as 1.
        ASSERT_EQ(season.log.started.size(), startedBefore + 1);
        int counted = random ? race - n : race;
        EXPECT_EQ(season.log.started.back(), "UserGameLevelNumber" + std::to_string(counted));

        // The opponent: the next car template and the next nickname, each race.
        auto* ai = season.Find<pitchline::AIController>();
        ASSERT_TRUE(ai && ai->opponentCar);
        EXPECT_EQ(ai->opponentCar->gameObject().name(),
                  facts.cars[static_cast<size_t>((race - 1) % cars)]);
        EXPECT_EQ(Nickname(*ai->opponentCar), names[static_cast<size_t>((race - 1) % 192)]);

        // What the win saved.
        ASSERT_EQ(season.log.finished.size(), static_cast<size_t>(race - first + 1));
        EXPECT_TRUE(season.log.finished.back().completed);
        EXPECT_EQ(season.Stored("UI_LevelCount"), race + 1);
        EXPECT_EQ(season.Stored("MaterialCount"), race % 3);
        EXPECT_EQ(season.Stored("GradientCount"), 2 * (race % 3));
        EXPECT_EQ(season.Stored("OpponentIndex"), race % 192);
        EXPECT_EQ(season.Stored("OppoCarIndex"), race % cars);
        EXPECT_EQ(season.Stored("DiamondCount"), banked);
        EXPECT_EQ(season.Stored("isTwentyComp"), race >= n ? 1 : 0);
        EXPECT_EQ(season.Stored("LevelCount"), counted < n ? counted + 1 : 0);
        std::vector<std::string> keys = season.log.Keys();
        bool completesTheSet = counted == n;
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "isTwentyComp"), completesTheSet ? 1 : 0);
        if (completesTheSet) {
            auto flag = std::find(keys.begin(), keys.end(), "isTwentyComp");
            EXPECT_EQ(flag + 1, std::find(flag, keys.end(), "LevelCount"))
                << "the flag is written first";
        }
        ASSERT_TRUE(season.Replay());
    }
}

INSTANTIATE_TEST_SUITE_P(Season, SeasonPart, testing::Range(0, kSeasonParts));

}  // namespace
