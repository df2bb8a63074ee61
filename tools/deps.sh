#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and run. As root it installs what
# is missing with apt-get; otherwise it prints the exact command to run and stops.
#   tools/deps.sh        the base set
#   tools/deps.sh fuzz   the base set and what `make fuzz` needs (clang with libFuzzer)
#   tools/deps.sh web    the base set and what `make web` and `make test-web` need: emscripten
#                        (its optimiser needs node-acorn), Chromium for the browser test, and the
#                        browser test's DevTools client from package-lock.json (npm ci)
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config libsdl2-dev libbullet-dev librecast-dev
      libimgui-dev libstb-dev libtinygltf-dev libmeshoptimizer-dev libglm-dev nlohmann-json3-dev libcli11-dev libepoxy-dev libegl-dev
      libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libgl1-mesa-dri libegl-mesa0
      fonts-dejavu-core xvfb xauth clang-format)
if [ "${1:-}" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = web ]; then
  pkgs+=(emscripten node-acorn nodejs chromium xz-utils)
  # npm comes with some builds of nodejs (NodeSource's); Debian's own nodejs has it apart.
  command -v npm >/dev/null || pkgs+=(npm)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser test's client comes from the npm registry at the versions the lock file pins.
web_client() {
  [ "${1:-}" = web ] || return 0
  local dir
  dir="$(cd "$(dirname "$0")/web" && pwd)"
  if [ ! -d "$dir/node_modules/playwright-core" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
# Chromium's and emscripten's recommendations (a desktop's worth) are not needed for the web set.
recommends=()
[ "${1:-}" = web ] && recommends=(--no-install-recommends)
if [ ${#missing[@]} -eq 0 ]; then
  web_client "${1:-}"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${recommends[*]:+${recommends[*]} }${missing[*]}"
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${recommends[@]+"${recommends[@]}"} "${missing[@]}"
web_client "${1:-}"
