// `pitchline levels --map`: a level drawn from the side in strips, the player's lane over the
// opponent's, with both cars' paths of one headless race. Level designers would rather look
// than read.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/tools/levels.hpp"

#include <stb_image_write.h>

namespace pl::app {

namespace {

using namespace pitchline::rules;

constexpr float kUnitsPerStrip = 500.0f;
constexpr float kPixelsPerUnitX = 3.0f;
constexpr float kPixelsPerUnitY = 9.0f;
constexpr float kViewBottom = -9.5f;  // each lane panel shows these heights
constexpr float kViewTop = 7.5f;
constexpr int kMarginLeft = 64;
constexpr int kMarginRight = 16;
constexpr int kTitleHeight = 34;
constexpr int kLabelHeight = 16;
constexpr int kPanelGap = 4;
constexpr int kStripGap = 18;
constexpr int kFontScale = 2;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kOutside{226, 230, 234};
constexpr Rgb kCorridor{246, 248, 250};
constexpr Rgb kCorridorEdge{176, 186, 196};
constexpr Rgb kObstacle{216, 67, 21};
constexpr Rgb kNitro{0, 188, 212};
constexpr Rgb kPlatform{120, 144, 156};
constexpr Rgb kZoneTick{38, 50, 56};
constexpr Rgb kFinishDark{33, 33, 33};
constexpr Rgb kInk{38, 50, 56};
constexpr Rgb kPlayerCar{21, 101, 192};
constexpr Rgb kPlayerDrawer{144, 202, 249};
constexpr Rgb kOpponentCar{198, 40, 40};
constexpr Rgb kOpponentDrawer{239, 154, 154};

/// A 3x5 pixel font for the labels: each glyph is five rows of three bits.
struct Glyph {
    char c;
    uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {7, 4, 4, 4, 7}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 7, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {7, 4, 5, 5, 7}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 7}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {7, 5, 5, 5, 7}}, {'P', {7, 5, 7, 4, 4}}, {'Q', {7, 5, 5, 7, 1}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {7, 4, 7, 1, 7}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {'x', {0, 5, 2, 5, 0}}, {'-', {0, 0, 7, 0, 0}}, {':', {0, 2, 0, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
};

class Image {
  public:
    Image(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        Fill(0, 0, w, h, kPaper);
    }
    int width() const { return w_; }
    int height() const { return h_; }
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 3;
        px_[i] = c.r;
        px_[i + 1] = c.g;
        px_[i + 2] = c.b;
    }
    /// Fills the pixels [x0, x1) x [y0, y1), clipped to the image.
    void Fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x)
                Set(x, y, c);
    }
    /// A line `thick` pixels wide from (x0, y0) to (x1, y1).
    void Line(float x0, float y0, float x1, float y1, Rgb c, int thick) {
        float steps = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        int n = std::max(1, static_cast<int>(std::ceil(steps)));
        for (int i = 0; i <= n; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(n);
            int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            Fill(x - thick / 2, y - thick / 2, x - thick / 2 + thick, y - thick / 2 + thick, c);
        }
    }
    /// Text with its top-left corner at (x, y); unknown characters leave a space.
    void Text(int x, int y, const std::string& s, Rgb c) {
        for (char ch : s) {
            for (const Glyph& g : kGlyphs) {
                if (g.c != ch)
                    continue;
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 3; ++col)
                        if (g.rows[row] & (4 >> col))
                            Fill(x + col * kFontScale, y + row * kFontScale,
                                 x + (col + 1) * kFontScale, y + (row + 1) * kFontScale, c);
            }
            x += 4 * kFontScale;
        }
    }
    bool WritePng(const std::string& path) const {
        return stbi_write_png(path.c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0;
    }

  private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

struct PathPoint {
    float x, y;
};

struct RacePaths {
    std::vector<PathPoint> playerCar, playerDrawer, opponentCar, opponentDrawer;
};

bool ReadPaths(const std::string& tracePath, RacePaths& paths) {
    std::ifstream in(tracePath);
    if (!in)
        return false;
    std::string line;
    auto point = [](const nlohmann::json& j, std::vector<PathPoint>& out) {
        if (!j.is_object() || !j.contains("x") || !j.contains("y"))
            return;
        out.push_back({j["x"].get<float>(), j["y"].get<float>()});
    };
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || j.value("ev", "") != "frame")
            continue;
        for (const char* who : {"player", "opponent"}) {
            if (!j.contains(who) || !j[who].is_object())
                continue;
            const auto& d = j[who];
            bool player = std::string(who) == "player";
            if (d.contains("car"))
                point(d["car"], player ? paths.playerCar : paths.opponentCar);
            if (d.contains("drawer"))
                point(d["drawer"], player ? paths.playerDrawer : paths.opponentDrawer);
        }
    }
    return true;
}

