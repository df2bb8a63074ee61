#include "stage/audio.h"

#include "platform/scene.h"
#include "platform/time.h"

namespace stage {

void DesAudio::describe(dh::ComponentDef<DesAudio>& d) {
  d.doc("Removes its object a little over 2 s after it appeared (short-lived sounds).");
}

void DesAudio::tick() {
  tiempod += dh::time::delta();
  if (tiempod > 2.0f) {
    tiempod = 0;
    dh::remove_now(&object());
  }
}

}  // namespace stage
