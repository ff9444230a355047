// Person-like bots for headless races. They steer with the autopilot's hands (pointer drags
// only) but with a person's senses and hands: they see only what a phone held upright shows
// of the race (the view as the game frames it, and the obstacles its edge marker announces),
// take in what comes into view and what their own car does only after a reaction time,
// misjudge heights and distances, drag at an uneven speed, turn a little too long, now and
// then miss a turn or release one late, pass up some pickups and, the weaker ones, are slow to
// steer again after they see their car slowed by an obstacle it touched. Every choice comes
// from a generator of their own seeded by the race's seed, never from the game's random numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/bots/autopilot.hpp"
#include "app/layout/race_framing.hpp"
#include "platform/random.hpp"

namespace pl::app {

/// A kind of player, set once from what people do (the README lists and justifies each figure).
struct BotProfile {
    const char* name;
    double reactionSeconds;  ///< mean, from an object coming into view to the first answer
    double reactionSpread;   ///< standard deviation of that reaction time, race to race
    double motionDelay;      ///< its own car's changes of speed are taken in this late
    float aimError;          ///< standard deviation of the height it aims past an obstacle at
    float misreadShare;      ///< distances to obstacles are misread by up to this share
    int overshootFrames;     ///< a turn goes on for up to this many frames past the wanted pitch
    float dragSpeedSpread;   ///< a drag's speed varies by this share (standard deviation)
    float lapseChance;       ///< the share of turns missed at first, and of releases made late
    float pickupMissChance;  ///< the share of pickups it does not go for
    double recoverySeconds;  ///< after it sees a hit it holds the finger still this long
};

/// The four profiles, from the weakest: novice, casual, skilled, expert.
const BotProfile* BotProfileNamed(const std::string& name);

/// The screen the bots look at: a phone held upright, in points.
constexpr float kBotScreenWidth = 390.0f;
constexpr float kBotScreenHeight = 844.0f;

/// The senses and hands of one person-like bot in one race.
class HumanSenses : public Senses {
  public:
    /// `markerRange`: how far ahead of the front of the player's car an obstacle beyond the
    /// view's edge is announced; by default the game's edge marker's.
    HumanSenses(const BotProfile& profile, uint64_t seed,
                float markerRange = pl::layout::MarkerRange());

    void Frame(engine::SceneImpl& scene, Vec3 drawer, float drawerSpeed) override;
    bool Hesitating() const override;
    void Perceive(Vec3& drawer, float& speed) const override;
    bool Noticed(const GameObject& o) override;
    void Read(const GameObject& o, float drawerX, float& x0, float& x1, float& y0,
              float& y1) override;
    bool GoesFor(const GameObject& pickup) override;
    int Overshoot() override;
    int MissedTurn() override;
    float DragPixels() override;

    /// Where the view's right edge stands this frame (world x), and how far ahead the edge
    /// marker announces obstacles: obstacles are taken in up to the farther, pickups only
    /// inside the view.
    float ViewRight() const { return viewRight_; }
    float SeesTo() const { return std::max(viewRight_, carFront_ + markerRange_); }
    /// When it came to take in `o` (game time), or a negative value while it has not yet.
    double TakenInAt(const GameObject& o) const;

  private:
    struct Seen {
        double since = 0;    ///< game time it came into sight
        double react = 0;    ///< the reaction time drawn for it
        float shift = 0;     ///< misread distance (share of the distance when first seen)
        float lift = 0;      ///< misjudged height
        bool wanted = true;  ///< for pickups: goes for it
    };
    struct Sample {
        double t;
        Vec3 drawer;
        float speed;
    };
    Seen& Look(const GameObject& o);
    bool InSight(const GameObject& o) const;
    void WatchForHits(engine::SceneImpl& scene, GameObject* car);

    const BotProfile& profile_;
    uint64_t seed_;
    pl::Random random_;  // the bot's own generator, for the hands' noise
    std::unordered_map<uint64_t, Seen> seen_;
    std::deque<Sample> motion_;  // its drawer's recent motion, for the delayed view of it
    uint64_t levelFirstId_ = 0;  // the id of the first object the level made, once known
    double now_ = 0;
    float markerRange_ = 0, carFront_ = 0, viewRight_ = 0;
    bool framed_ = false;
    pl::layout::Framing framing_;
    float drawnHalfLength_ = 0;
    // What it sees of its car and the obstacles it touches.
    std::unordered_set<uint64_t> touching_;
    double lastCarT_ = -1, touchedAt_ = -1e9;
    float lastCarX_ = 0, carSpeed_ = 0, speedAtTouch_ = 0;
    double frozenUntil_ = -1;
};

}  // namespace pl::app
