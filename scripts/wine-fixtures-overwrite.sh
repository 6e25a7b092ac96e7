#!/bin/sh
# A self-extractor for the overwrite question tests: three stored files,
# a.txt, b.txt and c.txt, in that order.
#   wine-fixtures-overwrite.sh OMBREX-SFX FIXTURES-DIR
set -eu
cd "$2"
rm -rf overwrite-content overwrite.zip
mkdir overwrite-content
for f in a b c; do printf 'new %s\r\n' "$f" >overwrite-content/$f.txt; done
(cd overwrite-content && zip -q -0 -X ../overwrite.zip a.txt b.txt c.txt)
"$1" build --arch "$OMBREX_ARCH" --quiet -o overwrite.exe overwrite.zip
