#!/bin/sh
# Self-extractors for the Windows tests of the extraction engine
# (tests/win/extract_*.cpp). Called by wine-fixtures.sh.
#   wine-fixtures-extract.sh OMBREX-SFX FIXTURES-DIR
#
# FIXTURES-DIR/extract-content/  nested folders, an empty file, files of one
#                                2048-byte block and of a block and one byte,
#                                each with its own time stamp
# FIXTURES-DIR/extract-stored.zip   that content, stored (zip -0), Info-ZIP
# FIXTURES-DIR/extract-unzip/    what Info-ZIP unzip extracts from it: the
#                                reference the test compares with
# FIXTURES-DIR/extract-stored.exe   the self-extractor made from the archive
set -eu
builder=$1
fixtures=$2
cd "$fixtures"

rm -rf extract-content extract-unzip extract-stored.zip
mkdir -p extract-content/top/middle/deep extract-content/side
python3 - <<'PY'
import random
r = random.Random(11)
def put(path, size):
    open("extract-content/" + path, "wb").write(bytes(r.getrandbits(8) for _ in range(size)))
put("block.bin", 2048)
put("top/block-and-one.bin", 2049)
put("top/middle/deep/small.txt", 37)
put("side/odd.bin", 4097)
PY
: >extract-content/top/middle/empty.txt
# Distinct times with even seconds (a DOS time stores seconds / 2).
touch -d '2019-01-02 03:04:06' extract-content/block.bin
touch -d '2020-02-29 23:59:58' extract-content/top/block-and-one.bin
touch -d '1999-12-31 12:00:00' extract-content/top/middle/empty.txt
touch -d '2007-07-07 07:07:08' extract-content/top/middle/deep/small.txt
touch -d '2024-10-27 14:30:00' extract-content/side/odd.bin
# -0 stored, -X no extended time stamps: unzip then stamps from the DOS time,
# as the self-extractor does.
(cd extract-content && zip -q -r -0 -X ../extract-stored.zip .)
unzip -q extract-stored.zip -d extract-unzip
"$builder" build --arch "$OMBREX_ARCH" --quiet -o extract-stored.exe extract-stored.zip
