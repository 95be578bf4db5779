#!/usr/bin/env bash
# Runs the server in a folder of its own (run/ beside the sources, or $SUDORA_HOME).
set -euo pipefail
cd "$(dirname "$0")/.."
home=${SUDORA_HOME:-$PWD/run/SudoraServer}
server=$PWD/build/server/SudoraServer
if [ ! -x "$server" ]; then
  echo "SudoraServer is not part of this build yet: the engine and its tests are built (scripts/test.sh runs them)."
  exit 0
fi
mkdir -p "$home"
cd "$home"
exec "$server" "$@"
