#!/usr/bin/env python3
"""Seed corpus for the inflate fuzz targets: small raw deflate streams made
by zlib at several levels and strategies, from text, noise and runs."""
import os
import random
import zlib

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


def main():
    for target in ("inflate_memory", "inflate_zlib"):
        folder = os.path.join(HERE, target, "corpus")
        os.makedirs(folder, exist_ok=True)
        for name, data in samples():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
