# The third-party libraries of the browser build, under the names the desktop build finds them
# by, so the targets above link the same way. SDL2, Bullet, Dear ImGui and meshoptimizer come from the cache
# tools/web_thirdparty.sh fills (DH_WEB_CACHE); Recast/Detour from third_party/; the
# header-only libraries from their Debian folders, linked into the cache one by one.

set(DH_WEB_CACHE "$ENV{HOME}/.cache/duelhorde-web" CACHE PATH "tools/web_thirdparty.sh's cache folder")
set(web_prefix "${DH_WEB_CACHE}/prefix")
if(NOT EXISTS "${web_prefix}/lib/libSDL2.a")
  message(FATAL_ERROR "No third-party web libraries in ${DH_WEB_CACHE}: run tools/web_thirdparty.sh (make web does)")
endif()

# emscripten's JavaScript optimiser needs Debian's acorn (node-acorn), which lives outside
# Node's own module path.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Exceptions work across every library of the game (the loaders throw LoadError).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# This compiler's C++ library has no floating-point to_chars/from_chars; the game's sources get
# them from one header of ours instead of a change each.
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/charconv_floats.h")
# clang cannot evaluate this C++ library's std::string at compile time, so the shared records'
# constinit (a check that they need no start-up code) holds only in the g++ builds.
add_compile_definitions(constinit=)
# clang warns of a private field kept but not read, which g++ (the desktop's -Werror) lets be.
add_compile_options(-Wno-unused-private-field)

add_library(SDL2::SDL2 INTERFACE IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/SDL2"
  INTERFACE_LINK_LIBRARIES "${web_prefix}/lib/libSDL2.a")
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
set_target_properties(PkgConfig::BULLET PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/bullet"
  INTERFACE_LINK_LIBRARIES "${web_prefix}/lib/libbullet.a")
# stb's code, which the desktop takes from Debian's libstb, built from the same headers.
add_library(web_stb STATIC ${CMAKE_SOURCE_DIR}/web/stb_impl.cpp)
target_include_directories(web_stb PRIVATE "${web_prefix}/headers")
target_compile_options(web_stb PRIVATE -w)
add_library(PkgConfig::IMGUI INTERFACE IMPORTED)
set_target_properties(PkgConfig::IMGUI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/imgui;${web_prefix}/headers/stb"
  INTERFACE_LINK_LIBRARIES "${web_prefix}/lib/libimgui.a;web_stb")
add_library(meshoptimizer::meshoptimizer INTERFACE IMPORTED)
set_target_properties(meshoptimizer::meshoptimizer PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/meshoptimizer"
  INTERFACE_LINK_LIBRARIES "${web_prefix}/lib/libmeshoptimizer.a")
# WebGL2 is emscripten's own (GLES3/gl3.h); there is no loader to link.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)

# Header-only: each library's own folder, never the host's /usr/include.
foreach(t glm::glm nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${t} INTERFACE IMPORTED)
  set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/headers")
endforeach()

# Recast/Detour: the same code as Debian's librecast-dev, whose headers sit in one folder.
foreach(lib Recast Detour DetourCrowd)
  file(GLOB ${lib}_SOURCES ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/${lib}/Source/*.cpp)
  add_library(recast_${lib} STATIC ${${lib}_SOURCES})
  target_compile_options(recast_${lib} PRIVATE -w)
  target_include_directories(recast_${lib} PUBLIC
    ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/Recast/Include
    ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/Detour/Include
    ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/DetourCrowd/Include)
  add_library(recast::${lib} ALIAS recast_${lib})
endforeach()
