#!/bin/sh
# Time and peak memory (maximum resident set, from /usr/bin/time) of
# `ombrex-sfx build` on a folder against `zip -r` at the same levels, in the
# same run, then of a build from the ZIP archive zip made.
#   bench/builder.sh BUILD_DIR [megabytes] [levels]
# Needs the ombrex-sfx target built in BUILD_DIR (with its stubs, or set
# STUB to a stub file), zip, and /usr/bin/time.
# THREADS=N passes --threads N (default: the builder's own choice);
# BEFORE=/path/to/older/ombrex-sfx adds its columns, measured in the same run.
set -eu
build=$(cd "${1:?build folder}" && pwd)
mb=${2:-500}
levels=${3:-"1 6 9"}
root=$(cd "$(dirname "$0")/.." && pwd)
sfx="$build/builder/ombrex-sfx"
stub=${STUB:+--stub=$STUB}
threads=${THREADS:+--threads=$THREADS}
before=${BEFORE:-}
work="$build/bench-data/builder"
folder="$work/folder-$mb"
[ -f "$folder/mix.bin" ] || { mkdir -p "$folder"; python3 "$root/scripts/make-bench-data.py" "$folder/mix.bin" "$mb"; }
times="$work/time.txt"

# Runs a command under /usr/bin/time; sets seconds (wall), cpu (user and
# system seconds: above the wall time when threads ran at once) and peak (MB).
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$times" "$@" >/dev/null
  read -r seconds kb user system <"$times"
  peak=$(echo "scale=1; $kb / 1024" | bc)
  cpu=$(echo "$user + $system" | bc)
}
ratio() { echo "scale=2; $1 / $2" | bc; }
kilobytes() { echo $(($(stat -c %s "$1") / 1024)); }

echo "input: one file of $(du -m "$folder/mix.bin" | cut -f1) MB (scripts/make-bench-data.py)"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "threads: ${THREADS:-default}"
if [ -n "$before" ]; then
  printf '%-6s %8s %7s %8s %9s %9s %9s %8s %8s %8s %8s %8s %9s\n' level "zip s" "zip MB" "zip KB" "before s" \
    "before MB" "before KB" "ours s" "ours cpu" "ours MB" "ours KB" "bef/zip" "ours/zip"
else
  printf '%-6s %8s %7s %8s %8s %8s %8s %8s %9s\n' level "zip s" "zip MB" "zip KB" "ours s" "ours cpu" "ours MB" "ours KB" "ours/zip"
fi
for level in $levels; do
  rm -f "$work/out.zip" "$work/out.exe"
  measure sh -c "cd '$folder' && exec zip -q -$level -r '$work/out.zip' ."
  zs=$seconds zp=$peak zk=$(kilobytes "$work/out.zip")
  if [ -n "$before" ]; then
    measure "$before" build -q -$level $stub -o "$work/out.exe" "$folder"
    bs=$seconds bp=$peak bk=$(kilobytes "$work/out.exe")
  fi
  measure "$sfx" build -q -$level $stub $threads -o "$work/out.exe" "$folder"
  size=$(kilobytes "$work/out.exe")
  if [ -n "$before" ]; then
    printf '%-6s %8s %7s %8s %9s %9s %9s %8s %8s %8s %8s %8s %9s\n' "-$level" "$zs" "$zp" "$zk" "$bs" "$bp" "$bk" \
      "$seconds" "$cpu" "$peak" "$size" "$(ratio "$bs" "$zs")" "$(ratio "$seconds" "$zs")"
  else
    printf '%-6s %8s %7s %8s %8s %8s %8s %8s %9s\n' "-$level" "$zs" "$zp" "$zk" "$seconds" "$cpu" "$peak" "$size" \
      "$(ratio "$seconds" "$zs")"
  fi
done
measure "$sfx" build -q $stub -o "$work/from-zip.exe" "$work/out.zip"
echo "build from the zip -${level##* } archive ($(du -m "$work/out.zip" | cut -f1) MB): $seconds s, $peak MB peak"
rm -f "$work/out.zip" "$work/out.exe" "$work/from-zip.exe"
