#pragma once
// Particles: every sprite's path is a pure function of (seed, sprite, age), so effects look
// different from one another yet never flicker between frames, and the game's random stream
// is never touched.
// Engine-internal to render/.

#include "engine/render/render_frame.h"

namespace dh::engine {

constexpr int kSpritesPerEmitter = 36;

struct Sprite {
  Vec3 centre;
  float half_size;  // world units
  Vec4 color;       // rgb and strength
};

/// Sprite i (0 to kSpritesPerEmitter - 1) of an emitter at its current age.
Sprite sprite_at(const render::ParticleEmitter& e, int i);

}  // namespace dh::engine
