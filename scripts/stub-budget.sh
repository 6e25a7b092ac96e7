#!/usr/bin/env bash
# Fails when a stub is larger than its budget, so that growth is a decision:
# raise the budget in cmake/windows.cmake, or make the stub smaller again
# (scripts/stub-footprint.py shows where its bytes go).
#   stub-budget.sh STUB BUDGET [STUB BUDGET]...
set -uo pipefail
failures=0
while [ $# -ge 2 ]; do
  stub=$1 budget=$2
  shift 2
  if ! size=$(stat -c %s "$stub"); then
    echo "FAIL: $stub: no such stub"
    failures=$((failures + 1))
    continue
  fi
  if [ "$size" -gt "$budget" ]; then
    echo "FAIL: $stub: $size bytes, $((size - budget)) over its budget of $budget"
    failures=$((failures + 1))
  else
    echo "$stub: $size bytes, $((budget - size)) within its budget of $budget"
  fi
done
[ $failures -eq 0 ]
