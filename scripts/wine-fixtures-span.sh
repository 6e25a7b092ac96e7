#!/bin/sh
# Spanned sets for the Windows tests of disk changes (tests/win/extract_span_test.cpp).
# Called by wine-fixtures.sh.
#   wine-fixtures-span.sh OMBREX-SFX FIXTURES-DIR
#
# FIXTURES-DIR/span.zip        the archive: big.bin, whose data runs from disk 1
#                              onto disk 2, mid.bin, then 60 small files, one of
#                              whose local headers ends disk 2, and last.txt
# FIXTURES-DIR/span-unzip/     what Info-ZIP unzip extracts from it (reference)
# FIXTURES-DIR/span-exe/SETUP.disk1..3/   the set with ".EXE" volumes (64k disks)
# FIXTURES-DIR/span-zip/SETUP.disk1..3/   the same with ".ZIP" volumes
#   each disk folder holds .windows-label, its label for the robot's
#   MapRemovableDrive ("PKBACK# 001", ...)
# FIXTURES-DIR/span-*/unlabelled1, unlabelled2/  disks 1 and 2 without a label
# FIXTURES-DIR/span-big/SETUP.disk1..4/  about 5 MB (span-big.zip) on 1440k
#                              disks, ".EXE" volumes; span-big-unzip/ its reference
# FIXTURES-DIR/span-lower/setup.disk1..3/          the set of span.zip as -o setup.exe
#                              names it (".EXE" volumes named setup.exe, 64k disks)
# FIXTURES-DIR/span-dotted/App-1.0.disk1..3/       the same as -o App-1.0.exe, ".ZIP"
#                              volumes (App-1.0.zip)
# FIXTURES-DIR/span-fixed.exe  an ordinary self-extractor whose header was
#                              changed by hand to say "spanned, .EXE volumes"
set -eu
builder=$1
fixtures=$2
cd "$fixtures"

rm -rf span-content span-unzip span.zip span-exe span-zip span-fixed.exe span-lower span-dotted
rm -rf span-big-content span-big-unzip span-big.zip span-big span-probe.zip span-probe.exe
# Disk 1 holds the program: its size (zipOffset) decides where disk 2 ends,
# so mid.bin is sized to put that end among the small files.
printf 'probe' >span-probe.txt
zip -q -X span-probe.zip span-probe.txt
"$builder" build --arch "$OMBREX_ARCH" --quiet -o span-probe.exe span-probe.zip
mkdir -p span-content/small
python3 - <<'PY'
import random, struct
exe = open("span-probe.exe", "rb").read()
zip_offset = struct.unpack_from("<I", exe, exe.index(b"QVR\x01sfx\x02") + 12)[0]
r = random.Random(17)
def put(path, size):
    open("span-content/" + path, "wb").write(bytes(r.getrandbits(8) for _ in range(size)))
put("big.bin", 60000)
# Disk 2 ends near 2 * 65536 - zipOffset; the 60 small records take ~3000 bytes.
put("mid.bin", 2 * 65536 - zip_offset - 1500 - 60078)
for i in range(60):
    put("small/%02d.bin" % i, 3 + i % 7)
