// The menu screens of the real scene files: layout, the writes of every button, Back.

#include <gtest/gtest.h>

#include <map>

#include "platform/app.h"
#include "state/state.h"
#include "support.h"

namespace {

struct Layout {
  int scene;
  // The order counts, since the test compares this list with the drawn buttons index by index.
  std::vector<std::pair<std::string, int>> buttons;  // label, y
};

// y positions as the screens compute them, from the screen height h.
std::vector<Layout> layouts(int h) {
  // Whole-number division drops the fraction: a height of 768 gives 153 for top and 76 + 400 = 476
  // for low.
  const int top = h / 5, low = h / 10 + 400;
  return {
      {0, {{"Jugar", top}, {"Privacy Policy", top + 200}, {"Salir", top + 400}}},
      {1, {{"JugarN1", top}, {"Salir", low}}},
      {4, {{"JugarN2", top}, {"Salir", low}}},
      {5, {{"JugarN3", top}, {"Salir", low}}},
      {8, {{"Next Round", top}, {"Salir", top + 240}}},
      {6, {{"Next Round", top}, {"Salir", top + 240}}},
      {7, {{"Next Round", top}, {"Salir", top + 240}}},
      {3, {{"Jugar", top}, {"Salir", low}}},
  };
}

TEST(Menus, ButtonsSitWhereTheScreenSizeSaysInDrawOrder) {
  struct Screen {
    // The x is a tenth of the width cut to a whole pixel, so 1366 gives 136. The top and low
    // figures are written out by hand to check the formulas in layouts against something other
    // than themselves.
    int w, h, x, top, low;
  } screens[] = {{1920, 1080, 192, 216, 508}, {1366, 768, 136, 153, 476}};
  for (const auto& s : screens) {
    // The figures a designer checks by hand, then every screen.
    EXPECT_EQ(s.h / 5, s.top);
    EXPECT_EQ(s.h / 10 + 400, s.low);
    for (const auto& l : layouts(s.h)) {
      test::Game g(s.w, s.h, l.scene);
      g.step();
      std::vector<dh::gui::DrawCmd> buttons;
      for (auto& d : g.world().gui().last_list())
        if (d.kind == dh::gui::DrawKind::Button) buttons.push_back(d);
      // The loop below indexes both lists by the same i, so a difference in length has to stop the
      // test here.
      ASSERT_EQ(buttons.size(), l.buttons.size()) << "scene " << l.scene;
      for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].text, l.buttons[i].first) << "scene " << l.scene << " button " << i;
        EXPECT_EQ(buttons[i].rect, (dh::Rect{float(s.x), float(l.buttons[i].second), 200, 100}))
            << "scene " << l.scene << " " << buttons[i].text << " at " << s.w << "x" << s.h;
        EXPECT_EQ(buttons[i].color, (dh::Color{0, 1, 1, 1})) << "cyan labels";
      }
    }
  }
}

// Every field gets a value unlike its initial one, so a write shows and a missing write too.
std::map<std::string, state::Value> dirty_everything() {
  std::map<std::string, state::Value> v;
  for (const auto& f : state::fields()) {
    state::Value d;
    // The value must be of the variant alternative that belongs to the field's type, hence 77.5f
    // for a float and 7.5 for a double. The fixed values work only while no field starts with them
    // and no button writes them; 77 is clear of the 0, 30, 100, 256 and 300 expected below.
    switch (f.type) {
      case state::Type::Bool:
        d = !std::get<bool>(f.initial);
        break;
      case state::Type::Int:
        d = 77;
        break;
      case state::Type::Float:
        d = 77.5f;
        break;
      case state::Type::Double:
        d = 7.5;
        break;
      case state::Type::Text:
        // A bare literal is a pointer, which some standard libraries would convert to the bool
        // alternative; naming std::string rules that out.
        d = std::string("dirty");
        break;
    }
    state::set(f.name, d);
    v[f.name] = d;
  }
  return v;
}

using Writes = std::map<std::string, state::Value>;

Writes slots_reset() {
  Writes w;
  // Both ends are included. Each slot adds three entries under its own prefix, such as "Z1.vida"
  // for n = 1.
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    const std::string z = "Z" + std::to_string(n);
    w[z + ".activado"] = false;
    w[z + ".perdio"] = false;
    w[z + ".vida"] = 30;
  }
  return w;
}

