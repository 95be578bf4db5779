#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build, run and test Sudora.
# Safe to run again: it only asks apt for packages that are missing.
set -euo pipefail

# Qt Charts' CMake files look for those of Qt OpenGL, which qt6-charts-dev does not bring along.
packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev liblmdb-dev zlib1g-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n fonts-noto-cjk fonts-arphic-uming
  curl
  libxlsxwriter-dev libfreexl-dev libzip-dev libpugixml-dev libcurl4-openssl-dev poppler-utils
  libcups2-dev cups-daemon cups-client
  libzint-dev zbar-tools
  chromium
  gzip
  iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Runs apt-get, waiting while another apt or dpkg holds the package manager's lock (a fresh machine runs
# its own updates at first boot) for up to ten minutes in all.
waited=0
apt_get() {
  local out
  while ! out=$(LC_ALL=C apt-get "$@" 2>&1); do
    if ! grep -qE 'Could not get lock|Unable to (lock|acquire the dpkg frontend lock)' <<<"$out"; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    if [ "$waited" -ge 600 ]; then
      printf '%s\n' "$out" >&2
      echo "The package manager stayed busy for $waited seconds: run this script again once it is free." >&2
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      echo "Another apt or dpkg is using the package manager (a fresh machine updates itself at first boot):"
      echo "waiting for it, up to ten minutes..."
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
