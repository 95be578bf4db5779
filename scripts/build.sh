#!/usr/bin/env bash
# Builds Sudora. Usage: scripts/build.sh [release|sanitize]
#   release  (default) the programs and every test, in build/
#   sanitize everything but the benchmarks with ASan and UBSan, in build-sanitize/; its tests are those of
#            the engine, the tables and the record commands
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
