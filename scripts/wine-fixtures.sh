#!/bin/sh
# Makes the self-extractors the Windows tests run (the CTest fixture
# "wine_sfx"): the tests cannot run the Linux builder from inside wine.
#   wine-fixtures.sh OMBREX-SFX FIXTURES-DIR WORK-DIR
#
# FIXTURES-DIR/content/   the files every archive below holds, with fixed
#                         time stamps, to compare extracted files against
# FIXTURES-DIR/*.zip      the archives, each made by a real ZIP tool
# FIXTURES-DIR/*.exe      the self-extractors (64-bit stub, so wine64 runs them)
# WORK-DIR                emptied, for the tests to unzip into
# To add a fixture, add one `sfx` line below. The tests of one area keep
# their own fixtures in scripts/wine-fixtures-<area>.sh, run at the end with
# the arguments OMBREX-SFX FIXTURES-DIR (absolute paths).
set -eu
scripts=$(cd "$(dirname "$0")" && pwd)
builder=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$2
work=$3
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
  "$builder" build --arch 64 --quiet "$@" -o "$name.exe" "$archive"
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
echo "wine-fixtures: $(ls *.exe | tr '\n' ' ')in $fixtures"
