#pragma once
// Texture files named by scenes: assets/textures/<name>.png under the project root. The scene
// loader checks them before a scene starts; the renderer reads them when it first draws one.

#include <string>
#include <string_view>

namespace dh::engine {

/// "" when name can name a texture, else why not. A name is a file name without its ".png":
/// no folders, so nothing a scene writes reaches outside assets/textures/.
std::string texture_name_problem(std::string_view name);

/// The texture's file relative to the project root: "assets/textures/<name>.png".
std::string texture_file(std::string_view name);

/// "" when the texture is usable: a plain name whose file under root is a regular file we can
/// read with an image in it. Else the problem, naming the file as texture_file gives it.
std::string check_texture(const std::string& root, std::string_view name);

}  // namespace dh::engine
