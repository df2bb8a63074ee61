// Banner and interstitial ads on the real engine, headless, with the offline house-ads SDK:
// when banners show and go, how the interstitial answers a request, what the SDK logs when it
// has no ad, what it does to touches while it covers the screen, and the settings it reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ads/number_text.h"
#include "engine/ads/ads_house.h"
#include "platform/catalogue.h"
#include "platform/input.h"
#include "state/state.h"
#include "support.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using dh::gui::DrawKind;

// A headless run of the real game at a chosen frame time, with ads settings overridden (the
// SDK reads them at each request) and scenes built in the test.
struct AdRun : test::Game {
  explicit AdRun(const json& ads = json::object(), float dt = 0.25f, int w = 1280, int h = 720, uint64_t seed = 1,
                 const std::string& settings_file = {})
      : Game(test::GameOptions{w, h, dt, seed, settings_file}) {
    for (auto& [k, v] : ads.items()) world().settings()["ads"][k] = v;
  }
  dh::engine::HouseAds& sdk() { return *world().system<dh::engine::HouseAds>(); }
  json banners() { return sdk().report()["banners"]; }
  json interstitials() { return sdk().report()["interstitials"]; }
  void load(const std::vector<json>& objects) {
    world().load_scene_json({{"objects", json(objects)}}, "ads_test.json");
  }
  void back() {
    step_with([](dh::engine::InputState& in) { in.press_back(); });
  }
  uint64_t logged(const std::string& line) const { return rt->world().log().count(line); }
  std::vector<dh::gui::DrawCmd> drawn(DrawKind kind, const std::string& text = {}) {
    std::vector<dh::gui::DrawCmd> out;
    for (auto& d : world().gui().last_list())
      if (d.kind == kind && (text.empty() || d.text == text)) out.push_back(d);
    return out;
  }
  dh::Component& component(const std::string& object, const std::string& type) {
    dh::Object* o = world().resolve(object);
    EXPECT_NE(o, nullptr) << object;
    dh::Component* c = o ? o->find_component(type) : nullptr;
    EXPECT_NE(c, nullptr) << type << " on " << object;
    return *c;
  }
  void call(const std::string& object, const std::string& type, const std::string& op) {
    dh::Component& c = component(object, type);
    ASSERT_NE(c.info()->operation(op), nullptr) << type << "." << op;
    c.info()->operation(op)->call(c);
  }
};

json object(const std::string& name, const std::string& type, bool active = true) {
  return {{"name", name}, {"active", active}, {"components", {{{"type", type}}}}};
}

std::string write_temp(const std::string& name, const std::string& text) {
  const fs::path dir = fs::temp_directory_path() / "dh_ads";
  fs::create_directories(dir);
  const fs::path p = dir / name;
  std::ofstream(p) << text;
  return p.string();
}

// ------------------------------------------------------------------------------------ banners

TEST(Banner, ShowsOnTheFirstTickPastOneSecondAcrossTheTopAtTheAdaptiveHeight) {
  AdRun r;  // 0.25 s frames: ticks at 0.25, 0.5, 0.75, 1.0 (not past 1 s), 1.25
  r.load({object("Banner", "AnuncioBanner")});
  r.step(2);  // the 0.3 s load has finished
  EXPECT_EQ(r.logged("HandleAdLoaded event received."), 1u);
  EXPECT_EQ(r.logged("Ad Height: 90, width: 1280"), 1u);
  r.step(2);
  EXPECT_FALSE(state::AnuncioBanner.activado) << "1.0 s is not more than 1 s";
  EXPECT_EQ(r.sdk().visible_banners(), 0);
  EXPECT_TRUE(r.drawn(DrawKind::Box).empty());
  r.step();
  EXPECT_TRUE(state::AnuncioBanner.activado);
  EXPECT_EQ(r.sdk().visible_banners(), 1);
  const auto boxes = r.drawn(DrawKind::Box);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].rect, (dh::Rect{0, 0, 1280, 90}));
  EXPECT_EQ(boxes[0].style, "solid");
  ASSERT_FALSE(r.drawn(DrawKind::Label).empty()) << "a headline on the banner";
}

