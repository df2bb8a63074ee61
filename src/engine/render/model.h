#pragma once
// glTF 2.0 characters and props, on the CPU: meshes with their base-colour texture, the node
// hierarchy, one skin and the animation clips, read into plain arrays the renderer uploads as
// they are. Posing (sampling a clip, blending two poses, joint matrices) runs here too, without
// a GL context, so tests check a pose without a window and headless runs never pay for it.
//
// Every mesh of a file becomes one vertex and index list. Skinned meshes keep their joints; a
// mesh hung rigidly on a node (a sword on the hand slot, a hat on the head) is drawn through a
// palette entry of its own that follows that node. Each mesh node is a part that a scene can
// hide by name.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace dh::engine {

/// Joint matrices the skinned shader takes per model: skin joints plus rigid mesh nodes.
constexpr int kMaxModelJoints = 64;
/// Bytes: the largest glTF file (or one of its buffers or images) we read.
constexpr std::size_t kMaxModelFileBytes = std::size_t(64) << 20;

/// What a broken or hostile model file raises: the message names the file and what is wrong.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One vertex as the GPU reads it.
struct ModelVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float uv[2] = {0, 0};
  uint8_t joints[4] = {0, 0, 0, 0};  ///< palette entries
  float weights[4] = {1, 0, 0, 0};   ///< sum to 1
};

/// The indices drawn for one mesh node: a part the scene can hide by its node's name.
struct ModelPart {
  std::string name;
  uint32_t first_index = 0, index_count = 0;
  Vec3 bounds_min{0}, bounds_max{0};  ///< its own vertices in the rest pose
};

/// A node of the hierarchy in its rest pose. Parents come before their children.
struct ModelNode {
  std::string name;
  int parent = -1;
  Vec3 translation{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
};

/// The keys of one animated property of one node.
struct ModelChannel {
  enum Path : uint8_t { Translation, Rotation, Scale };
  int node = 0;
  Path path = Translation;
  bool step = false;          ///< hold each key until the next (else linear; rotations slerp)
  std::vector<float> times;   ///< seconds, ascending
  std::vector<float> values;  ///< 3 floats a key (4 for rotations: x, y, z, w)
};

struct ModelClip {
  std::string name;
  float duration = 0;  ///< seconds: the last key of any channel
  std::vector<ModelChannel> channels;
};

struct Model {
  std::string file;
  std::vector<ModelNode> nodes;
  /// The node each palette entry follows, and the matrix applied before it (the inverse bind
  /// matrix of a skin joint, identity for a rigid mesh node).
  std::vector<int> palette_nodes;
  std::vector<Mat4> palette_offsets;
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<ModelPart> parts;
  std::vector<ModelClip> clips;
  /// The base-colour texture as the file holds it (PNG or JPEG), and its size; empty when the
  /// file has none. Decoded only where it is drawn (decode_texture), never in headless runs.
  int texture_width = 0, texture_height = 0;
  std::vector<unsigned char> texture_image;
  /// Model space corners of every vertex in the rest pose.
  Vec3 bounds_min{0}, bounds_max{0};

  /// The rest pose's box around the parts that are drawn (bit i of hidden: part i is not): a
  /// figure's shadow, culling and detail follow what is shown, not the props it puts away.
  /// Nothing hidden, or everything: the whole model's box.
  void shown_bounds(uint64_t hidden, Vec3* lo, Vec3* hi) const;
  const ModelClip* clip(std::string_view name) const;
  /// The part of a mesh node's name, or -1.
  int part(std::string_view name) const;
};

/// Reads a .glb, or a .gltf with its buffers and images in the same folder. Throws
/// ModelError with a message naming the file and what is wrong with it.
Model load_model(const std::string& path);
/// Parses a file already in memory (`name` names it in messages; a .gltf's buffers must be
/// embedded). For the fuzzer and tests.
Model parse_model(const std::string& name, const std::string& bytes, const std::string& base_dir = {});
/// The loaded model of a file, shared by every object that draws it: read once, kept while the
/// file on disk is unchanged. Throws as load_model does.
std::shared_ptr<const Model> cached_model(const std::string& path);

/// The model's texture as RGBA8 rows from the top; empty when it has none or it can't be
/// decoded.
std::vector<unsigned char> decode_texture(const Model& m);

/// The local transform of every node.
struct ModelPose {
  std::vector<Vec3> translation;
  std::vector<Quat> rotation;
  std::vector<Vec3> scale;
};

/// The rest pose of every node.
void rest_pose(const Model& m, ModelPose& out);
/// Overwrites the animated nodes of `pose` with the clip at `time` seconds: looped, or held
/// at its first and last keys.
void sample_clip(const ModelClip& clip, float time, bool loop, ModelPose& pose);
/// `into` moves `weight` of the way toward `to` (0 keeps it, 1 takes `to`).
void blend_poses(ModelPose& into, const ModelPose& to, float weight);
/// How far a cross-fade has gone `since` seconds after the new clip started: 0 at the start,
/// 1 once `fade` seconds have passed (at once when fade is 0).
float crossfade_weight(float since, float fade);
/// The model-space transform of every node in `pose` (out is resized to the node count).
void node_globals(const Model& m, const ModelPose& pose, std::vector<Mat4>& out);
/// The index of the node of that name, or -1.
int find_node(const Model& m, std::string_view name);
/// Appends one matrix per palette entry: model space of the posed vertex from its rest one.
void joint_matrices(const Model& m, const ModelPose& pose, std::vector<Mat4>& out);
/// Model space place of every vertex in the rest pose.
std::vector<Vec3> rest_positions(const Model& m);

}  // namespace dh::engine
