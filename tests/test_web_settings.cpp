// Settings from a web page's address: text pairs read as their setting's kind asks, then
// checked as the settings file is.
#include <gtest/gtest.h>

#include "engine/io/load_error.h"
#include "engine/io/settings.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A dotted key lands in a nested object, so "ads.delay" is read back as values["ads"]["delay"],
// while a key without a dot, such as "banner_unit", stays at the top level.
TEST(PageSettings, ValuesTakeTheirSettingsKind) {
  const dh::engine::Settings s = dh::engine::settings_from_pairs({{"ads.delay", "0.5"},
                                                                  {"window.msaa", "0"},
                                                                  {"banner_unit", "12345"},
                                                                  {"url1", "https://example.org/p"},
                                                                  {"audio.volume", "0.25"},
                                                                  {"audio.volume", "0.5"}},
                                                                 "the page address");
  // JSON text never equals a number, so this fails if "0.5" was stored as it came.
  EXPECT_EQ(s.values["ads"]["delay"], 0.5);
  EXPECT_EQ(s.values["window"]["msaa"], 0);
  EXPECT_EQ(s.values["banner_unit"], "12345");  // a text setting keeps digits as text
  EXPECT_EQ(s.values["url1"], "https://example.org/p");
  EXPECT_EQ(s.values["audio"]["volume"], 0.5);  // the last of a key given twice
  EXPECT_EQ(s.values["ads"]["fill_rate"], dh::engine::default_settings()["ads"]["fill_rate"]);
  // With no pairs the whole tree must equal the defaults, so a key added or lost on the way fails
  // too.
  EXPECT_EQ(dh::engine::settings_from_pairs({}, "p").values, dh::engine::default_settings());
}

TEST(PageSettings, BadValuesAreRefusedNamingTheField) {
  // Each case holds a single pair, so the field named in the error can only come from that pair.
  // "7200" reads as a number and is still refused, unlike "soon".
  const std::pair<Pairs, const char*> cases[] = {
      {{{"ads.delay", "soon"}}, "ads.delay"},
      {{{"ads.delay", "nan"}}, "ads.delay"},
      {{{"ads.delay", "7200"}}, "ads.delay"},
      {{{"window.width", "010x"}}, "window.width"},
      {{{"window.msaa", "3"}}, "window.msaa"},
      {{{"audio.volume", "2"}}, "audio.volume"},
      {{{"url1", "javascript:alert(1)"}}, "url1"},
      {{{"url1", "https://example.com/a b"}}, "url1"},
      {{{"sound", "1"}}, "sound"},
      {{{"ads.speed", "1"}}, "ads.speed"},
  };
  for (const auto& [pairs, field] : cases) {
    try {
      dh::engine::settings_from_pairs(pairs, "the page address");
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << pairs[0].first << "=" << pairs[0].second << " accepted";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), field) << e.what();
      // The caller's label for the source comes back as the error's file.
      EXPECT_EQ(e.file(), "the page address");
    }
  }
}

}  // namespace
