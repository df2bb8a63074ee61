#pragma once
// The autopilot (--demo): a bot that plays the game the way a person does, through a person's
// inputs only: taps on the buttons it sees in the GUI draw list, the on-screen controls and the
// joystick widget dragged with a finger. It reads what a person can see (objects where they
// stand, the draw list, labels) and asks the navmesh for the way; it never writes the shared
// state or moves an object. It goes title -> horde level -> duel: in the horde level it shoots
// the targets on the lane, then runs for the goal on a route over the navmesh, picking up the
// weapons on the way, shooting the zombies lined up ahead and stepping away from those within
// reach; in the duels it fires at the AI fighter round after round, through the round breaks,
// until the level 2 match and then level 3 are won, and it leaves from the title.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/math.h"

namespace dh {
class Object;
}  // namespace dh

namespace dh::engine {
class Runtime;
class World;
}  // namespace dh::engine

namespace autopilot {

/// A person's two hands on the touch screen: a finger for taps (touch 0, the pointer), one on
/// the joystick widget and one on a control.
class Hands {
 public:
  explicit Hands(dh::engine::World& w) : w_(w) {}
  /// Call once a frame before anything else: lifts the fingers whose time is up.
  void frame();
  /// Taps the centre of the GUI button with that label (touch 0 down now, up next frame).
  /// False when no such button was drawn in the last GUI pass or a tap is still going on.
  bool tap_button(const std::string& label);
  /// Holds the joystick at (h, v) on its -5..5 scale: a finger put on the knob's rest point and
  /// dragged; (0, 0) lifts it. Nothing when the scene has no joystick.
  void stick(float h, float v);
  /// Presses the on-screen control drawn with that caption for a number of frames (touch 2).
  /// False when it is not drawn or the finger is busy.
  bool press_control(const std::string& caption, int frames = 2);
  bool control_busy() const { return control_frames_ > 0; }

 private:
  dh::engine::World& w_;
  int tap_frames_ = 0;
  dh::Vec2 tap_at_{0};
  int control_frames_ = 0;
  dh::Vec2 control_at_{0};
  bool stick_down_ = false;
  int stick_resting_ = 0;  ///< frames the finger has held the knob at rest
  dh::Vec2 stick_rest_{0}, stick_at_{0};
};

/// What the demo prints: one line per scene change and per result.
using Say = std::function<void(const std::string&)>;

class HordePlayer;

class Autopilot {
 public:
  /// seed: the bot's own draws (the duel's timing, a handicapped aim); say: where its lines go;
  /// handicap: the horde level played as a new player would (HordePlayer::Handicap).
  Autopilot(dh::engine::Runtime& rt, uint64_t seed, Say say, bool handicap = false);
  ~Autopilot();
  /// Plays this frame; pass as the runtime's before_frame. False once the demo is over (it has
  /// pressed "Salir" or given up).
  bool before_frame();
  bool finished() const { return finished_ || quitting_ > 0; }
  /// Did what the run set out to do: from the title, win the horde level, the level 2 match
  /// and level 3; from the horde level, win it; from a duel scene or its intro, win the duels
  /// from there to the end of the game.
  bool succeeded() const;

 private:
  void scene_changed(int from, int to);
  void menus();
  void duel();

  dh::engine::Runtime& rt_;
  dh::engine::World& w_;
  Hands hands_;
  std::mt19937_64 gen_;
  Say say_;
  std::unique_ptr<HordePlayer> horde_;
  bool handicap_ = false;
  uint64_t seed_ = 1;
  int scene_ = -2;
  int start_ = -1;  ///< the scene the run began in
  long scene_frames_ = 0;
  int horde_tries_ = 0;
  bool horde_won_ = false, duel_won_ = false, last_won_ = false, finished_ = false;
  int quitting_ = 0;     ///< frames since "Salir" was tapped
  int rounds_ = 0;       ///< rounds of the match going on
  std::string message_;  ///< the round's message as last seen in this duel scene
  long next_fire_ = 0;
  long give_up_frames_ = 0;
};

/// The horde level's player: a plan over the navmesh, the targets on the lane, the pickups, the
/// zombies in the way. Lives while the horde scene does.
class HordePlayer {
 public:
  /// A new player's limits (--handicap): it sees the screen late, aims roughly, never leads a
  /// moving target, moves its hands only 20 times a second, and knows the level only as far as
  /// it has seen it.
  struct Handicap {
    bool on = false;
    double reaction = 0.3;       ///< seconds between a thing happening and the bot acting on it
    float aim_error = 3.0f;      ///< degrees: each aim is off by up to this much, either way
    double input_period = 0.05;  ///< seconds between two changes of its inputs (20 Hz)
    float sight = 50.0f;         ///< world units ahead of the survivor it can make out
    float behind = 8.0f;         ///< world units behind the survivor still on the screen
  };

  HordePlayer(dh::engine::World& w, Hands& hands, Handicap handicap, uint64_t seed);
  ~HordePlayer();
  void frame();
  /// What it is doing now, for the log.
  const std::string& phase() const { return phase_; }

 private:
  struct Grid;
  /// One thing on the screen as the bot saw it.
  struct Seen {
    uint64_t id = 0;
    std::string name;
    dh::Vec3 at{0};
    bool standing = true;  ///< a zombie on its feet (not showing the fall)
    int health = 30;       ///< a zombie's health as its label shows it
  };
  /// Everything it saw in one frame, and when.
  struct Sight {
    double time = 0;
    std::vector<Seen> things;
  };
  Sight look() const;
  const Sight& sight() const;  ///< what it acts on: the latest look, or one reaction time old
  std::vector<const Seen*> seen(const char* name) const;
  std::vector<const Seen*> zombies() const;
  std::vector<const Seen*> pickups() const;
  float aim_off();             ///< world units per unit of distance the next aim is off by
  int contador_shown() const;  ///< the targets shot, as the HUD shows them
  dh::Object* survivor() const;
  void walk_to(dh::Vec3 goal, const std::string& wanted);
  void shoot_on_the_run(dh::Vec3 me);
  bool unstick(dh::Vec3 me);
  bool flee(dh::Vec3 me);
  bool pickup_ahead(dh::Vec3 me, int di, int dk) const;
  void go(float h, float v);
  float muzzle_dx() const;
  int gun_damage() const;
  int gun() const;
  bool open_ahead(dh::Vec3 me, int di, int dk) const;
  void steer(dh::Vec3 me, dh::Vec3 to);

  dh::engine::World& w_;
  Hands& hands_;
  std::unique_ptr<Grid> grid_;
  std::string phase_ = "start";
  std::vector<dh::Vec3> route_;
  size_t leg_ = 0;
  long frames_ = 0, next_fire_ = 0, replan_at_ = 0;
  dh::Vec3 planned_to_{0};
  dh::Vec3 last_{0};
  int still_ = 0;
  bool fleeing_ = false;
  std::optional<dh::Vec3> start_;      ///< where the survivor stood when the level began
  std::map<uint64_t, dh::Vec3> seen_;  ///< zombies' positions last frame, by object id
  Handicap handicap_;
  std::mt19937_64 gen_;
  std::vector<Sight> looks_;  ///< the last reaction time of looks, oldest first
  double next_input_ = 0;     ///< game time of its next change of inputs
  float furthest_ = -1e9f;    ///< the furthest z it has seen the level to
  float aim_ = 0;             ///< the current aim error (world units per unit of distance)
  bool left_lane_ = false;    ///< the targets are done with: on to the road
};

}  // namespace autopilot
