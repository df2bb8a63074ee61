#include "engine/render/model_lod.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>

namespace dh::engine {

namespace {

// Share of the triangles each level aims for, the deformation it may take (relative to the
// part's size) and the fewest triangles it leaves a part: far figures are a few dozen pixels
// tall, where a tenth of the triangles is still the same silhouette, and most of a horde is
// under ten pixels tall, where a dozen triangles a part are.
constexpr float kKeep[kModelLods] = {0.35f, 0.12f, 0.05f};
constexpr float kError[kModelLods] = {0.03f, 0.08f, 0.25f};
constexpr size_t kFewest[kModelLods] = {24, 24, 12};
// Parts under this many triangles (a cape, a knife) are kept whole where the saving is
// nothing; at the lightest level, every part of a figure twenty pixels tall is worth it.
constexpr uint32_t kSmallPart[kModelLods] = {120, 120, 2 * kFewest[2]};
// Nor is a whole model this light simplified: a prop (a crossbow in a hand) is small on screen
// even in front of the camera, and its thin shapes would be the first to go.
constexpr size_t kSmallModel = 1500;

}  // namespace

ModelLods build_model_lods(const Model& m) {
  ModelLods out;
  // Each part is simplified over its own vertices only: the simplifier joins vertices that lie
  // at the same place, and two props (an axe in each hand) are the same mesh at the same place
  // in their own nodes' space, so over the whole buffer one could take the other's vertices,
  // and with them the other's hand.
  std::vector<uint32_t> local, simplified, back;
  std::vector<float> positions;
  std::vector<uint32_t> slot(m.vertices.size(), UINT32_MAX);
  for (int level = 0; level < kModelLods; ++level) {
    for (const ModelPart& p : m.parts) {
      ModelPart lod = p;
      lod.first_index = uint32_t(out.indices.size());
      // Each level starts from the one before it, so none has more triangles than a nearer one.
      const ModelPart& from = level == 0 ? p : out.levels[level - 1].parts[out.levels[level].parts.size()];
      const uint32_t* full = (level == 0 ? m.indices.data() : out.indices.data()) + from.first_index;
      if (from.index_count / 3 < kSmallPart[level] || m.indices.size() / 3 < kSmallModel) {
        lod.index_count = from.index_count;
        local.assign(full, full + from.index_count);  // `full` may lie in out.indices itself
        out.indices.insert(out.indices.end(), local.begin(), local.end());
        out.levels[level].parts.push_back(lod);
        continue;
      }
      local.clear();
      positions.clear();
      back.clear();
      for (uint32_t k = 0; k < from.index_count; ++k) {
        const uint32_t v = full[k];
        if (slot[v] == UINT32_MAX) {
          slot[v] = uint32_t(back.size());
          back.push_back(v);
          positions.insert(positions.end(), m.vertices[v].position, m.vertices[v].position + 3);
        }
        local.push_back(slot[v]);
      }
      for (uint32_t v : back) slot[v] = UINT32_MAX;
      const size_t target = std::max<size_t>(3 * kFewest[level], size_t(float(p.index_count) * kKeep[level]) / 3 * 3);
      simplified.resize(local.size());
      size_t count = meshopt_simplify(simplified.data(), local.data(), local.size(), positions.data(), back.size(),
                                      3 * sizeof(float), target, kError[level], 0, nullptr);
      // Seams between texture islands hold the careful simplifier back; past twice the aim
      // the cruder one, which ignores them, does better at these sizes.
      if (count > 2 * target)
        count = meshopt_simplifySloppy(simplified.data(), local.data(), local.size(), positions.data(), back.size(),
                                       3 * sizeof(float), target, 1.0f, nullptr);
      if (count == 0) {
        simplified = local;
        count = local.size();
      }
      for (size_t k = 0; k < count; ++k) out.indices.push_back(back[simplified[k]]);
      lod.index_count = uint32_t(count);
      out.levels[level].parts.push_back(lod);
    }
  }
  return out;
}

int model_lod_for(float screen_pixels) {
  if (screen_pixels > 150) return 0;
  if (screen_pixels > 60) return 1;
  if (screen_pixels > 20) return 2;
  return 3;
}

}  // namespace dh::engine
