#pragma once
// The horde level's text labels, rewritten from the shared state on every tick: the bullet
// count, the target count (twice: `textzombies` and `txtdebug`), the single zombie's health and
// each zombie slot's health (TN).

#include <string>

#include "platform/catalogue.h"
#include "platform/object.h"
#include "platform/text_label.h"

namespace horde {

/// What each label shows; numbers in plain decimal. The "/6" is fixed text: it counts nothing.
std::string bullets_text(int balas);     ///< "Bullet: 100"
std::string targets_text(int contador);  ///< "Zombies 0/6"
std::string health_text(int vida);       ///< "+30", "+-14"

/// Base of the labels: the TextLabel on their own object, taken at scene start.
class HordeText : public dh::Component {
 public:
  dh::Ref<dh::TextLabel> txt;

  void started() override;
  void tick() override;
  dh::Problem validate() const override;

 protected:
  virtual std::string text() const = 0;
};

/// "Bullet: " and controlador.balas.
class txtbaalas : public HordeText {
 public:
  static void describe(dh::ComponentDef<txtbaalas>& d);

 protected:
  std::string text() const override;
};

/// "Zombies ", controlador.contador and "/6"; `txtdebug` shows the same.
class textzombies : public HordeText {
 public:
  static void describe(dh::ComponentDef<textzombies>& d);

 protected:
  std::string text() const override;
};

/// "+" and Zombie.vida, the single zombie's health.
class textxombievida : public HordeText {
 public:
  static void describe(dh::ComponentDef<textxombievida>& d);

 protected:
  std::string text() const override;
};

/// The gun in hand by its name (controlador.Arma), and plainly when its bullets are gone: then
/// the label turns to `color_sin_balas` and says so, until a pickup gives bullets again.
class txtarma : public HordeText {
 public:
  // Designer fields, documented in describe().
  std::string arma0 = "Rifle", arma1 = "Orb launcher", arma2 = "Shotgun", arma3 = "Crossbow", arma4 = "Flamethrower",
              arma5 = "Cannon";
  std::string sin_balas = "out of bullets: pick up a weapon";
  dh::Color color_sin_balas{1, 0.25f, 0.2f, 1};

  void started() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<txtarma>& d);

 protected:
  std::string text() const override;

 private:
  dh::Color color_{1, 1, 1, 1};  // the label's own colour, while there are bullets
};

/// Derrota.motivo: why the horde level was lost (the game over screen).
class txtderrota : public HordeText {
 public:
  static void describe(dh::ComponentDef<txtderrota>& d);

 protected:
  std::string text() const override;
};

/// TN: "+" and ZN.vida, the health of zombie slot n.
class SlotHealthText : public HordeText {
 public:
  explicit SlotHealthText(int slot) : slot_(slot) {}
  int slot() const { return slot_; }
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<SlotHealthText>& d);

 protected:
  std::string text() const override;

 private:
  int slot_;
};

}  // namespace horde
