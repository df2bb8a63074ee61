#pragma once
// Why the horde level was lost, for the game over screen. `Derrota` sits on the survivor and
// writes one line into Derrota.motivo for the first loss it sees: a zombie or an obstacle
// touched (the same names that lose the level), or a target past the red line (a target's z
// below controlador.z, the rule that loses the level). Contacts are seen before the frame's
// ticks, so when a touch and a target crossing come in the same frame the touch is named.
// The level itself is still lost by the rules' own components; this only says why.

#include <string>

#include "platform/catalogue.h"
#include "platform/object.h"

namespace horde {

class Derrota : public dh::Component {
 public:
  // Designer fields, documented in describe().
  std::string texto_diana = "A target crossed the red line";
  std::string texto_zombie = "A zombie caught you";
  std::string texto_obstaculo = "You ran into spikes";
  std::string diana = "Diana";

  void started() override;
  void tick() override;
  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<Derrota>& d);

 private:
  void say(const std::string& why);
};

}  // namespace horde
