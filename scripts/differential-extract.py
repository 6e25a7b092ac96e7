#!/usr/bin/env python3
"""Differential check of the stub's extraction engine.

Makes random valid archives with Python's zipfile (seekable, and streamed to
a pipe, which gives data descriptors) and with Info-ZIP zip (stored,
deflated at several levels, encrypted with the password "secret", and
streamed to a pipe): names with folders, blanks, dots, mixed case and
UTF-8; sizes around 0, 2047-2049, 32768, random ones and a few of several
MB; random, repetitive and all-zero contents. Each archive is unpacked by
host-extract (the stub's engine on the host), directly when the stub can
read it, and through `ombrex-sfx build` when it holds data descriptors (and
for every fourth other one). The result must equal Python's reading of the
same archive: the same files and folders, byte for byte, and every file's
modification time equal to the entry's DOS time taken as local time.

  differential-extract.py --host-extract BIN --builder BIN [--stub EXE]
                          --work DIR [--count N] [--seed S]

Without --stub (no Windows build) the builder route is left out and
archives that need it are not made. Exits 1 on the first difference, with
the archive kept in DIR.
"""
import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import time
import zipfile

from unseekable import Unseekable

WORDS = ["readme", "Data", "setup", "lib", "docs", "a", "Z", "long name with blanks", "v1.2",
         "caf\u00e9", "x-y_z", "UPPER", "mixed.Case", ".hidden", "n0", "file.tar.gz"]
SIZES = [0, 1, 2, 2047, 2048, 2049, 32767, 32768, 32769, 65536]


def content(rng, size):
    kind = rng.randrange(3)
    if kind == 0:
        return rng.randbytes(size)
    if kind == 1:
        words = [rng.choice(WORDS).encode() for _ in range(16)]
        out = bytearray()
        while len(out) < size:
            out += rng.choice(words) + b" "
        return bytes(out[:size])
    return bytes(size)


def pick_size(rng, big_left):
    if big_left[0] > 0 and rng.random() < 0.03:
        big_left[0] -= 1
        return rng.randrange(2 << 20, 5 << 20)
    roll = rng.random()
    if roll < 0.6:
        return rng.choice(SIZES)
    if roll < 0.9:
        return rng.randrange(3, 5000)
    return rng.randrange(5000, 200000)


def random_entries(rng, big_left):
    """(name, data or None for a folder, DOS date_time) with no two names
    that Windows would take for one (case ignored, file against folder)."""
    entries, files, folders = [], set(), set()
    for _ in range(rng.randrange(1, 9)):
        parts = [rng.choice(WORDS) for _ in range(rng.randrange(1, 4))]
        if rng.random() < 0.3:
            parts[-1] += str(rng.randrange(100))
        folder = rng.random() < 0.15
        key = "/".join(parts).lower()
        prefixes = ["/".join(parts[:i]).lower() for i in range(1, len(parts))]
        if key in files or (not folder and key in folders) or any(p in files for p in prefixes):
            continue
        (folders if folder else files).add(key)
        folders.update(prefixes)
        stamp = (rng.randrange(1981, 2100), rng.randrange(1, 13), rng.randrange(1, 29),
                 rng.randrange(24), rng.randrange(60), rng.randrange(30) * 2)
        data = None if folder else content(rng, pick_size(rng, big_left))
        entries.append(("/".join(parts) + ("/" if folder else ""), data, stamp))
    return entries


def python_archive(entries, rng, streamed):
    target = Unseekable() if streamed else io.BytesIO()
    method = rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
    level = rng.choice([None, 1, 6, 9])
    with zipfile.ZipFile(target, "w", method, compresslevel=level) as z:
        for name, data, stamp in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
            z.writestr(info, b"" if data is None else data)
    return bytes(target.data) if streamed else target.getvalue()


def zip_tool_archive(entries, rng, folder, streamed, encrypted):
    tree = os.path.join(folder, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    stamps = []
    for name, data, stamp in entries:
        path = os.path.join(tree, name)
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        stamps.append((path, time.mktime(stamp + (0, 0, -1))))
    for path, t in sorted(stamps, key=lambda s: -len(s[0])):
        os.utime(path, (t, t))
    options = ["-q", "-r", "-X", rng.choice(["-0", "-1", "-6", "-9"])]
    if encrypted:
        options += ["-P", "secret"]
    names = sorted(os.listdir(tree))
    if streamed:
        out = subprocess.run(["zip", *options, "-fz-", "-"] + names, cwd=tree, check=True,
                             stdout=subprocess.PIPE).stdout
    else:
        target = os.path.join(folder, "tool.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", *options, target] + names, cwd=tree, check=True)
        with open(target, "rb") as f:
            out = f.read()
    shutil.rmtree(tree)
    return out


