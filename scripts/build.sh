#!/usr/bin/env bash
# Configures and builds everything into build/ (stubs, builder, tests,
# benchmarks); also turns a tree that scripts/main.sh configured without the
# tests into a full one.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
