// The race spine: the count-down and start, the player's road drawer and the car riding on
// the road it lays; and the headless contract's determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <latch>
#include <random>
#include <thread>

#include "app/headless/headless.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/ui.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"
#include "test_support.hpp"

using nlohmann::json;
using pitchline::Car;
using pitchline::GameManager;
using pitchline::PlayerController;

namespace {

// Steps the race scene in-process, frame by frame, to check the count-down, the road drawer and
// the car, then runs whole races through the headless front end and checks their traces. The scene
// tests load a game, run a frame or more, fire StartTriggerEvent and step on until the timer
// reaches zero and racing begins. What happens on the way is read from live components or gathered
// by an observer, which is taken off before it goes out of scope. The whole-race tests feed in
// options and a seeded drag script, then read the sound and frame events that come back.
std::unique_ptr<pl::test::TestGame> GameWithCountDown(float seconds) {
    return pl::test::LoadGame([&](json& g) {
        // The length is changed in the scene's data before loading, so the component has it from
        // its first frame.
        pl::test::ComponentIn(g, "GameManager", "GameManager")["countDownTimer"] = seconds;
    });
}

/// The soundscape's music, engines and clicks, which play around the race's own cues.
bool Soundscape(const std::string& name) {
    // Names are matched exactly. A new background sound left out of this list would be recorded as
    // a race cue and upset the exact counts and orders checked below.
    return name == "Music" || name == "Engine" || name == "OpponentEngine" || name == "Click";
}

/// Records every cue the race plays (the soundscape's sounds aside) and every label.
struct Recorder : pl::engine::SceneObserver {
    std::vector<std::pair<double, std::string>> sounds;
    std::vector<std::string> countDown;
    // Must be set before the observer is attached, because OnSound reads the scene's clock through
    // it.
    pl::engine::SceneImpl* scene = nullptr;
    void OnSound(const pl::AudioSource& s) override {
        if (!Soundscape(s.label))
            sounds.push_back({scene->time(), s.label});
    }
    void OnText(pl::GameObject& o, const std::string& text) override {
        // Other labels change during a race too; keeping just this object's texts lets a test
        // compare the whole sequence.
        if (o.name() == "countDownText")
            countDown.push_back(text);
    }
};

// Counts the cars without the Player tag by walking all objects, so a second spawn from a repeated
// trigger would show as 2.
int OpponentCars(pl::engine::SceneImpl& s) {
    int n = 0;
    for (pl::GameObject* o : s.AllObjects())
        if (o->GetComponent<Car>() && !o->CompareTag("Player"))
            ++n;
    return n;
}

}  // namespace

// ---- Count-down and start ---------------------------------------------------------------------

TEST(CountDown, SpawnsOnceCountsDownWithBeepsAndStarts) {
    auto g = GameWithCountDown(3.0f);
    auto& s = g->scene();
    Recorder rec;
    rec.scene = &s;
    s.SetObserver(&rec);
    g->Run(5);
    auto* gm = s.Find<GameManager>();
    EXPECT_TRUE(rec.sounds.empty()) << "a count-down of 3 s stays silent while waiting";
    gm->StartTriggerEvent();
    g->Run(1);
    EXPECT_TRUE(gm->isOpponentCreated);
    EXPECT_EQ(OpponentCars(s), 1);
    // The trigger itself takes no time: the one frame run since has taken a single 1/60 s off the
    // timer.
    EXPECT_FLOAT_EQ(gm->countDownTimer, 3.0f - 1.0f / 60.0f);
    auto* ai = s.Find<pitchline::AIController>();
    ASSERT_TRUE(ai->opponentCar);
    EXPECT_EQ(ai->opponentCar->transform().eulerAngles().y, 90.0f);
    gm->StartTriggerEvent();  // again: changes nothing
    // With the frame above this makes 201 frames, or 3.35 s, enough to carry a 3 s count-down past
    // its end.
    g->Run(200);
    // The recorder is declared after the game and so is destroyed first; detaching it keeps the
    // scene from calling a dead observer.
    s.SetObserver(nullptr);
    EXPECT_EQ(OpponentCars(s), 1);
    EXPECT_TRUE(gm->isGameStarted);
    EXPECT_FALSE(s.Find("startScreen"));
    EXPECT_TRUE(s.Find("gameScreen"));
    EXPECT_FALSE(s.Find("startPlatform"));
    EXPECT_EQ(rec.countDown, (std::vector<std::string>{"3", "2", "1", "GO!", "0"}));
    ASSERT_EQ(rec.sounds.size(), 4u);
    // If the first cue is not a beep, t0 becomes -1 and the time checks fail along with the name
    // check.
    double t0 = rec.sounds[0].second == "CountDown" ? rec.sounds[0].first : -1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.sounds[i].second, "CountDown");
        // The tolerance is one and a half frames, 0.025 s, since a cue can sound only on a frame.
        EXPECT_NEAR(rec.sounds[i].first - t0, i * 1.0, 1.5 / 60) << "beeps at the whole seconds";
    }
    EXPECT_EQ(rec.sounds[3].second, "StartUp");
    // The first beep comes when one frame has already been taken off the timer, so the start
    // follows it by 3 - 1/60, about 2.983 s, and not by a full 3 s.
    EXPECT_NEAR(rec.sounds[3].first - t0, 3.0 - 1.0 / 60, 1.5 / 60);
}

