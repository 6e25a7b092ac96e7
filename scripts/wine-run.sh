#!/bin/sh
# Runs a Windows program under wine in the session of this test run:
#   wine-run.sh SESSION-DIR [NAME=VALUE ...] PROGRAM.exe [ARGUMENTS...]
# The session (display, prefix, folders of the run) comes from the file that
# scripts/wine-setup.sh wrote; each NAME=VALUE is exported after it, for the
# settings of one test (the fixtures of the 32-bit side). With OMBREX_ARCH=32
# the test needs the 32-bit runtime: when the session has none, it exits with
# 77, which CTest reports as skipped. The exit code is the program's.
set -eu
session=$1
shift
if [ ! -f "$session/session.env" ]; then
  echo "wine-run: no wine session in $session (the wine-setup test starts it)" >&2
  exit 1
fi
. "$session/session.env"
while [ $# -gt 0 ]; do
  case $1 in
  *=*) export "$1"; shift ;;
  *) break ;;
  esac
done
if [ "${OMBREX_ARCH:-64}" = 32 ] && [ -n "${OMBREX_PE32_MISSING:-}" ]; then
  echo "wine-run: SKIPPED: 32-bit Windows programs cannot run here: $OMBREX_PE32_MISSING"
  exit 77
fi
exec "$WINE" "$@"
