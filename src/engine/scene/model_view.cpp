// Model views: how an object is drawn, and its hit flash.

#include "platform/model_view.h"

#include <algorithm>

#include "engine/scene/world.h"
#include "platform/time.h"

namespace dh {

void ModelView::flash(float seconds) {
  flash_start_ = time::now();
  flash_seconds_ = std::max(seconds, 1e-3f);
}

float ModelView::flash_amount() const {
  if (flash_start_ < 0 || !World::current()) return 0;
  const double t = (time::now() - flash_start_) / double(flash_seconds_);
  return t < 0 || t >= 1 ? 0.0f : float(1 - t);
}

void ModelView::describe(ComponentDef<ModelView>& d) {
  d.doc("A low-poly shape the renderer draws for the object.");
  d.field("shape", &ModelView::shape,
          "cube, sphere, capsule, cylinder, plane, cone, or a box figure: rig:fighter, rig:zombie, rig:survivor");
  d.field("color", &ModelView::color);
  d.field("size", &ModelView::size, "world units");
  d.field("offset", &ModelView::offset, "world units, in the object's axes");
  d.field("emissive", &ModelView::emissive, "drawn unlit");
  d.field("particles", &ModelView::particles, "a particle effect in the model's colour");
}

}  // namespace dh
