#pragma once
// What happens when the survivor touches something: `playercollision` blocks the direction
// walked into anything solid and turns the goal into a win and a zombie or an obstacle into a
// loss; the weapon pickups hand over a weapon and bullets; the zombie activators wake fixed
// groups of zombie slots. Pickups and activators answer only to the object named "player",
// once, and then remove themselves.

#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace horde {

/// The survivor's contact handler (on the object named "player").
class playercollision : public dh::Component {
 public:
  dh::Ref<dh::Object> posicion;          ///< see describe()
  const dh::Template* sexplo = nullptr;  ///< see describe()
  dh::Ref<dh::Object> psexplo;           ///< the explosion copy spawned last

  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<playercollision>& d);
};

/// One weapon pickup's row: the weapon it selects and the bullets it sets (none: keeps them).
struct PickupRow {
  const char* name;  // the catalogue name, "destroyarma" .. "destroyarma5"
  int arma;
  int balas;  // -1 keeps the survivor's bullets
};
/// destroyarma, destroyarma1 .. destroyarma5, in that order.
const std::vector<PickupRow>& pickup_table();

/// A weapon pickup: sets controlador.Arma and controlador.balas from its row (bullets are
/// replaced, not added), leaves an effect where it stood, and goes.
class WeaponPickup : public dh::Component {
 public:
  explicit WeaponPickup(PickupRow row) : row_(row) {}

  const dh::Template* sexplo = nullptr;  ///< see describe()
  dh::Ref<dh::Object> psexplo;           ///< that effect's copy

  const PickupRow& row() const { return row_; }
  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<WeaponPickup>& d);

 private:
  PickupRow row_;
  bool taken_ = false;  // two contacts in one step must not hand the weapon over twice
};

/// One zombie activator's row: the slots it wakes.
struct ActivatorRow {
  const char* name;  // the catalogue name
  std::vector<int> slots;
};
/// bactivadora, BACTIVADORA2, bactivadoraf.
const std::vector<ActivatorRow>& activator_table();

/// Wakes its row's zombie slots (ZN.activado) when the survivor touches it, and goes.
class ZombieActivator : public dh::Component {
 public:
  explicit ZombieActivator(ActivatorRow row) : row_(std::move(row)) {}

  const ActivatorRow& row() const { return row_; }
  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<ZombieActivator>& d);

 private:
  ActivatorRow row_;
  bool used_ = false;
};

}  // namespace horde
