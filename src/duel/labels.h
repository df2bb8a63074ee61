#pragma once
// The duel's touch helpers beside the player fighter: the two on-screen arrow areas and the two
// match-message labels.

#include "platform/animator.h"
#include "platform/catalogue.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/text_label.h"

namespace duel {

/// Tells whether the pointer is over either of two arrow areas (2D boxes in the world's x-y
/// plane) and keeps controlador.derecha / controlador.izquierda set while it is.
class flechas : public dh::Component {
 public:
  dh::Ref<dh::Object> jugador1;       ///< see describe()
  dh::Ref<dh::Object> jugador2;       ///< see describe()
  dh::Ref<dh::Collider2D> pjugador1;  ///< jugador1's 2D box, looked up at scene start
  dh::Ref<dh::Collider2D> pjugador2;  ///< jugador2's 2D box, looked up at scene start
  dh::Ref<dh::Animator> animacion;    ///< this object's Animator, if any; nothing uses it

  /// Tests the pointer against both areas; this component's own tick calls it.
  void tocandopantalla();

  void started() override;
  void tick() override { tocandopantalla(); }
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<flechas>& d);
};

/// Shows " " + game.mensaje (the lost-round message) on the TextLabel of its object, or the
/// win message while a round the player fighter won is ending.
class lefswipe : public dh::Component {
 public:
  dh::Ref<dh::TextLabel> txt;  ///< looked up at scene start

  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<lefswipe>& d);
};

/// Shows " " + game.mensaje2 on the TextLabel of its object (nothing writes that message, so
/// the label reads one space).
class rightsweep : public dh::Component {
 public:
  dh::Ref<dh::TextLabel> txt;  ///< looked up at scene start

  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<rightsweep>& d);
};

}  // namespace duel
