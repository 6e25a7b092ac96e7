#!/usr/bin/env python3
"""Checks that Windows programs carry the stub of one side of the tests:
   pe-arch.py 64|32 FILE.exe...
Exits 1 and names every file whose PE machine is another (i386 for 32,
x86-64 for 64), so a fixture script that forgot `--arch "$OMBREX_ARCH"`
cannot pass the tests of one side with the other side's stub."""
import struct
import sys

MACHINES = {"32": 0x014C, "64": 0x8664}


def machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ" or len(data) < 64:
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if pe + 6 > len(data) or data[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, pe + 4)[0]


def main():
    want = MACHINES[sys.argv[1]]
    wrong = [p for p in sys.argv[2:] if machine(p) != want]
    for path in wrong:
        found = machine(path)
        print(f"pe-arch: {path} is not a {sys.argv[1]}-bit program (machine "
              f"{'none' if found is None else hex(found)})", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
