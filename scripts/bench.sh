#!/usr/bin/env bash
# Builds the engine benchmark in release and runs it: the engine beside SQLite and LMDB.
# Usage: scripts/bench.sh [records]   (default 1000000; a small count gives a quick run)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target engine_bench -j "$(nproc)" >&2
exec build-release/bench/engine_bench "$@"
