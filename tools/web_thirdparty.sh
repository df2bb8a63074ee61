#!/usr/bin/env bash
# Builds the third-party libraries of the browser build with emscripten, once, into a cache
# folder outside the build tree, and prints that folder. Later runs find the stamp and return
# at once, so CI on the same machine pays for this only the first time.
#
#   tools/web_thirdparty.sh            build what is missing, print the cache folder
#
# The cache is $DH_WEB_CACHE, or $XDG_CACHE_HOME/duelhorde-web, or ~/.cache/duelhorde-web.
# SDL2, Bullet, Dear ImGui and meshoptimizer are built from Debian's own source packages, fetched through a
# private apt source list (apt checks them against the signed archive); the system's apt
# set-up is left as it is. Header-only libraries are linked in one by one, never the host's
# /usr/include as a whole: emscripten must not see the host's C library headers.
set -euo pipefail

cache="${DH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/duelhorde-web}"
# Each library's recipe: bump one when its flags change, and only that library rebuilds.
declare -A recipe=([sdl]=1 [bullet]=1 [imgui]=2 [meshopt]=1 [headers]=2)
stamp() { echo "$cache/prefix/.built-$1-${recipe[$1]}"; }
wanted=()
for lib in sdl bullet imgui meshopt headers; do
  [ -f "$(stamp "$lib")" ] || wanted+=("$lib")
done
if [ ${#wanted[@]} -eq 0 ]; then
  echo "$cache"
  exit 0
fi
want() { [[ " ${wanted[*]} " == *" $1 "* ]]; }
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
command -v emcc >/dev/null || { echo "emscripten is missing: run tools/deps.sh web" >&2; exit 1; }

log() { echo "[web-thirdparty] $*" >&2; }
src="$cache/src"
work="$cache/work"
prefix="$cache/prefix"
rm -rf "$work"
mkdir -p "$src/lists/partial" "$work" "$prefix/include" "$prefix/lib" "$prefix/headers"

# The Debian mirror this machine already uses: the first "deb" entry for the release.
mirror_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas, blank-line separated: Types, URIs, Suites on lines of their own.
    awk 'BEGIN { RS = ""; FS = "\n" }
      { types = uris = suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = " " substr($i, 7) " "
          if ($i ~ /^URIs:/) uris = substr($i, 6)
          if ($i ~ /^Suites:/) suites = " " substr($i, 8) " " }
        if (types ~ / deb / && suites ~ / bookworm /) { split(uris, u, " "); print u[1]; exit } }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } if ($(i+1) == "bookworm") { print $i; exit } }' /etc/apt/sources.list
  fi
}

