#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

namespace {

// The finish arch: two posts either side of the line, as far apart as a drawn car is long and
// this wide, and a banner across their tops clear of a drawn car's roof at the drawer's ceiling.
constexpr float kArchGapPerCar = 1.1f;
constexpr float kArchPost = 0.7f;
constexpr float kArchOverRoof = 1.4f;  // over the roof, in drawn car heights of a world unit
constexpr float kBannerDepth = 2.0f;
constexpr float kBannerSquare = 0.5f;
constexpr float kTapeWidth = 0.28f;
constexpr Color kArchPaint{0.96f, 0.96f, 0.98f, 1};
constexpr Color kArchStripe{0.86f, 0.16f, 0.24f, 1};
constexpr Color kTape{0.93f, 0.16f, 0.22f, 1};
// How far the broken tape's two ends swing: the upper one forward from the banner, the lower
// one forward onto the ground, in radians.
constexpr float kTapeSwingUpper = 1.1f;
constexpr float kTapeSwingLower = 1.35f;
// Confetti over the tile the car rests in.
constexpr int kTileConfetti = 36;
constexpr float kTileConfettiFall = 7.0f;  // world units a second

// A strip of tape `length` long from `pivot`, turned `angle` radians from pointing straight
// down (forward is positive), as a rounded rectangle.
render::WorldShape TapePiece(float px, float py, float length, float angle, bool up, Color c,
                             int layer) {
    const float dx = std::sin(angle), dy = up ? std::cos(angle) : -std::cos(angle);
    return Shape(px + dx * length * 0.5f, py + dy * length * 0.5f, kTapeWidth, length,
                 up ? -angle : angle, c, layer, false, kTapeWidth * 0.4f);
}

}  // namespace

void WorldBuilder::Finish(const PlaneBox& b, Color light, int layer, bool far) {
    const float square = b.w * 0.5f;
    if (!(square > 0)) {
        return;
    }
    const float scale = far ? kFarLaneScale : 1.0f;
    auto paint = [&](Color c) { return far ? Haze(c) : c; };
    const float lineBottom = b.cy - b.h * 0.5f;
    const float bannerFloor =
        pitchline::rules::kDrawerCeiling + (kCarRoof + kArchOverRoof) * carScale_ + kBannerDepth;
    const float archTop = far ? FarY(bannerFloor, view_.farLift) : bannerFloor;
    // The arch stands behind the player's lane, the car passing in front of it; the tape it
    // breaks is in front.
    const int back = far ? layer : DepthLayer(0.4f, 1);
    const float ground = std::max(lineBottom, view_.Bottom() - square);
    const float bannerBottom = archTop - kBannerDepth * scale;

    // The line itself, chequered, from the ground up to the banner; rows keep their place on
    // the line as the view moves along it.
    const float top = std::min(bannerBottom, view_.Top() + square);
    for (int row = static_cast<int>(std::floor((ground - lineBottom) / square));
         lineBottom + square * static_cast<float>(row) < top; ++row) {
        const float y = lineBottom + square * (static_cast<float>(row) + 0.5f);
        for (int col = 0; col < 2; ++col) {
            const float x = b.cx + (static_cast<float>(col) - 0.5f) * square;
            const Color c = (row + col) % 2 == 0 ? light : kChecker;
            out_.world.push_back(Shape(x, y, square, square, 0, paint(c), back));
        }
    }
    if (ground >= archTop) {
        return;
    }
    // The posts: light, banded in red near the top, with a dark edge.
    const float post = kArchPost * scale;
    const float gap = 0.5f * kArchGapPerCar * CarLength(PlayerCar(scene_)) * carScale_ * scale;
    const float postH = archTop - ground;
    for (float side : {-1.0f, 1.0f}) {
        const float x = b.cx + side * gap;
        out_.world.push_back(Shape(x, ground + postH * 0.5f, post + 0.16f, postH + 0.16f, 0,
                                   paint(kChecker), back + 1, false, 0.2f));
        out_.world.push_back(Shape(x, ground + postH * 0.5f, post, postH, 0, paint(kArchPaint),
                                   back + 2, false, 0.16f));
        for (int band = 1; band <= 3; ++band) {
            const float y = bannerBottom - 1.2f * scale * static_cast<float>(band);
            if (y > ground) {
                out_.world.push_back(
                    Shape(x, y, post, 0.45f * scale, 0, paint(kArchStripe), back + 3));
            }
        }
    }
    // The banner: a dark board with two rows of chequers.
    const float bannerW = 2 * gap + post + 0.6f * scale;
    const float bannerY = bannerBottom + kBannerDepth * scale * 0.5f;
    out_.world.push_back(Shape(b.cx, bannerY, bannerW, kBannerDepth * scale, 0, paint(kChecker),
                               back + 4, false, 0.3f * scale));
    const float sq = kBannerSquare * scale;
    const int cols = static_cast<int>((bannerW - 0.4f * scale) / sq);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < cols; ++col) {
            if ((row + col) % 2 == 0) {
                out_.world.push_back(Shape(
                    b.cx + (static_cast<float>(col) - 0.5f * static_cast<float>(cols - 1)) * sq,
                    bannerY + (static_cast<float>(row) - 0.5f) * sq, sq, sq, 0, paint(kArchPaint),
                    back + 5));
            }
        }
    }
    // The tape across the line, whole until the player's car bursts through it: then its two
    // ends swing away, the upper from the banner, the lower onto the ground.
    // It reaches down to the lowest road a drawer lays.
    const float tapeTop = bannerBottom;
    const float tapeFoot = std::max(ground, far ? FarY(kLowestY, view_.farLift) : kLowestY);
    const float tapeLength = tapeTop - tapeFoot;
    if (tapeLength <= 0) {
        return;
    }
    if (far || finish_.tapeAge < 0) {
        out_.world.push_back(Shape(b.cx, tapeFoot + tapeLength * 0.5f, kTapeWidth * scale,
                                   tapeLength, 0, paint(kTape), layer + 6));
        return;
    }
    const float breakY = std::clamp(finish_.tapeY, tapeFoot + 0.5f, tapeTop - 0.5f);
    const float swing = EaseOut(finish_.tapeAge / static_cast<float>(kTapeSeconds));
    const float sway = 0.08f * std::sin(t_ * 3.0f) * swing;
    out_.world.push_back(TapePiece(b.cx, tapeTop, tapeTop - breakY, kTapeSwingUpper * swing + sway,
                                   false, kTape, layer + 6));
    out_.world.push_back(TapePiece(b.cx, tapeFoot, breakY - tapeFoot, kTapeSwingLower * swing, true,
                                   kTape, layer + 6));
    PickupBurst(b.cx, breakY, finish_.tapeAge);
}

