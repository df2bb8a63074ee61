#pragma once
// Tools for the people who build the game: the Dear ImGui overlay (state, scenes, physics,
// navigation, log), the state hash of recordings and the shared state as JSON for the dump. The
// highest subsystem below the runtime: it may read every other one, and none of them reads it.

#include "engine/devtools/overlay.h"
#include "engine/devtools/state_hash.h"
#include "engine/devtools/state_json.h"
