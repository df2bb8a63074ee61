#pragma once
// The eight menu screens. Each draws its buttons in cyan, 200 x 100 pixels at x = width / 10,
// and on a click does its writes in order, with the scene load at its place in the list (a
// load takes effect after the frame, so writes after it still reach the next scene). The Back
// key quits from every menu screen.

#include <string>

#include "platform/catalogue.h"

namespace flow {

/// What every menu screen shares: Back quits, buttons are laid out from the screen size.
class menu : public dh::Component {
 public:
  void tick() override;

 protected:
  /// Sets the cyan content colour; call first in gui().
  static void begin_buttons();
  /// A 200 x 100 button at (width / 10, y).
  static bool button_at(int y, const char* label);
};

/// Title screen.
class inicio : public menu {
 public:
  std::string url1;  ///< see describe()
  inicio();
  void gui() override;
  /// url1 must be a web address the browser will be given (or empty: no page).
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<inicio>& d);
};

/// Level-1 intro: "JugarN1" resets the horde and opens the horde level.
class LoadN1 : public menu {
 public:
  void gui() override;
  static void describe(dh::ComponentDef<LoadN1>&) {}
};

/// Level-2 and level-3 intros ("JugarN2" / "JugarN3"): reset the duel and open its level.
class LoadDuel : public menu {
 public:
  LoadDuel(int level, int scene) : level_(level), scene_(scene) {}
  void gui() override;
  static void describe(dh::ComponentDef<LoadDuel>&) {}

 private:
  int level_, scene_;
};

/// Round breaks inter1..inter3: "Next Round" resets both fighters and reopens the level.
class inter : public menu {
 public:
  bool cargada = false;  ///< see describe()
  explicit inter(int scene) : scene_(scene) {}
  void started() override;
  void gui() override;
  static void describe(dh::ComponentDef<inter>& d);

 private:
  int scene_;
};

/// Game over: "Jugar" clears the loss and returns to the title.
class gameover : public menu {
 public:
  void gui() override;
  static void describe(dh::ComponentDef<gameover>&) {}
};

void register_components(dh::Catalogue& c);

}  // namespace flow
