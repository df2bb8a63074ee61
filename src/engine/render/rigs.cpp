// Box-figure rigs posed in code. A pose is a handful of joint angles (degrees) computed from
// the clip and its time; the boxes hang off the joints in figure space (see rigs.h).

#include "engine/render/rigs.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>

namespace dh::engine {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Joint angles of one pose. Index 0 is the figure's right side (+x), 1 its left (-x).
struct JointPose {
  Vec3 lift{0};               // whole body, figure units
  float yaw = 0;              // whole body about its feet: turn
  float pitch = 0;            // whole body about its feet: + falls on its face, - on its back
  float roll = 0;             // whole body about its feet: + leans to its right
  float spine = 0;            // torso leans forward at the hips
  float twist = 0;            // torso turns about its up axis (- brings the right shoulder forward)
  float head_pitch = 0;       // + looks down
  float head_roll = 0;        // + tilts to the right
  float arm_fwd[2] = {0, 0};  // arms swing forward from hanging (90: straight ahead)
  float arm_out[2] = {8, 8};  // arms lift sideways, away from the body
  float leg_fwd[2] = {0, 0};  // legs swing forward
  float leg_out[2] = {0, 0};  // legs spread sideways
};

// Sizes of a figure, figure units.
struct Build {
  float torso_w, torso_d, arm_w, leg_w, head;
};

constexpr float kHipY = -0.08f;     // hip joints; the legs reach the feet at y = -1
constexpr float kLeg = 0.92f;       // hip to sole
constexpr float kTorso = 0.66f;     // hips to shoulders' top
constexpr float kShoulder = 0.60f;  // above the hips
constexpr float kNeck = 0.68f;      // above the hips
constexpr float kArm = 0.70f;       // shoulder to wrist

Build build_of(Rig r) {
  switch (r) {
    case Rig::Fighter:
      return {0.62f, 0.32f, 0.19f, 0.24f, 0.36f};
    case Rig::Zombie:
      return {0.52f, 0.28f, 0.15f, 0.21f, 0.35f};
    case Rig::Survivor:
      return {0.56f, 0.30f, 0.17f, 0.23f, 0.36f};
  }
  return {0.56f, 0.3f, 0.17f, 0.23f, 0.36f};
}

float smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

// 0..1 through a repeating strike: out fast, hold, back slower.
float strike(float t, float period) {
  const float p = std::fmod(t, period) / period;
  if (p < 0.35f) return smooth(p / 0.35f);
  if (p < 0.55f) return 1;
  return 1 - smooth((p - 0.55f) / 0.45f);
}

void both(float (&v)[2], float a) { v[0] = v[1] = a; }

// The stance a rig returns to when nothing else moves it.
JointPose stance(Rig rig, float t) {
  JointPose p;
  const float breathe = std::sin(kTau * t / 2.4f);
  switch (rig) {
    case Rig::Fighter:  // guard up, weight on the back foot, a light bounce
      both(p.arm_fwd, 50);
      both(p.arm_out, 12);
      p.arm_fwd[1] = 60;
      p.leg_fwd[0] = -10;
      p.leg_fwd[1] = 12;
      p.spine = 6;
      p.lift.y = 0.015f * std::sin(kTau * t / 0.7f);
      break;
    case Rig::Survivor:  // both hands on the weapon, aimed ahead
      p.arm_fwd[0] = 82;
      p.arm_fwd[1] = 74;
      p.arm_out[0] = -4;
      p.arm_out[1] = -14;
      p.spine = 2 + 1.5f * breathe;
      break;
    case Rig::Zombie:  // hunched, arms reaching straight out ahead, head lolling
      // Arm angles are taken from the torso, and leaning forward tips the arms down with it:
      // 90 plus the lean holds them level with the ground.
      both(p.arm_fwd, 106);
      both(p.arm_out, 4);
      p.arm_fwd[1] = 100;
      p.spine = 18;
      p.head_pitch = 14;
      p.head_roll = 12 + 4 * breathe;
      p.roll = 2 * breathe;
      break;
  }
  return p;
}

JointPose walk(Rig rig, float t, float direction) {
  JointPose p = stance(rig, t);
  const float s = direction * std::sin(kTau * t / 0.8f);
  p.leg_fwd[0] = 30 * s;
  p.leg_fwd[1] = -30 * s;
  if (rig == Rig::Survivor) {
    p.arm_fwd[0] += 3 * s;  // the aim barely moves while walking
    p.arm_fwd[1] += 3 * s;
  } else {
    both(p.arm_fwd, 20);
    p.arm_fwd[0] = 20 - 28 * s;
    p.arm_fwd[1] = 20 + 28 * s;
    both(p.arm_out, 8);
  }
  p.spine = direction > 0 ? 6 : -2;
  p.lift.y = 0.03f * std::abs(std::cos(kTau * t / 0.8f));
  return p;
}

JointPose strafe(Rig rig, float t, float side) {
  JointPose p = stance(rig, t);
  const float s = std::sin(kTau * t / 0.7f);
  // Step out with the leading leg, bring the other after it.
  const int lead = side > 0 ? 0 : 1;
  p.leg_out[lead] = 22 * std::max(0.0f, s);
  p.leg_out[1 - lead] = 10 * std::max(0.0f, -s);
  both(p.leg_fwd, 0);
  p.roll = 5 * side;
  p.lift.y = 0.02f * std::abs(s);
  return p;
}

JointPose punch(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float e = strike(t, 0.5f);
  p.arm_fwd[0] = 50 + 52 * e;  // level at full reach, with the lean
  p.arm_out[0] = 12 - 12 * e;
  p.twist = -28 * e;
  p.spine = 6 + 8 * e;
  return p;
}

JointPose kick(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float e = strike(t, 0.6f);
  p.leg_fwd[0] = -10 + 95 * e;
  p.leg_fwd[1] = 5;
  p.spine = 6 - 26 * e;
  both(p.arm_out, 12 + 28 * e);
  both(p.arm_fwd, 50 - 25 * e);
  return p;
}

JointPose cast(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float ph = std::fmod(t, 0.7f) / 0.7f;
  const float wind = ph < 0.4f ? smooth(ph / 0.4f) : 1 - smooth((ph - 0.4f) / 0.15f);
  const float thrust = ph < 0.4f ? 0 : ph < 0.75f ? smooth((ph - 0.4f) / 0.15f) : 1 - smooth((ph - 0.75f) / 0.25f);
  // Both hands gather at the hip, then push the fireball out together.
  both(p.arm_fwd, 50 - 30 * wind + 45 * thrust);
  both(p.arm_out, 12 + 20 * wind - 24 * thrust);
  p.twist = 30 * wind;
  p.spine = 6 + 14 * thrust;
  p.leg_fwd[1] = 12 + 10 * thrust;
  return p;
}

JointPose power_move(Rig rig, float t) {
  JointPose p = stance(rig, t);
  p.yaw = 540 * t;  // a fast spin, arms flung out
  both(p.arm_fwd, 0);
  both(p.arm_out, 88);
  both(p.leg_fwd, 0);
  p.leg_out[0] = p.leg_out[1] = 6;
  p.spine = 0;
  p.lift.y = 0.22f * std::abs(std::sin(kTau * t / 0.9f));
  return p;
}

// Falls over in 0.45 s and lies there: on its back (dir -1) or on its face (dir +1).
JointPose down(Rig rig, float t, float dir) {
  JointPose p = stance(rig, t);
  const float f = smooth(t / 0.45f);
  // A little bounce as the body lands.
  const float bounce = t > 0.45f ? 0.04f * std::exp(-(t - 0.45f) / 0.08f) * std::sin((t - 0.45f) * 40) : 0;
  p.pitch = 90 * dir * f;
  p.lift.y = bounce;
  p.spine = 0;
  p.roll = 0;
  p.head_pitch = dir > 0 ? -20 * f : 10 * f;
  p.head_roll = 15 * f;
  if (dir > 0) {
    // Arms flung out past the head; a little past straight up, so lying face down they rest
    // on the ground rather than in it.
    both(p.arm_fwd, 70 + 115 * f);
    both(p.arm_out, 20 + 20 * f);
  } else {
    both(p.arm_fwd, 30 * (1 - f) + 20 * f);
    both(p.arm_out, 20 + 55 * f);
  }
  both(p.leg_fwd, 0);
  p.leg_fwd[0] = -25 * dir * f;  // one knee drawn up, away from the ground
  p.leg_out[0] = p.leg_out[1] = 8 * f;
  return p;
}

JointPose flinch(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float k = t < 0.08f ? t / 0.08f : std::exp(-(t - 0.08f) / 0.12f);
  p.spine -= 28 * k;
  p.pitch -= 6 * k;
  p.head_pitch -= 24 * k;
  p.arm_fwd[0] += 35 * k;
  p.arm_fwd[1] += 35 * k;
  p.arm_out[0] += 30 * k;
  p.arm_out[1] += 30 * k;
  return p;
}

JointPose lurch(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float s = std::sin(kTau * t / 1.3f);
  p.leg_fwd[0] = 20 * s;
  p.leg_fwd[1] = -20 * s;
  // The spine leans 22 degrees, so about 112 at the shoulder holds the arms level.
  p.arm_fwd[0] = 112 + 7 * s;
  p.arm_fwd[1] = 106 - 7 * s;
  p.roll = 6 * s;
  p.head_roll = 12 - 6 * s;
  p.spine = 22;
  p.lift.y = 0.03f * std::abs(std::cos(kTau * t / 1.3f));
  return p;
}

JointPose jump(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float tuck = smooth(t / 0.2f) * (1 - smooth((t - 0.9f) / 0.3f));
  both(p.leg_fwd, 45 * tuck);
  p.leg_fwd[1] = 20 * tuck;
  if (rig != Rig::Survivor) {
    both(p.arm_fwd, 50 + 100 * tuck);
    both(p.arm_out, 12 + 10 * tuck);
  }
  p.spine = 10 * tuck;
  return p;
}

JointPose shoot(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float kick_back = std::exp(-std::fmod(t, 0.25f) / 0.05f);
  p.arm_fwd[0] -= 14 * kick_back;
  p.arm_fwd[1] -= 14 * kick_back;
  p.spine -= 5 * kick_back;
  return p;
}

// Both fists up, hopping on the spot.
JointPose cheer(Rig rig, float t) {
  JointPose p = stance(rig, t);
  const float hop = std::abs(std::sin(kTau * t / 0.8f));
  both(p.arm_fwd, 160 + 10 * hop);
  both(p.arm_out, 25);
  p.lift.y = 0.12f * hop;
  p.head_pitch = -12;
  p.spine = -6;
  return p;
}

JointPose pose_for(Rig rig, std::string_view clip, float t) {
  if (clip == "walk") return rig == Rig::Zombie ? lurch(rig, t) : walk(rig, t, 1);
  if (clip == "walk_back") return walk(rig, t, -1);
  if (clip == "strafe_right") return strafe(rig, t, 1);
  if (clip == "strafe_left") return strafe(rig, t, -1);
  if (clip == "punch") return punch(rig, t);
  if (clip == "kick") return kick(rig, t);
  if (clip == "cast") return cast(rig, t);
  if (clip == "power_move") return power_move(rig, t);
  if (clip == "knocked_down") return down(rig, t, -1);
  if (clip == "fall") return down(rig, t, 1);
  if (clip == "flinch") return flinch(rig, t);
  if (clip == "lurch") return lurch(rig, t);
  if (clip == "jump") return jump(rig, t);
  if (clip == "shoot") return shoot(rig, t);
  if (clip == "cheer") return cheer(rig, t);
  if (clip == "knocked_out") return down(rig, t, -1);
  return stance(rig, t);
}

Mat4 rx(float deg) { return glm::rotate(Mat4(1.0f), glm::radians(deg), Vec3{1, 0, 0}); }
Mat4 ry(float deg) { return glm::rotate(Mat4(1.0f), glm::radians(deg), Vec3{0, 1, 0}); }
Mat4 rz(float deg) { return glm::rotate(Mat4(1.0f), glm::radians(deg), Vec3{0, 0, 1}); }
Mat4 tr(Vec3 v) { return glm::translate(Mat4(1.0f), v); }

Color shade(Color c, float k) {
  return {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k), c.a};
}
Color mix(Color a, Color b, float k) {
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a};
}

}  // namespace

