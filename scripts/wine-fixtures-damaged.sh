#!/bin/sh
# Self-extractors whose archive is damaged after the builder made them (the
# builder refuses such archives, and the stub's checks do not cover the
# archive's bytes): a stored file with a changed byte, an entry whose name
# climbs out of the target folder, an unknown compression method, an unknown
# record signature, a central name of 201 bytes, and an archive cut after its
# local entries (with the header's end-record probe and CRC switched off).
#   wine-fixtures-damaged.sh OMBREX-SFX FIXTURES-DIR
set -eu
cd "$2"
rm -rf damaged-content damaged.zip
mkdir damaged-content damaged-content/xx
printf 'first file\r\n' >damaged-content/a.txt
printf 'the file the tests damage\r\n' >damaged-content/xx/b.txt
(cd damaged-content && zip -q -0 -X ../damaged.zip a.txt xx/b.txt)
for name in damaged-crc damaged-name damaged-method damaged-signature damaged-long-name \
  damaged-cut; do
  "$1" build --arch "$OMBREX_ARCH" --quiet -o $name.exe damaged.zip
done
python3 - <<'PY'
def patch(name, change):
    data = bytearray(open(name, "rb").read())
    change(data)
    open(name, "wb").write(bytes(data))

def crc(data):
    i = data.index(b"the file the tests damage")
    data[i] ^= 0x20                      # "The file ..." no longer matches its CRC

def name(data):
    # Both copies of the name (local and central header): xx/b.txt -> ../b.txt
    data[:] = data.replace(b"xx/b.txt", b"../b.txt")

def method(data):
    i = data.index(b"xx/b.txt")              # the local header's name
    header = i - 30                          # signature and 26 bytes before it
    assert data[header:header + 4] == b"PK\x03\x04"
    data[header + 8] = 12                    # compression method

def header(data):
    return data.index(b"QVR\x01sfx\x02")

def field(data, offset):
    return int.from_bytes(data[header(data) + offset:header(data) + offset + 4], "little")

def first_central(data):
    return data.index(b"PK\x01\x02", field(data, 12))   # after zipOffset

def signature(data):
    data[first_central(data) + 3] = 9       # "PK\1\9": no record of ZIP

def long_name(data):
    data[first_central(data) + 28] = 201    # the central name length

def cut(data):
    at = header(data)
    data[at + 8:at + 12] = bytes(4)         # no stub CRC
    data[at + 20:at + 24] = bytes(4)        # no end-record probe
    del data[first_central(data):]

patch("damaged-crc.exe", crc)
patch("damaged-signature.exe", signature)
patch("damaged-long-name.exe", long_name)
patch("damaged-cut.exe", cut)
patch("damaged-name.exe", name)
patch("damaged-method.exe", method)
PY
