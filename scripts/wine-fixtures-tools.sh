#!/bin/sh
# Self-extractors made from archives of real ZIP tools, for the Windows test
# that compares what the stub extracts with what Info-ZIP unzip extracts
# (tests/win/extract_tools_test.cpp). Called by wine-fixtures.sh.
#   wine-fixtures-tools.sh OMBREX-SFX FIXTURES-DIR
#
# FIXTURES-DIR/tools-content/   the files: text of 300000 bytes whose rare
#     symbols get Huffman codes longer than the decoder's first table (so its
#     sub-tables are used), files of 65535, 65536 and 65537 bytes, random
#     bytes that deflate cannot shrink, an empty file, nested and empty folders
# FIXTURES-DIR/tools-<tool>.zip  that content packed by one tool:
#     zip (-9), zip-streamed (zip to a pipe: data descriptors), 7z (-mx9
#     deflate), python (zipfile, deflated), bsdtar (streamed, deflated),
#     7z-methods (7z's other methods, which the builder decodes and deflates
#     anew: text/large.txt bzip2, edge/65535.txt LZMA, the other two PPMd)
# FIXTURES-DIR/tools-<tool>-unzip/  what unzip extracts from it (bsdtar for
#     7z-methods: unzip reads neither LZMA nor PPMd)
# FIXTURES-DIR/tools-<tool>.exe     its self-extractor
# FIXTURES-DIR/tools-signed-after.exe, tools-signed-build.exe   the zip one
#     signed with a throw-away certificate: by osslsigncode after the build,
#     and by build --sign (their -unzip folders are the zip one's)
set -eu
builder=$1
cd "$2"
rm -rf tools-content tools-*.zip tools-*-unzip
mkdir -p tools-content/text tools-content/edge tools-content/a/b/c tools-content/empty-folder
python3 - <<'PY'
import random
r = random.Random(32)
# Words of a Zipf-like vocabulary, and now and then a byte of a steeply
# falling distribution: a literal/length code with lengths up to 15 bits.
words = ["".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 9)))
         for _ in range(3000)]
weights = [1 / (i + 1) for i in range(len(words))]
rare = [1 / (k + 1) ** 2.2 for k in range(256)]
out = bytearray()
while len(out) < 300000:
    if r.random() < 0.2:
        out += bytes(r.choices(range(256), rare, k=r.randint(1, 6)))
    else:
        out += r.choices(words, weights)[0].encode() + b" "
open("tools-content/text/large.txt", "wb").write(bytes(out[:300000]))
for size in (65535, 65536, 65537):
    line = b"line %06d of a file near 64 KiB\r\n"
    data = b"".join(line % i for i in range(size // 20 + 1))[:size]
    open(f"tools-content/edge/{size}.txt", "wb").write(data)
open("tools-content/a/b/c/random.bin", "wb").write(r.randbytes(70000))
PY
: >tools-content/a/empty.txt
# Even seconds: a DOS time stores seconds / 2.
find tools-content -exec touch -h -d '2022-03-04 05:06:08' {} +

(cd tools-content && zip -q -r -9 -X ../tools-zip.zip .)
(cd tools-content && zip -q -r -X - . | cat >../tools-zip-streamed.zip)
(cd tools-content && 7z a -tzip -mx9 -mm=Deflate -bd ../tools-7z.zip . >/dev/null)
(cd tools-content && python3 - <<'PY'
import os, zipfile
with zipfile.ZipFile("../tools-python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in sorted(os.walk(".")):
        for name in sorted(dirs) + sorted(files):
            z.write(os.path.join(folder, name)[2:])
PY
)
(cd tools-content && bsdtar --format zip -cf - text edge a empty-folder | cat >../tools-bsdtar.zip)
(cd tools-content && 7z a -tzip -mm=BZip2 -bd ../tools-7z-methods.zip text a empty-folder >/dev/null &&
  7z a -tzip -mm=LZMA -bd ../tools-7z-methods.zip edge/65535.txt >/dev/null &&
  7z a -tzip -mm=PPMd -bd ../tools-7z-methods.zip edge/65536.txt edge/65537.txt >/dev/null)
for tool in zip zip-streamed 7z python bsdtar 7z-methods; do
  if [ $tool = 7z-methods ]; then
    mkdir tools-$tool-unzip
    bsdtar -xf tools-$tool.zip -C tools-$tool-unzip
  else
    unzip -q tools-$tool.zip -d tools-$tool-unzip
  fi
  "$builder" build --arch "$OMBREX_ARCH" --quiet -o tools-$tool.exe tools-$tool.zip
done
openssl req -x509 -newkey rsa:2048 -keyout tools-key.pem -out tools-cert.pem -days 2 -nodes \
  -subj '/CN=Ombrex Wine Test' 2>/dev/null
osslsigncode sign -h sha256 -certs tools-cert.pem -key tools-key.pem -in tools-zip.exe \
  -out tools-signed-after.exe >/dev/null
"$builder" build --arch "$OMBREX_ARCH" --quiet --sign-cert tools-cert.pem --sign-key tools-key.pem \
  -o tools-signed-build.exe tools-zip.zip
for signed in signed-after signed-build; do
  rm -rf tools-$signed-unzip
  cp -a tools-zip-unzip tools-$signed-unzip
done
