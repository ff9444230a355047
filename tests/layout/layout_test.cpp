#include <gtest/gtest.h>

#include "app/layout/gamepad.hpp"
#include "app/layout/name_tags.hpp"
#include "app/layout/race_framing.hpp"
#include "app/layout/ui_layout.hpp"
#include "platform/ui.hpp"
#include "test_support.hpp"

namespace pl::layout {
namespace {

TEST(Gamepad, StatesMapToActions) {
    GamepadState idle;
    idle.connected = true;
    GamepadState stickUp = idle, stickDown = idle, slightly = idle, padUp = idle, both = idle;
    stickUp.stickY = -0.9f;
    stickDown.stickY = 0.8f;
    slightly.stickY = -0.2f;  // inside the dead zone
    padUp.dpadUp = true;
    both.dpadUp = true;
    both.stickY = 0.9f;  // up on the pad, down on the stick: neither
    GamepadState a = idle, b = idle, start = idle, gone;
    a.a = true;
    b.b = true;
    start.start = true;
    gone.a = gone.start = true;  // a disconnected pad's buttons count for nothing
    struct Case {
        const char* what;
        GamepadState before, now;
        GamepadActions want;
    };
    const Case cases[] = {
        {"idle", idle, idle, {}},
        {"stick up climbs", idle, stickUp, {1, false, false, false}},
        {"stick down dives", idle, stickDown, {-1, false, false, false}},
        {"dead zone", idle, slightly, {}},
        {"pad up climbs", idle, padUp, {1, false, false, false}},
        {"held keeps steering", stickUp, stickUp, {1, false, false, false}},
        {"opposite directions cancel", idle, both, {}},
        {"A goes down: main", idle, a, {0, true, false, false}},
        {"A held: once only", a, a, {}},
        {"B goes down: back", idle, b, {0, false, true, false}},
        {"Start goes down: pause", idle, start, {0, false, false, true}},
        {"connected with A held", GamepadState{}, a, {0, true, false, false}},
        {"disconnected", idle, gone, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapGamepad(c.now, c.before), c.want) << c.what;
    }
}

TEST(Framing, CarSizeAndRoadAheadAcrossShapes) {
    struct Case {
        float w, h;
        float carPoints;     // the drawn car at least this long
        float aheadSeconds;  // the road in view ahead of it at the base speed
    };
    // Landscape shows 1.5 s of road ahead with a car of an eighth of the width; upright
    // phones 1 s with a car of 56 points, the edge markers announcing what lies beyond.
    const Case cases[] = {{390, 844, 56, 1.0f},
                          {480, 854, 56, 1.0f},
                          {600, 800, 56, 1.0f},
                          {844, 390, 101, 1.5f},
                          {1280, 720, 153, 1.5f},
                          {2560, 1080, 307, 1.5f},
                          {800, 480, 96, 1.5f},
                          {320, 480, 56, 1.0f},
                          // a band so low that the lanes' heights set the scale: the car as
                          // large as it is ever drawn
                          {2560, 700, 280, 1.5f}};
    for (const Case& c : cases) {
        FramingInput in;
        in.widthPoints = c.w;
        in.heightPoints = c.h;
        in.topStripPoints = 64;
        const Framing f = FrameRace(in);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_GE(f.CarPoints(in.carLength), c.carPoints);
        EXPECT_GE(f.carDrawScale, 1.0f);
        EXPECT_LE(f.carDrawScale, kMaxCarDrawScale);
        EXPECT_GE(f.WarnSeconds(in.baseSpeed), c.aheadSeconds);
        // The drawn car's middle sits about a third in from the trailing edge.
        const float middle = f.carRearFraction + in.carLength * 0.5f * f.pointsPerUnit / c.w;
        EXPECT_NEAR(middle, kCarCentreShare, 1e-4f);
        // Both lanes' heights fit between the status strip and the bottom.
        EXPECT_LE((in.highestY - in.lowestY) * f.pointsPerUnit, c.h - in.topStripPoints + 0.5f);
        // What the view does not show, the markers announce early enough.
        EXPECT_EQ(f.edgeMarkers, f.aheadUnits < MarkerRange());
        if (f.edgeMarkers) {
            EXPECT_GE(MarkerRange() / in.baseSpeed, kWarnSecondsAtBase);
            EXPECT_GE(MarkerRange() / in.boostedSpeed, kWarnSecondsBoosted);
        }
    }
}

// A small canvas: a screen that fills it, a panel anchored to its top edge, a control with its
// label, and a second panel that overlaps the first.
class UiLayoutTest : public testing::Test {
  protected:
    void SetUp() override {
        auto rect = [](nlohmann::json anchor, nlohmann::json size, nlohmann::json offset) {
            return nlohmann::json{
                {"type", "UiRect"}, {"anchor", anchor}, {"size", size}, {"offset", offset}};
        };
        auto text = [](const char* t, float size) {
            return nlohmann::json{{"type", "Text"}, {"text", t}, {"fontSize", size}};
        };
        nlohmann::json game = {
            {"scene", "Ui"},
            {"objects",
             {{{"name", "Canvas"},
               {"ui", true},
               {"children",
                {{{"name", "screen"},
                  {"components", {rect({0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0})}},
                  {"children",
                   {{{"name", "top"},
                     {"components",
                      {rect({0.5, 1, 0}, {300, 40, 0}, {0, -30, 0}), text("TOP", 20)}}},
                    {{"name", "btn"},
                     {"components",
                      {rect({0.5, 0, 0}, {200, 60, 0}, {0, 50, 0}),
                       {{"type", "Button"}, {"onClick", "X.Y"}}}},
                     {"children",
                      {{{"name", "btnLabel"},
                        {"components",
                         {rect({0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0}), text("GO", 20)}}}}}},
                    {{"name", "tiny"},
                     {"components",
                      {rect({0.5, 0.5, 0}, {40, 30, 0}, {0, 0, 0}),
                       {{"type", "Button"}, {"onClick", "X.Z"}}}}},
                    {{"name", "clash"},
                     {"components",
                      {rect({0.5, 1, 0}, {100, 30, 0}, {0, -30, 0}), text("HI", 10)}}}}}}}}}}}};
        game_ = test::TestGame::Load(game);
        ASSERT_TRUE(game_->engine);
    }
    TextMetrics Metrics() const {
        return {[](std::string_view t, float size) { return size * 0.6f * t.size(); },
                [](float size) { return size * 0.72f; }};
    }
    std::unique_ptr<test::TestGame> game_;
};

TEST_F(UiLayoutTest, AnchorsToEdgesFillsAndZooms) {
    UiLayout ui;
    ui.Build(game_->scene(), 390, 844);
    EXPECT_FLOAT_EQ(ui.scale(), 1.0f);
    const UiElement* screen = ui.Find(game_->scene().Find("screen"));
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->w, 390);  // a size of 0 fills the parent
    EXPECT_FLOAT_EQ(screen->h, 844);
    const UiElement* top = ui.Find(game_->scene().Find("top"));
    EXPECT_FLOAT_EQ(top->y + top->h * 0.5f, 844 - 30);  // 30 points under the top edge