TEST(CountDown, TextAtTheHalfSecondsAndTheLastFrame) {
    // Frame times of a quarter second give exact timer values.
    struct Case {
        float start;
        float dt;
        std::vector<std::string> texts;
        // Frames run after the trigger until the race has started. From 0.74 the timer goes 0.49,
        // 0.24, -0.01, so the third frame starts it, and "GO!" is recorded once although two
        // frames fall within it.
        int framesToStart;
    } cases[] = {
        {0.75f, 0.25f, {"1", "GO!", "0"}, 3},  // 0.5 shows "1", 0.25 shows "GO!", 0 starts
        {0.74f, 0.25f, {"GO!", "0"}, 3},       // 0.49 shows "GO!"
        {0.3f, 1.0f, {"0"}, 1},                // a long frame starts at once; "GO!" never shows
    };
    for (const Case& c : cases) {
        auto g = GameWithCountDown(c.start);
        auto& s = g->scene();
        Recorder rec;
        rec.scene = &s;
        s.SetObserver(&rec);
        g->Run(1, c.dt);
        s.Find<GameManager>()->StartTriggerEvent();
        int frames = 0;
        // The cap of 10 frames ends the loop if the race never starts; the frame count then
        // differs from the expected one and the case fails.
        while (!s.Find<GameManager>()->isGameStarted && frames < 10) {
            g->Run(1, c.dt);
            ++frames;
        }
        s.SetObserver(nullptr);
        EXPECT_EQ(frames, c.framesToStart) << c.start;
        EXPECT_EQ(rec.countDown, c.texts) << c.start;
    }
}

// After the trigger a beep sounds as the timer passes 3, 2 and 1, so 5.0 gives three and 1.5 gives
// one. Lengths 2.5 and 0.7 also beep once while still waiting: 2.5 totals that one plus those at 2
// and 1, while 0.7 has no whole second left to pass.
TEST(CountDown, BeepRuleForShortAndOddLengths) {
    struct Case {
        float start;
        int beepsBeforeTrigger;
        int beepsTotal;
    } cases[] = {{1.5f, 0, 1}, {2.5f, 1, 3}, {0.7f, 1, 1}, {3.0f, 0, 3}, {5.0f, 0, 3}};
    for (const Case& c : cases) {
        auto g = GameWithCountDown(c.start);
        auto& s = g->scene();
        Recorder rec;
        rec.scene = &s;
        s.SetObserver(&rec);
        // Three waiting frames show that a beep heard before the trigger sounds once and is not
        // repeated on each frame.
        g->Run(3);
        // Counts afresh at each call and leaves out StartUp, so the same lambda serves before the
        // trigger and after the start.
        auto beeps = [&] {
            return std::count_if(rec.sounds.begin(), rec.sounds.end(),
                                 [](auto& p) { return p.second == "CountDown"; });
        };
        EXPECT_EQ(beeps(), c.beepsBeforeTrigger) << c.start;
        s.Find<GameManager>()->StartTriggerEvent();
        // 400 frames are about 6.7 s, longer than the longest case of 5 s, so every count-down
        // here has finished.
        g->Run(400);
        s.SetObserver(nullptr);
        EXPECT_EQ(beeps(), c.beepsTotal) << c.start;
    }
}

