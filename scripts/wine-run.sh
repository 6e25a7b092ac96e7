#!/bin/sh
# Runs a Windows program under wine64 in the session of this test run:
#   wine-run.sh SESSION-DIR PROGRAM.exe [ARGUMENTS...]
# The session (display, prefix, folders of the run) comes from the file that
# scripts/wine-setup.sh wrote. The exit code is the program's.
set -eu
session=$1
shift
if [ ! -f "$session/session.env" ]; then
  echo "wine-run: no wine session in $session (the wine-setup test starts it)" >&2
  exit 1
fi
. "$session/session.env"
exec "$WINE" "$@"
