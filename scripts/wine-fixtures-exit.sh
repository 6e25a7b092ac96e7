#!/bin/sh
# Self-extractors built with --exit-codes, for the Windows tests of exit codes
# and of unattended runs that never wait (tests/win/exit_codes_test.cpp).
# Called by wine-fixtures.sh, which has made plain.zip and encrypted.zip of
# its content/ folder.
#   wine-fixtures-exit.sh OMBREX-SFX FIXTURES-DIR
#
# FIXTURES-DIR/exit-small.exe       plain.zip (readme.txt, data/..., docs/)
# FIXTURES-DIR/exit-prompt.exe      the same with a Yes/No start-up prompt
# FIXTURES-DIR/exit-password.exe    encrypted.zip (asks for the password)
# (exit-crc.exe and exit-incomplete.exe are damaged ones: wine-fixtures-damaged.sh)
# FIXTURES-DIR/exit-span/SETUP.disk1..2/  a spanned set on 64k disks
set -eu
builder=$1
cd "$2"
sfx() {
  name=$1
  archive=$2
  shift 2
  "$builder" build --arch "$OMBREX_ARCH" --quiet --exit-codes "$@" -o "$name.exe" "$archive"
}
sfx exit-small plain.zip
sfx exit-prompt plain.zip --prompt "Unzip the dialog test files now?" --prompt-buttons yesno
sfx exit-password encrypted.zip
rm -rf exit-span
mkdir exit-span
"$builder" build --arch "$OMBREX_ARCH" --quiet --exit-codes --span 64k -o exit-span/SETUP.EXE plain.zip
