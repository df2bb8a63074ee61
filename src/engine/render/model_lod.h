#pragma once
// Lighter index lists of a model for figures drawn small: each part simplified on its own, so a
// scene's hidden parts stay hidden at every level. The vertices are the model's own (a
// simplified list only leaves some out), so one vertex buffer serves every level. Built on the
// CPU where the model is first drawn; headless runs never build them.

#include <cstdint>
#include <vector>

#include "engine/render/model.h"

namespace dh::engine {

/// Levels after the full mesh: about a third of its triangles, about a tenth, then a twentieth.
constexpr int kModelLods = 3;

struct ModelLod {
  std::vector<ModelPart> parts;  ///< the model's parts, in its order, with these indices' ranges
};

struct ModelLods {
  std::vector<uint32_t> indices;  ///< every level's indices, after each other
  ModelLod levels[kModelLods];
};

/// Simplifies every part of `m` for each level. Parts, and whole models (props), too small to
/// lose anything keep their full indices.
ModelLods build_model_lods(const Model& m);

/// The level to draw a figure at: 0 the full mesh, 1..kModelLods the lighter ones, chosen by
/// how tall it stands on screen in pixels: the full mesh over 150, the next two over 60 and
/// over 20, the lightest at 20 and under.
int model_lod_for(float screen_pixels);

}  // namespace dh::engine