TEST(Banner, TheLoadedLineGivesTheBannersPixelSizeForTheScreen) {
  struct Case {
    int w, h;
    std::string line;
  } cases[] = {
      {1280, 720, "Ad Height: 90, width: 1280"},  // tall: the 90 px cap
      {480, 320, "Ad Height: 50, width: 480"},    // short: never below 50 px
      {1000, 600, "Ad Height: 75, width: 1000"},  // between: an eighth of the height
      {720, 1280, "Ad Height: 90, width: 720"},   // portrait
  };
  for (const auto& c : cases) {
    AdRun r({}, 0.25f, c.w, c.h);
    r.load({object("Banner", "AnuncioBanner")});
    r.step(5);
    EXPECT_EQ(r.logged(c.line), 1u) << c.w << "x" << c.h;
    const auto boxes = r.drawn(DrawKind::Box);
    ASSERT_FALSE(boxes.empty()) << c.w << "x" << c.h;
    EXPECT_EQ(boxes[0].rect.w, float(c.w));
    EXPECT_EQ(boxes[0].rect.y, 0.0f);
  }
}

TEST(Banner, OnlyTheFirstOfTwoShowsAndRemovalDestroysTheViewAndClearsTheFlag) {
  AdRun r;
  r.load({object("A", "AnuncioBanner"), object("B", "AnuncioBanner")});
  r.step(6);
  json b = r.banners();
  EXPECT_EQ(b["created"], 2);
  EXPECT_EQ(b["loaded"], 2);
  EXPECT_EQ(b["shown"], 1) << "B found the flag already set";
  EXPECT_EQ(b["visible_count"], 1);
  EXPECT_EQ(r.rt->dump()["systems"]["ads"]["banners"], b) << "the dump carries the SDK's report";

  r.world().remove(r.world().find("A"));
  r.step();  // A goes at the end of this frame
  b = r.banners();
  EXPECT_EQ(b["destroyed"], 1);
  EXPECT_EQ(b["visible_count"], 0);
  EXPECT_FALSE(state::AnuncioBanner.activado);
  // The flag is clear and B has been up for more than a second: its next tick shows its own.
  r.step();
  EXPECT_TRUE(state::AnuncioBanner.activado);
  EXPECT_EQ(r.banners()["shown"], 2);
  EXPECT_EQ(r.banners()["visible_count"], 1);
}

TEST(Banner, RemovingAComponentWithNoBannerViewStillClearsTheFlag) {
  AdRun r;
  // An inactive object never starts, so its component never made a banner holder.
  r.load({object("Shown", "AnuncioBanner"), object("Idle", "AnuncioBanner", false)});
  r.step(5);
  ASSERT_TRUE(state::AnuncioBanner.activado);
  r.world().remove_now(r.world().find("Idle"));
  EXPECT_FALSE(state::AnuncioBanner.activado);
  EXPECT_EQ(r.banners()["destroyed"], 0) << "nothing to destroy";
  EXPECT_EQ(r.banners()["created"], 1);
}

TEST(Banner, MenuScreensCarryABannerThatGoesWithTheirScene) {
  for (int scene : {0, 1, 3, 4, 5, 6, 7, 8}) {
    test::Game s(1280, 720, scene);
    EXPECT_NE(s.world().resolve("@AnuncioBanner"), nullptr) << "scene " << scene;
  }
  test::Game g(1280, 720, 0);
  g.step(70);
  EXPECT_TRUE(state::AnuncioBanner.activado);
  g.click(g.button("Jugar"));
  ASSERT_EQ(g.world().scene_index(), 1);
  auto* sdk = g.world().system<dh::engine::HouseAds>();
  EXPECT_FALSE(state::AnuncioBanner.activado);
  EXPECT_EQ(sdk->report()["banners"]["destroyed"], 1);
  EXPECT_EQ(sdk->visible_banners(), 0);
  g.step(70);
  EXPECT_TRUE(state::AnuncioBanner.activado) << "the level-1 intro shows its own";
  EXPECT_EQ(sdk->report()["banners"]["created"], 2);
  EXPECT_EQ(sdk->visible_banners(), 1);
}