    // A 1280 x 720 window zooms by its short side; a safe area moves everything inside it.
    ui.Build(game_->scene(), 1280, 720, 1.0f, {0, 0, 0, 40});
    EXPECT_FLOAT_EQ(ui.scale(), 680.0f / 390.0f);
    top = ui.Find(game_->scene().Find("top"));
    EXPECT_FLOAT_EQ(top->y + top->h * 0.5f, 680 - 30 * ui.scale());
    // At pixel ratio 3 a point takes three pixels.
    ui.Build(game_->scene(), 390 * 3, 844 * 3, 3.0f);
    EXPECT_FLOAT_EQ(ui.scale(), 3.0f);
}

TEST_F(UiLayoutTest, ReportFindsSmallTextSmallControlsAndOverlaps) {
    UiLayout ui;
    ui.Build(game_->scene(), 390, 844);
    const LayoutReport report = ui.Report(Metrics());
    const std::vector<std::string> problems = report.Problems();
    auto has = [&](const std::string& start) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("screen/clash: text 10")) << "10-point text";
    EXPECT_TRUE(has("screen/tiny: control 40")) << "a 40 x 30 control";
    EXPECT_FALSE(has("screen/btn")) << "a 200 x 60 control and its label are fine";
    std::vector<std::string> overlaps;
    for (auto [a, b] : report.Overlaps()) {
        overlaps.push_back(a->path + " & " + b->path);
    }
    // The control's own label inside it is no overlap; the two labels at the top are.
    EXPECT_EQ(overlaps, std::vector<std::string>{"screen/top & screen/clash"});
}

