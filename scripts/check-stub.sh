#!/usr/bin/env bash
# Inspects the built stubs: imports from the four system DLLs only (no C
# runtime), GUI subsystem and OS version 4.0, the expected PE format, the
# header magic exactly once, and no complete ZIP record signature anywhere.
#   check-stub.sh STUB-x86_64.exe STUB-i686.exe
set -uo pipefail
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() {
  local exe=$1 objdump=$2 magic=$3
  local dump
  dump=$($objdump -p "$exe") || { fail "$exe: objdump failed"; return; }
  local dlls
  dlls=$(awk '/DLL Name:/{print toupper($3)}' <<<"$dump" | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
      KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL) ;;
      *) fail "$exe imports $dll" ;;
    esac
  done
  grep -q "Magic.*$magic" <<<"$dump" || fail "$exe is not $magic"
  grep -q "Subsystem.*(Windows GUI)" <<<"$dump" || fail "$exe is not a GUI program"
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    [ "$(awk -v f=$field '$1==f{print $2}' <<<"$dump")" = 4 ] || fail "$exe: $field is not 4"
  done
  for field in MinorOSystemVersion MinorSubsystemVersion; do
    [ "$(awk -v f=$field '$1==f{print $2}' <<<"$dump")" = 0 ] || fail "$exe: $field is not 0"
  done
  python3 - "$exe" <<'PY' || failures=$((failures + 1))
import re, sys
data = open(sys.argv[1], "rb").read()
magic = [m.start() for m in re.finditer(re.escape(b"QVR\x01sfx\x02"), data)]
sigs = [m.start() for m in re.finditer(rb"PK(\x03\x04|\x01\x02|\x05\x06|\x07\x08|00)", data)]
ok = len(magic) == 1 and not sigs
print(f"{sys.argv[1]}: {len(data)} bytes, magic at {magic}, ZIP signatures at {sigs}")
if not ok:
    print("FAIL: the magic must occur once and no ZIP record signature at all")
sys.exit(0 if ok else 1)
PY
  echo "$exe: imports $dlls"
}

check "$1" x86_64-w64-mingw32-objdump "PE32+"
check "$2" i686-w64-mingw32-objdump "010b"
echo "$failures failed"
[ $failures -eq 0 ]
