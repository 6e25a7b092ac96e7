#!/bin/sh
# Ends the wine session that scripts/wine-setup.sh started (the CTest fixture
# cleanup): stops the wineserver, with every program still running under it,
# and the Xvfb display.
#   wine-cleanup.sh SESSION-DIR
set -u
env_file=$1/session.env
if [ ! -f "$env_file" ]; then
  echo "wine-cleanup: no session in $1"
  exit 0
fi
. "$env_file"
wineserver -k 2>/dev/null
# Only the Xvfb this session started: the pid may have been reused since.
if [ -n "${XVFB_PID:-}" ] && [ "$(cat /proc/$XVFB_PID/comm 2>/dev/null)" = "Xvfb" ]; then
  kill "$XVFB_PID"
fi
rm -f "$env_file"
echo "wine-cleanup: session ended"
