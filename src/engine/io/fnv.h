#pragma once
// The 64-bit FNV-1a hash the game puts under every checksum it writes (recordings, navmesh
// bakes, the state hash): small, fast, byte-order free because it is fed byte by byte, and the
// same on every platform and build.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dh::engine {

struct Fnv {
  static constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
  static constexpr uint64_t kPrime = 0x100000001b3ull;

  uint64_t h = kOffset;

  void byte(uint8_t b) {
    h ^= b;
    h *= kPrime;
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) byte(p[i]);
  }
  /// The characters alone, no length: a running checksum over lines of text.
  void chars(std::string_view s) { bytes(s.data(), s.size()); }
  /// A value's bytes as they lie in memory (for data hashed and checked on one machine).
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

}  // namespace dh::engine