// The type of each literal is part of the expectation, because two variants are equal only if they
// hold the same alternative: player.vida has to be the float 300.0f and barravida.vida the int
// 300.
Writes duel_start(int level) {
  return {{"enemy.perdio", false},    {"player.perdio", false},       {"player.vida", 300.0f},
          {"enemy.vida", 300.0f},     {"game.anuncio", false},        {"game.activado", false},
          {"game.palomitawarrio", 0}, {"game.palomitaenemy", 0},      {"enemy.activa", true},
          {"enemy.aperdido", false},  {"playercontroller.estado", 0}, {"enemycontroller.estado", 0},
          {"game.nivel", level},      {"barravida.vida", 300},        {"barravida.vida3", 0},
          {"barravida.vida2", 0},     {"barravida.vidadec", 0}};
}

// Unlike duel_start, this leaves out game.nivel, game.palomitawarrio and game.palomitaenemy. A
// field that is left out must keep its dirty value, so the test also proves that the next round
// does not touch these three.
Writes next_round() {
  return {{"game.wait", std::string("Wait....LOADING....")},
          {"enemy.perdio", false},
          {"player.perdio", false},
          {"player.vida", 300.0f},
          {"enemy.vida", 300.0f},
          {"game.anuncio", false},
          {"game.activado", false},
          {"enemy.activa", true},
          {"enemy.aperdido", false},
          {"playercontroller.estado", 0},
          {"enemycontroller.estado", 0},
          {"barravida.vida", 300},
          {"barravida.vida3", 0},
          {"barravida.vida9", 256},
          {"barravida.vida2", 0},
          {"barravida.vidadec", 0}};
}

TEST(Menus, EachButtonWritesExactlyItsFieldsAndTheNextSceneSeesThem) {
  Writes jugar_n1 = slots_reset();
  for (auto& [k, v] : Writes{{"controlador.Arma", 0},
                             {"controlador.balas", 100},
                             {"controlador.gano", false},
                             {"game.anuncio", false},
                             {"game.activado", false},
                             {"playercontroller.estado", 0},
                             {"enemycontroller.estado", 0},
                             {"game.nivel", 1},
                             {"controlador.contador", 0}})
    jugar_n1[k] = v;
  struct Case {
    int scene;
    std::string label;
    int next;
    Writes writes;
  } cases[] = {
      {0,
       "Jugar",
       1,
       {{"game.anuncio", false},
        {"game.activado", false},
        {"playercontroller.estado", 0},
        {"enemycontroller.estado", 0},
        {"game.nivel", 1},
        {"controlador.perdio", false},
        {"controlador.contador", 0}}},
      {1, "JugarN1", 2, jugar_n1},
      {4, "JugarN2", 10, duel_start(2)},
      {5, "JugarN3", 11, duel_start(3)},
      {8, "Next Round", 2, next_round()},
      {6, "Next Round", 10, next_round()},
      {7, "Next Round", 11, next_round()},
      {3,
       "Jugar",
       0,
       {{"game.anuncio", false},
        {"game.activado", false},
        {"playercontroller.estado", 0},
        {"enemycontroller.estado", 0},
        {"controlador.perdio", false}}},
  };
  for (const auto& c : cases) {
    test::Game g(1280, 720, c.scene);
    g.step();
    // The fields are dirtied after the scene has started and drawn a step, so anything written
    // during start-up is overwritten and the comparison sees only what the click and the scene
    // change do.
    const auto before = dirty_everything();
    g.click(g.button(c.label));
    EXPECT_EQ(g.world().scene_index(), c.next) << c.label << " on scene " << c.scene;
    for (const auto& f : state::fields()) {
      // A banner on the screen clears its flag when its scene goes; that is the banner's write.
      if (f.name == "AnuncioBanner.activado") continue;
      // A listed field must hold the button's value and any other its dirty one, so a surplus
      // write fails as surely as a missing one. After "JugarN2", game.nivel has to be 2, while
      // controlador.Arma, which is not listed, has to be unchanged.
      const auto want = c.writes.count(f.name) ? c.writes.at(f.name) : before.at(f.name);
      EXPECT_EQ(state::get(f.name), want)
          << c.label << " on scene " << c.scene << ": " << f.name << " is " << state::to_string(state::get(f.name));
    }
  }
}

TEST(Menus, RoundBreakClearsTheWaitTextWhenItStarts) {
  test::Game g(1280, 720, -1);
  // The text is put in place before scene 6 starts, so that finding it empty afterwards is the
  // work of that start.
  state::game.wait = "Wait....LOADING....";
  g.rt->start(6);
  g.step();
  EXPECT_EQ(state::game.wait, "");
}

