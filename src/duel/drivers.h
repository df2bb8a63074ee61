#pragma once
// The two fighters' animation drivers: each forwards one shared animation code to the
// parameter "estado" of the Animator on its own object, on every tick, when the code is one its
// character has an animation for. The player-side driver also animates the horde survivor.

#include <cstdint>
#include <span>

#include "platform/animator.h"
#include "platform/catalogue.h"

namespace duel {

/// The fighters' animation codes (assets/anim/fighter.json gives their clips) that the fighters'
/// own rules set by name; the blows and casts take theirs from the attack table.
namespace fighter_code {
inline constexpr int kIdle = 0;
inline constexpr int kWalk = 6;
inline constexpr int kKnockedDown = 8;
inline constexpr int kPowerMove = 9;
}  // namespace fighter_code

/// The codes the player-side driver forwards, in the order it tries them.
inline constexpr int kPlayerCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  70,  8,   9,   10,
                                       11, 12, 13, 14, 15, 16, 17, 18, 200, 300, 100, 500};
/// The codes the AI-fighter-side driver forwards: the same without 70 and 500.
inline constexpr int kEnemyCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 200, 300, 100};

/// Sets "estado" on anim to code when code is one of codes; anything else leaves it alone.
void forward_code(dh::Animator* anim, std::int32_t code, std::span<const int> codes);

class playercontroller : public dh::Component {
 public:
  dh::Ref<dh::Animator> anim;  ///< the Animator on this object, looked up at scene start

  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<playercontroller>& d);
};

class enemycontroller : public dh::Component {
 public:
  dh::Ref<dh::Animator> anim;  ///< the Animator on this object, looked up at scene start

  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<enemycontroller>& d);
};

}  // namespace duel
