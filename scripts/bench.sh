#!/usr/bin/env bash
# Builds a benchmark in release and runs it.
#   scripts/bench.sh [records]            the engine beside SQLite and LMDB (default 1000000 orders)
#   scripts/bench.sh reports [orders]     the server's reports beside SQLite (default 1000000 orders)
# A small count gives a quick run.
set -euo pipefail
cd "$(dirname "$0")/.."

target=engine_bench
if [ "${1:-}" = reports ]; then
  target=report_bench
  shift
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target "$target" -j "$(nproc)" >&2
exec "build-release/bench/$target" "$@"