// The banner holder: its own operations, and the example label only a placed one draws.
TEST(BannerHolder, PlacedOnAnObjectItDrawsTheExampleAndAnswersItsOperations) {
  AdRun r;
  r.load({object("Menu", "inicio"),
          {{"name", "Holder"}, {"components", {{{"type", "banner"}, {"puntaje", "Menu"}}}}},
          object("Banner", "AnuncioBanner")});
  r.step();
  // The AnuncioBanner's own holder is a plain object: exactly one example label is drawn.
  const auto labels = r.drawn(DrawKind::Label, "Adaptive Banner Example");
  ASSERT_EQ(labels.size(), 1u);
  // Float products of the pixel counts, as written: 0.3 x 720 is a hair over 216.
  EXPECT_EQ(labels[0].rect, (dh::Rect{0.15f * 1280, 0.25f * 720, 0.7f * 1280, 0.3f * 720}));
  EXPECT_NE(labels[0].rect.h, 216.0f);
  EXPECT_EQ(labels[0].font_size, 60);
  dh::Component& holder = r.component("Holder", "banner");
  EXPECT_EQ(holder.info()->field("puntaje")->target(holder), r.world().find("Menu"));

  r.call("Holder", "banner", "ShowInterstitial");
  EXPECT_EQ(r.logged("Interstitial is not ready yet."), 1u);

  // No view until crear; then show, hide, and a second crear replaces the first view.
  r.call("Holder", "banner", "ShowBanner");
  EXPECT_EQ(r.banners()["created"], 1) << "only the AnuncioBanner's so far";
  r.call("Holder", "banner", "crear");
  r.call("Holder", "banner", "ShowBanner");
  r.step(2);
  EXPECT_EQ(r.sdk().visible_banners(), 1);
  r.call("Holder", "banner", "HideBanner");
  EXPECT_EQ(r.sdk().visible_banners(), 0);
  r.call("Holder", "banner", "crear");
  EXPECT_EQ(r.banners()["created"], 3);
  EXPECT_EQ(r.banners()["destroyed"], 1);
  r.call("Holder", "banner", "Destruir");
  EXPECT_EQ(r.banners()["destroyed"], 2);
}

TEST(BannerHolder, AHolderThatGoesTakesItsBannerWithIt) {
  AdRun r;
  r.load({object("Holder", "banner")});
  r.call("Holder", "banner", "crear");
  r.call("Holder", "banner", "ShowBanner");
  r.step(2);
  ASSERT_EQ(r.sdk().visible_banners(), 1);
  r.world().remove(r.world().find("Holder"));
  r.step(2);
  EXPECT_EQ(r.sdk().visible_banners(), 0);
  EXPECT_EQ(r.banners()["destroyed"], 1);
  EXPECT_TRUE(r.drawn(DrawKind::Box).empty());
}

// ------------------------------------------------------------------------------------ interstitial

TEST(Interstitial, TheRequestIsAnsweredOnceEvenBeforeTheLoadAndNotAgainWhenItLoads) {
  AdRun r(json{{"delay", 1.0}});
  r.load({object("Ads", "Interistitial")});
  r.step();
  state::game.anuncio = true;
  r.step();
  EXPECT_TRUE(state::game.activado);
  EXPECT_EQ(r.interstitials()["show_calls"], 1);
  EXPECT_EQ(r.interstitials()["shown"], 0) << "not loaded: the SDK ignores it";
  r.step(4);
  ASSERT_EQ(r.logged("HandleInterstitialLoaded event received."), 1u);
  EXPECT_EQ(r.interstitials()["show_calls"], 1);
  EXPECT_FALSE(r.sdk().interstitial_visible());
  EXPECT_EQ(r.logged("HandleInterstitialOpened event received"), 0u);

  // The next request cycle finds it loaded and shows it, once.
  state::game.activado = false;
  r.step(3);
  EXPECT_EQ(r.interstitials()["show_calls"], 2);
  EXPECT_EQ(r.interstitials()["shown"], 1);
  EXPECT_TRUE(r.sdk().interstitial_visible());
  EXPECT_EQ(r.logged("HandleInterstitialOpened event received"), 1u);
  EXPECT_EQ(r.drawn(DrawKind::Button, "X").size(), 1u);
}

TEST(Interstitial, AComponentThatStartsAfterTheRequestClearsIt) {
  AdRun r;
  state::game.anuncio = true;
  state::game.activado = false;
  r.load({object("Ads", "Interistitial")});
  r.step(4);
  EXPECT_FALSE(state::game.anuncio);
  EXPECT_FALSE(state::game.activado);
  EXPECT_EQ(r.interstitials()["show_calls"], 0);
  EXPECT_EQ(r.interstitials()["requested"], 1);
}