open("span-content/last.txt", "w").write("the last entry\r\n")
PY
rm -f span-probe.txt span-probe.zip span-probe.exe
find span-content -exec touch -h -d '2022-03-04 05:06:08' {} +
touch -d '2001-09-10 11:12:14' span-content/big.bin
touch -d '2016-02-29 23:59:58' span-content/small/59.bin
# The order of the entries is the order given here; -X: DOS times only.
(cd span-content && zip -q -X -0 ../span.zip big.bin mid.bin small/*.bin last.txt)
unzip -q span.zip -d span-unzip

for volumes in exe zip; do
  "$builder" build --arch "$OMBREX_ARCH" --quiet --span 64k --span-volumes $volumes -o span-$volumes/SETUP.EXE span.zip
  for disk in 1 2 3; do
    printf 'PKBACK# 00%d\n' $disk >span-$volumes/SETUP.disk$disk/.windows-label
  done
  for disk in 1 2; do
    mkdir span-$volumes/unlabelled$disk
    cp span-$volumes/SETUP.disk$disk/SETUP.* span-$volumes/unlabelled$disk/
  done
done

# Program names that are not upper case: the program opens its volume files
# as NAME.EXE and NAME.ZIP, which the disks hold in the case -o gave.
for row in "span-lower setup exe" "span-dotted App-1.0 zip"; do
  set -- $row
  "$builder" build --arch "$OMBREX_ARCH" --quiet --span 64k --span-volumes $3 -o $1/$2.exe span.zip
  for disk in 1 2 3; do
    printf 'PKBACK# 00%d\n' $disk >$1/$2.disk$disk/.windows-label
  done
  test ! -e $1/$2.disk4
done

# The set must show what the tests claim: three disks, big.bin's data
# straddling disks 1 and 2, and disk 2 ending right after a local header's
# record began (within 64 bytes of its end).
python3 - span-exe <<'PY'
import os, struct, sys
base = sys.argv[1]
disks = sorted(d for d in os.listdir(base) if d.startswith("SETUP.disk"))
assert disks == ["SETUP.disk1", "SETUP.disk2", "SETUP.disk3"], disks
exe = open(base + "/SETUP.disk1/SETUP.EXE", "rb").read()
zip_offset = struct.unpack_from("<I", exe, exe.index(b"QVR\x01sfx\x02") + 12)[0]
parts = [exe[zip_offset:]] + [open(base + "/SETUP.disk%d/SETUP.EXE" % d, "rb").read() for d in (2, 3)]
stream = b"".join(parts)
ends = [len(parts[0]), len(parts[0]) + len(parts[1])]
assert stream[4:] == open("span.zip", "rb").read()
at, last_header_on_2, straddles = 4, None, False
while stream[at:at + 4] == b"PK\x03\x04":
    size = struct.unpack_from("<I", stream, at + 18)[0]
    name_len, extra_len = struct.unpack_from("<2H", stream, at + 26)
    data = at + 30 + name_len + extra_len
    if data < ends[0] < data + size: straddles = True
    if at < ends[1]: last_header_on_2 = at
    at = data + size
assert straddles, "no entry data straddles disks 1 and 2"
assert ends[1] - last_header_on_2 <= 64, ends[1] - last_header_on_2
PY

# The acceptance size: six random 800,000-byte files and a text, ~4.8 MB
# packed, on 1440k disks.
mkdir span-big-content
python3 - <<'PY'
import random
r = random.Random(23)
for i in range(6):
    open("span-big-content/part%d.bin" % i, "wb").write(r.randbytes(800000))
open("span-big-content/readme.txt", "w").write("spanned over four disks\r\n" * 200)
PY
find span-big-content -exec touch -h -d '2020-05-06 07:08:10' {} +
(cd span-big-content && zip -q -X -r ../span-big.zip .)
unzip -q span-big.zip -d span-big-unzip
"$builder" build --arch "$OMBREX_ARCH" --quiet --span 1440k -o span-big/SETUP.EXE span-big.zip
for disk in 1 2 3 4; do
  printf 'PKBACK# 00%d\n' $disk >span-big/SETUP.disk$disk/.windows-label
done
test ! -e span-big/SETUP.disk5

"$builder" build --arch "$OMBREX_ARCH" --quiet --no-stub-crc -o span-fixed.exe span.zip
python3 - <<'PY'
import struct
f = bytearray(open("span-fixed.exe", "rb").read())
flags_at = f.index(b"QVR\x01sfx\x02") + 28
struct.pack_into("<I", f, flags_at, struct.unpack_from("<I", f, flags_at)[0] | 0x9000)
open("span-fixed.exe", "wb").write(f)
PY