TEST(RaceController, FinalPointAndTheRaceStartedLabel) {
    struct Case {
        std::vector<std::string> sets;
        std::string label;
    } cases[] = {{{}, "UserGameLevelNumber1"},
                 {{"--set", "LevelCount=0"}, "UserGameLevelNumber1"},
                 {{"--set", "LevelCount=12"}, "UserGameLevelNumber12"}};
    // Each case is a run of its own. The level number in the label is 1 both when LevelCount is
    // unset and when it is 0; 12 is passed on as it is.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--frames", "2"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        auto trace = pl::test::Headless(args);
        auto reports = pl::test::Events(trace, "analytics");
        // Stops here if the count is wrong, because the next lines read the first report.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["call"], "start");
        EXPECT_EQ(reports[0]["label"], c.label);
    }
    auto g = pl::test::LoadGame();
    g->Run(1);
    pl::GameObject* platform = g->scene().Find("EndPlatform");
    // The finish lies 5 short of the platform's far edge: a platform centred at x 100 with an x
    // scale of 40 would give 100 + 20 - 5 = 115.
    float expected =
        platform->transform().position().x + 0.5f * platform->transform().localScale().x - 5;
    EXPECT_FLOAT_EQ(g->scene().Find<GameManager>()->final_x_point, expected);
}

// ---- The player's road drawer -----------------------------------------------------------------

namespace {

/// A started race with the drawer at a given height and pitch.
struct Racing {
    std::unique_ptr<pl::test::TestGame> g;
    // Points into the scene held by g, so it must not be used once g is gone.
    PlayerController* pc = nullptr;
    // The default 0.01 s is shorter than one frame of about 0.0167 s. The first frame after the
    // trigger therefore brings the timer to zero and the second is already a racing frame, so
    // tests begin with the drawer moving.
    explicit Racing(float countDown = 0.01f) {
        g = GameWithCountDown(countDown);
        g->Run(1);
        g->scene().Find<GameManager>()->StartTriggerEvent();
        g->Run(2);
        pc = g->scene().Find<PlayerController>();
    }
    pl::Transform& drawer() { return pc->transform(); }
    // Sets the pointer and runs exactly one frame, so a series of calls reads as a drag with one
    // sample per frame. Only y varies, as x stays at 300.
    void Pointer(bool pressed, bool held, float y) {
        pl::PointerState p;
        p.pressed = pressed;
        p.held = held;
        p.position = {300, y, 0};
        g->scene().SetPointer(p);
        g->Run(1);
    }
};

}  // namespace

TEST(Drawer, OnlyTheDirectionOfTheDragTurnsIt) {
    Racing r;
    ASSERT_TRUE(r.g->scene().Find<GameManager>()->isGameStarted);
    r.drawer().SetEulerAngles({0, 90, 0});
    r.Pointer(true, true, 300);
    EXPECT_EQ(r.drawer().eulerAngles().x, 0.0f) << "the frame the pointer goes down never turns";
    // The turn of one frame in degrees, whatever the length of the drag.
    const float step = r.pc->rotationSpeed / 60.0f;
    r.Pointer(false, true, 301);  // one pixel up: nose up
    // Nose up lowers the pitch, and angles are read back from 0 to 360, so one step up from level
    // reads 360 - step.
    EXPECT_NEAR(r.drawer().eulerAngles().x, 360.0f - step, 1e-3);
    r.Pointer(false, true, 601);  // 300 pixels up: the same step again
    EXPECT_NEAR(r.drawer().eulerAngles().x, 360.0f - 2 * step, 1e-3);
    // The pointer is still 300 pixels above where it was pressed, yet the drawer turns down: y is
    // compared with the previous frame, not with the press.
    r.Pointer(false, true, 600);  // down: nose down
    EXPECT_NEAR(r.drawer().eulerAngles().x, 360.0f - step, 1e-3);
    r.Pointer(false, true, 600);  // still: no turn
    EXPECT_NEAR(r.drawer().eulerAngles().x, 360.0f - step, 1e-3);
    // The pointer also jumps 500 pixels down here, which would turn the drawer if it were still
    // held.
    r.Pointer(false, false, 100);  // released: nothing
    EXPECT_NEAR(r.drawer().eulerAngles().x, 360.0f - step, 1e-3);
}

