#pragma once
// tinygltf as the model reader uses it: images decoded by stb_image (the library Debian ships),
// nothing written, JSON through nlohmann. The implementation is compiled once, in
// tiny_gltf_impl.cpp.

#define TINYGLTF_NO_STB_IMAGE_WRITE
#include <tiny_gltf.h>
