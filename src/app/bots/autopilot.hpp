// A player bot for headless races: it steers the player's drawer with pointer drags only,
// exactly what a finger can do, keeps its car clear of the obstacles it sees ahead and takes
// the nitro pickups that are cheap to reach. The same scene gives the same drags.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/scene_impl.hpp"
#include "race/RaceRules.hpp"  // the lanes and corridor that the bot and the race runner read

namespace pitchline {
class PlayerController;
}

namespace pl::app {

/// What a driver takes in of the track and how its hands move. Without senses the autopilot
/// sees every obstacle and pickup of its lane at once and exactly, and its own drawer as it
/// is; a person-like bot's senses see them late, misjudge them, pass some up, and move the
/// finger unevenly.
class Senses {
  public:
    virtual ~Senses() = default;
    /// Called once a frame of the race, before the drawer is steered, with where the player's
    /// drawer is and how fast it goes.
    virtual void Frame(engine::SceneImpl& scene, Vec3 drawer, float drawerSpeed) = 0;
    /// True while the finger is held still whatever comes (after a hit).
    virtual bool Hesitating() const = 0;
    /// Where the driver takes its drawer to be and how fast it takes it to go, from the truth.
    virtual void Perceive(Vec3& drawer, float& speed) const = 0;
    /// Whether the driver has taken in this obstacle or pickup yet.
    virtual bool Noticed(const GameObject& o) = 0;
    /// The obstacle's extent as the driver judges it, from its true extent.
    virtual void Read(const GameObject& o, float drawerX, float& x0, float& x1, float& y0,
                      float& y1) = 0;
    /// Whether the driver goes for this pickup at all.
    virtual bool GoesFor(const GameObject& pickup) = 0;
    /// How many frames a turn goes on past the wanted pitch, asked each time one would stop.
    virtual int Overshoot() = 0;
    /// How many frames the finger stays still when a turn should begin, asked at each one.
    virtual int MissedTurn() = 0;
    /// How fast the finger moves in a drag that begins now, in pixels a frame.
    virtual float DragPixels() = 0;
};

class Autopilot {
  public:
    /// A perfect driver; with `senses`, a driver that sees and judges through them (not owned).
    explicit Autopilot(Senses* senses = nullptr) : senses_(senses) {}

    /// Starts the race when it is waiting, then moves `pointer` for this frame: the finger
    /// goes down once the race runs and then drags up (climb), down (dive) or holds still.
    void Drive(engine::SceneImpl& scene, PointerState& pointer) {
        Drive(scene, pointer, 1, nullptr);
    }
    /// The same for a display that shows a frame every `gameFrames` game frames: the finger
    /// is moved once for all of them, a drag of one pixel for each game frame that is to turn
    /// (a displayed frame's drag is shared among its game frames in its order). `path`, when
    /// given and the finger drags, gets the finger's height after each game frame's share.
    void Drive(engine::SceneImpl& scene, PointerState& pointer, int gameFrames,
               std::vector<float>* path);

  private:
    /// Heights of the road (the drawer's path) that keep the car clear over an x interval.
    struct Band {
        float x0, x1;  // where the road must be inside the band
        float lo, hi;
    };
    struct Box {
        float x0, x1, y0, y1;
    };
    enum class Drag { Up, Hold, Down };

    /// How the drawer can bend the road this frame: its speed, and the curvature (per unit
    /// of x) of the tightest turn upward and downward; the share of gravity that the road
    /// may fall away at (units/s^2) and the fastest turn downward (rad/s).
    struct Motion {
        float speed = 1.0f, upBend = 1.0f, downBend = 1.0f;
        float fall = 1.0f, turnDown = 1.0f;
    };

    /// Where the player's car is over its drawer's path: the top of the road it rides on,
    /// its middle, its roof, and half its length.
    struct CarShape {
        float bottom = 0, ride = 0, top = 0, halfLength = 0;
    };
    static CarShape ReadCarShape(const engine::SceneImpl& scene,
                                 const pitchline::PlayerController& pc);

    void Reset();
    /// The player's controller once the race runs and the finger is down (it starts the
    /// race, and puts the finger down in a frame of its own); null in any other frame.
    pitchline::PlayerController* TakeTheWheel(engine::SceneImpl& scene, PointerState& pointer);
    /// How the player's drawer can bend the road, from its speed, turn rate and gravity.
    void ReadMotion(engine::SceneImpl& scene, const pitchline::PlayerController& pc, float speed);
    /// The pitch to lay the road at from (x, y), as the plan and the motion allow.
    float PitchWanted(float x, float y) const;
    /// The drag of each game frame the finger's move covers, the bands planned frame by frame.
    std::vector<Drag> PlanDrags(engine::SceneImpl& scene, const pitchline::PlayerController& pc,
                                Vec3 drawer, float speed, int gameFrames);
    /// `drag` as a person makes it: a turn begun late now and then, and going on a few frames
    /// past its end.
    Drag ByHand(Drag drag);
    /// The extent of `obstacle`, probed by rays the first time it is asked for.
    const Box& Probe(engine::SceneImpl& scene, GameObject& obstacle);
    /// The bands that get the car past `ahead`, each on the side it reaches best.
    void BuildBands(std::vector<Box> ahead, float drawerX, float drawerY);
    void PlanBands(engine::SceneImpl& scene, float drawerX, float drawerY, float carBackX,
                   float speed);
    /// The heights the road may have at `x` and still meet every band ahead in time.
    void Envelope(float x, float& lo, float& hi) const;
    /// The road height at `x` nearest to `wish` inside the envelope.
    float RoadHeightWanted(float x, float wish) const;
    float Preferred(float x) const;
    /// The height that the road can gain (or lose) over `distance`, starting level.
    float Rise(float distance) const;
    float Drop(float distance) const;
    /// How far before an obstacle a dive under it must end.
    float Lead() const;
    static float Bent(float curvature, float distance);

    uint64_t race_ = 0;  // the race controller's object: a new one means a new race
    bool fingerDown_ = false;
    std::unordered_map<uint64_t, Box> boxes_;  // obstacle extents, probed once by ray casts
    std::vector<Band> bands_;
    bool nitroPlanned_ = false;
    float nitroX_ = 0.0f, nitroRoadY_ = 0.0f;
    double lastNoseDown_ = -1e9;  // game time of the last turn downward
    Motion motion_;
    CarShape car_;
    bool carRead_ = false;
    Senses* senses_ = nullptr;
    Drag lastDrag_ = Drag::Hold;
    int overshoot_ = 0;  // frames the last turn still goes on
    bool overshootDrawn_ = false;
    int missed_ = 0;  // frames a turn that should have begun is still not begun
    bool missDrawn_ = false;
    float fingerY_ = 0, dragPixels_ = 1;  // where the finger is, and how fast it drags
};

}  // namespace pl::app
