#pragma once
// Sound effects on SDL2 audio. Every sound is synthesized in code (envelopes, noise, pitch
// sweeps) into a mono float buffer; a small mixer adds the playing voices in SDL's audio
// callback. Headless runs open no device: plays are only counted, for tests and the dump.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/world.h"
#include "platform/audio.h"

namespace dh::engine {

/// Samples per second of every synthesized sound and of the device stream.
constexpr int kSampleRate = 44100;

/// A mono sound, samples in -1..1 at kSampleRate.
using SoundBuffer = std::vector<float>;

/// The named built-in sound, made afresh (the same samples every time); empty for an unknown
/// name.
SoundBuffer synthesize(std::string_view name);

/// Adds playing voices together. Not thread-safe: the owner locks around it when a device
/// callback runs it.
class Mixer {
 public:
  /// Most voices at once; a new one past this drops the oldest one-shot (loops are kept).
  static constexpr size_t kMaxVoices = 24;

  /// Starts a voice; returns its handle (never 0).
  unsigned start(std::shared_ptr<const SoundBuffer> sound, float volume, bool loop);
  void stop(unsigned voice);
  bool playing(unsigned voice) const;
  size_t voice_count() const { return voices_.size(); }
  /// Adds `frames` samples of every voice into out (which the caller has filled, e.g. with
  /// zeros) and moves the voices on; finished one-shots go.
  void mix(float* out, int frames);

 private:
  struct Voice {
    unsigned id;
    std::shared_ptr<const SoundBuffer> sound;
    size_t at;
    float volume;
    bool loop;
  };
  std::vector<Voice> voices_;
  unsigned next_id_ = 1;
};

class AudioSystem : public System {
 public:
  AudioSystem();
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// Opens the audio device and makes the sounds (windowed runs). On failure logs one line and
  /// stays silent; false then.
  bool open_device();
  bool device_open() const { return device_ != 0; }

  /// Starts a sound for a source (null for a one-shot without a component): counts it, and
  /// plays it when a device is open. Returns a voice handle (non-zero even with no device), or
  /// 0 for an unknown sound, which is logged once per name.
  unsigned start(std::string_view sound, float volume, bool loop, AudioSource* owner);
  void stop(unsigned voice);
  /// Times a sound was started in this run.
  int count(std::string_view sound) const;
  /// Voices sounding on the device now (0 with no device).
  size_t voices() const;

  /// Stops the loops of sources that went or sleep.
  void update(float dt) override;
  void scene_unloading() override;
  nlohmann::json report() const override;
  const char* name() const override { return "audio"; }

 private:
  struct Loop {
    unsigned voice;
    Ref<AudioSource> owner;
  };
  void lock() const;
  void unlock() const;

  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool sdl_started_ = false;
  engine::Mixer mixer_;
  std::map<std::string, std::shared_ptr<const engine::SoundBuffer>, std::less<>> sounds_;
  std::map<std::string, int, std::less<>> counts_;
  std::vector<std::string> warned_;
  std::vector<Loop> loops_;
  unsigned next_silent_voice_ = 1;
  float master_volume_ = 1;  // 0..1, from the audio.volume setting
};

}  // namespace dh::engine
