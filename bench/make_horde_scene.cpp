// Writes bench/horde_scene.json: the standard horde workload's level (floor and the 30
// obstacles of horde_layout.h) as a scene file, so the engine workload loads exactly the
// boxes the direct benchmark builds in code. Run it again only if horde_layout.h changes:
//
//   dh_make_horde_scene > bench/horde_scene.json
//
// Numbers are written as the shortest text that reads back as the same float (the loader reads
// a double and narrows it), and checked here, so no position moves by even one ulp.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/nav_world.h"
#include "horde_layout.h"

namespace {

using namespace dh;
using namespace dh::bench;

std::string num(float f) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  if (float(std::strtod(s.c_str(), nullptr)) != f) {
    std::cerr << "a number does not read back exactly: " << s << "\n";
    std::exit(1);
  }
  return s;
}

std::string vec(Vec3 v) {
  std::ostringstream out;
  out << '[' << num(v.x) << ", " << num(v.y) << ", " << num(v.z) << ']';
  return out.str();
}

}  // namespace

int main() {
  const engine::NavSettings n{};
  std::ostringstream out;
  out << "{\n";
  out << "  \"name\": \"Standard horde workload\",\n";
  out << "  \"settings\": {\n";
  out << "    \"navmesh\": {\n";
  out << "      \"cell_size\": " << num(n.cell_size) << ", \"cell_height\": " << num(n.cell_height)
      << ", \"agent_height\": " << num(n.agent_height) << ", \"agent_radius\": " << num(n.agent_radius) << ",\n";
  out << "      \"agent_max_climb\": " << num(n.agent_max_climb) << ", \"agent_max_slope\": " << num(n.agent_max_slope)
      << ", \"region_min_size\": " << num(n.region_min_size) << ", \"region_merge_size\": " << num(n.region_merge_size)
      << ",\n";
  out << "      \"edge_max_len\": " << num(n.edge_max_len) << ", \"edge_max_error\": " << num(n.edge_max_error)
      << ", \"verts_per_poly\": " << n.verts_per_poly << ", \"detail_sample_dist\": " << num(n.detail_sample_dist)
      << ", \"detail_sample_max_error\": " << num(n.detail_sample_max_error) << "\n";
  out << "    }\n";
  out << "  },\n";
  out << "  \"objects\": [\n";
  out << "    { \"name\": \"Floor\", \"tag\": \"Scenery\", \"position\": " << vec({0, -0.5f, 0})
      << ", \"components\": [\n";
  out << "      { \"type\": \"Collider\", \"shape\": \"box\", \"size\": " << vec({2 * kFloorHalf, 1, 2 * kFloorHalf})
      << ", \"walkable\": true } ] }";
  int i = 0;
  for (const Obstacle& o : obstacles()) {
    char name[32];
    std::snprintf(name, sizeof name, "Obstacle%02d", i++);
    out << ",\n    { \"name\": \"" << name << "\", \"tag\": \"Scenery\", \"position\": " << vec(o.position)
        << ", \"rotation\": " << vec({0, o.yaw_degrees, 0}) << ", \"components\": [\n";
    out << "      { \"type\": \"Collider\", \"shape\": \"box\", \"size\": " << vec(o.half_extents * 2.0f)
        << ", \"obstacle\": true } ] }";
  }
  out << "\n  ]\n}\n";
  std::cout << out.str();
  return 0;
}
