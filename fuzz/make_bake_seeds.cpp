// Writes a few small navmesh bakes into a folder: the seed corpus of fuzz_navmesh_bake
// (bakes are generated, never kept in git).

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/navigation/nav_world.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bake_seeds FOLDER\n");
    return 2;
  }
  using namespace dh::engine;
  const dh::Quat none{1, 0, 0, 0};
  struct Level {
    const char* name;
    NavGeometry g;
  } levels[3];
  levels[0].name = "floor";
  append_box(levels[0].g, {0, -0.5f, 0}, none, {10, 0.5f, 10}, true);
  levels[1].name = "floor_obstacles";
  append_box(levels[1].g, {0, -0.5f, 0}, none, {15, 0.5f, 15}, true);
  append_box(levels[1].g, {3, 1, 2}, none, {1, 1, 1}, false);
  append_box(levels[1].g, {-4, 1, -3}, none, {2, 1, 0.5f}, false);
  levels[2].name = "two_floors";
  append_box(levels[2].g, {0, -0.5f, 0}, none, {8, 0.5f, 8}, true);
  append_box(levels[2].g, {0, 3, 0}, none, {3, 0.25f, 3}, true);
  for (auto& l : levels) {
    const auto bytes = NavMesh::build(l.g, NavSettings{}).serialize();
    std::ofstream(std::string(argv[1]) + "/" + l.name + ".navmesh", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return 0;
}