// Pitch is held to 29.9 on the nose-down side and 330.1 on the nose-up side. An angle outside goes
// to the limit of its own half circle, so 179 becomes 29.9 and 181 becomes 330.1, while exactly
// 180 belongs to neither half and stays.
TEST(Drawer, PitchBandAndHeightCorridor) {
    struct Case {
        float pitch;
        float after;
    } cases[] = {{31, 29.9f}, {329, 330.1f}, {179, 29.9f}, {181, 330.1f}, {180, 180}};
    for (const Case& c : cases) {
        Racing r;
        // The press uses up the frame that never turns, so the next call counts as a real drag.
        r.Pointer(true, true, 300);
        r.drawer().SetEulerAngles({c.pitch, 90, 0});
        // A drag of 10 pixels up would normally turn the nose up by a step; the exact limit
        // expected below shows that a clamped frame skips the turn.
        r.Pointer(false, true, 310);
        EXPECT_NEAR(r.drawer().eulerAngles().x, c.after, 1e-4) << c.pitch << ": clamped, no turn";
    }
    // At the ceiling and the floor the drawer is levelled and runs along the bound.
    for (float y : {4.9f, -6.9f}) {
        Racing r;
        r.drawer().SetPosition({r.drawer().position().x, y, 0});
        // The drawer is pitched towards the bound it is next to, 0.1 away, so that a single frame
        // carries it across.
        r.drawer().SetEulerAngles({y > 0 ? 330.1f : 29.9f, 90, 0});
        r.g->Run(1);
        EXPECT_EQ(r.drawer().position().y, y > 0 ? 5.0f : -7.0f);
        EXPECT_EQ(r.drawer().eulerAngles().x, 0.0f);
    }
}

TEST(Drawer, AFingerHeldFromBeforeTheStartComparesWithTheCorner) {
    auto g = GameWithCountDown(0.05f);
    auto& s = g->scene();
    // Held but not pressed: the press happened before the scene saw the pointer.
    pl::PointerState p{false, true, {300, 400, 0}};
    s.SetPointer(p);
    g->Run(1);
    s.Find<GameManager>()->StartTriggerEvent();
    auto* pc = s.Find<PlayerController>();
    // The held pointer is seen in every count-down frame, so its y is already known when racing
    // begins and the first racing frame finds no movement.
    while (!s.Find<GameManager>()->isGameStarted)
        g->Run(1);
    float pitch = pc->transform().eulerAngles().x;
    g->Run(1);
    EXPECT_NEAR(pc->transform().eulerAngles().x, pitch, 1e-4) << "steady pointer, no turn";
    // A fresh scene whose first racing frame sees a held pointer without a press turns nose up.
    auto g2 = GameWithCountDown(0.01f);
    auto& s2 = g2->scene();
    g2->Run(1);
    s2.Find<GameManager>()->StartTriggerEvent();
    g2->Run(1);  // the timer reaches zero: racing from the next frame
    ASSERT_TRUE(s2.Find<GameManager>()->isGameStarted);
    s2.SetPointer(p);
    g2->Run(1);
    auto* pc2 = s2.Find<PlayerController>();
    // No earlier y is known in this scene, so 400 is compared with the corner's 0, which counts as
    // a drag upwards and gives one step nose up.
    EXPECT_NEAR(pc2->transform().eulerAngles().x, 360.0f - pc2->rotationSpeed / 60.0f, 1e-3);
}

