#!/usr/bin/env bash
# Runs the counter program in a folder of its own: run/SudoraClient/ beside the sources, or $SUDORA_CLIENT_HOME.
# It needs a display. Its connection file clientLogin.cfg there names the server; without it the login
# dialog offers 127.0.0.1, port 8001 and the administrator ADMIN.
set -euo pipefail
cd "$(dirname "$0")/.."
home=${SUDORA_CLIENT_HOME:-$PWD/run/SudoraClient}
client=$PWD/build/SudoraClient
if [ ! -x "$client" ]; then
  bash scripts/build.sh programs
fi
mkdir -p "$home"
cd "$home"
exec "$client" "$@"
