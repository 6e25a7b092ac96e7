#!/bin/sh
# Runs the 32-bit Linux build of the host tests (tests/host32) under qemu-i386
# with the i686 cross libraries:
#   host32-run.sh PROGRAM [GTEST ARGUMENTS...]
# Exits with 77 (CTest: skipped) when qemu-i386 or the program is missing.
set -eu
scripts=$(cd "$(dirname "$0")" && pwd)
program=$1
shift
if ! qemu=$(bash "$scripts/pe32-runtime.sh" qemu); then
  echo "host32-run: SKIPPED: $qemu"
  exit 77
fi
if [ ! -x "$program" ]; then
  echo "host32-run: SKIPPED: $program was not built (no i386 zlib when it was configured: scripts/setup.sh)"
  exit 77
fi
export QEMU_LD_PREFIX=/usr/i686-linux-gnu
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The leak check at exit never ends under qemu-i386 (tried with a program that
# leaks one block); the native host tests check for leaks.
export ASAN_OPTIONS=detect_leaks=0
exec "$qemu" "$program" "$@"
