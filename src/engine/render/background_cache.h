#pragma once
// The background of the last frame drawn: its solid meshes and sky with their depth, kept in a
// framebuffer of their own. While the camera, the light, the fog, the sky and every solid mesh
// stay exactly as they were, a frame starts from a copy of it instead of shading them again, and
// then draws its figures, effects and GUI as ever. A fixed camera over a still arena (a duel
// between knockdowns, a menu's backdrop) then costs a software renderer two buffer copies
// instead of most of its pixels. Engine-internal; a GL context must be current for every call.

#include <vector>

#include "engine/render/render_frame.h"

namespace dh::engine {

class BackgroundCache {
 public:
  /// Off: every frame draws its background (the picture is the same).
  void set_enabled(bool on);
  /// Copies the kept background into `target` (colour, depth and stencil) when `f`, drawn at
  /// `width` x `height` into that framebuffer, has the same background; false (nothing done)
  /// when it must be drawn.
  bool restore(const render::Frame& f, int width, int height, unsigned target);
  /// After restore() said no: whether store() will keep this frame's background (it has stayed
  /// the same since the last frame), so it must be whole in the target by then.
  bool will_keep() const { return keep_; }
  /// After restore() said no and the frame's background is drawn: keeps what `target` holds now
  /// when will_keep(), and in any case remembers the frame to compare the next one with.
  void store(unsigned target);
  /// Deletes the kept framebuffer (before the context goes).
  void release();
  /// A background is kept: the last frame's was the same as the one before it. A window that
  /// would draw straight onto the screen draws into its own target meanwhile, so the copy back
  /// is a plain copy instead of a conversion to the screen's format.
  bool kept() const { return valid_; }

 private:
  static constexpr unsigned kNoTarget = ~0u;
  /// Everything the background's pixels depend on.
  struct Key {
    int width = 0, height = 0;
    render::CameraView camera;
    Color sky_top, sky_bottom, fog, ambient;
    Vec3 light_direction{0};
    float fog_start = 0, fog_end = 0;
    std::vector<render::MeshInstance> solid;  // the solid meshes, in the frame's order
    bool operator==(const Key&) const = default;
  };
  static void fill(Key& k, const render::Frame& f, int width, int height);
  /// Makes the framebuffer for `k`'s size and `target`'s depth format; false where it can't be kept.
  bool make(const Key& k, unsigned target);
  /// Copies between the kept framebuffer and `target`; the first copy with each target asks the
  /// GL whether it worked, and one refused turns the keeping off for good.
  bool copy_checked(unsigned from, unsigned to, unsigned target);
  void forget();

  bool enabled_ = true;
  bool valid_ = false;   // `key_` describes what the framebuffer holds
  bool broken_ = false;  // the GL refused a copy once: drawn every frame from then on
  bool probed_ = false;  // restore() has just described this frame in probe_
  bool keep_ = false;    // and found it the same as the last: store() keeps it
  unsigned stored_target_ = kNoTarget, checked_target_ = kNoTarget;
  Key key_, probe_;  // probe_: the frame being asked about, reused
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int fb_width_ = 0, fb_height_ = 0;
  unsigned depth_format_ = 0;
};

}  // namespace dh::engine
