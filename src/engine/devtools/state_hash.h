#pragma once
// One number for the state of a run, so two runs can be compared at a glance: every shared
// field in registry order (name and value), the scene index and the frame count, and every
// live object in creation order (name, whether it is active, world position). Computed from
// exact bits (FNV-1a, 64 bits, little-endian bytes), so it is the same on every run of the same
// inputs and on every machine with IEEE floats.

#include <cstdint>
#include <string>

namespace dh::engine {

class World;

/// The hash of the world's current state (see above).
uint64_t state_hash(const World& w);
/// 16 lower-case hex digits.
std::string hash_hex(uint64_t h);

}  // namespace dh::engine
