#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, when it is missing.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
  cmake make g++ python3 zlib1g-dev googletest libgtest-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 xvfb x11-utils xdotool imagemagick fonts-wine
  zip unzip p7zip-full libarchive-tools time
  clang libclang-rt-14-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
