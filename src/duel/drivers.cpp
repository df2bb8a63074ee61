/*
 * Passes each fighter's shared animation code on to the Animator beside the driver. A driver looks
 * its Animator up once in started(); on each tick it hands that, the code from the shared state
 * and its own list of accepted codes to forward_code().
 */
#include "duel/drivers.h"

#include <algorithm>

#include "platform/object.h"
#include "state/state.h"

namespace duel {

namespace {
constexpr const char* kNoAnimator = "needs an Animator on the same object";
}

void forward_code(dh::Animator* anim, std::int32_t code, std::span<const int> codes) {
  // Without an Animator the call does nothing, so tick() needs no check of its own.
  if (!anim) return;
  // Set on every tick, also when unchanged: the Animator keeps a playing clip running.
  if (std::find(codes.begin(), codes.end(), code) != codes.end()) anim->set_int("estado", code);
}

void playercontroller::describe(dh::ComponentDef<playercontroller>& d) {
  d.doc("Forwards playercontroller.estado to this object's Animator parameter \"estado\".");
}
void playercontroller::started() { anim = dh::Ref<dh::Animator>(object().find<dh::Animator>()); }
void playercontroller::tick() { forward_code(anim.get(), state::playercontroller.estado, kPlayerCodes); }
dh::Problem playercontroller::validate() const {
  if (object().find<dh::Animator>()) return {};
  return {"", kNoAnimator};
}

void enemycontroller::describe(dh::ComponentDef<enemycontroller>& d) {
  d.doc("Forwards enemycontroller.estado to this object's Animator parameter \"estado\".");
}
void enemycontroller::started() { anim = dh::Ref<dh::Animator>(object().find<dh::Animator>()); }
// A code of 70 is not in kEnemyCodes, so "estado" keeps its previous value here.
void enemycontroller::tick() { forward_code(anim.get(), state::enemycontroller.estado, kEnemyCodes); }
dh::Problem enemycontroller::validate() const {
  if (object().find<dh::Animator>()) return {};
  return {"", kNoAnimator};
}

}  // namespace duel
