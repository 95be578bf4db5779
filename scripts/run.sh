#!/usr/bin/env bash
# Runs the server in a folder of its own: run/SudoraServer/ beside the sources, or $SUDORA_HOME.
# Without a display it runs headless and writes its log to the terminal; Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
home=${SUDORA_HOME:-$PWD/run/SudoraServer}
server=$PWD/build/SudoraServer
if [ ! -x "$server" ]; then
  bash scripts/build.sh programs
fi
mkdir -p "$home"
cd "$home"
exec "$server" "$@"
