#pragma once
// The renderer's GLSL programs: one vertex and fragment source per pass, compiled for OpenGL 3.3
// core, and the fog every lit pass shares. Engine-internal to render/; a GL context must be
// current for every call.

#include <string>

#include "engine/render/render_frame.h"

namespace dh::engine::shaders {

/// One program's sources.
struct Source {
  const char* vertex;
  const char* fragment;
  bool fog;  ///< the vertex stage gets fog_visibility(world) and its uniform
};

extern const Source kMesh;      ///< lit, instanced built-in meshes
extern const Source kSkinned;   ///< lit glTF models, skinned on the GPU
extern const Source kSky;       ///< the full-screen gradient behind everything
extern const Source kGrid;      ///< the ground grid
extern const Source kParticle;  ///< camera-facing sprites
extern const Source kLine;      ///< debug lines, unlit

/// Compiles and links a program; 0 and the compiler's or linker's log in error when it fails.
/// defines: preprocessor lines put before both stages, to build one source's variants.
unsigned link_program(const Source& source, std::string* error, const char* defines = "");
/// A uniform's location in a program (-1 when the program has none of that name).
int uniform(unsigned program, const char* name);
/// Sets the fog uniforms of a program built with fog (u_fog_color too, which its fragment
/// stage declares).
void set_fog_uniforms(unsigned program, const render::Frame& f);

}  // namespace dh::engine::shaders