/// Where world points land in the picture: strips of 500 units, each a player panel over an
/// opponent panel.
struct Layout {
    float x0 = 0;  // world x at the left of the first strip
    int strips = 1;
    int panelHeight = static_cast<int>((kViewTop - kViewBottom) * kPixelsPerUnitY);
    int stripHeight = kLabelHeight + 2 * panelHeight + kPanelGap + kStripGap;
    int width = kMarginLeft + static_cast<int>(kUnitsPerStrip * kPixelsPerUnitX) + kMarginRight;
    int height = 0;

    int Strip(float x) const {
        return std::clamp(static_cast<int>(std::floor((x - x0) / kUnitsPerStrip)), 0, strips - 1);
    }
    float Px(float x, int strip) const {
        return static_cast<float>(kMarginLeft) +
               (x - x0 - kUnitsPerStrip * static_cast<float>(strip)) * kPixelsPerUnitX;
    }
    int PanelTop(int strip, int lane) const {
        return kTitleHeight + strip * stripHeight + kLabelHeight + lane * (panelHeight + kPanelGap);
    }
    float Py(float y, int strip, int lane) const {
        return static_cast<float>(PanelTop(strip, lane)) + (kViewTop - y) * kPixelsPerUnitY;
    }
};

/// Draws a world box [x0, x1] x [y0, y1] into the panel of `lane`, split over strips.
void Box(Image& img, const Layout& lay, int lane, float x0, float x1, float y0, float y1, Rgb c) {
    y0 = std::max(y0, kViewBottom);
    y1 = std::min(y1, kViewTop);
    if (y1 <= y0)
        return;
    for (int s = lay.Strip(x0); s <= lay.Strip(x1); ++s) {
        float a = std::max(lay.Px(x0, s), static_cast<float>(kMarginLeft));
        float b = std::min(lay.Px(x1, s),
                           static_cast<float>(kMarginLeft) + kUnitsPerStrip * kPixelsPerUnitX);
        if (b < a)
            continue;
        int pa = static_cast<int>(std::floor(a)),
            pb = std::max(pa + 1, static_cast<int>(std::ceil(b)));
        img.Fill(pa, static_cast<int>(std::floor(lay.Py(y1, s, lane))), pb,
                 static_cast<int>(std::ceil(lay.Py(y0, s, lane))), c);
    }
}

void Path(Image& img, const Layout& lay, int lane, const std::vector<PathPoint>& pts, Rgb c,
          int thick) {
    for (size_t i = 1; i < pts.size(); ++i) {
        PathPoint a = pts[i - 1], b = pts[i];
        if (a.y < kViewBottom - 5 || b.y < kViewBottom - 5)
            continue;  // fallen out of the picture
        int s = lay.Strip(a.x);
        if (lay.Strip(b.x) != s)
            continue;
        auto clampY = [](float y) { return std::clamp(y, kViewBottom, kViewTop); };
        img.Line(lay.Px(a.x, s), lay.Py(clampY(a.y), s, lane), lay.Px(b.x, s),
                 lay.Py(clampY(b.y), s, lane), c, thick);
    }
}

/// Level `level` as the checker lays it out, or nothing with `error` saying why (the level's
/// problems listed under it).
const LevelLayout* FindLevel(const ContentCheck& check, int level, std::string* error) {
    const LevelLayout* found = nullptr;
    for (const LevelLayout& l : check.levels)
        if (l.number == level)
            found = &l;
    if (!found) {
        *error = "there is no level " + std::to_string(level) + " that the game can create";
        for (const LevelProblem& p : check.problems)
            *error += "\n  " + p.Message();
    }
    return found;
}

