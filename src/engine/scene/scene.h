#pragma once
// The world of objects and components, and scene data. Owns: the World (the one live context behind
// platform/), objects, the engine-side components (Camera, Animator, TextLabel, ModelView, the
// effects package), the scene loader with templates and instances, collision layer names, the JSON
// Schema and the component catalogue. It drives systems through the System interface and never
// names one: physics, navigation, audio, controls, ads and devtools plug in from above.

#include "engine/scene/layers.h"
#include "engine/scene/log_fold.h"
#include "engine/scene/scene_instances.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/schema.h"
#include "engine/scene/world.h"
