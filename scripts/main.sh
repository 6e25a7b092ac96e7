#!/usr/bin/env bash
# The main job: installs and builds only what it needs (the builder with both
# stubs inside; wine64 and Xvfb to run), packs the sample folder into a
# self-extractor with ombrex-sfx, and runs it under wine.
#   scripts/main.sh            unattended run (/AUTO) into build/sample/out;
#                              lists what it unpacked and the exit code
#   scripts/main.sh --dialog   shows the main dialog, saves a screenshot to
#                              build/sample/dialog.png, then closes it
# The tests, sanitizers and benchmarks are scripts/test.sh's: on a fresh
# build folder this configures with -DBUILD_TESTING=OFF and builds the target
# ombrex-sfx only; a folder scripts/test.sh made keeps its settings.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-auto}
if [ "$mode" = "--dialog" ]; then
  scripts/setup.sh main x11-utils imagemagick
else
  scripts/setup.sh main
fi
testing=()
[ -f build/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target ombrex-sfx

work=$PWD/build/sample
session=$work/wine
exe=$work/ombrex-sample.exe
mkdir -p "$work"
# 64-bit: Debian's wine64 runs it as it is. The default, 32-bit, runs on every
# Windows from 95 on, and here only with the 32-bit runtime (below).
sample_build() {
  build/builder/ombrex-sfx build "$@" \
    --default-folder "C:\\Ombrex Sample" \
    --info "Ombrex Self-Extractor sample, built by scripts/main.sh" \
    sample
}
sample_build --arch 64 -o "$exe"
build/builder/ombrex-sfx inspect "$exe" | sed -n '1,12p'

scripts/wine-setup.sh "$session" >/dev/null
trap 'scripts/wine-cleanup.sh "$session" >/dev/null' EXIT
. "$session/session.env"

if [ "$mode" = "--dialog" ]; then
  "$WINE" "$exe" &
  pid=$!
  # Up to a minute for the dialog on a loaded machine; a second more for
  # its first paint.
  for _ in $(seq 1 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Ombrex Self-Extractor - ombrex-sample.exe"' && break
    sleep 0.2
  done
  sleep 1
  import -window root "$work/dialog.png"
  echo "main: screenshot of the dialog: $work/dialog.png"
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

# Runs one self-extractor unattended into a fresh folder and lists what it
# unpacked; returns its exit code.
run_unattended() {
  local exe=$1 out=$2 status=0 winout
  rm -rf "$out"
  winout=$("$WINE" winepath -w "$out" 2>/dev/null | tr -d '\r')
  "$WINE" "$exe" /AUTO "$winout" || status=$?
  echo "main: $(basename "$exe") ended with exit code $status"
  if [ -d "$out" ]; then
    echo "main: unpacked into $out:"
    (cd "$out" && find . -type f -printf '  %p  %s bytes  %TY-%Tm-%Td %TH:%TM\n' | sort)
  else
    echo "main: nothing was unpacked into $out"
  fi
  return "$status"
}

status=0
run_unattended "$exe" "$work/out" || status=$?

if [ -z "${OMBREX_PE32_MISSING+set}" ]; then
  exe32=$work/ombrex-sample-32.exe
  sample_build -o "$exe32"
  run_unattended "$exe32" "$work/out-32" || status=$?
else
  echo "main: the default 32-bit self-extractor was not run: wine64 alone runs only --arch 64 here;" \
    "scripts/setup.sh, run as root, adds the 32-bit runtime (docs/testing.md)"
fi
exit "$status"