/// One race on the level with every frame traced, read back for the cars' and drawers' paths.
bool RaceForPaths(const std::string& gameFile, const ContentCheck& check, int level,
                  const std::string& ai, uint64_t seed, HeadlessResult& result, RacePaths& paths,
                  std::string* error) {
    namespace fs = std::filesystem;
    const fs::path trace =
        fs::temp_directory_path() / ("pitchline-map-" + std::to_string(getpid()) + ".jsonl");
    RaceRequest race;
    race.ai = ai;
    race.seed = seed;
    HeadlessOptions o = LevelRaceOptions(gameFile, MetOnLevel(level, check.opponentCars, race));
    o.traceFrames = true;
    o.trace = trace.string();
    std::ostringstream err;
    bool raced = RunHeadless(o, &result, err) == 0 && ReadPaths(trace.string(), paths);
    std::error_code ec;
    fs::remove(trace, ec);
    if (!raced)
        *error = "the race for the map could not run: " + err.str();
    return raced;
}

/// Enough strips for the level from a little before the start to past the end platform's
/// last zone.
Layout LayoutFor(const LevelLayout& lv) {
    Layout lay;
    const float platformEnd =
        lv.platformStart + std::max(lv.platformLength, kPrizeZoneWidth * kPrizeZoneCount);
    lay.x0 = -20.0f;
    lay.strips = static_cast<int>(std::ceil((platformEnd + 10.0f - lay.x0) / kUnitsPerStrip));
    lay.height = kTitleHeight + lay.strips * lay.stripHeight;
    return lay;
}

/// The title line: the level, the opponent, the seed and how the race ended, and at its right
/// the key to the colours.
void DrawTitle(Image& img, const Layout& lay, int level, const std::string& ai, uint64_t seed,
               const HeadlessResult& result) {
    std::string title =
        "LEVEL " + std::to_string(level) + "  " + ai + " seed " + std::to_string(seed) + "  ";
    for (char& c : title)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    title += result.winner == "player"     ? "PLAYER WINS"
             : result.winner == "opponent" ? "OPPONENT WINS"
                                           : "NO FINISH";
    if (result.settled)
        title += " x" + std::to_string(result.prizeMultiplier);
    img.Text(kMarginLeft, 10, title, kInk);
    int kx = lay.width - kMarginRight - 4 * kFontScale * 46;
    for (auto [label, colour] :
         {std::pair{"PLAYER CAR", kPlayerCar}, std::pair{"OPPONENT CAR", kOpponentCar},
          std::pair{"ROAD", kPlayerDrawer}, std::pair{"OBSTACLE", kObstacle},
          std::pair{"NITRO", kNitro}}) {
        img.Text(kx, 10, label, colour);
        kx += 4 * kFontScale * (static_cast<int>(std::string(label).size()) + 2);
    }
}

/// Each strip's start in world units at its left, and its two lane panels: the heights
/// outside the drawer's corridor shaded, the corridor's edges lined, the lane named.
void DrawStrips(Image& img, const Layout& lay) {
    for (int s = 0; s < lay.strips; ++s) {
        float sx0 = lay.x0 + kUnitsPerStrip * static_cast<float>(s);
        img.Text(4, lay.PanelTop(s, 0) - kLabelHeight + 2, std::to_string(static_cast<int>(sx0)),
                 kInk);
        for (int lane = 0; lane < 2; ++lane) {
            Box(img, lay, lane, sx0, sx0 + kUnitsPerStrip, kViewBottom, kViewTop, kOutside);
            Box(img, lay, lane, sx0, sx0 + kUnitsPerStrip, kDrawerFloor, kDrawerCeiling, kCorridor);
            Box(img, lay, lane, sx0, sx0 + kUnitsPerStrip, kDrawerFloor - 0.06f,
                kDrawerFloor + 0.06f, kCorridorEdge);
            Box(img, lay, lane, sx0, sx0 + kUnitsPerStrip, kDrawerCeiling - 0.06f,
                kDrawerCeiling + 0.06f, kCorridorEdge);
            img.Text(4, lay.PanelTop(s, lane) + 4, lane == 0 ? "PLAYER" : "OPPO",
                     lane == 0 ? kPlayerCar : kOpponentCar);
        }
    }
}

