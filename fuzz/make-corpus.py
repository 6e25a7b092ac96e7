#!/usr/bin/env python3
"""Seed corpora for the fuzz targets: small raw deflate streams made by zlib
at several levels and strategies, from text, noise and runs (inflate_memory,
inflate_zlib), and small archives made by Info-ZIP zip and Python's zipfile
(extract_run, builder_read): stored, deflated, encrypted with the password
"secret", streamed with data descriptors, with folders and an empty file."""
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from unseekable import Unseekable  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def raw_deflate(data, level, strategy):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def samples():
    rng = random.Random(1951)
    words = b"the archive entry window of a folder is decoded and written disk".split()
    text = b" ".join(rng.choice(words) for _ in range(300))
    noise = bytes(rng.randrange(256) for _ in range(700))
    runs = b"".join(bytes([rng.randrange(4)]) * rng.randrange(1, 300) for _ in range(20))
    yield "text-l6", raw_deflate(text, 6, zlib.Z_DEFAULT_STRATEGY)
    yield "text-l1", raw_deflate(text, 1, zlib.Z_DEFAULT_STRATEGY)
    yield "text-fixed", raw_deflate(text, 9, zlib.Z_FIXED)
    yield "text-huffman", raw_deflate(text, 9, zlib.Z_HUFFMAN_ONLY)
    yield "noise-stored", raw_deflate(noise, 0, zlib.Z_DEFAULT_STRATEGY)
    yield "noise-l9", raw_deflate(noise, 9, zlib.Z_DEFAULT_STRATEGY)
    yield "runs-rle", raw_deflate(runs, 9, zlib.Z_RLE)
    yield "empty", raw_deflate(b"", 6, zlib.Z_DEFAULT_STRATEGY)



def tree(folder):
    rng = random.Random(2026)
    os.makedirs(os.path.join(folder, "content", "data"))
    os.makedirs(os.path.join(folder, "content", "docs"))
    files = {
        "content/readme.txt": b"Read me first.\r\n" * 20,
        "content/data/random.bin": bytes(rng.randrange(256) for _ in range(2100)),
        "content/data/empty.txt": b"",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    stamp = 1623760496  # 2021-06-15 12:34:56 UTC
    for dirpath, dirnames, filenames in os.walk(folder):
        for n in dirnames + filenames:
            os.utime(os.path.join(dirpath, n), (stamp, stamp))
    return files


def archives():
    work = tempfile.mkdtemp()
    try:
        files = tree(work)

        def zip_tool(*args):
            out = os.path.join(work, "out.zip")
            if os.path.exists(out):
                os.remove(out)
            subprocess.run(["zip", "-q", "-r", "-X", *args, out, "content"], cwd=work, check=True)
            with open(out, "rb") as f:
                return f.read()

        yield "zip-deflated", zip_tool()
        yield "zip-stored", zip_tool("-0")
        yield "zip-encrypted", zip_tool("-P", "secret")
        piped = subprocess.run("zip -q -r -X -fz- - content | cat", shell=True, cwd=work, check=True,
                               stdout=subprocess.PIPE).stdout
        yield "zip-streamed", piped

        def python_zip(stream, method):
            with zipfile.ZipFile(stream, "w", method) as z:
                z.writestr(zipfile.ZipInfo("content/docs/", (2021, 6, 15, 12, 34, 56)), b"")
                for name, data in files.items():
                    z.writestr(zipfile.ZipInfo(name, (2021, 6, 15, 12, 34, 56)), data, method)

        buffer = io.BytesIO()
        python_zip(buffer, zipfile.ZIP_DEFLATED)
        yield "python-deflated", buffer.getvalue()
        unseekable = Unseekable()
        python_zip(unseekable, zipfile.ZIP_STORED)
        yield "python-streamed", bytes(unseekable.data)
    finally:
        shutil.rmtree(work)


def write(target, items):
    folder = os.path.join(HERE, target, "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in items:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    for target in ("inflate_memory", "inflate_zlib"):
        write(target, samples())
    made = list(archives())
    for target in ("extract_run", "builder_read"):
        write(target, made)


if __name__ == "__main__":
    main()
