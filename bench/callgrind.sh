#!/bin/sh
# Instruction counts of the two decoders on the same small input under
# callgrind, then of the two CRC-32s over the unpacked input: only the
# decoder or CRC call itself is collected.
#   bench/callgrind.sh BUILD_DIR [megabytes] [level]
# Needs the inflate_bench target built in BUILD_DIR.
set -eu
build=${1:?build folder}
mb=${2:-4}
level=${3:-6}
root=$(cd "$(dirname "$0")/.." && pwd)
data="$build/bench-data/mix-$mb.bin"
[ -f "$data" ] || { mkdir -p "$build/bench-data"; python3 "$root/scripts/make-bench-data.py" "$data" "$mb"; }
bench="$build/bench/inflate_bench"
bytes=$(wc -c <"$data")
for who in ours zlib ours-crc zlib-crc; do
  case $who in
    ours) fn='UnpackFromMemoryBounded*' ;;
    zlib) fn='ZlibInflate*' ;;
    ours-crc) fn='OurCrc*' ;;
    zlib-crc) fn='ZlibCrc*' ;;
  esac
  ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$fn" \
         "$bench" "$data" "$level" 1 "$who" 2>&1 | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  echo "$who: $ir instructions, $(echo "scale=2; $ir / $bytes" | bc) per output byte"
done
