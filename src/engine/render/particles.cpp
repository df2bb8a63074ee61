#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace dh::engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float random01(int seed, int sprite, int channel) {
  const uint32_t h =
      hash32(static_cast<uint32_t>(seed) * 0x9e3779b1u ^ hash32(static_cast<uint32_t>(sprite) * 0x85ebca77u + channel));
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

Sprite sprite_at(const render::ParticleEmitter& e, int i) {
  const Vec3 tint(e.color.r, e.color.g, e.color.b);
  if (i == 0) {
    // A steady, gently pulsing core marks where the effect is.
    const float pulse = 0.9f + 0.1f * std::sin(e.age * 20.0f + static_cast<float>(e.seed));
    return {e.position, e.radius * 0.8f * pulse, Vec4(glm::mix(Vec3(1), tint, 0.7f), 0.7f * e.color.a)};
  }
  const float z = 2 * random01(e.seed, i, 0) - 1;
  const float phi = 2 * kPi * random01(e.seed, i, 1);
  const float r = std::sqrt(std::max(0.0f, 1 - z * z));
  const Vec3 dir(r * std::cos(phi), z, r * std::sin(phi));
  const float life = 0.4f + 0.4f * random01(e.seed, i, 2);  // seconds
  float t = e.age / life + random01(e.seed, i, 3);
  t -= std::floor(t);
  const float reach = e.radius * (0.35f + 0.65f * random01(e.seed, i, 4));
  // Sprites fly out from the centre and drift up a little, like sparks and smoke.
  const Vec3 centre = e.position + dir * reach * t + Vec3(0, e.radius * 0.6f * t * t, 0);
  const float half = e.radius * (0.3f + 0.5f * random01(e.seed, i, 5)) * (1 - 0.6f * t);
  // White-hot when born, the effect's colour as it cools.
  const Vec3 rgb = glm::mix(Vec3(1), tint, std::clamp(0.6f + 1.5f * t, 0.0f, 1.0f));
  return {centre, half, Vec4(rgb, 0.8f * e.color.a * std::pow(1 - t, 1.2f))};
}

}  // namespace dh::engine
