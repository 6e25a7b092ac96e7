#!/usr/bin/env bash
# Runs every test: host unit tests (ASan/UBSan), builder tests, the Windows
# tests under wine64, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${OMBREX_FUZZ_SECONDS:-60}"
fi
cd build
ctest --output-on-failure -j1
