#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build, run and test Sudora.
# Safe to run again: it only asks apt for packages that are missing.
set -euo pipefail

# Qt Charts' CMake files look for those of Qt OpenGL, which qt6-charts-dev does not bring along.
packages=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev liblmdb-dev zlib1g-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n fonts-noto-cjk fonts-arphic-uming
  curl
  libxlsxwriter-dev libfreexl-dev libzip-dev libpugixml-dev libcurl4-openssl-dev poppler-utils
  libcups2-dev cups-daemon cups-client
  libzint-dev zbar-tools
  chromium
  gzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