TEST(Drawer, LaysShortLivedRoadScaledWithItsSpeed) {
    Racing r;
    auto& s = r.g->scene();
    auto pieces = [&] {
        int n = 0;
        for (pl::GameObject* o : s.AllObjects())
            if (o->name() == "RoadPiece")
                ++n;
        return n;
    };
    pl::GameObject* follower = s.Find("Camera_Follower");
    // Read before the frame runs, because the follower trails the drawer by one frame and must
    // match this older x.
    float xBefore = r.drawer().position().x;
    r.g->Run(1);
    EXPECT_EQ(follower->transform().position().x, xBefore)
        << "the follower takes the x before the move";
    // 200 frames outlast a piece's life of 150, so by now one piece goes for each one laid and the
    // count is steady.
    r.g->Run(200);
    EXPECT_EQ(pieces(), 150) << "each piece lives 2.5 s: 150 at 60 frames per second";
    // The piece laid in the latest frame is scaled from the speed of that frame.
    pl::GameObject* newest = nullptr;
    // Keeps the last match, which relies on AllObjects listing later objects after earlier ones;
    // the position check below would fail on an older piece.
    for (pl::GameObject* o : s.AllObjects())
        if (o->name() == "RoadPiece")
            newest = o;
    ASSERT_TRUE(newest);
    // A piece grows with the speed so that it covers the distance of its frame: a speed of 10
    // gives a length of 0.3, and 20 gives 0.6.
    EXPECT_FLOAT_EQ(newest->transform().localScale().x, r.pc->movementSpeed * 0.3f / 10.0f);
    EXPECT_EQ(newest->transform().localScale().y, 1.0f);
    EXPECT_EQ(newest->transform().localScale().z, 2.0f);
    EXPECT_EQ(newest->transform().eulerAngles(), (pl::Vec3{0, 0, 0}));
    // The piece is laid after the drawer has moved, so both share the same position at the end of
    // the frame.
    EXPECT_EQ(newest->transform().position(), r.drawer().position());
}

// ---- The car ----------------------------------------------------------------------------------

TEST(CarBody, PlacementBehindTheDrawerWithinLimits) {
    Racing r;
    auto& s = r.g->scene();
    Car* car = r.pc->playerCar;
    struct Case {
        float y, pitch;
        float yAfter, pitchAfter;
    } cases[] = {{13, 45, 12.5f, 29.9f}, {-6.5f, 300, -6, 330.1f}, {2, 10, 2, 10}};
    for (const Case& c : cases) {
        // The x, z, yaw and roll set here are deliberately off, to show that the clamp replaces
        // them every time, whereas height and pitch change only outside their limits.
        car->transform().SetPosition({0, c.y, 3});
        car->transform().SetEulerAngles({c.pitch, 80, 7});
        // Called directly with no frame run in between, so physics and the drawer's own movement
        // cannot alter the result.
        car->ClampCar_Position_Rotation(&r.pc->gameObject());
        pl::Vec3 p = car->transform().position();
        EXPECT_FLOAT_EQ(p.x, r.drawer().position().x - car->carOffset);
        EXPECT_FLOAT_EQ(p.y, c.yAfter);
        EXPECT_EQ(p.z, 0.0f);
        pl::Vec3 e = car->transform().eulerAngles();
        EXPECT_NEAR(e.x, c.pitchAfter, 1e-4);
        EXPECT_EQ(e.y, 90.0f);
        EXPECT_EQ(e.z, 0.0f);
    }
    auto* gm = s.Find<GameManager>();
    // From here on the car is no longer tied to the drawer's x: it may roll freely up to the final
    // point, is put back there when beyond it, and is left alone when 30 short of it.
    gm->isGameFinished = true;
    car->transform().SetPosition({gm->final_x_point + 30, 4, 0});
    car->ClampCar_Position_Rotation(&r.pc->gameObject());
    EXPECT_EQ(car->transform().position(), (pl::Vec3{gm->final_x_point, 4, 0}));
    car->transform().SetPosition({gm->final_x_point - 30, 4, 0});
    car->ClampCar_Position_Rotation(&r.pc->gameObject());
    EXPECT_EQ(car->transform().position().x, gm->final_x_point - 30);
}