TEST(Interstitial, OperationsTestTheLoadOnlyWhereTheyAreMeantTo) {
  AdRun r;
  r.load({object("Ads", "Interistitial")});
  r.step();  // started; loading
  r.call("Ads", "Interistitial", "ShowInterstitial");
  EXPECT_EQ(r.logged("Interstitial is not ready yet."), 1u);
  r.call("Ads", "Interistitial", "Mostrar");
  EXPECT_EQ(r.interstitials()["show_calls"], 1) << "Mostrar asks without testing";
  EXPECT_EQ(r.interstitials()["shown"], 0);
  // crear drops the first interstitial: it still finishes its load.
  r.call("Ads", "Interistitial", "crear");
  r.step(2);
  EXPECT_EQ(r.logged("HandleInterstitialLoaded event received."), 2u);
  EXPECT_EQ(r.interstitials()["created"], 2);
  r.call("Ads", "Interistitial", "ShowInterstitial");
  EXPECT_EQ(r.logged("Interstitial is not ready yet."), 1u);
  r.step();
  EXPECT_TRUE(r.sdk().interstitial_visible());
  EXPECT_EQ(r.logged("HandleInterstitialOpened event received"), 1u);
}

// ------------------------------------------------------------------------------------ failures

TEST(AdFailures, EveryFailedLoadLogsTheSdksMessageAndNothingShows) {
  struct Case {
    json ads;
    json units;  // settings overrides beside "ads"
    std::string banner_line, interstitial_line;
  } cases[] = {
      {{{"fill_rate", 0.0}},
       json::object(),
       "HandleFailedToReceiveAd event received with message: No fill.",
       "HandleInterstitialFailedToLoad event received with message: No fill."},
      {{{"fill_rate", 0.0}, {"failure_text", "Sin anuncios hoy"}},
       json::object(),
       "HandleFailedToReceiveAd event received with message: Sin anuncios hoy",
       "HandleInterstitialFailedToLoad event received with message: Sin anuncios hoy"},
      {json::object(),
       {{"banner_unit", ""}, {"interstitial_unit", ""}},
       "HandleFailedToReceiveAd event received with message: No ad unit identifier.",
       "HandleInterstitialFailedToLoad event received with message: No ad unit identifier."},
  };
  for (const auto& c : cases) {
    AdRun r(c.ads);
    for (auto& [k, v] : c.units.items()) r.world().settings()[k] = v;
    r.load({object("Banner", "AnuncioBanner"), object("Ads", "Interistitial")});
    r.step(5);
    EXPECT_EQ(r.logged(c.banner_line), 1u) << c.banner_line;
    EXPECT_EQ(r.logged(c.interstitial_line), 1u) << c.interstitial_line;
    EXPECT_EQ(r.logged("HandleAdLoaded event received."), 0u);
    EXPECT_TRUE(state::AnuncioBanner.activado) << "the component shows whether or not there is an ad";
    EXPECT_EQ(r.sdk().visible_banners(), 0);
    state::game.anuncio = true;
    r.step(2);
    EXPECT_TRUE(state::game.activado);
    EXPECT_FALSE(r.sdk().interstitial_visible());
    EXPECT_EQ(r.logged("HandleInterstitialOpened event received"), 0u);
    EXPECT_TRUE(r.world().gui().last_list().empty()) << "no creative is drawn";
    // No retry after a failed load.
    r.step(20);
    EXPECT_EQ(r.logged(c.banner_line), 1u);
    EXPECT_EQ(r.banners()["requested"], 1);
  }
}

