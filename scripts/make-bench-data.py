#!/usr/bin/env python3
"""Deterministic benchmark input for the inflate benchmark: a mix of text
and binary, about 100 MB by default, written to the given file.

  scripts/make-bench-data.py OUT [megabytes]

The mix, in 64 KiB pieces chosen at random (fixed seed): prose-like text
from a word list, program-like text, binary records with small integers,
runs of a few byte values, and incompressible noise. No downloads."""
import random
import struct
import sys

PIECE = 65536
WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at which but "
    "have an they you were her she there been one all we their has would when if so no will more can "
    "said who about out up them what some into time could other than then only its two now like these "
    "archive folder window decoder extract volume entry record header stream block code table length "
    "distance literal buffer output input password progress meter dialog message folder disk"
).split()


def prose(rng):
    out = []
    size = 0
    while size < PIECE:
        sentence = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(4, 18)))
        sentence = sentence[0].upper() + sentence[1:] + rng.choice([". ", ". ", "? ", ".\n\n"])
        out.append(sentence)
        size += len(sentence)
    return "".join(out).encode()[:PIECE]


def program(rng):
    out = []
    size = 0
    names = ["count", "buffer", "length", "table", "index", "result", "window", "source"]
    while size < PIECE:
        a, b = rng.choice(names), rng.choice(names)
        line = rng.choice([
            "  if (%s < %s) return %d;\n" % (a, b, rng.randrange(3)),
            "  %s = %s + %d;\n" % (a, b, rng.randrange(100)),
            "  for (int i = 0; i < %s; i++) %s[i] = 0;\n" % (a, b),
            "// %s of the %s\n" % (a, b),
        ])
        out.append(line)
        size += len(line)
    return "".join(out).encode()[:PIECE]


def records(rng):
    out = bytearray()
    t = rng.randrange(1 << 20)
    while len(out) < PIECE:
        t += rng.randrange(1, 50)
        out += struct.pack("<IHhf", t, rng.randrange(16), rng.randrange(-300, 300), rng.random())
    return bytes(out[:PIECE])


def runs(rng):
    out = bytearray()
    while len(out) < PIECE:
        out += bytes([rng.choice(b"\x00\x00\xff ab")]) * rng.randrange(1, 400)
    return bytes(out[:PIECE])


def noise(rng):
    return rng.randbytes(PIECE)


KINDS = [(prose, 40), (program, 20), (records, 20), (runs, 10), (noise, 10)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rng = random.Random(20261212)
    pieces = megabytes * 1024 * 1024 // PIECE
    makers = [k for k, weight in KINDS for _ in range(weight)]
    with open(sys.argv[1], "wb") as f:
        for _ in range(pieces):
            f.write(rng.choice(makers)(rng))


if __name__ == "__main__":
    main()