TEST(CarBody, NicknamesOverBothCars) {
    auto g = pl::test::LoadGame();
    auto& s = g->scene();
    g->Run(1);
    s.Find<GameManager>()->StartTriggerEvent();
    // The opponent's car exists only after the trigger, so its label cannot be read before these
    // frames.
    g->Run(2);
    auto label = [](Car* c) {
        return c->gameObject()
            .FindChild("PlayerCanvas")
            ->GetChild(0)
            ->GetComponent<pl::Text>()
            ->text();
    };
    EXPECT_EQ(label(s.Find<PlayerController>()->playerCar), "Player");
    EXPECT_EQ(label(s.Find<pitchline::AIController>()->opponentCar), "MATR!X");
}

// ---- Whole races through the headless front end ---------------------------------------------

namespace {
// Writes a script that starts the race at 0.1 s, puts the pointer down at 3.2 s and then moves it
// once per frame until 23.5 s, never letting go. The generator's numbers are fixed by the C++
// standard but the distribution's are not, so a seed repeats its script within one standard
// library, not across all of them.
std::string RandomDragScript(const pl::test::TempDir& dir, unsigned seed) {
    std::mt19937 rng(seed);
    json steps = json::array({{{"t", 0.1}, {"call", "GameManager.StartTriggerEvent"}}});
    double t = 3.2;
    float y = 360;
    steps.push_back({{"t", t}, {"pointer", "down"}, {"x", 600}, {"y", y}});
    std::uniform_int_distribution<int> move(-1, 1);
    while (t < 23.5) {
        t += 1.0 / 60;
        // A random walk of -8, 0 or +8 per frame, which gives nose down, no turn or nose up, as
        // only the direction counts. At the limits of 10 and 710 a clamped step becomes a still
        // pointer.
        y = std::clamp(y + 8.0f * static_cast<float>(move(rng)), 10.0f, 710.0f);
        steps.push_back({{"t", t}, {"pointer", "move"}, {"x", 600}, {"y", y}});
    }
    return dir.Write("drag.json", json{{"steps", steps}}.dump());
}
}  // namespace

TEST(Race, TheCarRidesOnTheRoadWhileDraggedAtRandom) {
    for (unsigned seed : {1u, 2u, 3u}) {
        pl::test::TempDir dir;
        auto trace =
            pl::test::Headless({"--seconds", "23.5", "--script", RandomDragScript(dir, seed),
                                "--trace-frames", "--seed", std::to_string(seed)});
        double start = -1;
        std::vector<std::string> sounds;
        for (auto& l : pl::test::Events(trace, "sound")) {
            if (Soundscape(l["name"]))
                continue;
            sounds.push_back(l["name"]);
            if (l["name"] == "StartUp")
                start = l["t"];
        }
        // Guards the range below, which takes the first four cues; further cues may follow them.
        ASSERT_GE(sounds.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(sounds.begin(), sounds.begin() + 4),
                  (std::vector<std::string>{"CountDown", "CountDown", "CountDown", "StartUp"}));
        // Stays sorted by x because the drawer moves forward in each racing frame; the binary
        // search below depends on that.
        std::vector<std::pair<float, float>> road;  // drawer x, y of each racing frame
        int checked = 0;
        for (auto& f : pl::test::Events(trace, "frame")) {
            double t = f["t"];
            auto d = f["player"]["drawer"];
            auto c = f["player"]["car"];
            if (t >= start)
                road.push_back({d["x"], d["y"]});
            // The first second is not checked, but its points are still recorded, as the car runs
            // behind the drawer and reaches them later.
            if (t <= start + 1.0 || road.empty())
                continue;
            float cx = c["x"], cy = c["y"];
            // Finds the first road point at or beyond the car. The very low y makes a point with
            // exactly the car's x count as well.
            auto it = std::lower_bound(road.begin(), road.end(), std::make_pair(cx, -1e9f));
            float roadY = -1e9f;
            if (it != road.end())
                roadY = std::max(roadY, it->second);
            // The higher of the two neighbours is used: with points (10, 1) and (11, 2) and the
            // car at 10.4, roadY is 2 and the car may be no lower than 0.5.
            if (it != road.begin())
                roadY = std::max(roadY, std::prev(it)->second);
            // One-sided on purpose: it limits how far the car sinks below the road, while a car in
            // the air above it passes.
            EXPECT_LE(roadY - cy, 1.5f) << "seed " << seed << " t " << t;
            EXPECT_GE(cy, -6.0f);
            EXPECT_LE(cy, 12.5f);
            ++checked;
        }
        // Without this the test would pass even if no frame had been compared.
        EXPECT_GT(checked, 1000);
    }
}

