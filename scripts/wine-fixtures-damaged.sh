#!/bin/sh
# Self-extractors whose archive is damaged after the builder made them (the
# builder refuses such archives, and the stub's checks do not cover the
# archive's bytes): a stored file with a changed byte, an entry whose name
# climbs out of the target folder, an unknown compression method, an unknown
# record signature, a central name of 201 bytes, an archive cut after its
# local entries (with the header's end-record probe and CRC switched off),
# names the stub refuses (a NUL inside, empty, CONIN$), local headers that
# state a smaller or larger size than the data has, and an entry whose
# 100-byte name leaves no room under a long target folder.
#   wine-fixtures-damaged.sh OMBREX-SFX FIXTURES-DIR
set -eu
cd "$2"
rm -rf damaged-content damaged.zip
mkdir damaged-content damaged-content/xx
printf 'first file\r\n' >damaged-content/a.txt
printf 'the file the tests damage\r\n' >damaged-content/xx/b.txt
(cd damaged-content && zip -q -0 -X ../damaged.zip a.txt xx/b.txt)
for name in damaged-crc damaged-name damaged-method damaged-signature damaged-long-name \
  damaged-cut damaged-nul damaged-empty-name damaged-conin damaged-size-long damaged-size-short; do
  "$1" build --arch "$OMBREX_ARCH" --quiet -o $name.exe damaged.zip
done
# For the exit codes' tests (tests/win/exit_codes_test.cpp): an entry that
# fails its CRC, and a file the builder did not finish (completeMarker 0,
# no stub CRC to notice it), built with --exit-codes.
"$1" build --arch "$OMBREX_ARCH" --quiet --exit-codes -o exit-crc.exe damaged.zip
"$1" build --arch "$OMBREX_ARCH" --quiet --exit-codes --no-stub-crc -o exit-incomplete.exe damaged.zip
rm -rf damaged-long-target.zip
long=$(printf 'n%.0s' $(seq 100))
printf 'long\r\n' >"damaged-content/$long"
(cd damaged-content && zip -q -0 -X ../damaged-long-target.zip "$long")
"$1" build --arch "$OMBREX_ARCH" --quiet -o damaged-long-target.exe damaged-long-target.zip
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

def incomplete(data):
    data[header(data) + 42:header(data) + 44] = bytes(2)   # completeMarker

patch("damaged-crc.exe", crc)
patch("exit-crc.exe", crc)
patch("exit-incomplete.exe", incomplete)
patch("damaged-signature.exe", signature)
patch("damaged-long-name.exe", long_name)
patch("damaged-cut.exe", cut)
patch("damaged-name.exe", name)
patch("damaged-method.exe", method)

def local_header(data):
    header = data.index(b"xx/b.txt") - 30
    assert data[header:header + 4] == b"PK\x03\x04"
    return header

def nul(data):
    # Cut at the NUL, the name would read "c.txt".
    data[:] = data.replace(b"xx/b.txt", b"c.txt\x00..")

def empty_name(data):
    # Name length 0; the 8 name bytes become the extra field.
    at = local_header(data)
    data[at + 26:at + 30] = (0).to_bytes(2, "little") + (8).to_bytes(2, "little")

def conin(data):
    at = local_header(data)
    data[at + 30:at + 36] = b"CONIN$"
    data[at + 26:at + 30] = (6).to_bytes(2, "little") + (2).to_bytes(2, "little")

def uncompressed(size):
    def change(data):
        at = local_header(data)
        data[at + 22:at + 26] = size.to_bytes(4, "little")
    return change

patch("damaged-nul.exe", nul)
patch("damaged-empty-name.exe", empty_name)
patch("damaged-conin.exe", conin)
patch("damaged-size-long.exe", uncompressed(10))
patch("damaged-size-short.exe", uncompressed(100000))
PY
