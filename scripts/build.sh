#!/usr/bin/env bash
# Builds Sudora. Usage: scripts/build.sh [release|sanitize]
#   release  (default) the programs and every test, in build/
#   sanitize the engine and its tests with ASan and UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
case "$kind" in
  release)  dir=build;          flags=() ;;
  sanitize) dir=build-sanitize; flags=(-DSUDORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
