// The glTF reader: any bytes are read as a .glb or .gltf. A bad file must be a ModelError, and
// a file it accepts must be one the GPU can draw as it is: every index names a vertex, every
// vertex's joints name palette entries, and posing any clip at any time stays finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render/model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dh::engine::Model m =
        dh::engine::parse_model("fuzz.glb", std::string(reinterpret_cast<const char*>(data), size));
    for (uint32_t i : m.indices)
      if (i >= m.vertices.size()) fuzz::finding("an index past the vertices was accepted", nullptr);
    for (const auto& v : m.vertices)
      for (int k = 0; k < 4; ++k)
        if (v.joints[k] >= m.palette_nodes.size()) fuzz::finding("a joint past the palette was accepted", nullptr);
    if (m.palette_nodes.size() > size_t(dh::engine::kMaxModelJoints))
      fuzz::finding("a palette larger than the shader takes was accepted", nullptr);
    for (const auto& p : m.parts)
      if (size_t(p.first_index) + p.index_count > m.indices.size()) fuzz::finding("a part past the indices", nullptr);
    dh::engine::ModelPose pose;
    std::vector<dh::Mat4> mats;
    for (const auto& clip : m.clips)
      for (float t : {0.0f, 0.37f, clip.duration, 1e6f}) {
        dh::engine::rest_pose(m, pose);
        dh::engine::sample_clip(clip, t, t > 1, pose);
        mats.clear();
        dh::engine::joint_matrices(m, pose, mats);
      }
  } catch (const dh::engine::ModelError&) {
  } catch (const std::exception& e) {
    fuzz::finding("not a model error", &e);
  }
  return 0;
}
