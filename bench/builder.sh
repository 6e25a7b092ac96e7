#!/bin/sh
# Output size, wall time, CPU time and peak memory (maximum resident set,
# from /usr/bin/time) of `ombrex-sfx build` on two folders against
# `zip -9 -r` and `7z a -tzip -mx=9`, in one run:
#   - the synthetic folder: one file of scripts/make-bench-data.py's mix;
#   - a real folder made of files the machine has: wine's own Windows DLLs
#     (taken by name while they fit in REAL_DLL_MB megabytes), C and C++
#     headers of installed packages (/usr/include/c++, python3.11, llvm-14)
#     and Python's library (/usr/lib/python3.11, without __pycache__):
#     about 200 MB in 3,500 files (/usr/include/linux has names that differ
#     only in case, which the self-extractor refuses).
# Then a build from the archive zip -9 made of the real folder.
#   bench/builder.sh BUILD_DIR [megabytes] [levels]
# Needs the ombrex-sfx target built in BUILD_DIR (with its stubs, or set
# STUB to a stub file), zip, 7z, wine's DLLs and /usr/bin/time. Run it under
# `nice` on a shared machine: the load average is printed at the start and
# the end, and only ratios within one run compare.
# THREADS=N passes --threads N (default: the builder's own choice);
# BEFORE=/path/to/older/ombrex-sfx adds its rows at BEFORE_LEVELS (default
# "9 12"), in the same run; REAL_DLL_MB (default 110) sizes the real
# folder's DLL part.
set -eu
build=$(cd "${1:?build folder}" && pwd)
mb=${2:-100}
levels=${3:-"1 6 9 10 11 12"}
root=$(cd "$(dirname "$0")/.." && pwd)
sfx="$build/builder/ombrex-sfx"
stub=${STUB:+--stub=$STUB}
threads=${THREADS:+--threads=$THREADS}
before=${BEFORE:-}
work="$build/bench-data/builder"
synthetic="$work/folder-$mb"
real="$work/real-${REAL_DLL_MB:-110}"
dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -f "$synthetic/mix.bin" ] || { mkdir -p "$synthetic"; python3 "$root/scripts/make-bench-data.py" "$synthetic/mix.bin" "$mb"; }
if [ ! -d "$real" ]; then
  mkdir -p "$real/dlls" "$real/include" "$real/lib"
  limit=$((${REAL_DLL_MB:-110} * 1048576)) total=0
  for f in "$dlls"/*.dll; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt "$limit" ] && continue
    cp "$f" "$real/dlls/"
    total=$((total + size))
  done
  cp -r /usr/include/c++ /usr/include/python3.11 /usr/include/llvm-14 "$real/include/"
  cp -rL /usr/lib/python3.11 "$real/lib/"
  find "$real" -name __pycache__ -prune -exec rm -rf {} +
fi
times="$work/time.txt"

# Runs a command under /usr/bin/time; sets seconds (wall), cpu (user and
# system seconds: above the wall time when threads ran at once) and peak (MB).
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$times" "$@" >/dev/null
  read -r seconds kb user system <"$times"
  peak=$(echo "scale=1; $kb / 1024" | bc)
  cpu=$(echo "$user + $system" | bc)
}
ratio() { echo "scale=3; $1 / $2" | bc; }
kilobytes() { echo $(($(stat -c %s "$1") / 1024)); }
row() {  # tool, output file: one line of the table
  size=$(kilobytes "$2")
  printf '%-22s %10s %8s %8s %7s %9s %9s\n' "$1" "$size" "$seconds" "$cpu" "$peak" \
    "$(ratio "$seconds" "$zip_seconds")" "$(ratio "$size" "$sevenzip_kb")"
  rm -f "$2"
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "threads: ${THREADS:-default}"
for folder in "$synthetic" "$real"; do
  echo
  echo "$folder: $(du -sm "$folder" | cut -f1) MB in $(find "$folder" -type f | wc -l) files"
  printf '%-22s %10s %8s %8s %7s %9s %9s\n' tool "output KB" "wall s" "cpu s" "peak MB" "time/zip" "size/7z"
  rm -f "$work/out.zip" "$work/out.exe" "$work/7z.zip"
  measure sh -c "cd '$folder' && exec 7z a -bd -tzip -mx=9 '$work/7z.zip' ."
  sevenzip_kb=$(kilobytes "$work/7z.zip") sevenzip_seconds=$seconds sevenzip_cpu=$cpu sevenzip_peak=$peak
  measure sh -c "cd '$folder' && exec zip -q -9 -r '$work/out.zip' ."
  zip_seconds=$seconds
  row "zip -9 -r" "$work/out.zip"
  seconds=$sevenzip_seconds cpu=$sevenzip_cpu peak=$sevenzip_peak
  row "7z -tzip -mx=9" "$work/7z.zip"
  if [ -n "$before" ]; then
    for level in ${BEFORE_LEVELS:-9 12}; do
      measure "$before" build -q --level $level $stub $threads -o "$work/out.exe" "$folder"
      row "before --level $level" "$work/out.exe"
    done
  fi
  for level in $levels; do
    measure "$sfx" build -q --level $level $stub $threads -o "$work/out.exe" "$folder"
    row "ombrex-sfx --level $level" "$work/out.exe"
  done
done
(cd "$real" && zip -q -9 -r "$work/out.zip" .)
measure "$sfx" build -q $stub -o "$work/from-zip.exe" "$work/out.zip"
echo
echo "build from the zip -9 archive of the real folder ($(du -m "$work/out.zip" | cut -f1) MB): $seconds s, $peak MB peak"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$work/out.zip" "$work/out.exe" "$work/from-zip.exe"
