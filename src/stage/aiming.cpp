#include "stage/aiming.h"

#include "platform/log.h"
#include "platform/physics.h"

namespace stage {

namespace {
constexpr dh::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
constexpr dh::Color kWhite{1, 1, 1, 1};
constexpr float kMissRayLength = 1000;  // world units: how far a miss is drawn
}  // namespace

void mira::describe(dh::ComponentDef<mira>& d) {
  d.doc("Aims a ray ahead every physics step and puts the crosshair marker where it lands.");
  d.field("mira1", &mira::mira1, "the crosshair marker, moved to where the ray lands");
}

void mira::physics_step() {
  const dh::Object& o = object();
  const dh::Vec3 from = o.world_position();
  const dh::Vec3 ahead = o.forward();
  if (auto hit = dh::physics::raycast(from, ahead, dh::physics::kUnlimited)) {
    dh::physics::debug_ray(from, hit->point - from, kYellow);
    dh::log::debug("Did Hit");
    // Without a marker the aim is still traced and logged; there is just nothing to place.
    if (mira1) mira1->set_world_position(hit->point);
  } else {
    dh::physics::debug_ray(from, ahead * kMissRayLength, kWhite);
    dh::log::debug("Did not Hit");
  }
}

}  // namespace stage
