#!/usr/bin/env bash
# Installs what building and testing Korvalink needs, from Debian's packages.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev zlib1g-dev
  libgtest-dev
  nginx-light openssl python3 python3-pyftpdlib tinyproxy
  curl wget aria2 time xvfb xauth
  fonts-liberation fonts-dejavu-core
  clang-format clang-14 libclang-rt-14-dev
  file desktop-file-utils appstream
  locales libc-l10n
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
