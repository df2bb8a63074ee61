#include "engine/devtools/state_hash.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <variant>

#include "engine/io/fnv.h"
#include "engine/scene/world.h"
#include "state/registry.h"

namespace dh::engine {

namespace {

// The state's fields in a fixed little-endian form, so the hash is the same on every machine.
struct StateFnv : Fnv {
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(uint8_t(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(uint8_t(v >> (8 * i)));
  }
  // The length first, so "ab"+"c" and "a"+"bc" differ.
  void text(const std::string& s) {
    u32(uint32_t(s.size()));
    for (char c : s) byte(uint8_t(c));
  }
  // -0 and 0 compare equal and so hash equal; every NaN hashes as one.
  void f32(float f) {
    if (f == 0.0f) f = 0.0f;
    if (std::isnan(f)) f = NAN;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
  }
  void f64(double d) {
    if (d == 0.0) d = 0.0;
    if (std::isnan(d)) d = double(NAN);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u64(bits);
  }
};

}  // namespace

uint64_t state_hash(const World& w) {
  StateFnv f;
  for (const state::Field& field : state::fields()) {
    f.text(field.name);
    const state::Value v = state::get(field.name);
    f.byte(uint8_t(v.index()));
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, bool>)
            f.byte(x ? 1 : 0);
          else if constexpr (std::is_same_v<T, int>)
            f.u32(uint32_t(x));
          else if constexpr (std::is_same_v<T, float>)
            f.f32(x);
          else if constexpr (std::is_same_v<T, double>)
            f.f64(x);
          else
            f.text(x);
        },
        v);
  }
  f.u32(uint32_t(w.scene_index()));
  f.u64(uint64_t(w.frame_count()));
  for (const Object* o : w.objects()) {
    f.text(o->name());
    f.byte(o->active() ? 1 : 0);
    const Vec3 p = o->world_position();
    f.f32(p.x);
    f.f32(p.y);
    f.f32(p.z);
  }
  return f.h;
}

std::string hash_hex(uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace dh::engine
