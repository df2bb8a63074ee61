#pragma once
// The shared game state: every global field the components cooperate through.
//
// This state is global by design. Components hardly ever call one another; one writes a field
// here and another reads it on its next frame tick, GUI pass or contact. Each record below exists
// exactly once for the whole run, outlives every scene load, and changes only through the writes
// the components make (plus reset_all() in tests). It is not thread-safe: everything runs on the
// one game thread.
//
// Field names, types, order and initial values are the game's own and are used unchanged by
// components, scene files, the console and scenarios (through state/registry.h). Every global is
// constinit, so it holds its initial value before any constructor in any file runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace state {

/// Match-wide state.
struct GameRecord {
  float xw = 0.0f;
  float xe = 0.0f;
  float vidaw1 = 0.0f;
  float vidaw2 = 0.0f;
  float vidaw3 = 0.0f;
  float vidae1 = 0.0f;
  float vidae2 = 0.0f;
  float vidae3 = 0.0f;
  float poder = 0.0f;
  std::int32_t round = 1;           // round breaks so far; nothing resets it
  std::int32_t palomitawarrio = 0;  // player fighter's round wins (checkmarks)
  std::int32_t palomitaenemy = 0;   // AI fighter's round wins in the current match
  std::string cadena;
  std::string wait;
  double Rki = -1.0;
  bool activado = false;  // the interstitial was shown for the current request
  std::string error;
  bool anuncio = false;    // request: show an interstitial now
  std::string mensaje;     // shown by the lefswipe label
  std::string mensaje2;    // shown by the rightsweep label
  std::int32_t nivel = 1;  // current level, 1..3
};

/// The player fighter of the duel.
struct PlayerRecord {
  bool golpeadomsg = false;
  bool comboactivado = false;
  bool combo1 = false;
  bool brinco = false;
  bool caido = false;
  bool perdio = false;
  bool puteado = false;
  float vida = 300.0f;
  bool golpe = false;
  bool poder = false;
  float x = 0.0f;  // world units
};

/// The AI fighter of the duel.
struct EnemyRecord {
  bool activa = false;
  bool aperdido = false;
  bool activapoder = false;
  bool golpe = false;
  bool caido = false;
  bool perdio = false;
  bool puteado = false;
  bool puteadocom = false;
  float vida = 300.0f;
  float x = 0.0f;  // world units
};

/// Animation code forwarded by the player-side animation driver.
struct PlayercontrollerRecord {
  std::int32_t estado = 0;
};

/// Animation code forwarded by the AI-fighter-side animation driver.
struct EnemycontrollerRecord {
  std::int32_t estado = 0;
};

/// Duel HUD bar lengths, in pixels.
struct BarravidaRecord {
  std::int32_t vida = 0;  // 0 until the player fighter is created or a menu sets it
  bool enemigo = false;
  std::int32_t vida2 = 0;
  std::int32_t vidadec = 0;
  std::int32_t energiadec = 0;
  std::int32_t vida3 = 256;
  std::int32_t vida9 = 256;
  std::int32_t modelo = 0;
};

/// The survivor of the horde level.
struct ControladorRecord {
  bool gano = false;
  std::int32_t balas = 100;
  std::int32_t Arma = 0;  // weapon number, 0..5
  bool izquierda = false;
  bool derecha = false;
  float x = 0.0f;  // world units
  std::int32_t moveposicion = 2;
  float z = 0.0f;  // world units
  float salto = 10.0f;
  bool perdio = false;
  std::int32_t contador = 0;
  std::int32_t nivel = 1;
  bool movederecha = false;
  bool moveizquierda = false;
  bool moveadelante = false;
  bool moveatras = false;
  bool boton = false;
  bool saltando = false;
  bool botonpresionado = false;
};

/// The survivor's blocked direction (0 none, 1..4).
struct PlayercollisionRecord {
  std::int32_t colision = 0;
};

/// The single zombie outside the 44 slots.
struct ZombieRecord {
  std::int32_t vida = 30;
  bool perdio = false;
};

/// Hit marker of the single zombie.
struct ZombiecolisionRecord {
  bool golpeado = false;
};

/// Why the horde level was lost, in one line for the game over screen ("" until a loss).
struct DerrotaRecord {
  std::string motivo;
};

/// A banner is showing.
struct AnuncioBannerRecord {
  bool activado = false;
};

/// Zombie slot n, record Zn (the chaser).
struct ZSlotRecord {
  std::int32_t vida = 30;
  bool perdio = false;
  bool activado = false;
};

/// Zombie slot n, record Cn (the hit handler).
struct CSlotRecord {
  bool golpeado = false;
};

/// Zombie slot n, record ECn (the animation driver).
struct ECSlotRecord {
  std::int32_t estado = 0;
};

/// Zombie slots are numbered 2..45, as the scene files and the activators name them.
inline constexpr int kFirstSlot = 2;
inline constexpr int kLastSlot = 45;
inline constexpr int kSlotCount = kLastSlot - kFirstSlot + 1;

/// Reports a slot number outside 2..45 and aborts: such an index is a bug in the caller, and
/// wrapping or clamping it would quietly write another zombie's state.
[[noreturn]] void bad_slot(int n, const char* record);

/// One record per zombie slot, indexed by the slot number itself (2..45), never from 0.
template <class T>
class SlotArray {
 public:
  constexpr explicit SlotArray(const char* record) : record_(record) {}

  T& operator[](int n) { return slots_[index(n)]; }
  const T& operator[](int n) const { return slots_[index(n)]; }

  /// Puts every slot back to its initial value.
  void reset() { slots_.fill(T{}); }

 private:
  std::size_t index(int n) const {
    if (n < kFirstSlot || n > kLastSlot) bad_slot(n, record_);
    return static_cast<std::size_t>(n - kFirstSlot);
  }

  std::array<T, kSlotCount> slots_{};
  const char* record_;  // "Z", "C" or "EC", for the error message
};

inline constinit GameRecord game{};
inline constinit PlayerRecord player{};
inline constinit EnemyRecord enemy{};
inline constinit PlayercontrollerRecord playercontroller{};
inline constinit EnemycontrollerRecord enemycontroller{};
inline constinit BarravidaRecord barravida{};
inline constinit ControladorRecord controlador{};
inline constinit PlayercollisionRecord playercollision{};
inline constinit ZombieRecord Zombie{};
inline constinit ZombiecolisionRecord Zombiecolision{};
inline constinit AnuncioBannerRecord AnuncioBanner{};
inline constinit DerrotaRecord Derrota{};

inline constinit SlotArray<ZSlotRecord> Z{"Z"};
inline constinit SlotArray<CSlotRecord> C{"C"};
inline constinit SlotArray<ECSlotRecord> EC{"EC"};

}  // namespace state
