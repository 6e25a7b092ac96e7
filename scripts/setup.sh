#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, when it is missing,
# then makes (or reuses) the runtime for 32-bit Windows programs
# (scripts/pe32-runtime.sh; docs/testing.md), which installs no system package.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake make g++ python3 zlib1g-dev googletest libgtest-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 xvfb x11-utils xdotool imagemagick fonts-wine libz-mingw-w64
  g++-i686-linux-gnu
  zip unzip p7zip-full libarchive-tools time
  clang libclang-rt-14-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The 32-bit side of the Windows tests. Without it those tests are reported
# as skipped, so a machine that cannot have it still builds and tests the rest.
if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
  echo "setup: the 32-bit Windows runtime needs root (no sudo); 32-bit Windows tests will be skipped"
elif ! $sudo bash scripts/pe32-runtime.sh install; then
  echo "setup: no 32-bit Windows runtime; 32-bit Windows tests will be skipped"
fi