TEST(Headless, TheSameRunGivesTheSameTraceByteForByte) {
    pl::test::TempDir dir;
    std::string script = RandomDragScript(dir, 9);
    auto run = [&](const std::string& name) {
        auto lines = pl::test::Headless({"--seconds", "30", "--script", script, "--trace-frames",
                                         "--seed", "5", "--autopilot"});
        std::string all;
        for (auto& l : lines)
            all += l.dump() + "\n";
        (void)name;
        return all;
    };
    // The runs follow each other in one process, so anything the first left behind would show in
    // the second.
    std::string a = run("a"), b = run("b");
    // Two empty or cut-off traces would be equal too; the size rules that out.
    EXPECT_GT(a.size(), 10000u);
    EXPECT_EQ(a, b);
}

TEST(Headless, RacesOnTwoThreadsAtOnceGiveTheTracesOfEachAlone) {
    // Two engines in one process share nothing: not the physics, the random generator, the
    // sound table nor the object kept across reloads (--until-settled runs into the result).
    auto race = [](const std::string& seed) {
        std::string all;
        // Against Easy, whose targets are drawn at random: the seed shows in the trace.
        for (auto& l : pl::test::Headless({"--seconds", "40", "--trace-frames", "--seed", seed,
                                           "--autopilot", "--ai", "easy", "--until-settled"}))
            all += l.dump() + "\n";
        return all;
    };
    // Made one after the other before any thread starts, as the reference for the runs side by
    // side.
    const std::string alone[] = {race("3"), race("4")};
    // Each thread writes its own element, so no lock is needed.
    std::string together[2];
    // Holds each thread until both have arrived, so the races overlap instead of one finishing
    // before the other begins.
    std::latch start(2);
    {
        // Both threads are joined at the end of this block, before their results are read.
        std::jthread a([&] { start.arrive_and_wait(), together[0] = race("3"); });
        std::jthread b([&] { start.arrive_and_wait(), together[1] = race("4"); });
    }
    // If both seeds gave the same trace, random numbers mixed up between the threads would go
    // unnoticed.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}

TEST(Headless, BadOptionsAndScriptsAreRefusedWithAReason) {
    pl::app::HeadlessOptions opt;
    std::string err;
    // Covers values out of range or not numeric, a setting without "=", unknown words and an
    // option lacking its value. 2147483648 is one more than a 32-bit signed integer holds.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--fps", "0"},
                                               {"--seconds", "x"},
                                               {"--set", "NoValue"},
                                               {"--ai", "brutal"},
                                               {"--bogus"},
                                               {"--set", "K=2147483648"},
                                               {"--trace"}}) {
        // Cleared for each case, so a reason left from the previous one cannot satisfy the check.
        err.clear();
        EXPECT_FALSE(pl::app::ParseHeadlessOptions(args, opt, &err)) << args[0];
        EXPECT_FALSE(err.empty());
    }
    pl::test::TempDir dir;
    // A document without steps, a step with no action, an unknown pointer word and text that is
    // not JSON.
    for (const char* bad : {"[]", "{\"steps\": [{\"t\": 1}]}",
                            "{\"steps\": [{\"t\": 1, \"pointer\": \"sideways\", "
                            "\"x\": 1, \"y\": 1}]}",
                            "not json"}) {
        std::string path = dir.Write("bad.json", bad);
        // Starts at 0, so the 2 expected below has to come from the run itself.
        int rc = 0;
        std::string errors;
        pl::test::Headless({"--frames", "1", "--script", path}, &rc, &errors);
        EXPECT_EQ(rc, 2) << bad;
        EXPECT_NE(errors.find("bad.json"), std::string::npos) << errors;
    }
}
