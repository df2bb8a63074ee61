#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and run. As root it installs what
# is missing with apt-get; otherwise it prints the exact command to run and stops.
#   tools/deps.sh        the base set
#   tools/deps.sh fuzz   the base set and what `make fuzz` needs (clang with libFuzzer)
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config libsdl2-dev libbullet-dev librecast-dev
      libimgui-dev libstb-dev libtinygltf-dev libglm-dev nlohmann-json3-dev libcli11-dev libepoxy-dev libegl-dev
      libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libgl1-mesa-dri libegl-mesa0
      fonts-dejavu-core xvfb xauth)
if [ "${1:-}" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
