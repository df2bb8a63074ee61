#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of ours differs from what clang-format makes of it
# (.clang-format at the root). The copied third-party sources keep their own style.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v '^third_party/' | xargs clang-format --dry-run -Werror
echo "format: every C++ file as clang-format writes it"
