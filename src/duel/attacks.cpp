#include "duel/attacks.h"

namespace duel {

int band(float u) {
  if (u > 0 && u < 0.2f) return 1;
  if (u > 0.2f && u < 0.4f) return 2;
  if (u > 0.4f && u < 0.6f) return 3;
  if (u > 0.6f && u < 0.9f) return 4;
  if (u > 0.9f) return 5;
  return 0;
}

namespace {
constexpr Attack n(int code) { return {Effect::None, code}; }
constexpr Attack eas(int code) { return {Effect::eas, code}; }
constexpr Attack eat(int code) { return {Effect::eat, code}; }
constexpr Attack eat2(int code) { return {Effect::eat2, code}; }
}  // namespace

// Rows: band of the first draw; columns: band of the second.
const Attack kAttacks[3][5][5] = {
    {
        // level 1
        {n(0), n(5), n(0), eas(4), n(0)},
        {n(0), eat2(2), n(0), n(0), n(0)},
        {n(0), n(0), n(0), eat(1), n(0)},
        {n(0), n(5), n(0), n(0), n(0)},
        {n(5), n(0), eat2(2), n(0), n(0)},
    },
    {
        // level 2
        {n(0), n(5), n(0), eas(4), n(0)},
        {eat(1), eat2(2), n(5), n(0), n(0)},
        {n(0), n(0), n(0), eat(1), n(0)},
        {n(0), n(5), n(0), eas(3), n(0)},
        {n(5), n(0), eat2(2), n(0), n(0)},
    },
    {
        // level 3
        {eas(4), n(5), eas(4), eas(4), eas(4)},
        {eat(1), eat2(2), n(5), eat(1), n(0)},
        {n(0), eat(1), eat(1), eat(1), n(5)},
        {n(0), n(5), n(5), eas(3), n(5)},
        {n(5), n(0), eat2(2), n(5), n(0)},
    },
};

const Attack* attack_for(int level, int band1, int band2) {
  if (level < 1 || level > 3 || band1 < 1 || band1 > 5 || band2 < 1 || band2 > 5) return nullptr;
  return &kAttacks[level - 1][band1 - 1][band2 - 1];
}

int cooldown_for(int b) {
  switch (b) {
    case 1:
    case 2:
      return 5;
    case 3:
      return 9;
    case 4:
      return 7;
    default:
      return 0;
  }
}

}  // namespace duel
