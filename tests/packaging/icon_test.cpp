// The icon tool: shapes drawn from their signed distances, and the game's icon in both styles.
#include <cmath>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "drawing.hpp"
#include "icon.hpp"

namespace pl::icon {
namespace {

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
    Drawing d = PlayerCarIcon(false);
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
        Drawing d = PlayerCarIcon(style.maskable, &carFirst);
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

}  // namespace
}  // namespace pl::icon
