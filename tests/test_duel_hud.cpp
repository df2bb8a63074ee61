// The duel HUD's draw list on a 1280-pixel-wide screen: where each bar front is clipped for the
// bar globals, which checkmarks show for the round-win counts, and the two lengths it writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duel/barravida.h"
#include "duel_arena.h"
#include "platform/gui.h"

namespace {

using test::comp;

nlohmann::json hud() {
  nlohmann::json f;
  for (const char* s : {"barravida1", "barravida2", "barravida3", "barravida9", "imgvs", "imgvs3"}) f[s] = s;
  return {{"objects", {{{"name", "HUD"}, {"components", {comp("barravida", f)}}}}}};
}

struct Hud {
  test::Bare bare;
  explicit Hud(int width = 1280, int height = 720) {
    bare.world->set_screen(width, height);
    bare.load(hud());
    // Every texture named after its field, so the draw list says which box is which. Set after
    // the load, as the inspector would in play: the load itself would look for those files.
    // A box whose field is not declared a texture keeps no name and is not found below.
    dh::Component* c = bare.world->resolve("HUD")->find_component("barravida");
    for (const dh::FieldInfo& f : c->info()->fields)
      if (f.texture) *static_cast<std::string*>(f.address(*c)) = f.name;
  }
  std::vector<dh::gui::DrawCmd> pass() {
    bare.step();
    return bare.world->gui().last_list();
  }
  static const dh::gui::DrawCmd* find(const std::vector<dh::gui::DrawCmd>& list, const std::string& texture) {
    for (auto& d : list)
      if (d.kind == dh::gui::DrawKind::Box && d.texture == texture) return &d;
    return nullptr;
  }
};

void expect_rect(const dh::Rect& r, dh::Rect want, const std::string& what) {
  EXPECT_EQ(r, want) << what << ": got (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

TEST(DuelHud, BarFrontsAreFullBoxesClippedToTheirLengths) {
  Hud h;
  state::barravida.vida = 150;
  state::barravida.vida2 = 100;
  state::barravida.vida9 = 56;
  state::barravida.vida3 = 0;
  const auto list = h.pass();
  struct Want {
    const char* texture;
    dh::Rect rect, clip;
  } wants[] = {
      // Left health: the front's left half.
      {"imagenfondo", {100, 10, 300, 40}, {100, 10, 300, 40}},
      {"imagenfrente", {100, 10, 300, 40}, {100, 10, 150, 40}},
      {"imagenvs", {0, 10, 100, 100}, {0, 10, 100, 100}},
      // Right health: its group runs past the screen's edge; the front starts 100 in and shows
      // from there to the bar's end.
      {"imagenfondo2", {980, 10, 300, 40}, {980, 10, 300, 40}},
      {"imagenfrente2", {1080, 10, 300, 40}, {1080, 10, 200, 40}},
      {"imagenvs4", {880, 10, 100, 100}, {880, 10, 100, 100}},
      {"imagenvs3", {640, 10, 100, 100}, {640, 10, 100, 100}},
      // Left power at 0: only the background.
      {"imagenfondo3", {100, 30, 256, 40}, {100, 30, 256, 40}},
      {"imagenfrente3", {100, 30, 256, 40}, {100, 30, 0, 40}},
      // Right power after four gains: the front covers the bar's last 200 pixels.
      {"imagenfondo9", {1024, 30, 256, 40}, {1024, 30, 256, 40}},
      {"imagenfrente9", {1080, 30, 256, 40}, {1080, 30, 200, 40}},
  };
  size_t order = 0;
  for (const Want& w : wants) {
    const dh::gui::DrawCmd* d = Hud::find(list, w.texture);
    ASSERT_NE(d, nullptr) << w.texture;
    expect_rect(d->rect, w.rect, std::string(w.texture) + " rect");
    expect_rect(d->clip, w.clip, std::string(w.texture) + " clip");
    // Drawn in this order: the power bars over the health bars.
    const size_t at = size_t(d - list.data());
    EXPECT_GE(at, order) << w.texture;
    order = at;
  }
  EXPECT_EQ(Hud::find(list, "imagenfrente")->style, "barravida1");
  EXPECT_EQ(state::barravida.vidadec, 200);
  EXPECT_EQ(state::barravida.energiadec, 200);
}

TEST(DuelHud, FrontsAtTheirEndsAndBeyond) {
  Hud h;
  struct Case {
    int vida, vida2, vida9;
    float left_w, right_w, power_w;  // visible widths of the three fronts, pixels
  } cases[] = {
      {300, 0, 256, 300, 300, 0},  // a fresh round: full health bars, an empty AI power bar
      {0, 300, 0, 0, 0, 256},
      {-10, 310, 256, 0, 0, 0},    // hits go on counting past the ends
      {400, 0, 256, 300, 300, 0},  // more than 300 still shows the bar's 300 pixels
  };
  for (const Case& c : cases) {
    state::barravida.vida = c.vida;
    state::barravida.vida2 = c.vida2;
    state::barravida.vida9 = c.vida9;
    const auto list = h.pass();
    auto width = [&](const char* t) { return std::max(0.0f, Hud::find(list, t)->clip.w); };
    EXPECT_FLOAT_EQ(width("imagenfrente"), c.left_w) << c.vida;
    EXPECT_FLOAT_EQ(width("imagenfrente2"), c.right_w) << c.vida2;
    EXPECT_FLOAT_EQ(width("imagenfrente9"), c.power_w) << c.vida9;
    EXPECT_EQ(state::barravida.vidadec, 300 - c.vida2);
    EXPECT_EQ(state::barravida.energiadec, 256 - c.vida9);
  }
}

// On a screen wide enough for the top row (1920, a landscape phone's), the checkmarks stand
// where the wide layout puts them.
TEST(DuelHud, CheckmarksShowOneBoxForOneOrTwoWinsAndNoneOtherwise) {
  Hud h(1920, 1080);
  struct Case {
    int enemy_wins, player_wins;
    std::vector<std::pair<const char*, float>> shown;  // texture, group x
  } cases[] = {
      {0, 0, {}},
      {1, 0, {{"imagenvs44", 1260}}},
      {2, 0, {{"imagenvs2", 1160}}},
      {3, 0, {}},
      {0, 1, {{"imagenvs444", 660}}},
      {0, 2, {{"imagenvs4444", 760}}},
      {2, 1, {{"imagenvs2", 1160}, {"imagenvs444", 660}}},
  };
  for (const Case& c : cases) {
    state::game.palomitaenemy = c.enemy_wins;
    state::game.palomitawarrio = c.player_wins;
    const auto list = h.pass();
    for (const char* t : {"imagenvs44", "imagenvs2", "imagenvs444", "imagenvs4444"}) {
      const dh::gui::DrawCmd* d = Hud::find(list, t);
      const auto it = std::find_if(c.shown.begin(), c.shown.end(), [&](auto& s) { return std::string(s.first) == t; });
      if (it == c.shown.end()) {
        EXPECT_EQ(d, nullptr) << t << " at " << c.enemy_wins << "/" << c.player_wins;
      } else {
        ASSERT_NE(d, nullptr) << t;
        expect_rect(d->rect, {it->second, 10, 100, 100}, t);
      }
    }
  }
}

bool overlap(const dh::Rect& a, const dh::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// However wide the window, the middle badge and the checkmarks never cover a bar or a portrait:
// narrower than the wide layout needs, they move below the bars, each side's two spots together.
TEST(DuelHud, TheBadgeAndTheCheckmarksNeverCoverTheBarsOrThePortraits) {
  const char* fixed[] = {"imagenfondo", "imagenfondo2", "imagenfondo3", "imagenfondo9", "imagenvs", "imagenvs4"};
  const char* extras[] = {"imagenvs3", "imagenvs44", "imagenvs2", "imagenvs444", "imagenvs4444"};
  for (int width : {800, 900, 1024, 1280, 1366, 1400, 1598, 1599, 1920, 2560}) {
    SCOPED_TRACE(width);
    Hud h(width, 640);
    std::vector<dh::gui::DrawCmd> seen;
    for (auto [enemy_wins, player_wins] : {std::pair{1, 1}, std::pair{2, 2}}) {
      state::game.palomitaenemy = enemy_wins;
      state::game.palomitawarrio = player_wins;
      const auto list = h.pass();
      for (const char* e : extras) {
        const dh::gui::DrawCmd* d = Hud::find(list, e);
        if (!d) continue;
        seen.push_back(*d);
        EXPECT_GE(d->rect.x, 0) << e;
        EXPECT_LE(d->rect.x + d->rect.w, width) << e;
        for (const char* f : fixed) EXPECT_FALSE(overlap(d->rect, Hud::find(list, f)->rect)) << e << " covers " << f;
      }
    }
    ASSERT_EQ(seen.size(), 6u) << "each pass: the badge and one checkmark box a side";
    for (size_t i = 0; i < seen.size(); ++i) {
      for (size_t j = i + 1; j < seen.size(); ++j) {
        if (seen[i].texture == seen[j].texture) continue;
        EXPECT_FALSE(overlap(seen[i].rect, seen[j].rect)) << seen[i].texture << " and " << seen[j].texture;
      }
    }
    // Where the wide layout's top row has room, the pictures stand in it: the badge from 1000
    // pixels, the player's checkmarks from 1400, the AI fighter's from 1599.
    const duel::HudExtras e = duel::hud_extras(width);
    EXPECT_EQ(e.vs.y == 10, width >= 1000);
    EXPECT_EQ(e.player[0].y == 10, width >= 1400);
    EXPECT_EQ(e.ai[0].y == 10, width >= 1599);
  }
}

TEST(DuelHud, EveryPassDrawsTheSamePictureAndWritesTheSameLengths) {
  Hud h;
  state::barravida.vida = 120;
  state::barravida.vida2 = 30;
  state::barravida.vida9 = 106;
  const auto first = h.pass();
  const int vidadec = state::barravida.vidadec, energiadec = state::barravida.energiadec;
  const auto second = h.pass();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].rect, second[i].rect);
    EXPECT_EQ(first[i].clip, second[i].clip);
    EXPECT_EQ(first[i].texture, second[i].texture);
  }
  EXPECT_EQ(state::barravida.vidadec, vidadec);
  EXPECT_EQ(state::barravida.energiadec, energiadec);
  EXPECT_EQ(vidadec, 270);
  EXPECT_EQ(energiadec, 150);
}

}  // namespace