// The world under the screens (layer -1): what lies under a control or label of any screen
// overlaps it; its own parts may overlap one another and run off the frame, but its labels
// must still be readable.
TEST_F(UiLayoutTest, TheWorldUnderTheScreensIsKeptClear) {
    UiLayout ui;
    ui.Build(game_->scene(), 390, 844);
    const UiElement* btn = ui.Find(game_->scene().Find("btn"));
    ASSERT_NE(btn, nullptr);
    // Where a control sits when shown is where it is laid out.
    UiElement place;
    ASSERT_TRUE(ui.PlaceOf(*game_->scene().Find("btn"), place));
    EXPECT_FLOAT_EQ(place.x, btn->x);
    EXPECT_FLOAT_EQ(place.y, btn->y);
    EXPECT_FLOAT_EQ(place.w, btn->w);
    LayoutReport report = ui.Report(Metrics());
    auto world = [](std::string path, LayoutEntry::Kind kind, float x, float y, float w, float h,
                    float font = 0) {
        LayoutEntry e;
        e.kind = kind;
        e.path = std::move(path);
        e.x = x, e.y = y, e.w = w, e.h = h;
        e.fontPoints = font;
        e.capPoints = font * 0.72f;
        e.layer = -1;
        return e;
    };
    using K = LayoutEntry::Kind;
    report.entries.push_back(world("world/car", K::World, btn->x + 10, btn->y + 10, 40, 20));
    report.entries.push_back(world("world/platform", K::World, -50, 0, 500, 12));
    report.entries.push_back(world("world/x2", K::Label, 370, 2, 40, 8, 10));
    std::vector<std::string> overlaps;
    for (auto [a, b] : report.Overlaps()) {
        overlaps.push_back(a->path + " & " + b->path);
    }
    EXPECT_EQ(overlaps,
              (std::vector<std::string>{"screen/top & screen/clash", "screen/btn & world/car"}));
    std::vector<std::string> problems;
    for (const std::string& p : report.Problems()) {
        if (p.rfind("world/", 0) == 0) {
            problems.push_back(p);
        }
    }
    // Only the small label: the platform running off the frame is no fault.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("world/x2: text 10", 0), 0u) << problems[0];
}

// Coloured shapes of the screens: a bar with a figure and a mark sliding along it, a place
// label beside the bar, a group filling the screen with a panel at its top and a hint at its
// bottom, and an options-sized panel with a tab on its top edge.
class UiPanelsTest : public testing::Test {
  protected:
    static nlohmann::json Ui(const char* name, nlohmann::json anchor, nlohmann::json size,
                             nlohmann::json offset, const char* color = nullptr,
                             nlohmann::json children = nlohmann::json::array(),
                             const char* text = nullptr, float font = 20) {
        nlohmann::json rect = {
            {"type", "UiRect"}, {"anchor", anchor}, {"size", size}, {"offset", offset}};
        if (color) {
            rect["color"] = color;
        }
        if (!children.is_array()) {
            children = nlohmann::json::array();
        }
        nlohmann::json o = {{"name", name}, {"components", {rect}}, {"children", children}};
        if (text) {
            o["components"].push_back({{"type", "Text"}, {"text", text}, {"fontSize", font}});
        }
        return o;
    }
    void Load(float placeOffset, bool tab) {
        nlohmann::json bar =
            Ui("bar", {0.5, 1, 0}, {140, 22, 0}, {0, -32, 0}, "#00000080",
               {Ui("mark", {1, 0.5, 0}, {12, 12, 0}, {0, 0, 0}, "#ff7a1a"),
                Ui("figure", {0.5, 0.5, 0}, {60, 20, 0}, {0, 0, 0}, nullptr, {}, "100%", 14)});
        nlohmann::json status = Ui(
            "status", {0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0}, nullptr,
            {bar,
             Ui("place", {0.5, 1, 0}, {40, 30, 0}, {placeOffset, -32, 0}, nullptr, {}, "2nd", 20),
             Ui("head", {0.5, 1, 0}, {130, 40, 0}, {0, -166, 0}, "#00000066"),
             Ui("hint", {0.5, 0, 0}, {300, 28, 0}, {0, 176, 0}, nullptr, {}, "Drag up", 16)});
        nlohmann::json kids = nlohmann::json::array();
        if (tab) {
            kids.push_back(Ui("tab", {0.5, 1, 0}, {100, 30, 0}, {0, 10, 0}, "#3d8bd9"));
        }
        kids.push_back(Ui("title", {0.5, 1, 0}, {300, 44, 0}, {0, -36, 0}, nullptr, {}, "OPTIONS"));
        nlohmann::json panel =
            Ui("panel", {0.5, 0.5, 0}, {340, 372, 0}, {0, 0, 0}, "#1d2733", kids);
        game_ = test::TestGame::Load(nlohmann::json{
            {"scene", "Ui"},
            {"objects", {{{"name", "Canvas"}, {"ui", true}, {"children", {status, panel}}}}}});
        ASSERT_TRUE(game_->engine);
    }
    std::vector<std::string> Faults(int w, int h, Insets safe = {}, std::string_view notice = {}) {
        UiLayout ui;
        ui.Build(game_->scene(), w, h, 1.0f, safe, notice);
        const LayoutReport report =
            ui.Report({[](std::string_view t, float size) { return size * 0.6f * t.size(); },
                       [](float size) { return size * 0.72f; }});
        std::vector<std::string> out = report.Problems();
        for (auto [a, b] : report.Overlaps()) {
            out.push_back(a->path + " & " + b->path);
        }
        return out;
    }
    std::unique_ptr<test::TestGame> game_;
};