TEST(AdFailures, FillIsDrawnFromTheSdksOwnGeneratorNeverTheGames) {
  auto game_draws = [](AdRun& r) {
    std::vector<float> v;
    for (int i = 0; i < 5; ++i) v.push_back(r.world().random().value());
    return v;
  };
  std::vector<float> quiet;
  {
    AdRun r({}, 0.25f, 1280, 720, 7);
    r.load({});
    r.step(3);
    quiet = game_draws(r);
  }
  int fills[2] = {0, 0};
  for (int& filled : fills) {
    AdRun r(json{{"fill_rate", 0.5}}, 0.25f, 1280, 720, 7);
    r.load({object("Ads", "Interistitial")});
    for (int i = 0; i < 199; ++i) r.call("Ads", "Interistitial", "crear");
    r.step(3);
    const json i = r.interstitials();
    EXPECT_EQ(i["loaded"].get<int>() + i["failed"].get<int>(), 200);
    filled = i["loaded"].get<int>();
    EXPECT_EQ(game_draws(r), quiet) << "the ads took none of the game's draws";
  }
  EXPECT_EQ(fills[0], fills[1]) << "same seed, same fills";
  EXPECT_GT(fills[0], 60);
  EXPECT_LT(fills[0], 140);
}

// ------------------------------------------------------------------------------------ touches

// Records what the game's components see of the touches, frame by frame.
struct TouchLog : dh::Component {
  static inline std::vector<std::vector<dh::input::Touch>> frames;
  void tick() override { frames.push_back(dh::input::touches()); }
};

struct Covering : ::testing::Test {
  AdRun r{json{{"interstitial_seconds", 0.75}}};
  Covering() {
    TouchLog::frames.clear();
    r.load({object("Menu", "inicio"), object("Ads", "Interistitial")});
    r.world().create("Touches")->add<TouchLog>();  // ticks after the interstitial component
    r.step(2);                                     // loaded
  }
  void open() {
    state::game.anuncio = true;
    r.step();
    ASSERT_TRUE(r.sdk().interstitial_visible());
  }
  size_t seen_since(size_t frame) const {
    size_t n = 0;
    for (size_t i = frame; i < TouchLog::frames.size(); ++i) n += TouchLog::frames[i].size();
    return n;
  }
};

TEST_F(Covering, WhileShownItTakesEveryTouchAndItsXClosesIt) {
  const dh::Rect jugar = r.drawn(DrawKind::Button, "Jugar").at(0).rect;
  r.world().settings()["ads"]["interstitial_seconds"] = 5.0;  // long enough that only the X closes it
  open();
  const size_t from = TouchLog::frames.size();
  r.click(jugar);
  EXPECT_EQ(r.world().scene_index(), -1) << "the title's button is under the ad";
  EXPECT_EQ(seen_since(from), 0u);
  const auto x = r.sdk().close_button();
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(r.drawn(DrawKind::Button, "X").at(0).rect, *x);
  EXPECT_GT(x->x, 1280.0f / 2) << "top right";
  EXPECT_LT(x->y, 720.0f / 4);
  r.click(*x);
  EXPECT_FALSE(r.sdk().interstitial_visible());
  EXPECT_EQ(r.logged("HandleInterstitialClosed event received"), 1u);
  EXPECT_EQ(seen_since(from), 0u) << "the closing tap is the ad's too";
  EXPECT_TRUE(r.drawn(DrawKind::Button, "X").empty());
  r.click(jugar);
  EXPECT_EQ(r.world().scene_index(), 1) << "touches reach the game again";
}

TEST_F(Covering, TheMenuKeysDoNotPressAButtonUnderIt) {
  r.world().settings()["ads"]["interstitial_seconds"] = 5.0;
  open();
  for (const char* k : {"down", "return"}) {
    r.step_with([&](dh::engine::InputState& in) { in.key_down(k); });
    r.step_with([&](dh::engine::InputState& in) { in.key_up(k); });
  }
  EXPECT_EQ(r.world().scene_index(), -1) << "the title's Jugar is under the ad";
  EXPECT_EQ(r.world().gui().focus(), std::nullopt);
}

TEST_F(Covering, BackClosesTheAdAndDoesNotReachTheMenuUnderIt) {
  r.world().settings()["ads"]["interstitial_seconds"] = 5.0;
  open();
  r.back();
  EXPECT_FALSE(r.sdk().interstitial_visible());
  EXPECT_EQ(r.logged("HandleInterstitialClosed event received"), 1u);
  EXPECT_FALSE(r.world().quit_requested()) << "the title under the ad did not see Back";
  r.back();
  EXPECT_TRUE(r.world().quit_requested()) << "with the ad gone, Back quits the menu again";
}

