#pragma once
/// Cameras. The picture is drawn by the active camera with the highest depth; "the main
/// camera" is the first active camera flagged main. Screen points are pixels with y growing
/// upward. A camera looks along its object's +z axis with +y up.

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  ///< unit length
};

class Camera : public Component {
 public:
  bool main = false;
  float depth = 0;            ///< higher draws on top
  float field_of_view = 60;   ///< vertical, degrees
  float near_plane = 0.1f;    ///< world units
  float far_plane = 1000.0f;  ///< world units

  /// The main camera, or nullptr when none is active.
  static Camera* main_camera();
  /// The camera that draws the picture (active, highest depth), or nullptr.
  static Camera* drawing_camera();

  /// The world point at a screen point (pixels, y up) and a distance in front of the camera.
  Vec3 screen_to_world(float x, float y, float distance) const;
  /// The ray from the camera through a screen point (pixels, y up).
  Ray screen_ray(float x, float y) const;
  /// Where a world point lands on the screen: pixels, y up; z is the distance along forward.
  Vec3 world_to_screen(Vec3 p) const;

  /// fov above 0 and below 180 degrees; near above 0 and below far.
  Problem validate() const override;
  static void describe(ComponentDef<Camera>& d);

 private:
  // Counts the cameras in being (in scenes, templates or code), so that while there are none
  // (a headless run of thousands of objects asks every frame) finding one walks nothing.
  struct Census {
    Census();
    Census(const Census&);
    Census& operator=(const Census&) { return *this; }
    ~Census();
  };
  Census census_;
  static bool any();
};

}  // namespace dh
