#!/bin/sh
# Makes the self-extractors the Windows tests run (the CTest fixtures
# "wine_sfx" and "wine32_sfx"): the tests cannot run the Linux builder from
# inside wine.
#   wine-fixtures.sh OMBREX-SFX FIXTURES-DIR WORK-DIR [ARCH]
# ARCH (64 or 32, default 64) is the stub every self-extractor gets: the
# 64-bit and the 32-bit side of the tests each have their own FIXTURES-DIR.
#
# FIXTURES-DIR/content/   the files every archive below holds, with fixed
#                         time stamps, to compare extracted files against
# FIXTURES-DIR/*.zip      the archives, each made by a real ZIP tool
# FIXTURES-DIR/*.exe      the self-extractors, all with the ARCH stub
# WORK-DIR                emptied, for the tests to unzip into
# To add a fixture, add one `sfx` line below. The tests of one area keep
# their own fixtures in scripts/wine-fixtures-<area>.sh, run at the end with
# the arguments OMBREX-SFX FIXTURES-DIR (absolute paths) and OMBREX_ARCH in
# their environment: they build with `--arch "$OMBREX_ARCH"`. A self-extractor
# with the other stub fails the fixture, so no test of one side runs the other.
set -eu
scripts=$(cd "$(dirname "$0")" && pwd)
builder=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$2
work=$3
export OMBREX_ARCH=${4:-64}
rm -rf "$fixtures" "$work"
mkdir -p "$fixtures" "$work"
fixtures=$(cd "$fixtures" && pwd)
cd "$fixtures"

# The content: text, binary, an empty file, an empty folder.
mkdir -p content/data content/docs
printf 'Ombrex wine fixture.\r\nSecond line.\r\n' >content/readme.txt
python3 -c '
import random, sys
r = random.Random(1)
sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(100000)))' >content/data/random.bin
: >content/data/empty.txt
find content -exec touch -h -d '2021-06-15 12:34:56' {} +

(cd content && zip -q -r -X ../plain.zip .)
(cd content && zip -q -r -X -P secret ../encrypted.zip .)
python3 - <<'PY'
import os, zipfile
with zipfile.ZipFile("python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in sorted(os.walk("content")):
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, "content"))
PY

# sfx NAME ARCHIVE [BUILDER OPTIONS...]
sfx() {
  name=$1
  archive=$2
  shift 2
  "$builder" build --arch "$OMBREX_ARCH" --quiet "$@" -o "$name.exe" "$archive"
}

sfx plain plain.zip
sfx info plain.zip --info "Made for the wine tests."
sfx python python.zip
sfx encrypted encrypted.zip
for area in "$scripts"/wine-fixtures-*.sh; do
  [ -f "$area" ] || continue
  echo "wine-fixtures: $(basename "$area")"
  (sh "$area" "$builder" "$fixtures")
done
python3 "$scripts/pe-arch.py" "$OMBREX_ARCH" *.exe
echo "wine-fixtures: $(ls *.exe | tr '\n' ' ')in $fixtures ($OMBREX_ARCH-bit stub)"
