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

TEST(Schema, AFieldWithChoicesListsThemAsItsEnum) {
  dh::Catalogue own;
  game::register_components_into(own);
  const nlohmann::json schema = dh::engine::scene_schema(own);
  int choices = 0;
  for (const auto& e : own.entries()) {
    const nlohmann::json* props = nullptr;
    for (const auto& c : schema["definitions"]["object"]["properties"]["components"]["items"]["oneOf"])
      if (c["properties"]["type"]["const"] == e->name) props = &c["properties"];
    ASSERT_NE(props, nullptr) << e->name;
    for (const dh::FieldInfo& f : e->fields) {
      if (f.type != dh::FieldType::Choice) continue;
      ++choices;
      EXPECT_EQ((*props)[f.name]["enum"], nlohmann::json(f.choices)) << e->name << "." << f.name;
    }
  }
  EXPECT_GT(choices, 0) << "the catalogue has fields with choices to try";
}
