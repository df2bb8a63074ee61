// scenes/schema.json is what the catalogue says a scene may hold. When a component or field
// changes, rewrite it with: DH_WRITE_SCHEMA=1 build/tests/dh_tests --gtest_filter=Schema.*

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/scene/schema.h"
#include "support.h"

TEST(Schema, TheShippedSchemaMatchesTheCatalogue) {
  dh::Catalogue own;  // the game's components only, none of the tests' own
  game::register_components_into(own);
  const nlohmann::json now = dh::engine::scene_schema(own);
  const std::string path = test::root() + "/scenes/schema.json";
  if (std::getenv("DH_WRITE_SCHEMA")) std::ofstream(path) << now.dump(2) << "\n";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path << " is missing; write it with DH_WRITE_SCHEMA=1";
  EXPECT_EQ(nlohmann::json::parse(in), now) << "scenes/schema.json is stale: rewrite it with DH_WRITE_SCHEMA=1";
}
