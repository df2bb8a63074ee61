#pragma once
// The AI fighter's dice: the five bands a draw falls in, the cooldown lengths, and the attack
// tables of the three levels as one block of data.

#include <cstdint>

namespace duel {

/// The band of a draw u in [0, 1]: 1 for 0 < u < 0.2, 2 for 0.2 < u < 0.4, 3 for 0.4 < u < 0.6,
/// 4 for 0.6 < u < 0.9, 5 for u > 0.9; 0 (no band) on any bound, 0 included.
int band(float u);

/// The effect an attack cell spawns, if any.
enum class Effect : std::uint8_t { None, eas, eat, eat2 };

/// One cell: spawn `effect` (subject to the effect lock), then set the animation code.
struct Attack {
  Effect effect = Effect::None;
  int code = 0;
};

/// kAttacks[level - 1][band of the first draw - 1][band of the second draw - 1].
extern const Attack kAttacks[3][5][5];

/// The cell for a level (1..3) and two bands (1..5); nullptr outside those ranges.
const Attack* attack_for(int level, int band1, int band2);

/// Seconds of power cooldown for a cooldown draw's band; 0 means the length stays as it was
/// (band 5, or a draw on a bound).
int cooldown_for(int band);

}  // namespace duel
