#!/usr/bin/env bash
# Runs the server in a folder of its own: run/SudoraServer/ beside the sources, or $SUDORA_HOME.
# The web files of server/web are copied there when missing.
# Without a display it runs headless and writes its log to the terminal; Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
home=${SUDORA_HOME:-$PWD/run/SudoraServer}
server=$PWD/build/SudoraServer
if [ ! -x "$server" ]; then
  bash scripts/build.sh release
fi
mkdir -p "$home"
# The web pages' files, unless the folder has its own.
for file in server/web/*; do
  [ -e "$home/$(basename "$file")" ] || cp "$file" "$home/"
done
cd "$home"
exec "$server" "$@"
