#pragma once
// The scene table's indices by name. scenes/index.json says which file each one opens; a test
// checks the two agree. Index 9 is free.

namespace flow::scenes {

inline constexpr int kTitle = 0;     ///< inicio: Jugar, Privacy Policy, Salir
inline constexpr int kLoadN1 = 1;    ///< the level-1 intro
inline constexpr int kHorde = 2;     ///< the horde level
inline constexpr int kGameOver = 3;  ///< a lost horde level ends here
inline constexpr int kLoadN2 = 4;    ///< the level-2 intro: after a won horde level or a lost duel match
inline constexpr int kLoadN3 = 5;    ///< the level-3 intro
inline constexpr int kInter2 = 6;    ///< round break 2
inline constexpr int kInter3 = 7;    ///< round break 3
inline constexpr int kInter1 = 8;    ///< round break 1
inline constexpr int kDuel2 = 10;    ///< the level-2 duel
inline constexpr int kDuel3 = 11;    ///< the level-3 duel

/// The scenes a mode is played in (the rest are menus).
constexpr bool is_duel(int scene) { return scene == kDuel2 || scene == kDuel3; }

}  // namespace flow::scenes
