#include "duel/barravida.h"

#include "platform/gui.h"
#include "state/state.h"

namespace duel {

void barravida::describe(dh::ComponentDef<barravida>& d) {
  d.doc("Duel HUD: health and power bars of both fighters, fixed images, round-win checkmarks.");
  using B = barravida;
  d.field("barravida2", &B::barravida2, "style: right health bar");
  d.field("barravida1", &B::barravida1, "style: left health bar");
  d.field("imagenfondo", &B::imagenfondo, "left health bar background").texture();
  d.field("imagenfrente", &B::imagenfrente, "left health bar front").texture();
  d.field("imgvs", &B::imgvs, "style: top-left image");
  d.field("imagenvs", &B::imagenvs, "top-left image").texture();
  d.field("imgvs2", &B::imgvs2, "style: AI fighter's two-win checkmark");
  d.field("imagenvs2", &B::imagenvs2, "AI fighter's two-win checkmark").texture();
  d.field("imgvs4", &B::imgvs4, "style: image left of the right health bar");
  d.field("imagenvs4", &B::imagenvs4, "image left of the right health bar").texture();
  d.field("imgvs444", &B::imgvs444, "style: player's one-win checkmark");
  d.field("imagenvs444", &B::imagenvs444, "player's one-win checkmark").texture();
  d.field("imgvs4444", &B::imgvs4444, "style: player's two-win checkmark");
  d.field("imagenvs4444", &B::imagenvs4444, "player's two-win checkmark").texture();
  d.field("imgvs44", &B::imgvs44, "style: AI fighter's one-win checkmark");
  d.field("imagenvs44", &B::imagenvs44, "AI fighter's one-win checkmark").texture();
  d.field("imgvs3", &B::imgvs3, "style: middle image");
  d.field("imagenvs3", &B::imagenvs3, "middle image").texture();
  d.field("imagenfondo2", &B::imagenfondo2, "right health bar background").texture();
  d.field("imagenfrente2", &B::imagenfrente2, "right health bar front").texture();
  d.field("barravida3", &B::barravida3, "style: left power bar");
  d.field("imagenfondo3", &B::imagenfondo3, "left power bar background").texture();
  d.field("imagenfrente3", &B::imagenfrente3, "left power bar front").texture();
  d.field("barravida9", &B::barravida9, "style: right power bar");
  d.field("imagenfondo9", &B::imagenfondo9, "right power bar background").texture();
  d.field("imagenfrente9", &B::imagenfrente9, "right power bar front").texture();
}

namespace {

dh::Rect r(int x, int y, int w, int h) { return {float(x), float(y), float(w), float(h)}; }

// An image filling a group of its own.
void image(const dh::Rect& at, const std::string& texture, const std::string& style) {
  dh::gui::begin_group(at);
  dh::gui::box({0, 0, at.w, at.h}, texture, style);
  dh::gui::end_group();
}

bool overlap(const dh::Rect& a, const dh::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

HudFixed hud_fixed(int W) {
  // The power bars lie over the lower 20 pixels of the health bars.
  return {r(100, 10, 300, 40),     r(100, 30, 256, 40),     r(0, 10, 100, 100),
          r(W - 300, 10, 300, 40), r(W - 256, 30, 256, 40), r(W - 400, 10, 100, 100)};
}

HudExtras hud_extras(int W) {
  const int half = W / 2;
  const HudFixed f = hud_fixed(W);
  const dh::Rect fixed[] = {f.player_health, f.player_power, f.player_portrait, f.ai_health, f.ai_power, f.ai_portrait};
  auto clear = [&](std::initializer_list<dh::Rect> rects) {
    for (const dh::Rect& a : rects)
      for (const dh::Rect& b : fixed)
        if (overlap(a, b)) return false;
    return true;
  };
  // The top row is laid out for a wide phone screen; narrower, a picture there would cover a
  // bar or a portrait, and it moves to a smaller spot below the bars instead: the badge under
  // the middle, each side's checkmarks under its own bar (a side's two spots move together,
  // so a second win does not jump between rows).
  HudExtras e{r(half, 10, 100, 100),
              {r(half - 300, 10, 100, 100), r(half - 200, 10, 100, 100)},
              {r(half + 300, 10, 100, 100), r(half + 200, 10, 100, 100)}};
  if (!clear({e.vs})) e.vs = r(half - 35, 115, 70, 70);
  if (!clear({e.player[0], e.player[1]}) || overlap(e.player[1], e.vs)) {
    e.player[0] = r(110, 75, 50, 50);
    e.player[1] = r(170, 75, 50, 50);
  }
  if (!clear({e.ai[0], e.ai[1]}) || overlap(e.ai[1], e.vs)) {
    e.ai[0] = r(W - 60, 75, 50, 50);
    e.ai[1] = r(W - 120, 75, 50, 50);
  }
  return e;
}

void barravida::gui() {
  auto& bar = state::barravida;
  const int W = dh::gui::screen_width();
  const HudFixed f = hud_fixed(W);

  // Left health bar: a full-size front clipped to its first `vida` pixels.
  dh::gui::begin_group(f.player_health);
  dh::gui::box(r(0, 0, 300, 40), imagenfondo, barravida1);
  dh::gui::begin_group(r(0, 0, bar.vida, 40));
  dh::gui::box(r(0, 0, 300, 40), imagenfrente, barravida1);
  dh::gui::end_group();
  dh::gui::end_group();

  image(f.player_portrait, imagenvs, imgvs);

  // Right health bar: its group runs to the screen's width; the front starts `vida2` pixels in
  // and the bar empties from its left end.
  dh::gui::begin_group({f.ai_health.x, f.ai_health.y, float(W), f.ai_health.h});
  dh::gui::box(r(0, 0, 300, 40), imagenfondo2, barravida2);
  bar.vidadec = 300 - bar.vida2;
  dh::gui::begin_group(r(bar.vida2, 0, 300 - bar.vida2, 40));
  dh::gui::box(r(0, 0, 300, 40), imagenfrente2, barravida2);
  dh::gui::end_group();
  dh::gui::end_group();

  image(f.ai_portrait, imagenvs4, imgvs4);

  const HudExtras extra = hud_extras(W);
  if (state::game.palomitaenemy == 1) image(extra.ai[0], imagenvs44, imgvs44);
  if (state::game.palomitaenemy == 2) image(extra.ai[1], imagenvs2, imgvs2);
  if (state::game.palomitawarrio == 1) image(extra.player[0], imagenvs444, imgvs444);
  if (state::game.palomitawarrio == 2) image(extra.player[1], imagenvs4444, imgvs4444);

  image(extra.vs, imagenvs3, imgvs3);

  dh::gui::begin_group(f.player_power);
  dh::gui::box(r(0, 0, 256, 40), imagenfondo3, barravida3);
  dh::gui::begin_group(r(0, 0, bar.vida3, 40));
  dh::gui::box(r(0, 0, 256, 40), imagenfrente3, barravida3);
  dh::gui::end_group();
  dh::gui::end_group();

  dh::gui::begin_group({f.ai_power.x, f.ai_power.y, float(W), f.ai_power.h});
  dh::gui::box(r(0, 0, 256, 40), imagenfondo9, barravida9);
  bar.energiadec = 256 - bar.vida9;
  dh::gui::begin_group(r(bar.vida9, 0, 256 - bar.vida9, 40));
  dh::gui::box(r(0, 0, 256, 40), imagenfrente9, barravida9);
  dh::gui::end_group();
  dh::gui::end_group();
}

}  // namespace duel
