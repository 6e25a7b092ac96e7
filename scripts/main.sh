#!/usr/bin/env bash
# The main job: builds everything, packs the sample folder into a
# self-extractor with ombrex-sfx, and runs it under wine.
#   scripts/main.sh            unattended run (/AUTO) into build/sample/out;
#                              lists what it unpacked
#   scripts/main.sh --dialog   shows the main dialog, saves a screenshot to
#                              build/sample/dialog.png, then closes it
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-auto}
scripts/setup.sh
scripts/build.sh

work=$PWD/build/sample
session=$work/wine
exe=$work/ombrex-sample.exe
mkdir -p "$work"
build/builder/ombrex-sfx build --arch 64 \
  --default-folder "C:\\Ombrex Sample" \
  --info "Ombrex Self-Extractor sample, built by scripts/main.sh" \
  -o "$exe" sample
build/builder/ombrex-sfx inspect "$exe" | sed -n '1,12p'

scripts/wine-setup.sh "$session" >/dev/null
trap 'scripts/wine-cleanup.sh "$session" >/dev/null' EXIT
. "$session/session.env"

if [ "$mode" = "--dialog" ]; then
  "$WINE" "$exe" &
  pid=$!
  for _ in $(seq 1 50); do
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

out=$work/out
rm -rf "$out"
winout=$("$WINE" winepath -w "$out" 2>/dev/null | tr -d '\r')
"$WINE" "$exe" /AUTO "$winout"
echo "main: the self-extractor ended with exit code $?"
echo "main: unpacked into $out:"
(cd "$out" && find . -type f -printf '  %p  %s bytes  %TY-%Tm-%Td %TH:%TM\n' | sort)
