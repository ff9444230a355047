// The icon tool: shapes drawn from their signed distances, the game's icon in both styles, and
// its colours taken from the content.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/icon/drawing.hpp"
#include "app/icon/icon.hpp"
#include "app/icon/palette.hpp"
#include "test_support.hpp"

namespace pl::icon {
namespace {

using nlohmann::json;

// Colours far from each other, so that a pixel tells which one it took.
const Palette kPalette = {.skyTop = Hex("#102080"),
                          .skyBottom = Hex("#a0c0ff"),
                          .scenery = Hex("#208020"),
                          .road = Hex("#404040"),
                          .paint = Hex("#e04010"),
                          .glass = Hex("#80e0ff"),
                          .tyre = Hex("#101010")};

std::string HexOf(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

bool Near(const uint8_t* rgba, Colour c, int tolerance) {
    return std::abs(rgba[0] - c.r) <= tolerance && std::abs(rgba[1] - c.g) <= tolerance &&
           std::abs(rgba[2] - c.b) <= tolerance;
}

// The game's content copied to a temporary folder, its scene file edited by `edit`.
std::string EditedContent(const test::TempDir& dir, const std::function<void(json&)>& edit) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(test::GameContent()).parent_path(), dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string path = dir.path() + "/game.json";
    json game = json::parse(std::ifstream(path));
    edit(game);
    std::ofstream(path, std::ios::trunc) << game.dump(1);
    return path;
}

json& Named(json& list, const std::string& name) {
    for (json& item : list)
        if (item.value("name", "") == name)
            return item;
    ADD_FAILURE() << "no " << name;
    return list;
}

json& PlayerCar(json& game) {
    for (json& o : game["objects"])
        if (o.value("tag", "") == "Player")
            return o;
    ADD_FAILURE() << "no player car";
    return game;
}

TEST(IconDrawingTest, SignedDistanceOfAConcavePolygon) {
    // An L: the notch at the top right is outside, though inside the bounding box.
    Shape l{.kind = Shape::Kind::Polygon,
            .points = {{0, 0}, {10, 0}, {10, 20}, {30, 20}, {30, 30}, {0, 30}}};
    struct Case {
        Point p;
        float distance;
    } cases[] = {
        {{5, 5}, -5},    // in the upright, nearest the left and right edges
        {{20, 10}, 10},  // in the notch: outside, nearest the inner corner's edges
        {{25, 25}, -5},  // in the foot
        {{40, 25}, 10},  // beyond the foot
        {{10, 20}, 0},   // on the inner corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_NEAR(SignedDistance(l, c.p), c.distance, 1e-4);
    }
    l.radius = 2;  // rounding grows the shape by its radius
    EXPECT_NEAR(SignedDistance(l, {40, 25}), 8, 1e-4);
}

TEST(IconDrawingTest, EdgesAreAntiAliasedAndClipped) {
    Drawing d;
    d.size = 8;
    d.Polygon({{0, 0}, {4, 0}, {4, 8}, {0, 8}}, 0, Hex("#ff0000"));  // the left half
    d.Circle({4, 4}, 2.5f, Hex("#0000ff")).clipToFirst = true;
    Image image = Rasterize(d, 8);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    EXPECT_EQ(image.At(0, 0)[3], 255);     // inside the square
    EXPECT_EQ(image.At(7, 0)[3], 0);       // outside everything
    EXPECT_EQ(image.At(5, 4)[3], 0);       // in the circle but outside the square it is clipped to
    const uint8_t* blue = image.At(3, 4);  // in both: the circle over the square
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 50);
    // A circle edge through a pixel's centre covers about half of it.
    Drawing half;
    half.size = 8;
    half.Circle({0.5f, 4.5f}, 3, Hex("#000000"));
    EXPECT_NEAR(Rasterize(half, 8).At(3, 4)[3], 128, 2);
}

TEST(IconDrawingTest, SvgHasEveryShapeAndResolvesItsReferences) {
    Drawing d = PlayerCarIcon(kPalette, false);
    std::string svg = ToSvg(d);
    std::regex element("<(circle|line|polygon) ");
    auto count = std::distance(std::sregex_iterator(svg.begin(), svg.end(), element),
                               std::sregex_iterator());
    EXPECT_EQ(count, long(d.shapes.size()) + 1);  // every shape, and the clip
    std::smatch m;
    std::string rest = svg;
    while (std::regex_search(rest, m, std::regex("url\\(#([a-z0-9]+)\\)"))) {
        EXPECT_NE(svg.find("id=\"" + m[1].str() + "\""), std::string::npos) << m[1];
        rest = m.suffix();
    }
}

TEST(IconTest, BothStylesKeepTheCarInsideTheirShapeAtEverySize) {
    struct Style {
        bool maskable;
        float carReach;  // of the canvas width, from the centre
        uint8_t cornerAlpha;
    } styles[] = {
        {false, 0.46f, 0},   // a disc on a clear square: the car stays on the disc
        {true, 0.40f, 255},  // the scene to the edges, the car inside the 80% circle
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(style.maskable ? "maskable" : "disc");
        size_t carFirst = 0;
        Drawing d = PlayerCarIcon(kPalette, style.maskable, &carFirst);
        ASSERT_LT(carFirst, d.shapes.size());
        for (size_t i = carFirst; i < d.shapes.size(); ++i)
            EXPECT_LE(Reach(d.shapes[i], {d.size / 2, d.size / 2}), style.carReach * d.size)
                << "shape " << i;
        for (int size : {48, 192, 512}) {
            Image image = Rasterize(d, size);
            ASSERT_EQ(image.width, size);
            EXPECT_EQ(image.At(0, 0)[3], style.cornerAlpha);
            EXPECT_EQ(image.At(size - 1, size - 1)[3], style.cornerAlpha);
            EXPECT_EQ(image.At(size / 2, size / 2)[3], 255);
        }
    }
}

TEST(IconPaletteTest, TheIconTakesItsColoursFromTheContent) {
    // The player's paint (written as the content may: hex or channels), and the first theme.
    test::TempDir dir;
    std::string game = EditedContent(dir, [](json& g) {
        const std::string paint =
            Named(PlayerCar(g)["children"], "Chassis")["components"][0].value("material", "");
        Named(g["materials"], paint)["color"] = "#12a45680";
        json& camera = test::ComponentIn(g, "CameraManager", "CameraManager");
        camera["colors"][0] = json::array({1.0, 0.0, 0.0, 1.0});
        camera["colors"][1] = "#00ff00";
    });
    Palette p;
    std::string error;
    ASSERT_TRUE(ReadPalette(game, p, error)) << error;
    EXPECT_EQ(HexOf(p.paint), "#12a456");
    EXPECT_EQ(HexOf(p.skyTop), "#ff0000");
    EXPECT_EQ(HexOf(p.skyBottom), "#00ff00");

    // The car's body at the middle of its door is painted in it, at the desktop's sizes.
    for (int size : {48, 512}) {
        SCOPED_TRACE(size);
        Image image = Rasterize(PlayerCarIcon(p, false), size);
        const uint8_t* door = image.At(int(size * 300.0f / 512), int(size * 275.0f / 512));
        EXPECT_TRUE(Near(door, p.paint, 40))
            << int(door[0]) << "," << int(door[1]) << "," << int(door[2]);
    }
}

TEST(IconPaletteTest, ContentWithoutAColourSaysWhatIsMissing) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* says;
    } cases[] = {
        {"no player car", [](json& g) { PlayerCar(g).erase("tag"); }, "tagged \"Player\""},
        {"a paint that is not defined",
         [](json& g) {
             Named(PlayerCar(g)["children"], "Chassis")["components"][0]["material"] = "Chrome";
         },
         "material \"Chrome\""},
        {"a colour that is not one",
         [](json& g) { Named(g["materials"], "Tyre")["color"] = "black"; },
         "\"Tyre\" has no colour"},
        {"one sky colour",
         [](json& g) {
             test::ComponentIn(g, "CameraManager", "CameraManager")["colors"] = {"#ffffff"};
         },
         "two sky colours"},
        {"a road piece no template file holds", [](json& g) { g["templates"] = json::array(); },
         "road piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Palette p;
        std::string error;
        EXPECT_FALSE(ReadPalette(EditedContent(dir, c.edit), p, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace pl::icon
