#pragma once
// The duel HUD: both fighters' health and power bars, three fixed images and the round-win
// checkmarks, drawn in the GUI pass from the barravida and game globals. Lengths are pixels;
// the player's bars are drawn from their present lengths (vida, vida3), the AI fighter's from
// their missing lengths (vida2, vida9).

#include <string>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace duel {

/// Where the HUD's fixed boxes stand on a screen W pixels wide: both fighters' health and power
/// bars and portraits. They never move; the extra pictures are laid out around them.
struct HudFixed {
  dh::Rect player_health, player_power, player_portrait;
  dh::Rect ai_health, ai_power, ai_portrait;
};
HudFixed hud_fixed(int W);

/// Where the HUD's extra pictures go on a screen W pixels wide: the middle badge and each
/// side's checkmark boxes ([0] one round win, [1] two). Where the wide layout's spot would
/// cover a bar or a portrait, a smaller spot below the bars.
struct HudExtras {
  dh::Rect vs;
  dh::Rect player[2];
  dh::Rect ai[2];
};
HudExtras hud_extras(int W);

class barravida : public dh::Component {
 public:
  // In the game's order: GUI styles and textures (assets/textures/NAME.png) of every box, each
  // documented once, in describe().
  std::string barravida2;
  std::string barravida1;
  std::string imagenfondo;
  std::string imagenfrente;
  std::string imgvs, imagenvs;
  std::string imgvs2, imagenvs2;
  std::string imgvs4, imagenvs4;
  std::string imgvs444, imagenvs444;
  std::string imgvs4444, imagenvs4444;
  std::string imgvs44, imagenvs44;
  std::string imgvs3, imagenvs3;
  std::string imagenfondo2;
  std::string imagenfrente2;
  std::string barravida3;
  std::string imagenfondo3;
  std::string imagenfrente3;
  std::string barravida9;
  std::string imagenfondo9;
  std::string imagenfrente9;

  void gui() override;
  static void describe(dh::ComponentDef<barravida>& d);
};

}  // namespace duel
