#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for the given number of seconds (default 60), two at a time.
#   scripts/fuzz.sh [seconds] [target...]
# Targets: inflate_memory, inflate_zlib (the decoder), extract_run (a whole
# extraction run over the input as the archive), builder_read (the builder's
# ZIP reader); all of them when none is given.
# New inputs go to build-fuzz/corpus-<target>; the committed seeds in
# fuzz/<target>/corpus are only read. Crashes land in build-fuzz/ as
# crash-<hash>; the script fails when any target found one.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-inflate_memory inflate_zlib extract_run builder_read}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
flags="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1"

cmake -S "$root" -B "$build" -DOMBREX_WINDOWS=OFF -DOMBREX_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target ombrex_host ombrex_posix ombrex_builder_checked -j2 >/dev/null

# The builder's target links the builder's library (with the sanitizers) and
# the POSIX host under it, which the shared name rule's character steps use;
# the others link the engine with the tests' fake host.
libraries() {
  case $1 in
    builder_read) echo "$build/builder/libombrex_builder_checked.a $build/libombrex_posix.a -ldeflate -larchive -lpthread" ;;
    *) echo "$build/libombrex_host.a" ;;
  esac
}

run() {
  target=$1
  clang++ -std=c++17 $flags -I"$root/src" -I"$build/generated" -I"$root/builder" -I"$root/tests/support" "$root/fuzz/$target/fuzz.cpp" \
    $(libraries "$target") -lz -o "$build/fuzz-$target"
  mkdir -p "$build/corpus-$target"
  (cd "$build" && "./fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus-$target" "$root/fuzz/$target/corpus" \
    >"fuzz-$target.log" 2>&1)
}

# Two at a time: the machine has two cores.
status=0
set -- $targets
while [ $# -gt 0 ]; do
  pids=""
  run "$1" & pids="$pids $!"; shift
  if [ $# -gt 0 ]; then run "$1" & pids="$pids $!"; shift; fi
  for pid in $pids; do wait "$pid" || status=1; done
done
for target in $targets; do
  echo "== $target"
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)|ERROR|SUMMARY" \
    "$build/fuzz-$target.log" || true
done
exit $status