TEST_F(Covering, ItClosesByItselfAfterItsSecondsAndTheGameGoesOnUnderneath) {
  open();  // visible from this frame's GUI pass: 0.75 s is three 0.25 s frames
  int shown_frames = 1;
  const size_t ticks = TouchLog::frames.size();
  for (int i = 0; i < 10 && r.sdk().interstitial_visible(); ++i) {
    r.step();
    if (!r.drawn(DrawKind::Button, "X").empty()) ++shown_frames;
  }
  EXPECT_EQ(shown_frames, 3);
  EXPECT_EQ(r.logged("HandleInterstitialClosed event received"), 1u);
  EXPECT_GT(TouchLog::frames.size(), ticks) << "components kept ticking underneath";
}

TEST_F(Covering, ItCountsDownToItsOwnCloseWithASharpHeadline) {
  r.world().settings()["ads"]["interstitial_seconds"] = 2.0;
  open();
  std::vector<std::string> counts;
  std::vector<float> stripe;
  for (int i = 0; i < 12 && r.sdk().interstitial_visible(); ++i) {
    for (const auto& d : r.drawn(DrawKind::Label))
      if (d.text.rfind("Closes in ", 0) == 0) counts.push_back(d.text);
    const auto boxes = r.drawn(DrawKind::Box);
    stripe.push_back(boxes.size() > 2 ? boxes[2].rect.w : -1);
    r.step();
  }
  // 0.25 s frames, each drawn after its time has passed: 1.75 s left ... 0 (closing next frame).
  EXPECT_EQ(counts, (std::vector<std::string>{"Closes in 2 s", "Closes in 2 s", "Closes in 2 s", "Closes in 1 s",
                                              "Closes in 1 s", "Closes in 1 s", "Closes in 1 s", "Closes in 1 s"}));
  ASSERT_EQ(stripe.size(), 8u);
  EXPECT_EQ(stripe.front(), 1120) << "the time left runs along the top: 1.75 of 2 s";
  EXPECT_EQ(stripe[4], 1280 * 0.75f / 2);
  EXPECT_EQ(stripe.back(), 0);
}

TEST(Interstitial, ItsHeadlineIsNoLargerThanTheLargestBakedFont) {
  // The renderer bakes its largest font at 112 pixels: a headline no larger is drawn from a
  // real bake, never scaled up from a smaller one.
  for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {3840, 2160}}) {
    AdRun big(json{{"interstitial_seconds", 5.0}}, 0.25f, w, h);
    big.load({object("Ads", "Interistitial")});
    big.step(2);
    state::game.anuncio = true;
    big.step();
    int largest = 0;
    for (const auto& d : big.drawn(DrawKind::Label)) largest = std::max(largest, d.font_size);
    EXPECT_GT(largest, 40) << w << "x" << h;
    EXPECT_LE(largest, 112) << w << "x" << h;
  }
}

TEST_F(Covering, FingersDownWhenItOpensAreCancelledAndOnesOnItNeverReachTheGame) {
  using dh::input::Phase;
  r.step_with([](dh::engine::InputState& in) { in.touch(5, Phase::Began, {600, 300}); });
  ASSERT_EQ(TouchLog::frames.back().size(), 1u);
  open();
  ASSERT_EQ(TouchLog::frames.back().size(), 1u);
  EXPECT_EQ(TouchLog::frames.back()[0].phase, Phase::Cancelled) << "so no on-screen control stays held";
  const size_t from = TouchLog::frames.size();
  // The finger moves on (a new touch to the game, which never sees it), then the ad closes by
  // itself while the finger is still down.
  r.step_with([](dh::engine::InputState& in) { in.touch(5, Phase::Moved, {610, 300}); });
  r.step(4);
  ASSERT_FALSE(r.sdk().interstitial_visible());
  EXPECT_EQ(seen_since(from), 0u) << "still down after the ad went: still not the game's";
  r.step_with([](dh::engine::InputState& in) { in.touch(5, Phase::Ended, {610, 300}); });
  EXPECT_EQ(seen_since(from), 0u);
  r.step_with([](dh::engine::InputState& in) { in.touch(6, Phase::Began, {100, 100}); });
  ASSERT_EQ(TouchLog::frames.back().size(), 1u);
  EXPECT_EQ(TouchLog::frames.back()[0].id, 6);
  EXPECT_EQ(TouchLog::frames.back()[0].phase, Phase::Began);
}