// A mark passes over its bar's own figure, but keeps clear space from a label beside the bar;
// a panel taller than a landscape phone under the notice's band is cut to the room left, and a
// part of it reaching up under the band is caught. In a short room the top and the bottom of
// a screen-filling group come closer to its middle, where they would otherwise touch.
TEST_F(UiPanelsTest, PanelsKeepClearOfTheirNeighboursAndTheNoticeBand) {
    using V = std::vector<std::string>;
    // The mark reaches 6 points past the bar's end at 70 from the middle; the place's ink (36
    // points wide) starts 2 points further (touching), or 12.
    Load(70 + 6 + 2 + 18, false);
    EXPECT_EQ(Faults(390, 844), V{"status/bar/mark & status/place"});
    Load(70 + 6 + 12 + 18, false);
    EXPECT_EQ(Faults(390, 844), V{});
    const char* notice = "Progress cannot be saved";
    EXPECT_EQ(Faults(844, 390, {}, notice), V{}) << "the panel under the band";
    EXPECT_EQ(Faults(844, 390, {47, 47, 21, 0}), V{}) << "a notched phone on its side";
    UiLayout ui;
    ui.Build(game_->scene(), 844, 390, 1.0f, {}, notice);
    const UiElement* panel = ui.Find(game_->scene().Find("panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->y + panel->h, ui.noticeY());
    EXPECT_FLOAT_EQ(panel->y, 0);
    ui.Build(game_->scene(), 844, 390);
    EXPECT_FLOAT_EQ(ui.Find(game_->scene().Find("panel"))->h, 372) << "no band, no cut";
    Load(70 + 6 + 12 + 18, true);
    EXPECT_EQ(Faults(844, 390, {}, notice), (V{"panel/tab & notice band", "panel/tab & notice"}));
}

// A start screen with a hint and a control at its bottom, and one screen over it, as each kind
// of panel: a see-through one shows the hint through itself and its text is drawn over the
// hint's; an opaque panel over a backdrop hides what it covers and only dims the rest, and
// nothing under it answers a touch or a key.
TEST_F(UiPanelsTest, TextOfAScreenUnderAnotherShowsOnlyWhereNothingOpaqueHidesIt) {
    using V = std::vector<std::string>;
    auto load = [&](nlohmann::json over) {
        nlohmann::json start =
            Ui("start", {0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0}, nullptr,
               {Ui("hint", {0.5, 0, 0}, {300, 28, 0}, {0, 176, 0}, nullptr, {}, "Drag up", 16),
                Ui("go", {0.5, 0, 0}, {250, 68, 0}, {0, 112, 0}, "#ff7a1a", {})});
        start["children"][1]["components"].push_back({{"type", "Button"}, {"onClick", "X.Go"}});
        game_ = test::TestGame::Load(nlohmann::json{
            {"scene", "Ui"},
            {"objects", {{{"name", "Canvas"}, {"ui", true}, {"children", {start, over}}}}}});
        ASSERT_TRUE(game_->engine);
    };
    auto label = [&](const char* name, float y) {
        return Ui(name, {0.5, 0, 0}, {300, 28, 0}, {0, y, 0}, nullptr, {}, "Climb", 16);
    };
    const struct {
        const char* what;
        nlohmann::json over;
        V faults;
        bool modal;
    } cases[] = {
        {"see-through panel",
         Ui("howto", {0.5, 0, 0}, {350, 160, 0}, {0, 150, 0}, "#000000b0", {label("say", 106)}),
         {"start/hint & howto", "start/hint & howto/say", "start/go & howto"},
         false},
        {"opaque panel over a backdrop",
         Ui("howto", {0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0}, "#0a0f16a6",
            {Ui("panel", {0.5, 0, 0}, {350, 200, 0}, {0, 170, 0}, "#1d2733", {label("say", 70)})}),
         {},
         true},
        {"text on the backdrop itself",
         Ui("howto", {0.5, 0.5, 0}, {0, 0, 0}, {0, 0, 0}, "#0a0f16a6", {label("say", 176)}),
         {"start/hint & howto/say"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.over);
        EXPECT_EQ(Faults(390, 844), c.faults);
        UiLayout ui;
        ui.Build(game_->scene(), 390, 844);
        EXPECT_EQ(ui.ModalOpen(), c.modal);
        const UiElement* go = ui.Find(game_->scene().Find("go"));
        ASSERT_NE(go, nullptr);
        // A touch on the control's corner: a panel drawn over it takes the touch, a backdrop
        // over the whole screen takes every touch; a key reaches it unless a backdrop is up.
        EXPECT_EQ(ui.ButtonAt(go->x + 2, go->y + 2), nullptr);
        EXPECT_EQ(ui.ButtonFor("X.Go") == go, !c.modal) << "a key reaches the control";
    }
}

// The two name labels, with the cars as a race lays them out on a 1280 x 720 screen (the
// opponent's lane drawn higher): each label stays over or under its own car and clear of the
// other car and the other label, and inside the frame.
TEST(NameTags, EachLabelStaysWithItsCarAndClearOfTheOther) {
    const ScreenBox frame{0, 0, 1280, 640};  // under the status strip
    auto car = [](float x, float y) { return ScreenBox{x - 45, y - 30, x + 45, y + 28}; };
    struct Case {
        const char* what;
        ScreenBox player, opponent;
        const char* playerSide;
        const char* opponentSide;
    };
    const Case cases[] = {
        {"far apart", car(200, 300), car(900, 360), "above", "above"},
        {"side by side, the far lane higher", car(200, 300), car(215, 345), "below", "above"},
        {"the player climbed over the far lane", car(200, 420), car(230, 350), "above", "below"},
        {"level, the labels too wide to sit side by side", car(200, 300), car(300, 300), "above",
         "below"},
        {"the player at the top of the view", car(200, 625), car(600, 300), "below", "above"},
        {"the far car at the top over the player", car(200, 540), car(210, 600), "below", "beside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<NameTag> tags{{c.player, 120, 30}, {c.opponent, 110, 26}};
        const auto placed = PlaceNameTags(tags, 6, frame);
        ASSERT_EQ(placed.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const ScreenBox& own = tags[i].car;
            const ScreenBox& label = placed[i];
            EXPECT_FALSE(label.Overlaps(tags[0].car) || label.Overlaps(tags[1].car));
            EXPECT_GE(label.x0, frame.x0);
            EXPECT_LE(label.x1, frame.x1);
            EXPECT_GE(label.y0, frame.y0);
            EXPECT_LE(label.y1, frame.y1);
            // Nearer its own car than the other.
            const ScreenBox& other = tags[1 - i].car;
            auto gapTo = [&](const ScreenBox& b) {
                return std::max(
                    {b.y0 - label.y1, label.y0 - b.y1, b.x0 - label.x1, label.x0 - b.x1});
            };
            EXPECT_LT(gapTo(own), gapTo(other) + 0.01f);
        }
        EXPECT_FALSE(placed[0].Overlaps(placed[1]));
        auto side = [](const ScreenBox& label, const ScreenBox& own) {
            return label.y0 >= own.y1 ? "above" : label.y1 <= own.y0 ? "below" : "beside";
        };
        EXPECT_STREQ(side(placed[0], c.player), c.playerSide);
        EXPECT_STREQ(side(placed[1], c.opponent), c.opponentSide);
    }
}

}  // namespace
}  // namespace pl::layout