def expected_items(archive_bytes):
    """Python's reading: {relative path: bytes or None for a folder}, times."""
    items, times = {}, {}
    with zipfile.ZipFile(io.BytesIO(archive_bytes)) as z:
        for info in z.infolist():
            # The stub writes the stored bytes as they are; Python decodes
            # names without the UTF-8 flag as code page 437.
            raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
            name = raw.decode("utf-8", "surrogateescape").rstrip("/")
            parts = name.split("/")
            for i in range(1, len(parts)):
                items.setdefault("/".join(parts[:i]), None)
            if info.is_dir():
                items.setdefault(name, None)
            else:
                items[name] = z.read(info, pwd=b"secret")
                times[name] = time.mktime(info.date_time + (0, 0, -1))
    return items, times


def extracted_items(root):
    items = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            items[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for f in filenames:
            with open(os.path.join(dirpath, f), "rb") as fh:
                items[os.path.relpath(os.path.join(dirpath, f), root)] = fh.read()
    return items


def compare(archive_bytes, root):
    items, times = expected_items(archive_bytes)
    got = extracted_items(root)
    if set(got) != set(items):
        return "items differ: only extracted %s, only expected %s" % (
            sorted(set(got) - set(items))[:5], sorted(set(items) - set(got))[:5])
    for name, data in items.items():
        if data is None:
            if got[name] is not None:
                return "%s should be a folder" % name
        elif got[name] != data:
            return "%s differs (%d bytes, expected %d)" % (name, len(got[name] or b""), len(data))
    for name, t in times.items():
        actual = os.stat(os.path.join(root, name)).st_mtime
        if actual != t:
            return "%s has time %s, expected %s" % (name, time.ctime(actual), time.ctime(t))
    return None


def unpack(args, path, folder):
    root = os.path.join(folder, "root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    r = subprocess.run([args.host_extract, path, root], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return r, os.path.join(root, "C", "OUT")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host-extract", required=True)
    p.add_argument("--builder", required=True)
    p.add_argument("--stub", default="")
    p.add_argument("--work", required=True)
    p.add_argument("--count", type=int, default=int(os.environ.get("OMBREX_DIFFERENTIAL_COUNT", "300")))
    p.add_argument("--seed", type=int, default=int(os.environ.get("OMBREX_DIFFERENTIAL_SEED", "1980")))
    args = p.parse_args()
    os.environ.setdefault("TZ", "Europe/Berlin")   # a zone with summer time
    time.tzset()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    rng = random.Random(args.seed)
    big_left = [4]
    counts = {"archives": 0, "through the builder": 0, "entries": 0, "bytes": 0}
    started = time.time()
    for n in range(args.count):
        entries = random_entries(rng, big_left)
        kind = rng.choice(["python", "python-streamed", "zip", "zip-streamed", "zip-encrypted"])
        streamed = kind.endswith("streamed")
        if streamed and not args.stub:
            kind, streamed = "python", False
        if kind.startswith("python"):
            archive = python_archive(entries, rng, streamed)
        else:
            archive = zip_tool_archive(entries, rng, args.work, streamed, kind == "zip-encrypted")
        path = os.path.join(args.work, "archive-%d.zip" % n)
        with open(path, "wb") as f:
            f.write(archive)
        if args.stub and (streamed or n % 4 == 0):
            exe = path[:-4] + ".exe"
            b = subprocess.run([args.builder, "build", "-q", "--stub", args.stub, "-o", exe, path],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if b.returncode != 0:
                print("archive %d (%s): the builder refused it:\n%s" % (n, kind, b.stdout.decode()))
                return 1
            counts["through the builder"] += 1
            source = exe
        else:
            source = path
        r, out = unpack(args, source, args.work)
        problem = None
        if r.returncode != 0:
            problem = "the run ended with %d: %s" % (r.returncode, r.stderr.decode().strip())
        else:
            problem = compare(archive, out)
        if problem:
            print("archive %d (%s, kept as %s): %s" % (n, kind, source, problem))
            return 1
        counts["archives"] += 1
        counts["entries"] += len(entries)
        counts["bytes"] += sum(len(e[1] or b"") for e in entries)
        os.remove(path)
        if source != path:
            os.remove(source)
    print("differential check: %s, equal to Python's reading, in %.1f s" % (
        ", ".join("%d %s" % (v, k) for k, v in counts.items()), time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
