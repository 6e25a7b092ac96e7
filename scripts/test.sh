#!/usr/bin/env bash
# Runs every test: host unit tests (ASan/UBSan, and again as a 32-bit program
# under qemu-i386), builder tests, the Windows tests on both stubs (64-bit
# under wine64, 32-bit under wine's 32-bit loader in qemu-i386; skipped when
# setup could not make that runtime), and a short run of each fuzzer. CTest
# prints each test's time, and the total per label at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${OMBREX_FUZZ_SECONDS:-60}"
fi
cd build
ctest --output-on-failure -j1
