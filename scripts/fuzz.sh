#!/bin/sh
# Builds the inflate fuzz targets with clang (libFuzzer, ASan, UBSan) and
# runs each for the given number of seconds (default 60), both at once.
#   scripts/fuzz.sh [seconds]
# New inputs go to build-fuzz/corpus-<target>; the committed seeds in
# fuzz/<target>/corpus are only read. Crashes land in build-fuzz/ as
# crash-<hash>; the script fails when either target found one.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
flags="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1"

cmake -S "$root" -B "$build" -DOMBREX_WINDOWS=OFF -DOMBREX_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target ombrex_host -j2 >/dev/null

pids=""
for target in inflate_memory inflate_zlib; do
  clang++ -std=c++17 $flags -I"$root/src" "$root/fuzz/$target/fuzz.cpp" \
    "$build/libombrex_host.a" -lz -o "$build/fuzz-$target"
  mkdir -p "$build/corpus-$target"
  (cd "$build" && "./fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus-$target" "$root/fuzz/$target/corpus" \
    >"fuzz-$target.log" 2>&1) &
  pids="$pids $!"
done

status=0
for pid in $pids; do wait "$pid" || status=1; done
for target in inflate_memory inflate_zlib; do
  echo "== $target"
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)|ERROR|SUMMARY" \
    "$build/fuzz-$target.log" || true
done
exit $status
