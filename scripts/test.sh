#!/usr/bin/env bash
# Builds and runs every test: the full build; then the platform layer, the engine, the tables and
# the server under AddressSanitizer and UndefinedBehaviorSanitizer; then the engine and the server
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
sanitizers=$PWD/scripts/sanitizers

bash scripts/build.sh release
bash scripts/build.sh sanitize
bash scripts/build.sh thread

status=0
echo "== tests (release build)"
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs") || status=1
echo "== platform, engine, tables and server tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-sanitize &&
   ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp \
   UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure --no-tests=error -j "$jobs" -L '^(platform|engine|tables|server)$') || status=1
# The randomised index work runs on one thread: the other builds cover it.
echo "== engine and server tests under ThreadSanitizer"
(cd build-thread &&
   TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$sanitizers/tsan.supp" \
   ctest --output-on-failure --no-tests=error -j "$jobs" -L '^(engine|server)$' -E 'RandomIndexWork') || status=1
exit $status
