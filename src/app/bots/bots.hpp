// Person-like bots for headless races. They steer with the autopilot's hands (pointer drags
// only) but with a person's senses: they learn of what lies ahead only as far ahead of their
// car as a phone held upright shows it (its view and the marker at its edge),
// answer what comes into view only after their reaction time, misjudge heights and distances,
// turn a little too long, pass up some pickups and, the weaker ones, are slow to steer again
// after a hit. Every choice comes from a generator seeded by the race's seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/bots/autopilot.hpp"
#include "app/layout/race_framing.hpp"
#include "platform/random.hpp"

namespace pl::app {

/// A kind of player, fixed before any tuning of the levels (the README lists them).
struct BotProfile {
    const char* name;
    double reactionSeconds;  ///< from an obstacle or pickup coming into view to the first answer
    float aimError;          ///< standard deviation of the height it aims past an obstacle at
    float misreadShare;      ///< distances to obstacles are misread by up to this share
    int overshootFrames;     ///< a turn goes on for up to this many frames past the wanted pitch
    float pickupMissChance;  ///< the share of pickups it does not go for
    double recoverySeconds;  ///< after a hit it holds the finger still this long
};

/// The four profiles, from the weakest: novice, casual, skilled, expert.
const BotProfile* BotProfileNamed(const std::string& name);

/// The senses of one person-like bot in one race.
class HumanSenses : public Senses {
  public:
    /// `sight`: how far ahead of the front of the player's car the player learns of an
    /// obstacle or pickup; by default what a 390 x 844 phone held upright announces.
    HumanSenses(const BotProfile& profile, uint64_t seed,
                float sight = pl::layout::kPhoneSightUnits);

    void Frame(engine::SceneImpl& scene, float drawerX, float drawerSpeed) override;
    bool Hesitating() const override;
    bool Noticed(const GameObject& o) override;
    void Read(const GameObject& o, float drawerX, float& x0, float& x1, float& y0,
              float& y1) override;
    bool GoesFor(const GameObject& pickup) override;
    int Overshoot() override;

    /// How far ahead of the front of the player's car the player sees.
    float sight() const { return sight_; }
    /// Where the player's sight ends this frame (world x): the car's front plus the sight.
    float SeesTo() const { return seesTo_; }

  private:
    struct Seen {
        double since = 0;    ///< game time it came into view
        float shift = 0;     ///< misread distance (share of the distance when first seen)
        float lift = 0;      ///< misjudged height
        bool wanted = true;  ///< for pickups: goes for it
    };
    Seen& Look(const GameObject& o);

    const BotProfile& profile_;
    uint64_t seed_;
    pl::Random random_;
    std::unordered_map<uint64_t, Seen> seen_;
    uint64_t levelFirstId_ = 0;  // the id of the first object the level made, once known
    double now_ = 0;
    float sight_ = 0, seesTo_ = 0, lastSpeed_ = 0;
    double frozenUntil_ = -1;
};

}  // namespace pl::app
