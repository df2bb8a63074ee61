#pragma once
// The duel's hit handlers: projectile copies are told apart by their exact names. Neither
// removes the projectile; its own mover does.

#include "platform/catalogue.h"
#include "platform/object.h"

namespace duel {

/// On the player fighter: the AI fighter's three projectiles take 10 health each.
class PlayerArmasCol : public dh::Component {
 public:
  static constexpr const char* kHurts[] = {"vfx_Projectile_Arrow02_Purple(Clone)", "vfx_Projectile_Arrow02_Red(Clone)",
                                           "vfx_Projectile_Trail07_Green(Clone)"};
  void contact_began(const dh::Contact& c) override;
  static void describe(dh::ComponentDef<PlayerArmasCol>& d);
};

/// On the AI fighter: the player's fireball takes 10 health and knocks it down.
class EnemyArmaCol : public dh::Component {
 public:
  static constexpr const char* kFireball = "vfx_Projectile_Fireball08_OrangeBlue(Clone)";
  void contact_began(const dh::Contact& c) override;
  static void describe(dh::ComponentDef<EnemyArmaCol>& d);
};

}  // namespace duel