// ------------------------------------------------------------------------------------ settings

TEST(AdSettings, AnAdsSectionOfTheWrongShapeIsRefusedNamingTheField) {
  struct Case {
    std::string text, field;
  } cases[] = {
      {R"({"ads": 3})", "ads"},
      {R"({"ads": {"fill_rate": "all"}})", "ads.fill_rate"},
      {R"({"ads": {"fill_rate": 1.5}})", "ads.fill_rate"},
      {R"({"ads": {"delay": -1}})", "ads.delay"},
      {R"({"ads": {"interstitial_seconds": "5"}})", "ads.interstitial_seconds"},
      {R"({"ads": {"failure_text": 404}})", "ads.failure_text"},
      {R"({"ads": {"fill": 1}})", "ads.fill"},
      {R"({"banner_unit": 12})", "banner_unit"},
  };
  for (const auto& c : cases) {
    const std::string path = write_temp("settings.json", c.text);
    try {
      dh::engine::load_settings(path);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), c.field) << c.text;
      EXPECT_NE(std::string(e.what()).find("field '" + c.field + "'"), std::string::npos) << e.what();
    }
  }
  // The run refuses to start with it, too.
  const std::string bad = write_temp("settings.json", R"({"ads": {"fill_rate": "all"}})");
  EXPECT_THROW({ AdRun refused({}, 0.25f, 1280, 720, 1, bad); }, dh::engine::LoadError);
}

TEST(AdSettings, AMissingFileFallsBackToTheDefaultsAndSaysSo) {
  const std::string missing = (fs::temp_directory_path() / "dh_ads" / "no_such_settings.json").string();
  fs::remove(missing);
  AdRun r({}, 0.1f, 1280, 720, 1, missing);
  EXPECT_EQ(r.logged("settings: " + missing + " not found; using the defaults"), 1u);
  EXPECT_EQ(r.world().settings()["ads"], dh::engine::default_settings()["ads"]);
  r.load({object("Banner", "AnuncioBanner")});
  r.step(2);
  EXPECT_EQ(r.logged("HandleAdLoaded event received."), 0u) << "0.3 s have not passed";
  r.step();
  EXPECT_EQ(r.logged("HandleAdLoaded event received."), 1u) << "the default unit fills";
}

TEST(HouseCreatives, TheShippedFileLoadsAndABrokenOneNamesTheField) {
  const auto shipped = dh::engine::load_house_creatives(test::root() + "/assets/ads/house.json");
  ASSERT_GE(shipped.size(), 2u);
  for (const auto& c : shipped) EXPECT_FALSE(c.headline.empty());
  struct Case {
    std::string text, field;
  } cases[] = {
      {R"({"creatives": []})", "creatives"},
      {R"({"creatives": [{"subline": "x"}]})", "creatives[0].headline"},
      {R"({"creatives": [{"headline": "a"}, {"headline": "b", "background": [2, 0, 0]}]})", "creatives[1].background"},
      {R"({"creatives": [{"headline": "a", "text": "white"}]})", "creatives[0].text"},
      {R"({"creatives": [{"headline": "a", "font": "big"}]})", "creatives[0].font"},
  };
  for (const auto& c : cases) {
    const std::string path = write_temp("house.json", c.text);
    try {
      dh::engine::load_house_creatives(path);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), c.field) << c.text;
    }
  }
  EXPECT_EQ(dh::engine::load_house_creatives(test::root() + "/assets/ads/none.json").size(), 1u) << "a built-in one";
}

TEST(AdText, FloatsAreShortestRoundTripDigitsWithExponentFormOutsideTheRange) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {50.0f, "50"},       {320.5f, "320.5"},
      {0.1f, "0.1"},       {1280.0f, "1280"},
      {-60.0f, "-60"},     {0.0001f, "0.0001"},
      {0.00001f, "1E-05"}, {123456789.0f, "123456790"},
      {1e9f, "1E+09"},     {3.4028235e38f, "3.4028235E+38"},
      {0.0f, "0"},         {1.0f / 3.0f, "0.33333334"},
  };
  for (const auto& c : cases) EXPECT_EQ(ads::float_text(c.v), c.text) << c.text;
}

}  // namespace
