#!/bin/sh
# Time and peak memory (maximum resident set, from /usr/bin/time) of
# `ombrex-sfx build` on a folder against `zip -r` at the same levels, in the
# same run, then of a build from the ZIP archive zip made.
#   bench/builder.sh BUILD_DIR [megabytes] [levels]
# Needs the ombrex-sfx target built in BUILD_DIR (with its stubs, or set
# STUB to a stub file), zip, and /usr/bin/time.
set -eu
build=$(cd "${1:?build folder}" && pwd)
mb=${2:-500}
levels=${3:-"1 6 9"}
root=$(cd "$(dirname "$0")/.." && pwd)
sfx="$build/builder/ombrex-sfx"
stub=${STUB:+--stub=$STUB}
work="$build/bench-data/builder"
folder="$work/folder-$mb"
[ -f "$folder/mix.bin" ] || { mkdir -p "$folder"; python3 "$root/scripts/make-bench-data.py" "$folder/mix.bin" "$mb"; }
times="$work/time.txt"

# Runs a command under /usr/bin/time; sets seconds and peak (MB).
measure() {
  /usr/bin/time -f "%e %M" -o "$times" "$@" >/dev/null
  read -r seconds kb <"$times"
  peak=$(echo "scale=1; $kb / 1024" | bc)
}

echo "input: one file of $(du -m "$folder/mix.bin" | cut -f1) MB (scripts/make-bench-data.py)"
printf '%-6s %10s %10s %10s %10s %12s\n' level "zip s" "zip MB" "ours s" "ours MB" "ours/zip"
for level in $levels; do
  rm -f "$work/out.zip" "$work/out.exe"
  measure sh -c "cd '$folder' && exec zip -q -$level -r '$work/out.zip' ."
  zs=$seconds zp=$peak
  measure "$sfx" build -q -$level $stub -o "$work/out.exe" "$folder"
  printf '%-6s %10s %10s %10s %10s %12s\n' "-$level" "$zs" "$zp" "$seconds" "$peak" \
    "$(echo "scale=2; $seconds / $zs" | bc)"
done
measure "$sfx" build -q $stub -o "$work/from-zip.exe" "$work/out.zip"
echo "build from the zip -${level##* } archive ($(du -m "$work/out.zip" | cut -f1) MB): $seconds s, $peak MB peak"
rm -f "$work/out.zip" "$work/out.exe" "$work/from-zip.exe"
