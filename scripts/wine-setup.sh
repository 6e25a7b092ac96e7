#!/bin/sh
# Starts the wine session of a test run (the CTest fixture "wine"):
#   wine-setup.sh SESSION-DIR [NAME=VALUE ...]
# - the wine prefix SESSION-DIR/prefix, made once and reused by later runs;
# - one Xvfb display and one persistent wineserver for the whole run;
# - SESSION-DIR/session.env, which scripts/wine-run.sh sources before every
#   wine test: DISPLAY, WINEPREFIX, WINEDEBUG, ... and each NAME=VALUE given.
# When the 32-bit runtime is usable (scripts/pe32-runtime.sh), the session runs
# wine64 from its root: 64-bit programs run natively, and 32-bit programs they
# start (or that wine-run.sh starts) run under emulation, with the same prefix,
# wineserver and display. Otherwise session.env says why in OMBREX_PE32_MISSING.
# scripts/wine-cleanup.sh ends the session.
set -eu

session=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
scripts=$(cd "$(dirname "$0")" && pwd)
pe32_root=
pe32_missing=
if pe32_check=$(bash "$scripts/pe32-runtime.sh" root 2>&1); then
  pe32_root=$pe32_check
  export QEMU_LD_PREFIX="$pe32_root"
  WINE=${WINE:-$pe32_root/usr/lib/wine/wine64}
else
  pe32_missing=$pe32_check
  WINE=${WINE:-/usr/lib/wine/wine64}
fi
mkdir -p "$session"
env_file=$session/session.env
log=$session/session.log

export WINEPREFIX="$session/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

say() { echo "wine-setup: $*"; }

for tool in "$WINE" wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    say "$tool is missing (packages: wine wine64 xvfb fonts-wine)"
    exit 1
  fi
done

# A run that was killed never reached the cleanup test: end what it left.
if [ -f "$env_file" ]; then
  say "ending the session an earlier run left behind"
  sh "$scripts/wine-cleanup.sh" "$session" || true
fi
: >"$log"
# A wineserver still running on the prefix without a session file (started by
# hand) would make `wineserver -p` below fail.
wineserver -k 2>/dev/null || true

# The prefix: made once (10-15 s; about 60 s with the 32-bit side, whose
# wineboot runs emulated), then reused. The marker is written last, so an
# interrupted set-up is redone from scratch; it names the sides the prefix was
# made for (and the 32-bit runtime's version), since a prefix made without the
# 32-bit side lacks its system files.
sides=64
[ -n "$pe32_root" ] && sides="64 32, $(cat "$pe32_root/../ready")"
if [ "$(cat "$WINEPREFIX/.ombrex-ready" 2>/dev/null)" != "$sides" ]; then
  say "creating the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot -i </dev/null >>"$log" 2>&1
  wineserver -w
  # Wine draws caption bars and frames itself (no window manager under Xvfb),
  # with the classic colours.
  reg=$session/prefix-settings.reg
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Control Panel\Colors]
"ActiveTitle"="0 0 128"
"ButtonFace"="192 192 192"
"TitleText"="255 255 255"
REG
  "$WINE" regedit /S "Z:$(echo "$reg" | tr / '\\')" </dev/null >>"$log" 2>&1
  wineserver -w
  # Without these fonts the caption's close button shows as the letter "r".
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  echo "$sides" >"$WINEPREFIX/.ombrex-ready"
fi

# The display: Xvfb picks a free number itself and writes it to fd 3.
display_file=$session/display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" </dev/null >>"$log" 2>&1 &
xvfb_pid=$!
tries=0
# Up to a minute: Xvfb starts in well under a second, but not always on a
# loaded machine.
while [ ! -s "$display_file" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ] || ! kill -0 $xvfb_pid 2>/dev/null; then
    say "Xvfb did not start; its log:"
    cat "$log"
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(cat "$display_file")"

# One wineserver for the whole run: a cold start costs 1-2 s per program.
wineserver -p </dev/null >>"$log" 2>&1
# Start wine's own background processes (services, the desktop window) now,
# with their output in the log: started by the first test they would hold
# that test's output pipe open after it ends.
"$WINE" cmd /c exit </dev/null >>"$log" 2>&1

{
  echo "# Wine session of this test run (scripts/wine-setup.sh)."
  echo "export DISPLAY='$DISPLAY'"
  echo "export WINEPREFIX='$WINEPREFIX'"
  echo "export WINEDEBUG='$WINEDEBUG'"
  echo "export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'"
  echo "export WINE='$WINE'"
  if [ -n "$pe32_root" ]; then
    echo "export QEMU_LD_PREFIX='$pe32_root'"
  else
    echo "OMBREX_PE32_MISSING='$(echo "$pe32_missing" | tr -d "'")'"
  fi
  echo "XVFB_PID=$xvfb_pid"
  for setting in "$@"; do
    echo "export ${setting%%=*}='${setting#*=}'"
  done
} >"$env_file"
say "display $DISPLAY, prefix $WINEPREFIX"
if [ -n "$pe32_root" ]; then
  say "32-bit programs run under qemu-i386 with $pe32_root"
else
  say "no 32-bit programs: $pe32_missing"
fi
