#!/usr/bin/env bash
# Builds Sudora. Usage: scripts/build.sh [release|programs|sanitize|thread]
#   release  (default) the programs and every test, in build/
#   programs the two programs SudoraServer and SudoraClient alone, in build/
#   sanitize the tests of the platform layer, the engine, the tables and the server, and the server
#            program, with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   thread   the tests of the engine and the server, and the server program, with ThreadSanitizer,
#            in build-thread/
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
targets=()
case "$kind" in
  release)  dir=build;          flags=() ;;
  programs) dir=build;          flags=(); targets=(SudoraServer SudoraClient) ;;
  sanitize) dir=build-sanitize; flags=(-DSUDORA_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug)
            targets=(platform_tests engine_tests tables_tests server_tests SudoraServer) ;;
  thread)   dir=build-thread;   flags=(-DSUDORA_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
                                       "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")
            targets=(engine_tests server_tests SudoraServer) ;;
  *) echo "usage: $0 [release|programs|sanitize|thread]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
