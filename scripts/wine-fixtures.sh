#!/bin/sh
# Makes the self-extractors the Windows tests run (the CTest fixture
# "wine_sfx"); the tests cannot run the Linux builder from inside wine.
#   wine-fixtures.sh OMBREX-SFX FIXTURES-DIR WORK-DIR
set -eu
builder=$1
fixtures=$2
work=$3
rm -rf "$fixtures" "$work"
mkdir -p "$fixtures" "$work"
