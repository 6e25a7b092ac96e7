#!/bin/sh
# Self-extractors for the Windows tests of the main dialog, the meter, the
# pump and the run modes (tests/win/ui_*.cpp). Called by wine-fixtures.sh.
#   wine-fixtures-ui.sh OMBREX-SFX FIXTURES-DIR
#
# FIXTURES-DIR/ui-content/  three files: readme.txt, data/random.bin, data/empty.txt
# FIXTURES-DIR/ui-large/    big1.bin, exists.txt, big2.bin: the end record lies
#                           beyond 0x80000, and exists.txt sits half way
# FIXTURES-DIR/ui-icon.ico   a packager's icon, all of it #ff00ff (ui-icon.exe)
# FIXTURES-DIR/ui-password-passing.txt  a wrong password that passes the check
#                           byte of ui-password.exe's first entry
set -eu
builder=$1
fixtures=$2
cd "$fixtures"

mkdir -p ui-content/data ui-large
printf 'Ombrex dialog fixture.\r\n' >ui-content/readme.txt
python3 - <<'PY'
import random
r = random.Random(7)
open("ui-content/data/random.bin", "wb").write(bytes(r.getrandbits(8) for _ in range(100000)))
# Incompressible halves, so the archive is as large as its content.
open("ui-large/big1.bin", "wb").write(r.randbytes(700000))
open("ui-large/big2.bin", "wb").write(r.randbytes(700000))
PY
: >ui-content/data/empty.txt
printf 'half way\r\n' >ui-large/exists.txt
find ui-content ui-large -exec touch -h -d '2021-06-15 12:34:56' {} +
(cd ui-content && zip -q -r -X -D ../ui-small.zip readme.txt data/random.bin data/empty.txt)
(cd ui-content && zip -q -r -X -D -P secret ../ui-encrypted.zip readme.txt data/random.bin data/empty.txt)
(cd ui-large && zip -q -X -D ../ui-large.zip big1.bin exists.txt big2.bin)

sfx() {
  name=$1
  archive=$2
  shift 2
  "$builder" build --arch "$OMBREX_ARCH" --quiet "$@" -o "$name.exe" "$archive"
}

prompt="Unzip the dialog test files now?"
sfx ui-small ui-small.zip
sfx ui-overwrite ui-small.zip --overwrite
sfx ui-auto ui-small.zip --auto
sfx ui-title ui-small.zip --caption "Acme Tools 3.0" --caption-as-title
sfx ui-prompt-ok ui-small.zip --prompt "$prompt"
sfx ui-prompt-yesno ui-small.zip --prompt "$prompt" --prompt-buttons yesno
sfx ui-prompt-okcancel ui-small.zip --prompt "$prompt" --prompt-buttons okcancel
sfx ui-large ui-large.zip
sfx ui-password ui-encrypted.zip --ask-password
# The user's temporary folder, named by its variable (the program expands it).
sfx ui-expand ui-small.zip --default-folder '%TEMP%\ombrex-expand'
# A packager's icon of one colour that no caption or dialog has.
convert -size 48x48 xc:'#ff00ff' -define icon:auto-resize=48,32,16 ui-icon.ico
sfx ui-icon ui-small.zip --icon ui-icon.ico
# A wrong password that gets past the first entry's one check byte (zip draws
# the encryption header at random, so one wrong password in 256 does): the
# stub has no ZIP signature, so the first local header is the first "PK\3\4".
python3 - <<'PY'
import struct
table = []
for n in range(256):
    c = n
    for _ in range(8):
        c = 0xEDB88320 ^ (c >> 1) if c & 1 else c >> 1
    table.append(c)
f = open("ui-password.exe", "rb").read()
at = f.index(b"PK\x03\x04")
flags, _, time, _, crc = struct.unpack_from("<HHHHI", f, at + 6)
names, extra = struct.unpack_from("<HH", f, at + 26)
header = f[at + 30 + names + extra:][:12]
check = (time >> 8) if flags & 8 else (crc >> 24)
def passes(password):
    k = [0x12345678, 0x23456789, 0x34567890]
    def update(b):
        k[0] = (k[0] >> 8) ^ table[(k[0] ^ b) & 0xFF]
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = (k[2] >> 8) ^ table[(k[2] ^ (k[1] >> 24)) & 0xFF]
    for b in password.encode():
        update(b)
    for b in header:
        t = (k[2] & 0xFFFF) | 2
        plain = b ^ (((t * (t ^ 1)) & 0xFFFF) >> 8)
        update(plain)
    return plain == check
assert passes("secret")
wrong = next(p for p in ("wrong%d" % n for n in range(100000)) if passes(p))
open("ui-password-passing.txt", "w").write(wrong)
PY
echo "wine-fixtures-ui: $(ls ui-*.exe | tr '\n' ' ')in $fixtures"
