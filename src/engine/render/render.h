#pragma once
// Drawing with OpenGL. Owns: shaders, meshes of the procedural rigs, particles, fonts, textures and
// the passes that turn a RenderFrame (plain data gathered from the scene) into a picture. It reads
// no scene objects and no device input: the runtime fills the frame, the window presents it. Only
// io/ lies below it.

#include "engine/render/effect_colors.h"
#include "engine/render/render_frame.h"
#include "engine/render/renderer.h"
#include "engine/render/rigs.h"
#include "engine/render/textures.h"
