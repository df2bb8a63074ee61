#include "engine/frame_models.h"

#include <algorithm>
#include <filesystem>

#include "engine/render/renderer.h"
#include "platform/animator.h"
#include "platform/model_view.h"
#include "platform/object.h"

namespace dh::engine {

namespace {

// Shadows lie just over the ground (y = 0), under the lane paint's top.
constexpr float kShadowHeight = 0.05f;

}  // namespace

void FrameModels::begin(const render::Frame& f) {
  ++frame_;
  culling_ = f.has_camera;
  if (!culling_) return;
  const float aspect = float(f.width) / float(std::max(f.height, 1));
  view_proj_ = projection_matrix(f.camera, aspect) * view_matrix(f.camera);
  frustum_ = Frustum(view_proj_);
  fog_end_ = f.fog_end > f.fog_start ? f.fog_end : 0;
  eye_ = f.camera.position;
  forward_ = view_forward(f.camera);
}

std::shared_ptr<const Model> FrameModels::model(const std::string& name) {
  if (auto it = models_.find(name); it != models_.end()) return it->second;
  std::shared_ptr<const Model> m;
  try {
    m = cached_model((std::filesystem::path(root_) / "assets" / name).string());
  } catch (const ModelError& e) {
    // Scene loads refuse a bad model; one named at run time is drawn as its shape instead.
    if (log_) log_(std::string("model not drawn: ") + e.what());
  }
  models_.emplace(name, m);
  return m;
}

uint64_t FrameModels::hidden_mask(const Model& m, const ModelView& mv) {
  if (mv.hide.empty()) return 0;
  auto& per_model = masks_[&m];
  if (auto it = per_model.find(mv.hide); it != per_model.end()) return it->second;
  uint64_t mask = 0;
  for (const std::string& n : mv.hidden_names())
    if (const int p = m.part(n); p >= 0 && p < 64) mask |= uint64_t(1) << p;
  per_model.emplace(mv.hide, mask);
  return mask;
}

void FrameModels::sample(const Model& m, const ModelClipRef& ref, float time, ModelPose& pose) {
  const ModelClip* clip = m.clip(ref.clip);
  if (!clip) return;
  const float t = time * ref.speed;
  const ModelClip* next = !ref.loop && !ref.then.empty() && t > clip->duration ? m.clip(ref.then) : nullptr;
  if (next) {
    // The follow-up blends in from the clip's last pose over the clip's fade, so a fall that
    // ends on its back turns smoothly into getting up.
    const float into = t - clip->duration;
    sample_clip(*next, into, false, pose);
    if (const float w = crossfade_weight(into / ref.speed, ref.fade); w < 1) {
      rest_pose(m, then_);
      sample_clip(*clip, clip->duration, false, then_);
      blend_poses(then_, pose, w);
      std::swap(pose, then_);
    }
  } else {
    sample_clip(*clip, t, ref.loop, pose);
  }
  if (ref.offsets.empty()) return;
  Offsets& o = offsets_[{&m, &ref}];
  if (o.source != ref.offsets) {
    o.source = ref.offsets;
    o.turns.clear();
    for (const JointOffset& j : ref.offsets)
      if (const int n = find_node(m, j.joint); n >= 0) o.turns.emplace_back(n, Quat(glm::radians(j.degrees)));
  }
  for (const auto& [node, turn] : o.turns)
    pose.rotation[size_t(node)] = glm::normalize(pose.rotation[size_t(node)] * turn);
}

bool FrameModels::add(const Object& o, const ModelView& mv, const Animator* an, const Mat4& placed, float flash,
                      render::Frame& f) {
  if (mv.model.empty()) return false;
  const std::shared_ptr<const Model> m = model(mv.model);
  if (!m) return false;
  Mat4 world = placed;
  if (!mv.attach.empty()) {
    // The nearest ancestor drawing a model holds this one at its node; of our own placement
    // only the ModelView's offset and size count.
    const Object* holder = o.parent();
    while (holder && !posed_.count(holder)) holder = holder->parent();
    if (!holder) return true;
    const Posed& host = posed_.at(holder);
    if (host.frame != frame_) return true;  // the holder is not drawn this frame
    const int node = find_node(*host.model, mv.attach);
    if (node < 0) return true;
    world = host.world * host.nodes[size_t(node)] * glm::inverse(o.world_matrix()) * placed;
  }
  const uint64_t hidden = hidden_mask(*m, mv);
  Vec3 lo, hi;
  m->shown_bounds(hidden, &lo, &hi);
  const float scale = std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
  const Vec3 centre = Vec3(world * Vec4((lo + hi) * 0.5f, 1));
  // A pose reaches past the rest pose's box (a fall, a swing): half as much again.
  const float radius = 0.75f * glm::length(hi - lo) * scale;
  const Vec3 feet = Vec3(world * Vec4((lo.x + hi.x) * 0.5f, lo.y, (lo.z + hi.z) * 0.5f, 1));
  const float shadow = mv.shadow < 0 ? 0.28f * (hi.y - lo.y) * scale : mv.shadow;
  if (shadow > 0) {
    // A figure in the air casts a smaller, fainter shadow.
    const float height = std::max(feet.y, 0.0f);
    const float k = std::clamp(1 - height / 4, 0.0f, 1.0f);
    if (k > 0) f.shadows.push_back({Vec3(feet.x, kShadowHeight, feet.z), shadow * (0.6f + 0.4f * k), 0.7f * k});
  }
  if (culling_) {
    if (fog_end_ > 0 && glm::dot(centre - eye_, forward_) - radius > fog_end_) return true;
    if (!frustum_.touches(centre, radius)) return true;
  }
  render::SkinnedInstance s;
  s.model = m;
  s.world = world;
  s.tint = mv.tint;
  s.flash = flash;
  s.hidden = hidden;
  s.first_joint = uint32_t(f.joints.size());
  rest_pose(*m, pose_);
  const AnimationSet* set = an ? an->set() : nullptr;
  auto ref_of = [&](const std::string& clip) -> const ModelClipRef* {
    if (!set || clip.empty()) return nullptr;
    auto it = set->model_clips.find(clip);
    return it == set->model_clips.end() ? nullptr : &it->second;
  };
  const ModelClipRef* now = an ? ref_of(an->current_clip()) : nullptr;
  if (now) sample(*m, *now, an->shown_clip_time(), pose_);
  const float w = now ? crossfade_weight(an->shown_clip_time(), now->fade) : 1.0f;
  const ModelClipRef* before = w < 1 ? ref_of(an->previous_clip()) : nullptr;
  const ModelPose* shown = &pose_;
  if (before && m->clip(before->clip)) {
    // The clip left keeps running under the new one while it fades out.
    rest_pose(*m, from_);
    sample(*m, *before, an->shown_previous_clip_time() + an->shown_clip_time(), from_);
    blend_poses(from_, pose_, w);
    shown = &from_;
  }
  joint_matrices(*m, *shown, f.joints);
  if (!o.children().empty()) {
    Posed& p = posed_[&o];
    p.model = m.get();
    p.world = world;
    p.frame = frame_;
    node_globals(*m, *shown, p.nodes);
  }
  f.skinned.push_back(std::move(s));
  return true;
}

void FrameModels::add_shape_shadow(const ModelView& mv, const Mat4& world, render::Frame& f) const {
  if (mv.shadow <= 0) return;
  const Vec3 p(world[3]);
  f.shadows.push_back({Vec3(p.x, kShadowHeight, p.z), mv.shadow, 0.5f});
}

}  // namespace dh::engine
