// Hostile input: mangled scene, template, settings and scenario texts must give a clear error
// (our own error types, naming the file) and never crash, hang or throw anything else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "scenario.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Small edits of the kinds that break files in practice: a byte changed, a run deleted, a
// run repeated, a value's type swapped.
std::string mangle(std::string s, std::mt19937& r) {
  static const char* swaps[] = {"null", "true", "-1", "1e999", "\"\"", "[]", "{}", "0.5", "\"x\"", "[1,2]"};
  const int edits = 1 + int(r() % 3);
  for (int i = 0; i < edits && !s.empty(); ++i) {
    const size_t at = r() % s.size();
    switch (r() % 4) {
      case 0:
        s[at] = char(32 + r() % 95);
        break;
      case 1:
        s.erase(at, 1 + r() % 8);
        break;
      case 2:
        s.insert(at, s.substr(at, 1 + r() % 16));
        break;
      case 3: {
        // Replace the value after a colon.
        const size_t colon = s.find(':', at);
        if (colon == std::string::npos) break;
        const size_t end = s.find_first_of(",}]", colon + 1);
        if (end == std::string::npos) break;
        s.replace(colon + 1, end - colon - 1, swaps[r() % std::size(swaps)]);
        break;
      }
    }
  }
  return s;
}

TEST(Hostile, MangledScenesAreRefusedWithLoadErrorsOnly) {
  test::Bare bare;
  std::vector<std::string> sources;
  for (auto& e : fs::directory_iterator(test::root() + "/scenes"))
    if (e.path().extension() == ".json" && e.path().filename() != "index.json") sources.push_back(read(e.path()));
  // A scene with physics, navigation and controls, so those checks are reached too.
  sources.push_back(R"({"settings": {"navmesh": {"cell_size": 0.5}, "gravity": [0, -9.81, 0]},
    "objects": [{"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [20, 1, 20], "walkable": true}]},
                {"name": "Ball", "position": [0, 2, 0], "components": [{"type": "Collider", "shape": "sphere", "radius": 0.5},
                 {"type": "RigidBody", "mass": 2}, {"type": "NavAgent", "speed": 3}, {"type": "Camera", "main": true}]},
                {"name": "Menu", "components": [{"type": "inicio", "url1": "https://example.com"}]}],
    "controls": [{"name": "fire", "rect": [10, 10, 100, 50], "anchor": "bottom-right", "press": ["Menu/inicio.nothing"]}]})");
  std::mt19937 r(7);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = mangle(sources[size_t(i) % sources.size()], r);
    try {
      bare.world->load_scene_json(json::parse(text), "mangled.json");
      bare.step(2);
    } catch (const json::exception&) {
      ++refused;  // not JSON at all: the file loader turns these into LoadError (settings below)
    } catch (const dh::engine::LoadError& e) {
      ++refused;
      ASSERT_EQ(std::string(e.what()).rfind("mangled.json", 0), 0u) << e.what();
    } catch (const std::exception& e) {
      FAIL() << "not a load error: " << e.what() << "\n" << text;
    }
  }
  EXPECT_GT(refused, 1000);
}

TEST(Hostile, MangledScenariosAreRefusedWithParseErrorsOnly) {
  std::string src;
  for (auto& e : fs::directory_iterator(test::root() + "/tests/scenarios")) src += read(e.path());
  std::mt19937 r(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = mangle(src, r);
    try {
      scenario::parse(text, "mangled.scn");
    } catch (const scenario::ParseError& e) {
      ASSERT_EQ(std::string(e.what()).rfind("mangled.scn:", 0), 0u) << e.what();
    } catch (const std::exception& e) {
      FAIL() << "not a parse error: " << e.what() << "\n" << text;
    }
  }
}

TEST(Hostile, MangledSettingsAreRefusedWithLoadErrorsOnly) {
  const std::string src = read(test::root() + "/config/settings.json");
  const fs::path p = fs::temp_directory_path() / "dh_mangled_settings.json";
  std::mt19937 r(13);
  for (int i = 0; i < 400; ++i) {
    std::ofstream(p) << mangle(src, r);
    try {
      dh::engine::load_settings(p.string());
    } catch (const dh::engine::LoadError&) {
    } catch (const std::exception& e) {
      FAIL() << "not a load error: " << e.what();
    }
  }
}

}  // namespace
