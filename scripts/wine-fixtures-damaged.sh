#!/bin/sh
# Self-extractors whose archive is damaged after the builder made them (the
# builder refuses such archives, and the stub's checks do not cover the
# archive's bytes): a stored file with a changed byte, an entry whose name
# climbs out of the target folder, an unknown compression method.
#   wine-fixtures-damaged.sh OMBREX-SFX FIXTURES-DIR
set -eu
cd "$2"
rm -rf damaged-content damaged.zip
mkdir damaged-content damaged-content/xx
printf 'first file\r\n' >damaged-content/a.txt
printf 'the file the tests damage\r\n' >damaged-content/xx/b.txt
(cd damaged-content && zip -q -0 -X ../damaged.zip a.txt xx/b.txt)
for name in damaged-crc damaged-name damaged-method; do
  "$1" build --arch 64 --quiet -o $name.exe damaged.zip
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

patch("damaged-crc.exe", crc)
patch("damaged-name.exe", name)
patch("damaged-method.exe", method)
PY