/// What stands in one lane's panel: its obstacles, nitros and finish (a chequered line), and
/// the end platform.
void DrawLaneObjects(Image& img, const Layout& lay, const LevelLayout& lv, int lane, float laneZ) {
    for (const LevelBox& b : lv.obstacles)
        if (b.InLane(laneZ))
            Box(img, lay, lane, b.x0, b.x1, b.y0, b.y1, kObstacle);
    for (const LevelBox& b : lv.nitros)
        if (b.InLane(laneZ))
            Box(img, lay, lane, b.x0, b.x1, b.y0, b.y1, kNitro);
    for (const LevelBox& b : lv.finishes) {
        if (!b.InLane(laneZ))
            continue;
        for (float y = kViewBottom; y < kViewTop; y += 1.0f)
            Box(img, lay, lane, b.x0 - 0.5f, b.x0 + 0.5f, y, y + 0.5f, kFinishDark);
    }
    Box(img, lay, lane, lv.platformStart, lv.platformStart + lv.platformLength,
        lv.platformTop - 1.0f, lv.platformTop, kPlatform);
}

/// The end platform's prize zones in one lane's panel: a tick at each zone's edge and its
/// multiplier over its middle, in the strip that holds the middle.
void DrawPrizeZones(Image& img, const Layout& lay, const LevelLayout& lv, int lane) {
    for (int z = 0; z <= kPrizeZoneCount; ++z) {
        float zx = lv.platformStart + kPrizeZoneWidth * static_cast<float>(z);
        Box(img, lay, lane, zx - 0.35f, zx + 0.35f, lv.platformTop - 1.6f, lv.platformTop + 0.8f,
            kZoneTick);
        if (z == kPrizeZoneCount)
            continue;
        float mid = zx + kPrizeZoneWidth / 2;
        int s = lay.Strip(mid);
        img.Text(static_cast<int>(lay.Px(mid, s)) - 8,
                 static_cast<int>(lay.Py(lv.platformTop + 2.4f, s, lane)),
                 "x" + std::to_string(z + 1), kZoneTick);
    }
}

/// Both drivers' roads, then their cars' paths over them.
void DrawPaths(Image& img, const Layout& lay, const RacePaths& paths) {
    Path(img, lay, 0, paths.playerDrawer, kPlayerDrawer, 1);
    Path(img, lay, 1, paths.opponentDrawer, kOpponentDrawer, 1);
    Path(img, lay, 0, paths.playerCar, kPlayerCar, 2);
    Path(img, lay, 1, paths.opponentCar, kOpponentCar, 2);
}

}  // namespace

bool DrawLevelMap(const std::string& gameFile, int level, const std::string& ai, uint64_t seed,
                  const std::string& pngPath, std::string* error) {
    const ContentCheck check = CheckContent(gameFile, level);
    const LevelLayout* lv = FindLevel(check, level, error);
    if (!lv)
        return false;
    HeadlessResult result;
    RacePaths paths;
    if (!RaceForPaths(gameFile, check, level, ai, seed, result, paths, error))
        return false;

    const Layout lay = LayoutFor(*lv);
    Image img(lay.width, lay.height);
    DrawTitle(img, lay, level, ai, seed, result);
    DrawStrips(img, lay);
    const float lanes[2] = {kPlayerLane, kOpponentLane};
    for (int lane = 0; lane < 2; ++lane) {
        DrawLaneObjects(img, lay, *lv, lane, lanes[lane]);
        DrawPrizeZones(img, lay, *lv, lane);
    }
    DrawPaths(img, lay, paths);
    if (!img.WritePng(pngPath)) {
        *error = "cannot write " + pngPath;
        return false;
    }
    return true;
}

}  // namespace pl::app