TEST(Menus, BackQuitsFromEveryMenuScreenAndNowhereElse) {
  for (int scene : {0, 1, 3, 4, 5, 6, 7, 8, 2, 10, 11}) {
    test::Game g(1280, 720, scene);
    g.step();
    g.step_with([](dh::engine::InputState& in) { in.press_back(); });
    // Scenes 2, 10 and 11 are the ones that the "JugarN1", "JugarN2" and "JugarN3" buttons lead
    // to; there Back must not quit.
    const bool menu = scene != 2 && scene != 10 && scene != 11;
    EXPECT_EQ(g.world().quit_requested(), menu) << "scene " << scene;
  }
}

TEST(Menus, SalirQuitsAndPrivacyPolicyOpensOnlyWebAddresses) {
  {
    test::Game g(1280, 720, 8);
    g.step();
    g.click(g.button("Salir"));
    EXPECT_TRUE(g.world().quit_requested());
  }
  // Web addresses open; anything else is refused when the scene loads, not on the click.
  const std::pair<std::string, bool> cases[] = {{"https://example.com/privacy", true}, {"HTTP://example.com/p", true},
                                                {"file:///etc/passwd", false},         {"javascript:alert(1)", false},
                                                {"https://example.com/a b", false},    {"http://", false}};
  for (const auto& [url, opens] : cases) {
    test::Game g;
    const nlohmann::json scene = {
        {"objects", {{{"name", "Menu"}, {"components", {{{"type", "inicio"}, {"url1", url}}}}}}}};
    if (!opens) {
      try {
        g.world().load_scene_json(scene, "title.json", 0);
        ADD_FAILURE() << url << " loaded";
      } catch (const dh::engine::LoadError& e) {
        EXPECT_EQ(e.field(), "inicio.url1") << e.what();
      }
      continue;
    }
    g.world().load_scene_json(scene, "title.json", 0);
    g.step();
    g.click(g.button("Privacy Policy"));
    EXPECT_EQ(g.world().opened_urls().size(), 1u) << url;
  }
  // An empty address loads (no page) and the click is refused with a log line.
  test::Game g;
  g.world().load_scene_json({{"objects", {{{"name", "Menu"}, {"components", {{{"type", "inicio"}, {"url1", ""}}}}}}}},
                            "title.json", 0);
  g.step();
  g.click(g.button("Privacy Policy"));
  EXPECT_TRUE(g.world().opened_urls().empty());
  // The refusal has to be the latest log line, and the search from position 0 requires it to begin
  // with these words.
  EXPECT_EQ(g.world().log().lines().back().rfind("Refused to open a web page", 0), 0u);
}

// A finger that went down in one scene and comes up in the next over a button there is not a
// click: the press belongs to the scene it began in (the level-2 intro's and the level-1
// intro's "Salir" stand on the same spot).
TEST(Menus, APressBegunBeforeASceneLoadClicksNothingInTheNewScene) {
  test::Game g(1280, 720, 4);
  g.step();
  const dh::Rect r = g.button("Salir");
  // Button rectangles count y from the top and touches count it from the bottom, so the centre is
  // flipped. Here the button is at x 128 and y 72 + 400 = 472, its centre is at 228 and 522 from
  // the top, and the touch goes to 228 and 720 - 522 = 198.
  const dh::Vec2 at{r.x + r.w / 2, float(g.world().screen_height()) - (r.y + r.h / 2)};
  g.step_with([&](dh::engine::InputState& in) { in.touch(0, dh::input::Phase::Began, at); });
  g.world().request_load(1);
  g.step(2);
  ASSERT_EQ(g.world().scene_index(), 1);
  // The test means something only if the button is at the same height in the new scene; otherwise
  // the finger would come up over empty space and prove nothing.
  EXPECT_EQ(g.button("Salir").y, r.y);
  g.step_with([&](dh::engine::InputState& in) { in.touch(0, dh::input::Phase::Ended, at); });
  g.step();
  EXPECT_FALSE(g.world().quit_requested());
  g.click(g.button("Salir"));  // a press and release in the new scene still clicks
  EXPECT_TRUE(g.world().quit_requested());
}

TEST(Menus, TheTitleTakesThePrivacyAddressFromTheSettings) {
  test::Game g(1280, 720, 0);
  g.step();
  g.click(g.button("Privacy Policy"));
  // Checked with ASSERT because the next line reads the first entry, which does not exist if no
  // page was opened.
  ASSERT_EQ(g.world().opened_urls().size(), 1u);
  EXPECT_EQ(g.world().opened_urls()[0], dh::app::setting("url1"));
}

}  // namespace
