#pragma once
// The desktop window and its devices, through SDL2. Owns: opening the window and its GL context,
// frame pacing, turning device events into touches, keys and Back (window_input), the settled
// input of a frame (input_state) and the immediate-mode GUI state (gui_state). It knows nothing
// of scenes or components; render/ and io/ are below it.

#include "engine/window/gl_window.h"
#include "engine/window/gui_state.h"
#include "engine/window/input_state.h"
#include "engine/window/window_input.h"
