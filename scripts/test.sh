#!/usr/bin/env bash
# Builds and runs every test: the full build, then the engine, the tables and the record commands again under
# the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/build.sh release
bash scripts/build.sh sanitize

status=0
echo "== tests (release build)"
(cd build && ctest --output-on-failure -j "$jobs") || status=1
echo "== engine, table and record command tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs") || status=1
exit $status