packages=(imgui bullet libsdl2 meshoptimizer)
if ! ls "$src"/imgui_*.orig.tar.* "$src"/bullet_*.orig.tar.* "$src"/libsdl2_*.orig.tar.* \
  "$src"/meshoptimizer_*.orig.tar.* >/dev/null 2>&1; then
  uri="$(mirror_uri | head -n 1)"
  [ -n "$uri" ] || { echo "no Debian bookworm mirror found in the apt sources" >&2; exit 1; }
  log "fetching the source packages ${packages[*]} from $uri"
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" >"$src/src.sources"
  apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$src" -o Dir::State::Lists="$src/lists")
  # apt's download user cannot write into a home folder; the files are checked all the same.
  [ "$(id -u)" -eq 0 ] && apt_private+=(-o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update -qq
  (cd "$src" && apt-get "${apt_private[@]}" source --download-only -qq "${packages[@]}")
fi

unpack() {  # unpack NAME: the upstream tarball into $work, prints the folder
  local tarball
  tarball="$(ls "$src"/"$1"_*.orig.tar.* | head -n 1)"
  local top
  top="$(tar -tf "$tarball" | sed -n '1s|/.*||p')"
  tar -xf "$tarball" -C "$work"
  echo "$top"
}

jobs="$(nproc)"
cflags=(-O2)

# SDL2: video (WebGL through the canvas), events, audio (Web Audio), timers. No threads.
if want sdl; then
log "building SDL2"
sdl="$work/$(unpack libsdl2)"
emcmake cmake -S "$sdl" -B "$work/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >"$work/sdl-configure.log" 2>&1 ||
  { cat "$work/sdl-configure.log" >&2; exit 1; }
cmake --build "$work/sdl-build" -j "$jobs" >"$work/sdl-build.log" 2>&1 || { tail -50 "$work/sdl-build.log" >&2; exit 1; }
cmake --install "$work/sdl-build" >/dev/null
cp "$sdl/LICENSE.txt" "$prefix/LICENSE-SDL2.txt"
touch "$(stamp sdl)"
fi

# Bullet: the three libraries the game uses, from their one-file builds, single precision as
# Debian builds them.
if want bullet; then
log "building Bullet"
bullet="$work/$(unpack bullet)"
mkdir -p "$work/bullet-obj" "$prefix/include/bullet"
for unit in btLinearMathAll btBulletCollisionAll btBulletDynamicsAll; do
  em++ "${cflags[@]}" -fexceptions -I"$bullet/src" -c "$bullet/src/$unit.cpp" -o "$work/bullet-obj/$unit.o" &
done
wait
emar rcs "$prefix/lib/libbullet.a" "$work"/bullet-obj/*.o
(cd "$bullet/src" && find LinearMath BulletCollision BulletDynamics -name '*.h' -print0 |
  xargs -0 cp --parents -t "$prefix/include/bullet")
cp "$bullet/src"/btBulletCollisionCommon.h "$bullet/src"/btBulletDynamicsCommon.h "$prefix/include/bullet/"
cp "$bullet/LICENSE.txt" "$prefix/LICENSE-bullet.txt"
touch "$(stamp bullet)"
fi

# Dear ImGui with the SDL2 and OpenGL 3 backends and the std::string helpers. Its OpenGL
# backend would take emscripten for WebGL 1; the game's context is WebGL2 (OpenGL ES 3.0), and
# the ES 2 path would leave the game's vertex arrays bound while it draws.
if want imgui; then
log "building Dear ImGui"
imgui="$work/$(unpack imgui)"
mkdir -p "$work/imgui-obj" "$prefix/include/imgui/backends"
for f in imgui imgui_draw imgui_tables imgui_widgets misc/cpp/imgui_stdlib backends/imgui_impl_sdl backends/imgui_impl_opengl3; do
  em++ "${cflags[@]}" -fexceptions -DIMGUI_IMPL_OPENGL_ES3 -I"$imgui" -I"$prefix/include/SDL2" -c "$imgui/$f.cpp" \
    -o "$work/imgui-obj/$(basename "$f").o" &
done
wait
emar rcs "$prefix/lib/libimgui.a" "$work"/imgui-obj/*.o
cp "$imgui"/*.h "$imgui/misc/cpp/imgui_stdlib.h" "$prefix/include/imgui/"
cp "$imgui"/backends/imgui_impl_sdl.h "$imgui"/backends/imgui_impl_opengl3*.h "$prefix/include/imgui/backends/"
cp "$imgui/LICENSE.txt" "$prefix/LICENSE-imgui.txt"
touch "$(stamp imgui)"
fi

# meshoptimizer: the simplifier that builds the models' lighter levels for far figures.
if want meshopt; then
log "building meshoptimizer"
meshopt="$work/$(unpack meshoptimizer)"
mkdir -p "$work/meshopt-obj" "$prefix/include/meshoptimizer"
for f in "$meshopt"/src/*.cpp; do
  em++ "${cflags[@]}" -c "$f" -o "$work/meshopt-obj/$(basename "$f" .cpp).o"
done
emar rcs "$prefix/lib/libmeshoptimizer.a" "$work"/meshopt-obj/*.o
cp "$meshopt/src/meshoptimizer.h" "$prefix/include/meshoptimizer/"
cp "$meshopt/LICENSE.md" "$prefix/LICENSE-meshoptimizer.md"
touch "$(stamp meshopt)"
fi

# Header-only libraries from their Debian packages, one folder each.
mkdir -p "$prefix/headers"
for h in nlohmann glm stb CLI; do
  [ -d "/usr/include/$h" ] || { echo "/usr/include/$h is missing: run tools/deps.sh web" >&2; exit 1; }
  ln -sfn "/usr/include/$h" "$prefix/headers/$h"
done
# tinygltf is one header at the top of /usr/include: link the file alone.
[ -f /usr/include/tiny_gltf.h ] || { echo "/usr/include/tiny_gltf.h is missing: run tools/deps.sh web" >&2; exit 1; }
ln -sfn /usr/include/tiny_gltf.h "$prefix/headers/tiny_gltf.h"
touch "$(stamp headers)"
rm -rf "$work"
log "done: $prefix"
echo "$cache"
