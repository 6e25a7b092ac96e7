#!/usr/bin/env python3
"""Where the stubs' bytes go: bytes per section of each stub, and per object
per kind of section, from the linker maps the stub builds write.

    stub-footprint.py BUILD                 # the stubs of one build folder
    stub-footprint.py BUILD --before OTHER  # side by side: OTHER, BUILD, change

BUILD is a build folder of the project (its stubs/ and stub-<arch>/), or any
folder laid out the same way (stubs/ombrex-stub-<arch>.exe and
stub-<arch>/ombrex-stub.map). An object's bytes are its input sections as
the map places them, padding between them left out; the sections of the file
are rounded up to the 512-byte file alignment, so the file grows in steps of
512 whatever the objects add.
"""
import argparse
import os
import re
import struct
import sys

ARCHES = ("i686", "x86_64")
# Input sections by kind: the columns of the object table.
KINDS = [
    ("code", re.compile(r"^\.text")),
    ("rdata", re.compile(r"^\.(rdata|rodata)")),
    ("data", re.compile(r"^\.data")),
    ("bss", re.compile(r"^(\.bss|COMMON)")),
    ("unwind", re.compile(r"^\.(eh_frame|pdata|xdata)")),
    ("imports", re.compile(r"^\.idata")),
    ("rsrc", re.compile(r"^\.rsrc")),
]
SECTION_LINE = re.compile(r"^(\.\S+|COMMON)\s*(0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S.*))?$")
PLACED = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")


def object_name(path):
    """libfoo.a(member.o) -> member.o of libfoo; objects.a(x.cpp.obj) -> x.cpp."""
    m = re.match(r"(.*)\((.*)\)$", path)
    if m:
        archive, member = os.path.basename(m.group(1)), m.group(2)
        if archive == "objects.a":
            return member.replace(".obj", "")
        stem = archive[3:-2] if archive.startswith("lib") and archive.endswith(".a") else None
        if stem and member.startswith("lib" + stem):
            return stem.upper() + " imports"   # the import library's members of one DLL
        return f"{archive}({member})"
    base = os.path.basename(path)
    return base.replace(".obj", "").replace(".res", " (resources)")


def read_map(path):
    """{object: {kind: bytes}} for the sections the link kept."""
    objects = {}
    with open(path) as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("Linker script and memory map")
    except ValueError:
        sys.exit(f"{path}: not a GNU ld map")
    pending = None  # an input section whose name took a line of its own
    for line in lines[start:]:
        if line.startswith(" ") and not line.startswith("  "):
            m = SECTION_LINE.match(line[1:])
            if m:
                name = m.group(1)
                if m.group(2):
                    addr, size, owner = m.group(2).split(None, 2)
                    add(objects, name, int(size, 16), owner)
                    pending = None
                else:
                    pending = name
                continue
        if pending:
            m = PLACED.match(line)
            if m:
                add(objects, pending, int(m.group(2), 16), m.group(3))
            pending = None
    return objects


def add(objects, section, size, owner):
    if size == 0 or owner.startswith("load address") or "*(" in owner:
        return
    for kind, pattern in KINDS:
        if pattern.match(section):
            row = objects.setdefault(object_name(owner.strip()), {})
            row[kind] = row.get(kind, 0) + size
            return


def read_sections(path):
    """[(name, virtual size, bytes in the file)] from the PE section table."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional
    sections = []
    for i in range(count):
        raw = data[table + 40 * i: table + 40 * (i + 1)]
        name = raw[:8].rstrip(b"\0").decode()
        vsize, _, rawsize = struct.unpack_from("<III", raw, 8)
        sections.append((name, vsize, rawsize))
    headers = struct.unpack_from("<I", data, pe + 24 + 60)[0]  # SizeOfHeaders
    return len(data), headers, sections


def load(build, arch):
    exe = os.path.join(build, "stubs", f"ombrex-stub-{arch}.exe")
    mapfile = os.path.join(build, f"stub-{arch}", "ombrex-stub.map")
    size, headers, sections = read_sections(exe)
    objects = read_map(mapfile) if os.path.exists(mapfile) else None
    return size, headers, sections, objects


def fmt(n):
    return f"{n:,}" if n is not None else ""


def change(before, after):
    if before is None or after is None:
        return ""
    d = after - before
    return f"{d:+,}" if d else "0"


def print_sections(arch, after, before):
    size, headers, sections, _ = after
    print(f"\n### stub {arch}: {size:,} bytes" +
          (f" (before {before[0]:,}, {change(before[0], size)})" if before else ""))
    print()
    names = [s[0] for s in sections]
    if before:
        names += [s[0] for s in before[2] if s[0] not in names]
        print("| section | before: size / file bytes | after: size / file bytes | file bytes change |")
        print("|---|---|---|---|")
        print(f"| headers | {fmt(before[1])} | {fmt(headers)} | {change(before[1], headers)} |")
    else:
        print("| section | size | file bytes |")
        print("|---|---|---|")
        print(f"| headers | | {fmt(headers)} |")
    for name in names:
        a = next((s for s in sections if s[0] == name), None)
        if before:
            b = next((s for s in before[2] if s[0] == name), None)
            cell = lambda s: f"{fmt(s[1])} / {fmt(s[2])}" if s else "-"
            print(f"| {name} | {cell(b)} | {cell(a)} | "
                  f"{change(b[2] if b else 0, a[2] if a else 0)} |")
        else:
            print(f"| {name} | {fmt(a[1])} | {fmt(a[2])} |")


def print_objects(arch, after, before):
    objects = after[3]
    if objects is None:
        print(f"\n(no map for {arch}: link with -Wl,-Map to see objects)")
        return
    old = before[3] if before else None
    kinds = [k for k, _ in KINDS if k != "rsrc"]
    names = set(objects) | (set(old) if old else set())
    total = lambda row: sum(v for k, v in row.items() if k != "bss")
    key = lambda n: -total(objects.get(n, old.get(n, {}) if old else {}))
    print(f"\n#### stub {arch} by object (bytes of each kind of input"
          " section; file bytes = all but bss)\n")
    if old is not None:
        print("| object | " + " | ".join(kinds) + " | file bytes before | after | change |")
        print("|---|" + "---|" * (len(kinds) + 3))
    else:
        print("| object | " + " | ".join(kinds) + " | file bytes |")
        print("|---|" + "---|" * (len(kinds) + 1))
    sums = {k: 0 for k in kinds}
    for name in sorted(names, key=key):
        row = objects.get(name, {})
        cells = [fmt(row.get(k)) for k in kinds]
        for k in kinds:
            sums[k] += row.get(k, 0)
        if old is not None:
            b = total(old[name]) if name in old else 0
            a = total(row)
            cells += [fmt(b), fmt(a), change(b, a)]
        else:
            cells.append(fmt(total(row)))
        print(f"| {name} | " + " | ".join(cells) + " |")
    cells = [fmt(sums[k]) for k in kinds]
    if old is not None:
        b = sum(total(r) for r in old.values())
        a = sum(total(r) for r in objects.values())
        cells += [fmt(b), fmt(a), change(b, a)]
    else:
        cells.append(fmt(sum(total(r) for r in objects.values())))
    print("| all | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--before", help="a build folder to show beside BUILD")
    parser.add_argument("--no-objects", action="store_true", help="the section tables only")
    args = parser.parse_args()
    for arch in ARCHES:
        after = load(args.build, arch)
        before = load(args.before, arch) if args.before else None
        print_sections(arch, after, before)
        if not args.no_objects:
            print_objects(arch, after, before)


if __name__ == "__main__":
    main()
