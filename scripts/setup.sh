#!/usr/bin/env bash
# Installs what is missing on Debian 12, for one of two jobs:
#   scripts/setup.sh main   the main job (scripts/main.sh): cmake, g++, zlib,
#                           libdeflate and libarchive for the builder,
#                           mingw-w64 (win32 threads) for both stubs, wine64
#                           and Xvfb to run a self-extractor, osslsigncode
#                           and openssl for build --sign and the signature
#                           check of test and inspect;
#                           packages named after "main" are added to these
#   scripts/setup.sh        everything building and testing need (scripts/test.sh),
#                           then the runtime for 32-bit Windows programs
#                           (scripts/pe32-runtime.sh; docs/testing.md), which
#                           installs no system package
# Safe to run again: it installs nothing that is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
job=${1:-all}
[ $# -gt 0 ] && shift

packages=(
  cmake make g++ zlib1g-dev libdeflate-dev libarchive-dev
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
  wine wine64 xvfb fonts-wine
  osslsigncode openssl
)
if [ "$job" = main ]; then
  packages+=("$@")
else
  packages+=(
    python3 googletest libgtest-dev
    g++-mingw-w64-x86-64 g++-mingw-w64-i686
    x11-utils xdotool imagemagick libz-mingw-w64
    g++-i686-linux-gnu
    zip unzip p7zip-full libarchive-tools time
    clang libclang-rt-14-dev valgrind
    icoutils
  )
fi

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

[ "$job" = main ] && exit 0

# The 32-bit side of the Windows tests. Without it those tests are reported
# as skipped, so a machine that cannot have it still builds and tests the rest.
if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
  echo "setup: the 32-bit Windows runtime needs root (no sudo); 32-bit Windows tests will be skipped"
elif ! $sudo bash scripts/pe32-runtime.sh install; then
  echo "setup: no 32-bit Windows runtime; 32-bit Windows tests will be skipped"
fi
