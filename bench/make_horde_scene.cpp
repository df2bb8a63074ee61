// Writes bench/horde_scene.json: the standard horde workload's level (floor and the 30
// obstacles of horde_layout.h) as a scene file, so the engine workload loads exactly the
// boxes the direct benchmark builds in code. Run it again only if horde_layout.h changes:
//
//   dh_make_horde_scene > bench/horde_scene.json
//
// With a count (dh_make_horde_scene 704) it writes the level grown for that many chasers, as
// `--bench horde:704` makes it for itself.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "horde_layout.h"

int main(int argc, char** argv) {
  using namespace dh::bench;
  int chasers = kZombies;
  if (argc > 1) chasers = std::atoi(argv[1]);
  if (chasers < 1) {
    std::cerr << "usage: dh_make_horde_scene [CHASERS]\n";
    return 2;
  }
  try {
    std::cout << level_scene_text(horde_size(chasers));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
