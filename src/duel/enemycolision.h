#pragma once
// A target of the horde level: the survivor's orange bullet destroys it (one more on the
// target count, an explosion where the designer put `posicion`), and a target that gets past
// the survivor's published z loses the level.

#include "platform/catalogue.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace duel {

class enemycolision : public dh::Component {
 public:
  /// The projectile copy that destroys a target.
  static constexpr const char* kBullet = "vfx_Projectile_BulletSkill01_Orange(Clone)";

  dh::Ref<dh::Object> posicion;          ///< see describe()
  const dh::Template* sexplo = nullptr;  ///< see describe()
  dh::Ref<dh::Object> psexplo;           ///< the last explosion spawned; nothing reads it
  float z = 0;                           ///< see describe()

  void tick() override;
  void contact_began(const dh::Contact& c) override;
  static void describe(dh::ComponentDef<enemycolision>& d);
};

}  // namespace duel
