// Sections, in order:
//   synthesis  every built-in sound made in code (noise, oscillators, envelopes, tunes)
//   mixer      voices mixed into the device's buffer
//   system     the SDL device, volume, play counts
//   parts      AudioSource and StateSound

// Sound effects: the AudioSource part, the synthesized sounds, the mixer and the SDL device.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/audio/audio_system.h"
#include "engine/io/stderr_capture.h"
#include "engine/scene/state_watch.h"
#include "state/registry.h"

namespace dh::engine {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kRate = float(kSampleRate);

// The engine's own noise: a fixed LCG, so a sound is the same every run and never touches the
// game's random draws.
struct Noise {
  // Every sound function makes its own Noise from this same start state, so a sound's samples do
  // not depend on which sounds were made before it.
  uint32_t state = 0x12345678u;
  float next() {
    state = state * 1664525u + 1013904223u;
    // The low 8 bits of an LCG are its least random, so they are dropped. The 24 bits left fit a
    // float exactly: 0 gives -1, 2^23 gives 0, and the largest value stays just under 1.
    return float(state >> 8) / float(1u << 23) - 1.0f;  // -1..1
  }
};

// Rises linearly over `attack` seconds, then falls exponentially with time constant `decay`.
float envelope(float t, float attack, float decay) {
  // With attack 0 this branch is never taken for t >= 0, so nothing divides by zero. For attack
  // 0.02 and decay 0.18, t = 0.01 gives 0.5 and t = 0.2 gives 1/e, about 0.37.
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// A tone whose frequency may change every sample (sweeps, vibrato) without clicks.
struct Oscillator {
  float phase = 0;  // cycles, 0..1
  // Adds up phase instead of computing hz * t, which would jump whenever hz changes. Each waveform
  // method below takes one step, so call just one of them, once per sample, on a given oscillator.
  float step(float hz) {
    phase += hz / kRate;
    phase -= std::floor(phase);
    return phase;
  }
  float sine(float hz) { return std::sin(kTau * step(hz)); }
  float square(float hz) { return step(hz) < 0.5f ? 1.0f : -1.0f; }
  float saw(float hz) { return 2.0f * step(hz) - 1.0f; }
  float triangle(float hz) {
    const float p = step(hz);
    // Phase 0 gives 1, 0.25 gives 0, 0.5 gives -1 and 0.75 gives 0 again.
    return 4.0f * std::abs(p - 0.5f) - 1.0f;
  }
};

// One-pole low-pass: a (0..1] is how much of the new sample gets through each step.
struct LowPass {
  float y = 0;
  // With a = 1 the input passes unchanged; a smaller a follows it more slowly, which sounds duller
  // and quieter. Callers multiply the result back up for that reason.
  float operator()(float x, float a) { return y += a * (x - y); }
};

// Fills `seconds` of samples from f(t, i).
template <class F>
SoundBuffer render(float seconds, F&& f) {
  // f gets the time in seconds, once per sample and in order. The sound functions rely on this,
  // because the oscillators, filters and noise they capture move on by one sample per call.
  SoundBuffer out(size_t(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) out[i] = f(float(i) / kRate);
  return out;
}

// Scales a buffer so its loudest sample is `peak`; and fades the last 5 ms so no sound ends
// on a click.
void finish(SoundBuffer& b, float peak) {
  float m = 0;
  for (float s : b) m = std::max(m, std::abs(s));
  // An all-zero buffer is left alone, as scaling it would divide by zero.
  if (m > 0)
    for (float& s : b) s *= peak / m;
  // 5 ms is 220 samples at 44100 Hz. Counting back from the end, i = 0 silences the last sample
  // and i = 110 halves its sample. A buffer shorter than that fades over its whole length.
  const size_t fade = std::min(b.size(), size_t(0.005f * kRate));
  for (size_t i = 0; i < fade; ++i) b[b.size() - 1 - i] *= float(i) / float(fade);
}

// The clamp makes a sweep hold its end value: the thump in shot() reaches 70 Hz at 0.12 s and
// stays there until the sound ends at 0.18 s.
float lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

SoundBuffer shot() {
  Noise n;
  Oscillator o;
  LowPass lp;
  return render(0.18f, [&](float t) {
    const float crack = lp(n.next(), 0.6f) * std::exp(-t / 0.025f);
    const float thump = o.sine(lerp(220, 70, t / 0.12f)) * std::exp(-t / 0.05f);
    return 0.8f * crack + 0.6f * thump;
  });
}

SoundBuffer orb() {
  Oscillator o, vib;
  return render(0.45f, [&](float t) {
    const float hz = lerp(520, 900, t / 0.45f) + 30.0f * vib.sine(18);
    // The cube of a sine contains its third harmonic, so adding a little of it brightens the plain
    // tone.
    const float s = o.sine(hz);
    return (s + 0.3f * s * s * s) * envelope(t, 0.02f, 0.18f);
  });
}

SoundBuffer fireball() {
  Noise n;
  Oscillator o;
  LowPass lp;
  return render(0.7f, [&](float t) {
    // The filter closes from 0.25 to 0.04 over the sound, so the roar grows darker as it dies
    // away.
    const float roar = lp(n.next(), lerp(0.25f, 0.04f, t / 0.7f)) * 3.0f;
    const float rumble = o.sine(lerp(90, 45, t / 0.7f));
    return (roar + 0.5f * rumble) * envelope(t, 0.03f, 0.25f);
  });
}

SoundBuffer explosion() {
  Noise n;
  Oscillator o;
  LowPass lp, lp2;
  return render(1.2f, [&](float t) {
    // Two low-passes in a row cut the high part of the noise more steeply than one; the factor 6
    // makes up for the level they take away.
    const float boom = lp2(lp(n.next(), 0.08f), 0.2f) * 6.0f;
    // This tone fades by its own exponential and again by the envelope on the sum, so after the
    // attack its time constant is about 0.16 s, not 0.3 s.
    const float low = o.sine(lerp(60, 28, t / 0.8f)) * std::exp(-t / 0.3f);
    return (boom + 0.7f * low) * envelope(t, 0.004f, 0.35f);
  });
}

SoundBuffer hit() {
  Noise n;
  Oscillator o;
  return render(0.15f, [&](float t) {
    return 0.5f * o.square(lerp(160, 60, t / 0.1f)) * std::exp(-t / 0.04f) + 0.8f * n.next() * std::exp(-t / 0.008f);
  });
}

SoundBuffer punch() {
  Noise n;
  Oscillator o;
  LowPass lp;
  return render(0.14f, [&](float t) {
    return lp(n.next(), 0.3f) * 1.5f * std::exp(-t / 0.02f) + o.sine(lerp(130, 50, t / 0.1f)) * std::exp(-t / 0.045f);
  });
}

SoundBuffer kick() {
  Noise n;
  Oscillator o;
  LowPass lp;
  return render(0.22f, [&](float t) {
    // A swish of air (the noise minus its low part), then the thump of the landing blow.
    const float x = n.next();
    const float swish = (x - lp(x, 0.1f)) * envelope(t, 0.06f, 0.03f);
    // The oscillator is not stepped before 0.07 s, so the thump begins near phase 0, where the
    // sine is close to zero, and comes in without a click just after the swish peaks at 0.06 s.
    const float thump = t > 0.07f ? o.sine(lerp(100, 40, (t - 0.07f) / 0.1f)) * std::exp(-(t - 0.07f) / 0.05f) : 0.0f;
    return 0.5f * swish + thump;
  });
}

SoundBuffer jump() {
  Oscillator o;
  return render(0.25f, [&](float t) { return o.square(lerp(300, 720, t / 0.25f)) * envelope(t, 0.01f, 0.08f); });
}

SoundBuffer zombie() {
  Noise n;
  Oscillator o, wobble, mouth;
  LowPass lp;
  return render(0.9f, [&](float t) {
    // The centre pitch slides from 85 Hz down to about 67 Hz at 0.9 s, with a wobble of 12 Hz
    // either way five times a second.
    const float hz = 85.0f + 12.0f * wobble.sine(5) - 20.0f * t;
    const float growl = lp(o.saw(hz) + 0.15f * n.next(), 0.12f);
    // The jaw opening and closing: a slow swell on the growl.
    const float jaw = 0.6f + 0.4f * mouth.sine(3.0f);
    return growl * jaw * envelope(t, 0.12f, 0.45f);
  });
}

SoundBuffer pickup() {
  Oscillator o;
  static constexpr float kNotes[] = {660, 880, 1320};  // Hz
  return render(0.3f, [&](float t) {
    // At t = 0.15, k is 1 and local is 0.05, so the 880 Hz note is halfway through. The cap at 2
    // keeps rounding near the end from indexing past the three notes.
    const int k = std::min(2, int(t / 0.1f));
    const float local = t - 0.1f * float(k);
    return o.square(kNotes[k]) * envelope(local, 0.004f, 0.05f) * 0.6f;
  });
}

SoundBuffer click() {
  Noise n;
  Oscillator o;
  return render(0.04f, [&](float t) { return (o.sine(1800) + 0.2f * n.next()) * std::exp(-t / 0.008f); });
}

// A short tune on a triangle voice: notes in Hz, each `beat` seconds; the last one rings on.
SoundBuffer tune(std::initializer_list<float> notes, float beat, float tail, float vibrato) {
  std::vector<float> ns(notes);
  Oscillator o, vib;
  // The last note lasts `tail` instead of `beat`: the win tune takes 3 * 0.16 + 0.5 = 0.98 s. The
  // list must not be empty, since size() - 1 would wrap around.
  const float total = beat * float(ns.size() - 1) + tail;
  return render(total, [&](float t) {
    // The tail is longer than a beat, so the index has to be capped: in the win tune t = 0.9 would
    // give note 5, and the cap holds it at 3, the last.
    const size_t k = std::min(ns.size() - 1, size_t(t / beat));
    const float local = t - beat * float(k);
    const bool last = k + 1 == ns.size();
    const float hz = ns[k] * (last ? 1.0f + vibrato * vib.sine(6) : 1.0f);
    return o.triangle(hz) * envelope(local, 0.01f, last ? tail * 0.4f : beat * 0.6f);
  });
}

}  // namespace

SoundBuffer synthesize(std::string_view name) {
  SoundBuffer b;
  // The peak sets how loud the sounds are against each other. In the branches below the comma runs
  // both assignments; a branch that sets no peak keeps 0.9.
  float peak = 0.9f;
  if (name == "shot")
    b = shot();
  else if (name == "orb")
    b = orb(), peak = 0.6f;
  else if (name == "fireball")
    b = fireball();
  else if (name == "explosion")
    b = explosion();
  else if (name == "hit")
    b = hit(), peak = 0.8f;
  else if (name == "punch")
    b = punch(), peak = 0.8f;
  else if (name == "kick")
    b = kick(), peak = 0.8f;
  else if (name == "jump")
    b = jump(), peak = 0.4f;
  else if (name == "zombie")
    b = zombie(), peak = 0.7f;
  else if (name == "pickup")
    b = pickup(), peak = 0.45f;
  else if (name == "click")
    b = click(), peak = 0.5f;
  else if (name == "win")
    b = tune({523.25f, 659.25f, 783.99f, 1046.5f}, 0.16f, 0.5f, 0.01f), peak = 0.6f;
  else if (name == "lose")
    b = tune({392.0f, 369.99f, 349.23f, 329.63f}, 0.24f, 0.6f, 0.02f), peak = 0.6f;
  else
    return b;
  // Normalizing comes last, so the gains inside the sound functions shape only the balance within
  // a sound, not its final loudness.
  finish(b, peak);
  return b;
}

unsigned Mixer::start(std::shared_ptr<const SoundBuffer> sound, float volume, bool loop) {
  if (voices_.size() >= kMaxVoices) {
    // New voices go to the back and erasing keeps the order, so the first one-shot found is the
    // oldest. When all the voices are loops, the oldest loop is dropped instead.
    auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
    if (oldest == voices_.end()) oldest = voices_.begin();
    voices_.erase(oldest);
  }
  const unsigned id = next_id_++;
  // When the counter wraps it skips 0, which callers read as "no voice".
  if (next_id_ == 0) next_id_ = 1;
  voices_.push_back({id, std::move(sound), 0, std::clamp(volume, 0.0f, 1.0f), loop});
  return id;
}

void Mixer::stop(unsigned voice) {
  std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

bool Mixer::playing(unsigned voice) const {
  return std::any_of(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
}

void Mixer::mix(float* out, int frames) {
  for (Voice& v : voices_) {
    const SoundBuffer& s = *v.sound;
    // Reading s[0] of an empty buffer would be out of bounds. Clearing `loop` lets the erase at
    // the end remove the voice, as 0 >= 0 holds for it.
    if (s.empty()) {
      v.loop = false;
      v.at = 0;
      continue;
    }
    for (int i = 0; i < frames; ++i) {
      // The end is tested before each read, so a loop may wrap several times in one call and a
      // one-shot stops mid-buffer. A loop that ends exactly on the last frame wraps at the next
      // call.
      if (v.at >= s.size()) {
        if (!v.loop) break;
        v.at = 0;
      }
      out[i] += s[v.at++] * v.volume;
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.at >= v.sound->size(); });
}

// ------------------------------------------------------------------------------------ system

namespace {

// SDL calls this on its own audio thread, so other threads must hold the device lock while they
// touch the mixer. The stream is mono, so one frame is one float: 512 frames are 2048 bytes.
void device_callback(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<engine::Mixer*>(user);
  float* out = reinterpret_cast<float*>(stream);
  const int frames = bytes / int(sizeof(float));
  // Mixer::mix() adds to what is there, so the buffer has to start from silence.
  std::fill(out, out + frames, 0.0f);
  mixer->mix(out, frames);
  // Several loud sounds at once saturate gently instead of wrapping or clipping hard.
  for (int i = 0; i < frames; ++i) out[i] = std::tanh(out[i]);
}

}  // namespace

AudioSystem::AudioSystem() = default;

AudioSystem::~AudioSystem() {
  // Closing the device ends the callbacks, which must happen before mixer_ is destroyed, since
  // they hold a pointer to it.
  if (device_) SDL_CloseAudioDevice(device_);
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioSystem::open_device() {
  if (device_) return true;
  World& w = *World::current();
  // ALSA prints its own lines while SDL probes the devices; they belong in the debug log,
  // not on the player's terminal.
  engine::StderrCapture quiet;
  // Ends the capture and logs what was caught line by line, skipping empty lines. A last line
  // without a newline is logged too: nl is then moved to the end of the text, which also ends the
  // loop.
  const auto keep_quiet_lines = [&] {
    const std::string said = quiet.finish();
    size_t from = 0;
    for (size_t nl; (nl = said.find('\n', from)) != std::string::npos || from < said.size(); from = nl + 1) {
      if (nl == std::string::npos) nl = said.size();
      if (nl > from) w.log().write("audio: " + said.substr(from, nl - from));
    }
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    keep_quiet_lines();
    w.log().write(std::string("audio: no sound (") + SDL_GetError() + ")");
    return false;
  }
  sdl_started_ = true;
  SDL_AudioSpec want{};
  want.freq = engine::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;  // about 12 ms: short enough that a shot sounds with its flash
  want.callback = device_callback;
  want.userdata = &mixer_;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our mono float stream to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  keep_quiet_lines();
  if (!device_) {
    w.log().write(std::string("audio: no sound (") + SDL_GetError() + ")");
    // Undoing the init and clearing the flag keeps the destructor from quitting the subsystem a
    // second time, and lets a later call try again from the start.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_started_ = false;
    return false;
  }
  // SDL opens a device paused, so the sounds can be made before playback begins. Every name from
  // sound_names() gets an entry here, and start() relies on that when it uses its lookup without a
  // check.
  for (const std::string& n : audio::sound_names())
    sounds_[n] = std::make_shared<const engine::SoundBuffer>(engine::synthesize(n));
  // The player's volume (settings: audio.volume) scales every sound.
  const nlohmann::json& settings = w.settings();
  // Each level is tested before it is read, because indexing a const json with a missing key is
  // not allowed. Without a numeric setting the volume stays at 1.
  if (settings.contains("audio") && settings["audio"].contains("volume") && settings["audio"]["volume"].is_number())
    master_volume_ = std::clamp(settings["audio"]["volume"].get<float>(), 0.0f, 1.0f);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// Holds off the audio callback while the game thread uses the mixer. Without a device there is no
// callback and this does nothing.
void AudioSystem::lock() const {
  if (device_) SDL_LockAudioDevice(device_);
}

void AudioSystem::unlock() const {
  if (device_) SDL_UnlockAudioDevice(device_);
}

unsigned AudioSystem::start(std::string_view sound, float volume, bool loop, AudioSource* owner) {
  if (!audio::known_sound(sound)) {
    if (std::find(warned_.begin(), warned_.end(), sound) == warned_.end()) {
      warned_.emplace_back(sound);
      World::current()->log().write("audio: no sound named '" + std::string(sound) + "'");
    }
    return 0;
  }
  // Counted before the device is looked at, so runs without sound report the same plays.
  ++counts_[std::string(sound)];
  unsigned voice = 0;
  if (device_) {
    auto it = sounds_.find(sound);
    lock();
    voice = mixer_.start(it->second, volume * master_volume_, loop);
    unlock();
  } else {
    voice = next_silent_voice_++;
  }
  // Only loops with an owner are tracked, for update() and scene_unloading() to end; one-shots run
  // out by themselves in the mixer.
  if (loop && owner) loops_.push_back({voice, Ref<AudioSource>(owner)});
  return voice;
}

void AudioSystem::stop(unsigned voice) {
  if (!voice) return;
  // Done before the device check, so the list of loops stays right in silent runs too.
  std::erase_if(loops_, [voice](const Loop& l) { return l.voice == voice; });
  if (!device_) return;
  lock();
  mixer_.stop(voice);
  unlock();
}

int AudioSystem::count(std::string_view sound) const {
  auto it = counts_.find(sound);
  return it == counts_.end() ? 0 : it->second;
}

size_t AudioSystem::voices() const {
  if (!device_) return 0;
  lock();
  const size_t n = mixer_.voice_count();
  unlock();
  return n;
}

void AudioSystem::update(float) {
  // A loop belongs to its object: it ends when the object goes or is put to sleep.
  std::vector<Loop> ended;
  // The loops to end are gathered first, because stopping one erases it from loops_ and would
  // break this iteration.
  for (const Loop& l : loops_) {
    AudioSource* s = l.owner.get();
    if (!s || !s->object().active()) ended.push_back(l);
  }
  for (const Loop& l : ended) {
    // A sleeping owner is stopped through its own stop(), which also clears its voice handle. An
    // owner that is gone leaves only the handle to stop by.
    if (AudioSource* s = l.owner.get())
      s->stop();
    else
      stop(l.voice);
  }
}

void AudioSystem::scene_unloading() {
  // Walks a copy, since stop() erases from loops_. One-shots are left to ring out over the scene
  // change.
  for (const Loop& l : std::vector<Loop>(loops_)) stop(l.voice);
}

nlohmann::json AudioSystem::report() const {
  // Made an object explicitly, so a run with no plays reports {} rather than null.
  nlohmann::json plays = nlohmann::json::object();
  for (const auto& [n, c] : counts_) plays[n] = c;
  return {{"device", device_ ? "open" : "none"}, {"plays", plays}, {"loops", loops_.size()}};
}

}  // namespace dh::engine

namespace dh {

using namespace engine;

// ------------------------------------------------------------------------------------ parts

namespace audio {

const std::vector<std::string>& sound_names() {
  // A name added here also needs a branch in synthesize(); without one its buffer is empty and it
  // plays as silence.
  static const std::vector<std::string> names = {"shot", "orb",    "fireball", "explosion", "hit", "punch", "kick",
                                                 "jump", "zombie", "pickup",   "click",     "win", "lose"};
  return names;
}

bool known_sound(std::string_view name) {
  const auto& n = sound_names();
  return std::find(n.begin(), n.end(), name) != n.end();
}

void play(std::string_view sound, float volume) {
  World* w = World::current();
  if (!w) return;
  if (auto* sys = w->system<AudioSystem>()) sys->start(sound, volume, false, nullptr);
}

int play_count(std::string_view sound) {
  World* w = World::current();
  const AudioSystem* sys = w ? w->system<AudioSystem>() : nullptr;
  return sys ? sys->count(sound) : 0;
}

}  // namespace audio

void AudioSource::play() {
  if (sound.empty()) return;
  stop();  // a looping voice would otherwise sound twice
  ++plays_;
  World* w = World::current();
  AudioSystem* sys = w ? w->system<AudioSystem>() : nullptr;
  if (!sys) return;
  const unsigned v = sys->start(sound, volume, loop, this);
  // Only a loop's handle is kept. A one-shot therefore cannot be cut by stop(), and repeated plays
  // of it overlap.
  if (loop) voice_ = v;
}

void AudioSource::stop() {
  if (!voice_) return;
  const unsigned v = voice_;
  // Cleared before the system is called, so a second stop() does nothing.
  voice_ = 0;
  if (World* w = World::current())
    if (auto* sys = w->system<AudioSystem>()) sys->stop(v);
}

void AudioSource::started() {
  if (play_on_start) play();
}

void AudioSource::removed() { stop(); }

Problem AudioSource::validate() const {
  // An empty name is valid here, because play() then does nothing. StateSound below rejects it.
  if (!sound.empty() && !audio::known_sound(sound)) {
    std::string known;
    for (const auto& n : audio::sound_names()) known += (known.empty() ? "" : ", ") + n;
    return {"sound", "no sound named \"" + sound + "\" (known: " + known + ")"};
  }
  // Written as a negated range so that NaN fails as well.
  if (!(volume >= 0 && volume <= 1)) return {"volume", "must be from 0 to 1"};
  return {};
}

// Takes the state as it is at the start, so a condition that already holds makes no sound until it
// has been false once.
void StateSound::started() { was_ = state_holds(field, value); }

void StateSound::late_tick() {
  // Sounds on the change from false to true only: false, true, true, false, true over five ticks
  // plays twice. A change that reverts between two ticks is missed.
  const bool now = state_holds(field, value);
  if (now && !was_) audio::play(sound, volume);
  was_ = now;
}

Problem StateSound::validate() const {
  if (Problem bad = state_watch_problem(field, value); !bad.ok()) return bad;
  if (!audio::known_sound(sound)) return {"sound", "no sound named \"" + sound + "\""};
  if (!(volume >= 0 && volume <= 1)) return {"volume", "must be from 0 to 1"};
  return {};
}

void StateSound::describe(ComponentDef<StateSound>& d) {
  d.doc("Plays a built-in sound when a shared-state field turns to a value.");
  d.field("field", &StateSound::field, "shared-state field by name, e.g. player.perdio");
  d.field("value", &StateSound::value, "the value that sounds, as text (true, 2, ...)");
  d.field("sound", &StateSound::sound, "one of the built-in sounds");
  d.field("volume", &StateSound::volume, "0 to 1");
}

void AudioSource::describe(ComponentDef<AudioSource>& d) {
  d.doc("Plays one of the built-in sounds.");
  // The help text below repeats the names by hand, while validate() builds its list from
  // sound_names(), so a new sound has to be added in both places.
  d.field("sound", &AudioSource::sound,
          "shot, orb, fireball, explosion, hit, punch, kick, jump, zombie, pickup, click, win, lose");
  d.field("play_on_start", &AudioSource::play_on_start, "play once when the scene starts");
  d.field("loop", &AudioSource::loop, "repeat until stopped");
  d.field("volume", &AudioSource::volume, "0 to 1");
  d.op("play", &AudioSource::play);
  d.op("stop", &AudioSource::stop);
}

}  // namespace dh
