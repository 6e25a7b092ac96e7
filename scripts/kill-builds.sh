#!/bin/sh
# Kills builds at random moments and checks that each leaves nothing behind:
# the output folder holds nothing, or only a complete self-extractor when the
# signal came after it was put in place. A stress check of the builder's
# temporary files beside its deterministic test (builder_output_test), for a
# machine under load.
#
#   scripts/kill-builds.sh BUILDER STUB COUNT [WORK]
#
# Each build zips a folder of a few MB (spool, then output file); the moment
# of the signal is drawn from the span of one whole build, measured first,
# and the signal from SIGINT, SIGTERM, SIGHUP and SIGPIPE in turn.
set -eu
builder=$1 stub=$2 count=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work/src/sub" "$work/out"
head -c 3000000 /dev/urandom >"$work/src/noise.bin"
head -c 2000000 /dev/zero >"$work/src/sub/zeros.bin"
seq 1 20000 >"$work/src/sub/numbers.txt"

start=$(date +%s%N)
"$builder" build -q --stub "$stub" -o "$work/out/setup.exe" "$work/src"
whole=$(( ($(date +%s%N) - start) / 1000 ))   # microseconds
rm -f "$work/out/setup.exe"
echo "kill-builds: one build takes $((whole / 1000)) ms; $count builds killed at random moments"

signals="INT TERM HUP PIPE"
left=0 finished=0 i=0
while [ $i -lt "$count" ]; do
  i=$((i + 1))
  signal=$(echo $signals | cut -d' ' -f$(( i % 4 + 1 )))
  delay=$(( $(od -An -N4 -tu4 /dev/urandom) % (whole + 1) ))
  # The builder itself, not a subshell, is the one signalled; a shell starts
  # background commands with SIGINT ignored, which perl undoes before exec.
  perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' \
    "$builder" build -q --stub "$stub" -o "$work/out/setup.exe" "$work/src" &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -s "$signal" $pid 2>/dev/null || true
  wait $pid 2>/dev/null && finished=$((finished + 1)) || true
  names=$(ls -A "$work/out")
  if [ -n "$names" ] && [ "$names" != "setup.exe" ]; then
    left=$((left + 1))
    echo "kill-builds: build $i (SIG$signal after $((delay / 1000)) ms) left: $names"
  elif [ "$names" = "setup.exe" ] && ! unzip -tqq "$work/out/setup.exe" >/dev/null 2>&1; then
    left=$((left + 1))
    echo "kill-builds: build $i (SIG$signal after $((delay / 1000)) ms) left an incomplete setup.exe"
  fi
  rm -rf "$work/out" && mkdir "$work/out"
done
echo "kill-builds: $count builds, $finished finished before their signal, $left left something behind"
[ $left -eq 0 ]
