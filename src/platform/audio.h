#pragma once
/// Sound effects. Every sound is made in code when the audio device opens (no sound files):
/// shot, orb, fireball, explosion, hit, punch, kick, jump, zombie, pickup, click, win, lose.
/// Headless runs hear nothing but count every play, so tests and the state dump can tell what
/// would have sounded. A window without a usable audio device logs one line and stays silent.

#include <string>
#include <string_view>
#include <vector>

#include "platform/catalogue.h"

namespace dh {

class AudioSource : public Component {
 public:
  std::string sound;           ///< one of audio::sound_names(); "" plays nothing
  bool play_on_start = false;  ///< plays once when the scene starts (or the copy is spawned)
  bool loop = false;           ///< repeats until stop() or until the object goes or sleeps
  float volume = 1;            ///< 0 (silent) to 1 (full)

  /// Starts the sound (again, from its beginning, if it is already playing).
  void play();
  /// Stops it now; harmless when it is not playing.
  void stop();
  /// Times play() started the sound since the component was made.
  int plays() const { return plays_; }
  /// A looping sound is going (one-shot sounds are never reported as playing).
  bool looping() const { return voice_ != 0; }

  void started() override;
  void removed() override;
  Problem validate() const override;
  static void describe(ComponentDef<AudioSource>& d);

 private:
  int plays_ = 0;
  unsigned voice_ = 0;  // the mixer's handle of a looping sound, 0 when none
};

/// Plays a sound when a shared-state field turns to a value (a lost round, a won level): the
/// scene says which, no game code needs to know. Checked once a frame, after the ticks; a
/// field that already holds the value when the scene starts does not sound.
class StateSound : public Component {
 public:
  std::string field;  ///< a shared-state field by its registry name ("player.perdio")
  std::string value;  ///< the value as text ("true", "2", "YOU LOSE THE ROUND")
  std::string sound;  ///< one of audio::sound_names()
  float volume = 1;   ///< 0 (silent) to 1 (full)

  void started() override;
  void late_tick() override;
  Problem validate() const override;
  static void describe(ComponentDef<StateSound>& d);

 private:
  bool was_ = false;  // the field held the value at the last look
};

namespace audio {

/// Names of the built-in sounds, in a fixed order.
const std::vector<std::string>& sound_names();
/// Whether a name is one of sound_names().
bool known_sound(std::string_view name);
/// Plays a built-in sound once, without a component (menu clicks); unknown names log a line.
void play(std::string_view sound, float volume = 1);
/// Times a sound was started in this run (components and play() alike).
int play_count(std::string_view sound);

}  // namespace audio

}  // namespace dh
