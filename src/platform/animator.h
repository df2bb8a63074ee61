#pragma once
/// Animation controller: integer parameters by name ("estado") and an animation set
/// (assets/anim/NAME.json) mapping parameter values to clips of the model rig. A value with no
/// clip keeps the current clip. Headless runs keep the values and skip posing.
///
/// A set file reads {"parameter": "estado", "initial": "idle", "clips": {"0": "idle", "1":
/// "walk", ...}}: one parameter, and a clip name for each value that has one. "initial" (the
/// clip before any value is set) defaults to the clip of value 0. An optional "sounds": {"punch":
/// "punch", "lurch": "zombie"} names a built-in sound that plays each time that clip starts (a
/// fighter's blows, a zombie's groan when it wakes and starts to chase).
///
/// A figure drawn from a glTF model (ModelView.model) shows clips of its file instead of the box
/// rig's: an optional "model_clips": {"idle": {"clip": "Idle", "loop": true, "speed": 1,
/// "fade": 0.15}, "punch": "Unarmed_Melee_Attack_Punch_A"} names, for each clip of the set, the
/// file's clip to play, whether it loops (else it holds its last pose), how fast (1 = as made)
/// and over how many seconds it blends in from the clip before it; "then" names a clip that
/// follows once a clip that does not loop has played through; "offsets": {"upperarm.l": [0, 0,
/// -90]} turns joints of the model further than the clip does, by Euler angles in degrees about
/// the joint's own axes (a zombie's arms held out ahead through any walk). Only the picture changes:
/// which clip plays, and when it starts, is the set's rule as above.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

/// A joint of a model turned beyond its clip's pose.
struct JointOffset {
  std::string joint;  ///< the node's name in the model's file
  Vec3 degrees{0};    ///< Euler angles about the joint's own x, y and z axes
  bool operator==(const JointOffset&) const = default;
};

/// How a clip of a set is shown on a glTF model.
struct ModelClipRef {
  std::string clip;    ///< the clip's name in the model's file
  bool loop = true;    ///< else it holds its last pose
  float speed = 1;     ///< playback rate (1 = as made)
  float fade = 0.15f;  ///< seconds over which it blends in from the clip before it
  /// A clip of the file that follows once this one has played through (a fall, then getting
  /// up); "" holds the last pose. Only for clips that do not loop.
  std::string then;
  /// Joints turned further than the clip turns them, over the clip and its follow-up.
  std::vector<JointOffset> offsets;
};

/// One parsed animation set.
struct AnimationSet {
  std::string parameter = "estado";                 ///< the parameter whose values pick clips
  std::string initial;                              ///< clip before any value is set ("" for none)
  std::map<int, std::string> clips;                 ///< parameter value -> clip name
  std::map<std::string, std::string> sounds;        ///< clip name -> sound played when it starts
  std::map<std::string, ModelClipRef> model_clips;  ///< clip name -> clip of a glTF model
};

class Animator : public Component {
 public:
  std::string animation_set;  ///< assets/anim/<name>.json; "" for parameters only
  std::string start_clip;     ///< clip before any value picks one; "" takes the set's initial
  /// Poses a second the picture shows (0: a new pose every frame). A menu's backdrop figures
  /// posed 24 times a second leave the frames between unchanged, and a window does not draw
  /// an unchanged frame again.
  float pose_rate = 0;

  /// Sets a parameter; when it is the set's parameter and the value has a clip, that clip
  /// plays (from its start only if it is not the clip already playing).
  void set_int(const std::string& parameter, int value);
  /// The parameter's value; 0 when never set.
  int get_int(const std::string& parameter) const {
    auto it = params_.find(parameter);
    return it == params_.end() ? 0 : it->second;
  }
  const std::map<std::string, int>& parameters() const { return params_; }

  /// The clip playing now ("" when the set gives none yet).
  const std::string& current_clip() const { return clip_; }
  /// Seconds the current clip has played (game time, reset when the clip changes).
  float clip_time() const { return clip_time_; }
  /// clip_time() as the picture shows it: held for 1 / pose_rate seconds at a time.
  float shown_clip_time() const { return shown(clip_time_); }
  float shown_previous_clip_time() const { return shown(previous_clip_time_); }
  /// The clip that played before the current one ("" when none), and how far into it it was
  /// left: a model blends from that pose into the new clip.
  const std::string& previous_clip() const { return previous_clip_; }
  float previous_clip_time() const { return previous_clip_time_; }
  /// Plays a clip by name now, restarting it only if it is not the current clip.
  void play(const std::string& clip);
  /// Shows `clip` in place of the one the parameters pick until `by` releases it: a pose that
  /// belongs to a moment of the game (a fighter knocked out, a cheer) rather than to a code.
  /// Parameters keep taking values meanwhile, and their clip plays again on release. With
  /// several holders, the one that comes first on the object shows.
  void hold(const Component& by, const std::string& clip);
  void release(const Component& by);
  /// The loaded set, or null (no set named, or it failed to load at run time).
  const AnimationSet* set() const;
  /// The set, read now if it was not yet; null when none is named or it cannot be read (the
  /// animator's own check reports why).
  const AnimationSet* load_set() const;

  void created() override;
  void late_tick() override;
  Problem validate() const override;
  static void describe(ComponentDef<Animator>& d);

 private:
  void ensure_set() const;
  void sync();
  void show_holder_or_wanted();
  float shown(float t) const { return pose_rate > 0 ? std::floor(t * pose_rate) / pose_rate : t; }
  std::map<std::string, int> params_;
  std::string clip_;
  std::string wanted_;  // the clip the parameters picked last, shown while nothing holds
  std::vector<std::pair<const Component*, std::string>> holds_;
  float clip_time_ = 0;
  std::string previous_clip_;
  float previous_clip_time_ = 0;
  // Loaded by validate() at scene load (where a bad file is an error) or on first use (spawned
  // copies, code-built objects), for the name it was loaded for.
  mutable std::shared_ptr<const AnimationSet> set_;
  mutable std::string set_name_;
  mutable bool set_tried_ = false;
  bool initial_applied_ = false;
};

/// Shows a clip on its object's Animator while a shared-state field holds a value (the knocked
/// out fighter lying still, the winner cheering), or for a moment each time the field changes
/// (a flinch when the health drops). Only the picture changes: the Animator's parameters, and
/// everything the game reads, stay as the codes set them. Checked once a frame, after the ticks.
class StateClip : public Component {
 public:
  std::string field;     ///< a shared-state field by its registry name ("enemy.perdio")
  std::string value;     ///< the value as text ("true"); "" for every change of the field
  std::string clip;      ///< a clip of the object's animation set
  float seconds = 0.5f;  ///< with no value: how long the clip shows after a change

  void started() override;
  void late_tick() override;
  void removed() override;
  Problem validate() const override;
  static void describe(ComponentDef<StateClip>& d);

 private:
  Animator* animator() const;
  std::string last_;   // the field's text at the last look
  double until_ = -1;  // game time a change's clip shows until
  bool holding_ = false;
};

/// Reads an animation set file; throws LoadError naming the file and the wrong key. Clip names
/// must be clips the rigs can pose.
AnimationSet load_animation_set(const std::string& path);
/// The path of a set name under a project root: <root>/assets/anim/<name>.json.
std::string animation_set_path(const std::string& root, const std::string& name);

}  // namespace dh