const std::vector<std::string>& rig_clips() {
  static const std::vector<std::string> clips = {"idle",  "walk", "walk_back",  "strafe_right", "strafe_left", "punch",
                                                 "kick",  "cast", "power_move", "knocked_down", "fall",        "flinch",
                                                 "lurch", "jump", "shoot",      "cheer",        "knocked_out"};
  return clips;
}

void pose_rig(Rig rig, const Mat4& model, Color color, std::string_view clip, float time,
              std::vector<render::MeshInstance>& out) {
  const JointPose p = pose_for(rig, clip, std::max(0.0f, time));
  const Build b = build_of(rig);
  const Color skin =
      rig == Rig::Zombie ? mix(Color{0.52f, 0.66f, 0.42f, color.a}, color, 0.15f) : Color{0.92f, 0.74f, 0.58f, color.a};
  const Color shirt = color;
  const Color sleeves = shade(color, 0.85f);
  const Color trousers =
      rig == Rig::Zombie ? mix(shade(color, 0.4f), Color{0.25f, 0.22f, 0.2f, color.a}, 0.5f) : shade(color, 0.45f);
  const Color eyes = rig == Rig::Zombie ? Color{1.0f, 0.15f, 0.1f, color.a} : Color{0.06f, 0.06f, 0.08f, color.a};

  auto box = [&](const Mat4& frame, Vec3 centre, Vec3 size, Color c, bool emissive = false) {
    out.push_back({render::Mesh::Cube, frame * tr(centre) * glm::scale(Mat4(1.0f), size), c, emissive});
  };

  // The body turns and leans about its feet but falls about its middle, so a figure lying down
  // stays centred where it stood (over its collider). While it tips over it sinks just enough
  // that its lowest point stays on the ground.
  const float tip = glm::radians(std::min(90.0f, std::abs(p.pitch)));
  const float sink = std::cos(tip) + 0.16f * std::sin(tip) - 1.0f;
  const Mat4 body =
      model * tr(p.lift + Vec3{0, sink, 0}) * tr({0, -1, 0}) * ry(p.yaw) * rz(-p.roll) * tr({0, 1, 0}) * rx(p.pitch);
  const Mat4 hips = body * tr({0, kHipY, 0});

  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    const Mat4 leg = hips * tr({side * 0.13f, 0, 0}) * rx(-p.leg_fwd[i]) * rz(side * p.leg_out[i]);
    box(leg, {0, -kLeg * 0.5f + 0.04f, 0}, {b.leg_w, kLeg - 0.08f, b.leg_w + 0.03f}, trousers);
    box(leg, {0, -kLeg + 0.04f, 0.05f}, {b.leg_w + 0.02f, 0.08f, b.leg_w + 0.13f}, shade(trousers, 0.6f));  // shoe
  }

  const Mat4 torso = hips * ry(p.twist) * rx(p.spine);
  box(torso, {0, kTorso * 0.5f, 0}, {b.torso_w, kTorso, b.torso_d}, shirt);
  // A belt line keeps shirt and trousers apart even when their colours are close.
  box(torso, {0, 0.03f, 0}, {b.torso_w + 0.02f, 0.06f, b.torso_d + 0.02f}, shade(color, 0.3f));

  const Mat4 head = torso * tr({0, kNeck, 0}) * rx(p.head_pitch) * rz(-p.head_roll);
  box(head, {0, b.head * 0.5f + 0.04f, 0}, {b.head, b.head, b.head}, skin);
  const float eye_y = b.head * 0.55f + 0.04f, eye_z = b.head * 0.5f + 0.005f;
  box(head, {0.08f, eye_y, eye_z}, {0.07f, 0.05f, 0.02f}, eyes, rig == Rig::Zombie);
  box(head, {-0.08f, eye_y, eye_z}, {0.07f, 0.05f, 0.02f}, eyes, rig == Rig::Zombie);
  if (rig == Rig::Survivor) {  // a cap with its peak forward, so the survivor reads apart from fighters
    box(head, {0, b.head + 0.06f, 0}, {b.head + 0.03f, 0.07f, b.head + 0.03f}, shade(color, 0.6f));
    box(head, {0, b.head + 0.035f, b.head * 0.5f + 0.08f}, {b.head * 0.8f, 0.025f, 0.16f}, shade(color, 0.6f));
  } else if (rig == Rig::Fighter) {  // a headband in the fighter's colour
    box(head, {0, b.head * 0.78f + 0.04f, 0}, {b.head + 0.02f, 0.06f, b.head + 0.02f}, shade(color, 1.25f));
  }

  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    const Mat4 arm =
        torso * tr({side * (b.torso_w + b.arm_w) * 0.5f, kShoulder, 0}) * rx(-p.arm_fwd[i]) * rz(side * p.arm_out[i]);
    box(arm, {0, -kArm * 0.5f + 0.04f, 0}, {b.arm_w, kArm, b.arm_w + 0.02f}, sleeves);
    box(arm, {0, -kArm - 0.02f, 0}, {b.arm_w + 0.02f, 0.14f, b.arm_w + 0.04f}, skin);  // hand
  }
}

}  // namespace dh::engine