void WorldBuilder::PrizeZones(GameObject& platform, const PlaneBox& b, int layer) {
    float start = b.cx - 0.5f * platform.transform().localScale().x;
    if (auto* score = scene_.Find<pitchline::Score>()) {
        start = score->prizeZonesStart();
    }
    // Only a winner lights a zone: the one it rests in, once it rests.
    const bool resting = finish_.won && finish_.restAge >= 0;
    const int lit = resting ? finish_.zone : 0;
    const bool anyLit = lit >= 1 && lit <= kPrizeZones;
    const GameObject* car = PlayerCar(scene_);
    const float carX = car ? PoseOf(*car).position.x : start;
    const float top = b.cy + 0.5f * b.h;
    const float depth = kZoneTileDepth;
    const float labelPixels =
        std::max(kMinLabelPoints * view_.h / 720.0f, kZoneLabelHeight * view_.pixelsPerUnit);
    for (int i = 0; i < kPrizeZones; ++i) {
        const float x0 = start + kPrizeZoneWidth * static_cast<float>(i);
        if (x0 > view_.Right() + 1 || x0 + kPrizeZoneWidth < view_.Left() - 1) {
            continue;
        }
        const float mid = x0 + kPrizeZoneWidth * 0.5f;
        const bool on = lit == i + 1;
        // A winner's car entering the tile makes it pulse; resting in it, it bounces.
        float pulse = 0;
        if (finish_.won && finish_.zone == i + 1) {
            const float age = resting ? finish_.restAge : finish_.zoneAge;
            const float span = static_cast<float>(resting ? kZoneThumpSeconds : kZonePulseSeconds);
            if (age >= 0 && age < span) {
                pulse = std::sin(3.14159265f * age / span) * (resting ? 1.0f : 0.6f);
            }
        }
        Color c = Mix(kLowZone, kHighZone, static_cast<float>(i) / (kPrizeZones - 1));
        if (on) {
            // The lit tile turns gold and glows, breathing slowly.
            const float breath = 0.5f + 0.5f * std::sin(t_ * 5);
            out_.world.push_back(
                Shape(mid, top - depth * 0.5f, kPrizeZoneWidth + 1.4f + pulse, depth + 1.4f + pulse,
                      0, WithAlpha(kLitZone, 0.45f + 0.25f * breath), layer + 1, false, 1.0f));
            c = Mix(kLitGold, kLitZone, 0.25f * breath);
        } else if (anyLit) {
            c = Scaled(c, 0.62f);
        } else {
            c = Scaled(c, 0.78f);
        }
        c = Mix(c, {1, 1, 1, 1}, 0.4f * pulse);
        // The tile: a dark rim, its face, and a light lip on top where the car rolls.
        out_.world.push_back(Shape(mid, top - depth * 0.5f, kPrizeZoneWidth - 0.3f, depth, 0,
                                   Scaled(c, 0.6f), layer + 2, false, 0.5f));
        out_.world.push_back(Shape(mid, top - depth * 0.5f - 0.1f, kPrizeZoneWidth - 0.8f,
                                   depth - 0.5f, 0, c, layer + 3, false, 0.4f));
        out_.world.push_back(Shape(mid, top - 0.2f, kPrizeZoneWidth - 0.8f, 0.3f, 0,
                                   Mix(c, {1, 1, 1, 1}, 0.45f), layer + 4, false, 0.12f));
        // The seams at both ends: a dark post standing a little proud of the top, with a
        // light line down it.
        for (float edge : {x0, x0 + kPrizeZoneWidth}) {
            out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam, depth + 0.4f, 0,
                                       kZoneSeamInk, layer + 5, false, 0.15f));
            out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam * 0.25f, depth, 0,
                                       kZoneSeamLine, layer + 6));
        }
        // One multiplier on the tile's face: under the car on the tile that holds it, else in
        // the middle of the part of the tile in view; never across a seam.
        std::string label = "x";  // in two steps: g++ 12 at -O3 warns on "x" + string
        label += std::to_string(i + 1);
        const float size = labelPixels * (1 + 0.35f * pulse);
        const float half =
            0.5f * kLabelCharWidth * size * static_cast<float>(label.size()) / view_.pixelsPerUnit +
            kZoneSeam;
        float lx = carX > x0 && carX < x0 + kPrizeZoneWidth
                       ? carX
                       : 0.5f * (std::max(x0, view_.Left()) +
                                 std::min(x0 + kPrizeZoneWidth, view_.Right()));
        lx = std::clamp(lx, x0 + half, x0 + kPrizeZoneWidth - half);
        const float px = view_.X(lx), py = view_.Y(top - depth * 0.5f - 0.1f);
        if (view_.Visible(px, py, size * 3)) {
            labels_.push_back(
                {label, px, py, size, on ? kLitZoneInk : kZoneLabel, false, false, {}});
        }
        // Confetti showers the tile the car rests in, falling and fading.
        if (on && finish_.restAge >= 0 && finish_.restAge < kConfettiLife) {
            const float age = finish_.restAge;
            const float fade = 1 - age / static_cast<float>(kConfettiLife);
            const float spread = std::min(kPrizeZoneWidth, view_.Right() - view_.Left()) * 0.5f;
            for (int k = 0; k < kTileConfetti; ++k) {
                const float h0 = Hash(static_cast<uint64_t>(i + 1), k, 7);
                const float h1 = Hash(static_cast<uint64_t>(i + 1), k, 8);
                const float fall = kTileConfettiFall * (0.6f + 0.6f * h1);
                const float height = 5.0f + 6.0f * h1;
                const float y = top + height - fall * age;
                if (y < top) {
                    continue;  // landed
                }
                const float x = std::clamp(carX, x0, x0 + kPrizeZoneWidth) +
                                (h0 - 0.5f) * 2 * spread + std::sin(age * 2.5f + h0 * 9) * 0.6f;
                const Color piece =
                    kConfettiColours[static_cast<size_t>(k) % kConfettiColours.size()];
                Particle(Shape(x, y, 0.5f, 0.28f, age * (2 + 4 * h0), WithAlpha(piece, fade),
                               DepthLayer(0.0f, 7, 3)));
            }
        }
    }
    // The face of the platform in view, for the screens to keep clear of.
    const float x0 = std::max(0.0f, view_.X(start));
    const float x1 = std::min(view_.w, view_.X(start + kPrizeZoneWidth * kPrizeZones));
    const float y0 = std::max(0.0f, view_.Y(top - depth)), y1 = std::min(view_.h, view_.Y(top));
    if (x1 > x0 && y1 > y0) {
        marks_.push_back({"EndPlatform", x0, y0, x1, y1});
    }
}

}  // namespace pl::desktop::view_parts
