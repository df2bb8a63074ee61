#pragma once
// The AI fighter of a duel. Every tick it runs one decision procedure: end a round the player
// lost, or lie knocked out while the player fighter ends a round it won; run the effect lock, energy and power-cooldown
// timers; carry out or start a power move; play out a knockdown; publish its x; then walk toward the player fighter or,
// inside its attack window, draw attacks from the level's table. It moves itself in fixed steps per tick along world x,
// from the larger-x side: walking lowers x, being pushed back raises it.

#include "effects/spawner.h"
#include "platform/catalogue.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace duel {

class enemy : public effects::EffectSpawner {
 public:
  enemy() : EffectSpawner(Variant::Enemy) {}

  // In the game's order. Timers are seconds.
  bool sonido = false;     ///< effect lock: an attack or knockdown spawned a copy
  float tiemposonido = 0;  ///< seconds since the lock was set
  // The effects it spawns, designer fields: what each is for is said once, in describe().
  const dh::Template* scaido = nullptr;
  const dh::Template* eas = nullptr;
  const dh::Template* eat = nullptr;
  const dh::Template* eat2 = nullptr;
  dh::Ref<dh::Object> pscaido, peas, peat, peat2;  ///< the last copy of each; nothing reads them
  bool ganado = false;                             ///< this scene's lost round is counted already
  float tiempoperder = 0;                          ///< seconds since the player fighter lost the round
  float tiempoenergia = 0;                         ///< seconds toward the next energy gain
  float energia = 0;                               ///< energy: +50 every 2 s below 200; a power move costs 50
  bool animestate = false;                         ///< an attack decision is in force
  float tiempoanim = 0;                            ///< seconds since the last attack decision
  float R1 = 0;                                    ///< first draw of the current attack decision
  int RP = 1;                                      ///< seconds: length of the power cooldown
  float randomp = 0;                               ///< last cooldown draw
  bool randompoder = false;                        ///< a cooldown length was drawn for the running cooldown
  float tiempoactivapoder = 0;                     ///< seconds of cooldown so far
  float accion = 0;                                ///< last power-trigger draw
  float accion2 = 0;                               ///< second draw of the current attack decision
  bool poder = false;                              ///< a power move is under way
  float tiempopoder = 0;                           ///< seconds since the power move began
  float tiempocaido = 0;                           ///< seconds since the knockdown began
  bool corriendo = true;                           ///< walking toward the player fighter
  // Declared by the game; they take part in nothing.
  const dh::Template* ehit = nullptr;
  dh::Ref<dh::Object> pehit;
  float accion1 = 0;
  float tiempohit = 0;

  void started() override { setup(); }
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<enemy>& d);

 private:
  bool round_end(float dt);
  void power_move(float dt);
  void power_trigger();
  void knockdown(float dt);
  void attack_decision(float dt);
  /// Moves by d world units along x, from the position as it is now.
  void move_x(float d);
  /// Spawns a copy of t beside the fighter unless the effect lock is set; the copy or null.
  dh::Object* spawn_effect(const dh::Template* t);
};

}  // namespace duel
