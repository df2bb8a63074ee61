#pragma once
// What a frame draws of the glTF models: each ModelView with a model becomes a posed instance
// (its Animator's clip of the set's model_clips, blended in from the clip before it) and the
// figures and crates get their shadows. Runs only when a frame is drawn: headless runs never
// pose a joint.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/render/meshes.h"
#include "engine/render/model.h"
#include "engine/render/render_frame.h"
#include "platform/animator.h"

namespace dh {

class Animator;
class ModelView;
class Object;

}  // namespace dh

namespace dh::engine {

class FrameModels {
 public:
  /// root: the project folder holding assets/. log: one line per model file that can't be drawn.
  FrameModels(std::string root, std::function<void(const std::string&)> log)
      : root_(std::move(root)), log_(std::move(log)) {}

  /// Call once per frame before add(): the view models outside of are not posed.
  void begin(const render::Frame& f);
  /// Adds the model of `mv` (world: its object's matrix with offset and size) in its pose, with
  /// its shadow. False when mv names no model or it could not be read (draw the shape instead).
  /// A model that attaches to a node of its parent's model follows that node as posed this
  /// frame (parents come before their children).
  bool add(const Object& o, const ModelView& mv, const Animator* an, const Mat4& world, float flash, render::Frame& f);
  /// The shadow of a built-in shape whose ModelView asks for one.
  void add_shape_shadow(const ModelView& mv, const Mat4& world, render::Frame& f) const;

 private:
  std::shared_ptr<const Model> model(const std::string& name);
  uint64_t hidden_mask(const Model& m, const ModelView& mv);

  std::string root_;
  std::function<void(const std::string&)> log_;
  std::map<std::string, std::shared_ptr<const Model>, std::less<>> models_;  // null: failed, logged once
  std::map<const Model*, std::map<std::string, uint64_t, std::less<>>> masks_;
  /// Samples the clip a set shows for `clip` at `time` into pose (its follow-up once it is over).
  void sample(const Model& m, const ModelClipRef& ref, float time, ModelPose& pose);
  // The nodes and turns of a clip's joint offsets on a model, found once. The offsets are kept
  // with them: a set read again may reuse the old one's address.
  struct Offsets {
    std::vector<JointOffset> source;
    std::vector<std::pair<int, Quat>> turns;
  };
  std::map<std::pair<const Model*, const ModelClipRef*>, Offsets> offsets_;
  ModelPose pose_, from_, then_;
  // The last pose of each object with children, for the models attached to it.
  struct Posed {
    const Model* model = nullptr;
    Mat4 world{1.0f};
    std::vector<Mat4> nodes;
    uint64_t frame = 0;
  };
  std::map<const Object*, Posed> posed_;
  uint64_t frame_ = 0;
  Mat4 view_proj_{1.0f};
  Frustum frustum_{Mat4(1.0f)};
  bool culling_ = false;
  float fog_end_ = 0;
  Vec3 eye_{0};
  Vec3 forward_{0, 0, 1};
};

}  // namespace dh::engine
