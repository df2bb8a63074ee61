#pragma once
// The OpenGL API the renderer and the window draw with: OpenGL 3.3 core on the desktop (through
// libepoxy, which finds the driver's entry points), WebGL2 in the browser, which is OpenGL ES
// 3.0. The renderer keeps to what both have, so the two differ only in the shaders' first lines.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace dh::engine {

/// The first lines of every shader: GLSL 3.30 on the desktop, GLSL ES 3.00 in the browser (whose
/// fragment shaders have no default float precision).
#ifdef __EMSCRIPTEN__
inline constexpr const char* kGlslHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kGlslHeader = "#version 330 core\n";
#endif

}  // namespace dh::engine
