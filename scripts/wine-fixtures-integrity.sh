#!/bin/sh
# Self-extractors for the integrity tests; the tests patch copies of them.
#   wine-fixtures-integrity.sh OMBREX-SFX FIXTURES-DIR
set -eu
cd "$2"
"$1" build --arch "$OMBREX_ARCH" --quiet --info "Integrity fixture." --strict-crc -o integrity.exe plain.zip
"$1" build --arch "$OMBREX_ARCH" --quiet --info "Integrity fixture." --crc-skips-headers \
  -o integrity-skip.exe plain.zip
