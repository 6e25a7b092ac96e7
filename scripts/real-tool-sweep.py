#!/usr/bin/env python3
"""The sweep over archives made by real ZIP tools.

Makes a corpus with Info-ZIP zip (levels, -P, -fz-, -D, -j, to a pipe, UTF-8
names), bsdtar (--format zip, stored, encrypted, to a pipe, "./" and "/"
names), Python's zipfile (stored, deflated, ZIP64 forced, UTF-8 names, data
descriptors, comments, raw code page 932 names) and Java's jar, over trees
with empty files and folders, sizes around the 256 KiB window, and names
in code pages 1252, 1251 and 932 (trail bytes 0x5C). For each archive:

- does unzip or bsdtar read it (unzip -t, bsdtar -tf);
- does `ombrex-sfx build` build it, or refuse it naming the entry;
- does `ombrex-sfx test` pass the self-extractor;
- does `ombrex-sfx extract` give what unzip gives: the same files and
  folders, names decoded from the code page, bytes, file times;
- with --wine SESSION, for the archives marked so: does each stub (64-bit
  and 32-bit) unpack the same under wine with /AUTO, in a locale of the
  archive's code page.

  real-tool-sweep.py --builder BIN --work DIR [--wine SESSION] [--only WORD] [--big]

Prints one line per archive and the figures at the end; exits 1 when an
archive that a reader takes is not built, or comes out otherwise than unzip
gives it. Everything runs with TZ=UTC and source times on even seconds, so
unzip's times (from its extended time field) and the DOS times agree.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from unseekable import Unseekable  # noqa: E402

WINDOW = 256 * 1024
BIG_TREES = ("big", "entries-65534", "entries-65535")   # made with --big only: minutes and GBs
STAMP = time.mktime((2021, 6, 15, 12, 34, 56, 0, 0, -1))
LOCALES = {1252: "en_US", 1251: "ru_RU", 932: "ja_JP", 936: "zh_CN", 950: "zh_TW"}

# Trees: relative path -> bytes, or None for a folder.
def random_bytes(n, seed):
    out, x = bytearray(), seed
    while len(out) < n:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += (x >> 16).to_bytes(6, "little")
    return bytes(out[:n])


TREES = {
    "basic": {
        "readme.txt": b"Read me first.\r\n" * 40,
        "empty.txt": b"",
        "data/": None,
        "data/random.bin": random_bytes(100000, 7),
        "data/zeros.bin": bytes(70000),
        "data/deeper/name with blanks.txt": b"blanks",
        "emptydir/": None,
    },
    "window": {
        "a_262143.txt": b"a" * (WINDOW - 1),
        "a_262144.txt": b"a" * WINDOW,
        "a_262145.txt": b"a" * (WINDOW + 1),
        "a_262304.txt": b"a" * 262304,
        "zeros_524291.bin": bytes(2 * WINDOW + 3),
        "random_262145.bin": random_bytes(WINDOW + 1, 11),
        "tail_zeros.bin": random_bytes(WINDOW - 100, 13) + bytes(WINDOW + 100),
    },
    "west": {
        "café.txt": b"cafe",
        "Düsseldorf/": None,
        "Düsseldorf/Straße.txt": b"strasse",
        "naïve résumé.txt": b"",
    },
    "cyrillic": {
        "привет.txt": b"privet",
        "Ёж/": None,
        "Ёж/мир.txt": b"mir",
    },
    "japanese": {
        "表だよ/": None,
        "表だよ/一覧表.txt": b"list",
        "ソ能/": None,
        "ソ能/十.txt": b"ten",
        "能力.txt": b"",
        "ポスター.txt": b"poster",
    },
    "big5": {"許功蓋/": None, "許功蓋/許.txt": b"xu", "功.txt": b"gong"},
    "gbk": {"乗俓/": None, "乗俓/嘰.txt": b"ji", "匼.txt": b"an"},
    "case-west": {"\u00c9t\u00e9.txt": b"upper", "\u00e9t\u00e9.txt": b"lower"},
    "case-cyrillic": {"\u0416.txt": b"upper", "\u0436.txt": b"lower"},
    "long-west": {
        # 244 bytes in UTF-8, 124 in code page 1252.
        "é" * 120 + ".txt": b"long",
    },
    "many": dict([("d%02d/" % (i // 100), None) for i in range(0, 2000, 100)] +
                 [("d%02d/f%04d.txt" % (i // 100, i), b"%d" % i) for i in range(2000)]),
    # Sizes past 2 GiB, where a signed 32-bit count turns negative; stored,
    # the next entry starts past 2 GiB too (--big only).
    "entries-65534": dict(("f%05d" % i, b"") for i in range(65534)),
    "entries-65535": dict(("f%05d" % i, b"") for i in range(65535)),
    "big": {"big.bin": (1 << 31) + (1 << 29), "after.txt": b"after"},
    "folders": {"a/": None, "a/b/": None, "a/b/c/": None, "z/": None},
    "links": {"a.txt": b"target"},
    "devices": {"con.txt": b"console", "ok.txt": b"ok"},
    "clash": {"Readme.txt": b"one", "README.TXT": b"two"},
    "trailing-dot": {"notes.": b"dot"},
    "colon": {"a:b.txt": b"colon"},
}


def make_tree(root, tree):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for name, data in tree.items():
        path = os.path.join(root, name)
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                if isinstance(data, int):
                    f.truncate(data)   # zeros, sparse on disk
                else:
                    f.write(data)
    if tree is TREES["links"]:
        os.symlink("a.txt", os.path.join(root, "link.txt"))
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            os.utime(os.path.join(dirpath, n), (STAMP, STAMP), follow_symlinks=False)


def sh(command, cwd, stdin=None):
    return subprocess.run(command, cwd=cwd, shell=True, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=stdin)


# Python's zipfile writers. Each takes (src, out) and writes out.
def py_entries(src):
    for dirpath, dirnames, filenames in sorted(os.walk(src)):
        rel = os.path.relpath(dirpath, src)
        for d in sorted(dirnames):
            yield os.path.normpath(os.path.join(rel, d)) + "/", None
        for f in sorted(filenames):
            with open(os.path.join(dirpath, f), "rb") as fh:
                yield os.path.normpath(os.path.join(rel, f)), fh.read()


def py_writer(method=zipfile.ZIP_DEFLATED, level=None, zip64=False, streamed=False, comment=b"",
              entry_comment=b"", prefix="", encoding=None, system=None, unicode_field=False,
              entries=py_entries):
    def write(src, out):
        target = Unseekable() if streamed else open(out, "wb")
        original = zipfile.ZipInfo._encodeFilenameFlags
        if encoding:
            # zipfile stores every non-ASCII name as UTF-8 with the flag;
            # this writes the code page's bytes without it, as DOS tools did.
            zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode(encoding), self.flag_bits)
        try:
            with zipfile.ZipFile(target, "w", method, compresslevel=level) as z:
                z.comment = comment
                for name, data in entries(src):
                    if unicode_field:
                        # The name in ASCII with the Unicode path extra field
                        # (0x7075: version 1, CRC of the stored name, UTF-8).
                        utf8 = (prefix + name).encode()
                        name = (prefix + name).encode("ascii", "replace").decode()
                        body = b"\x01" + zipfile.crc32(name.encode()).to_bytes(4, "little") + utf8
                    info = zipfile.ZipInfo(prefix + name, time.localtime(STAMP)[:6])
                    if unicode_field:
                        info.extra = b"\x75\x70" + len(body).to_bytes(2, "little") + body
                    info.compress_type = method
                    info.comment = entry_comment
                    if system is not None:
                        info.create_system = system
                    if data is None:
                        z.writestr(info, b"")
                    else:
                        with z.open(info, "w", force_zip64=zip64) as f:
                            f.write(data)
        finally:
            zipfile.ZipInfo._encodeFilenameFlags = original
        if streamed:
            with open(out, "wb") as f:
                f.write(target.data)
        else:
            target.close()
    return write


def twice(src):
    """Every entry, then the first file once more: the same name twice."""
    listed = list(py_entries(src))
    return listed + [next(e for e in listed if e[1] is not None)]


def nothing(src):
    return []


# The corpus: (label, tree, maker, code page or None, password or "",
# run under wine[, words of the refusal...]). A maker is a shell command (run
# in the tree, writes OUT) or a Python writer. An archive with refusal words
# must be refused with them (the entry's name among them); any other must
# build.
PW = "secret"
CORPUS = [
    ("zip-0", "basic", "zip -q -r -0 OUT .", None, "", False),
    ("zip-1", "basic", "zip -q -r -1 OUT .", None, "", False),
    ("zip-6", "basic", "zip -q -r -6 OUT .", None, "", False),
    ("zip-9", "basic", "zip -q -r -9 OUT .", None, "", True),
    ("zip-X", "basic", "zip -q -r -X OUT .", None, "", False),
    ("zip-D", "basic", "zip -q -r -D OUT .", None, "", False),
    ("zip-j", "basic", "zip -q -r -j OUT .", None, "", False),
    ("zip-encrypted", "basic", "zip -q -r -P " + PW + " OUT .", None, PW, False),
    ("zip-encrypted-0", "basic", "zip -q -r -0 -P " + PW + " OUT .", None, PW, False),
    ("zip-pipe", "basic", "zip -q -r - . | cat > OUT", None, "", True),
    ("zip-pipe-fz-", "basic", "zip -q -r -fz- - . | cat > OUT", None, "", False),
    ("zip-pipe-encrypted", "basic", "zip -q -r -P " + PW + " - . | cat > OUT", None, PW, False),
    ("zip-stdin", "basic", "zip -q < readme.txt | cat > OUT", None, "", False),
    ("zip-names-from-stdin", "basic", "find . -type f | sort | zip -q -@ OUT", None, "", False),
    ("zip-9-window", "window", "zip -q -r -9 OUT .", None, "", True),
    ("zip-1-window", "window", "zip -q -r -1 OUT .", None, "", False),
    ("zip-0-window", "window", "zip -q -r -0 OUT .", None, "", False),
    ("zip-pipe-window", "window", "zip -q -r -9 - . | cat > OUT", None, "", False),
    ("zip-utf8-1252", "west", "zip -q -r OUT .", 1252, "", True),
    ("zip-utf8-1251", "cyrillic", "zip -q -r OUT .", 1251, "", True),
    ("zip-utf8-932", "japanese", "zip -q -r OUT .", 932, "", True),
    ("zip-utf8-pipe-1252", "west", "zip -q -r - . | cat > OUT", 1252, "", False),
    ("bsdtar", "basic", "bsdtar --format zip -cf OUT .", None, "", True),
    ("bsdtar-names", "basic", "bsdtar --format zip -cf OUT readme.txt data emptydir empty.txt", None, "", False),
    ("bsdtar-store", "basic", "bsdtar --format zip --options zip:compression=store -cf OUT .", None, "", False),
    ("bsdtar-pipe", "basic", "bsdtar --format zip -cf - . | cat > OUT", None, "", False),
    ("bsdtar-encrypted", "basic",
     "bsdtar --format zip --options zip:encryption=zipcrypt --passphrase " + PW + " -cf OUT .", None, PW, False),
    ("bsdtar-absolute", "basic", "bsdtar --format zip -P -cf OUT \"$PWD/readme.txt\" \"$PWD/data\"", None, "", True),
    ("bsdtar-window", "window", "bsdtar --format zip -cf OUT .", None, "", False),
    ("bsdtar-utf8-1252", "west", "bsdtar --format zip -cf OUT .", 1252, "", False),
    ("bsdtar-utf8-1251", "cyrillic", "LC_ALL=C.UTF-8 bsdtar --format zip -cf OUT .", 1251, "", False),
    ("python-stored", "basic", py_writer(zipfile.ZIP_STORED), None, "", False),
    ("python-deflated", "basic", py_writer(), None, "", False),
    ("python-deflated-1", "window", py_writer(level=1), None, "", False),
    ("python-zip64", "basic", py_writer(zip64=True), None, "", True),
    ("python-zip64-stored", "window", py_writer(zipfile.ZIP_STORED, zip64=True), None, "", False),
    ("python-streamed", "basic", py_writer(streamed=True), None, "", False),
    ("python-streamed-zip64", "window", py_writer(streamed=True, zip64=True), None, "", False),
    ("python-comments", "basic", py_writer(comment=b"archive comment", entry_comment=b"entry comment"),
     None, "", False),
    ("python-dot-slash", "basic", py_writer(prefix="./"), None, "", False),
    ("python-leading-slash", "basic", py_writer(prefix="/"), None, "", False),
    # Backslashes as separators come from DOS and Windows tools (made on FAT).
    ("python-leading-backslash", "basic", py_writer(prefix="\\", system=0), None, "", False),
    ("python-utf8-1252", "west", py_writer(), 1252, "", False),
    ("python-utf8-1251", "cyrillic", py_writer(), 1251, "", False),
    ("python-utf8-932", "japanese", py_writer(), 932, "", False),
    ("python-cp1252", "west", py_writer(encoding="cp1252"), 1252, "", False),
    ("python-cp932", "japanese", py_writer(encoding="cp932"), 932, "", True),
    ("python-cp932-streamed", "japanese", py_writer(encoding="cp932", streamed=True), 932, "", False),
    ("jar", "basic", "jar cf OUT .", None, "", True),
    ("jar-stored", "basic", "jar cf0M OUT .", None, "", False),
    ("jar-window", "window", "jar cfM OUT .", None, "", False),
    ("jar-utf8-1252", "west", "jar cfM OUT .", 1252, "", False),
    ("jar-utf8-932", "japanese", "jar cfM OUT .", 932, "", False),
    ("zip-utf8-950", "big5", "zip -q -r OUT .", 950, "", True),
    ("python-cp950", "big5", py_writer(encoding="cp950"), 950, "", False),
    ("zip-utf8-936", "gbk", "zip -q -r OUT .", 936, "", True),
    ("7z-deflate", "basic", "7z a -tzip -bd OUT . > /dev/null", None, "", False),
    ("7z-store", "window", "7z a -tzip -mx0 -bd OUT . > /dev/null", None, "", False),
    ("7z-zipcrypto", "basic", "7z a -tzip -mem=ZipCrypto -p" + PW + " -bd OUT . > /dev/null", None, PW, False),
    ("7z-utf8-1251", "cyrillic", "7z a -tzip -bd OUT . > /dev/null", 1251, "", True),
    ("bsdtar-hdrcharset-1252", "west", "bsdtar --format zip --options zip:hdrcharset=CP1252 -cf OUT .", 1252, "",
     False),
    ("python-unicode-field", "west", py_writer(unicode_field=True), 1252, "", True),
    ("python-long-utf8-1252", "long-west", py_writer(), 1252, "", False),
    ("zip-long-utf8-1252", "long-west", "zip -q -r OUT .", 1252, "", False),
    ("python-many", "many", py_writer(), None, "", False),
    ("zip-many", "many", "zip -q -r OUT .", None, "", False),
    ("zip-folders-only", "folders", "zip -q -r OUT .", None, "", True),
    ("python-empty", "basic", py_writer(entries=nothing), None, "", False),
    ("python-comment-signature", "basic", py_writer(comment=b"look: PK\x05\x06 and PK\x01\x02 inside"),
     None, "", False),
    ("python-comment-long", "basic", py_writer(comment=b"c" * 65000), None, "", False),
    ("junk-before", "basic", "zip -q -r in.zip . && (printf 'junk%0500d' 0; cat in.zip) > OUT && rm in.zip",
     None, "", False),
    ("zip-A-adjusted", "basic", "zip -q -r in.zip . && (printf 'junk%0500d' 0; cat in.zip) > OUT && rm in.zip "
     "&& zip -q -A OUT", None, "", False),
    ("zip-grown", "basic", "zip -q OUT readme.txt && zip -q -g -r OUT data && zip -q -d OUT data/zeros.bin",
     None, "", False),
    ("big-zip-1", "big", "zip -q -1 OUT big.bin after.txt", None, "", False),
    ("big-zip-0", "big", "zip -q -0 OUT big.bin after.txt", None, "", False),
    ("python-65534", "entries-65534", py_writer(zipfile.ZIP_STORED), None, "", False),
    ("python-65535", "entries-65535", py_writer(zipfile.ZIP_STORED), None, "", False, "65535 entries"),
    # What the program cannot hold: refused, naming the entry and why.
    # Other methods, decoded and deflated anew.
    ("zip-bzip2", "basic", "zip -q -r -Z bzip2 OUT .", None, "", False),
    ("7z-lzma", "basic", "7z a -tzip -mm=LZMA -bd OUT . > /dev/null", None, "", False),
    ("7z-ppmd", "basic", "7z a -tzip -mm=PPMd -bd OUT . > /dev/null", None, "", False),
    ("python-lzma", "basic", py_writer(zipfile.ZIP_LZMA), None, "", False),
    ("python-bzip2", "basic", py_writer(zipfile.ZIP_BZIP2), None, "", False),
    ("7z-deflate64", "window", "7z a -tzip -mm=Deflate64 -bd OUT . > /dev/null", None, "", False, 'entry "', "Deflate64"),
    # Without --password and --decrypt (the sweep gives neither to build).
    ("7z-aes", "basic", "7z a -tzip -mem=AES256 -p" + PW + " -bd OUT . > /dev/null", None, PW, False, 'entry "', "AES"),
    ("zip-split", "window", "zip -q -r -s 200k OUT .", None, "", False, "split"),
    ("zip-symlink", "links", "zip -q -r -y OUT .", None, "", False, 'entry "link.txt"', "symbolic link"),
    ("bsdtar-symlink", "links", "bsdtar --format zip -cf OUT .", None, "", False, 'entry "./link.txt"', "symbolic link"),
    ("python-device", "devices", py_writer(), None, "", False, 'entry "con.txt"', "device"),
    ("python-case-clash", "clash", py_writer(), None, "", False, 'entry "Readme.txt"', "README.TXT"),
    # Windows ignores the case of every letter of its code page: one file.
    ("zip-case-1252", "case-west", "zip -q -r OUT .", 1252, "", False, "\u00c9t\u00e9.txt", "\u00e9t\u00e9.txt",
     "the same file"),
    ("zip-case-1251", "case-cyrillic", "zip -q -r OUT .", 1251, "", False, "\u0416.txt", "\u0436.txt", "the same file"),
    ("python-duplicate", "basic", py_writer(entries=twice), None, "", False, 'entry "empty.txt"', "the same file"),
    ("python-trailing-dot", "trailing-dot", py_writer(), None, "", False, 'entry "notes."', "dot"),
    ("zip-colon", "colon", "zip -q -r OUT .", None, "", False, 'entry "a:b.txt"', "':'"),
    # The zeros that round the program up to 512 bytes are counted in the
    # comment's length, which then passes 65,535.
    ("python-comment-65535", "basic", py_writer(comment=b"c" * 65535), None, "", False, "comment"),
]


def make_archive(work, label, tree, maker):
    src = os.path.join(work, "src", tree)
    if not os.path.isdir(src):
        make_tree(src, TREES[tree])
    out = os.path.join(work, label + ".zip")
    if os.path.exists(out):
        os.remove(out)
    if callable(maker):
        maker(src, out)
        return None
    r = sh(maker.replace("OUT", "'" + out + "'"), src)
    if r.returncode != 0 or not os.path.exists(out):
        return "the maker failed (%d): %s" % (r.returncode, r.stdout.decode(errors="replace").strip())
    return None


BIG_END = (None,) * 6


def drop_big_outputs(work):
    """The gigabytes of the last big archive go before the next is made."""
    for label, tree, *rest in CORPUS:
        if tree in BIG_TREES:
            for path in [label + ".zip", label + ".exe", "unzip/" + label, "extract/" + label, "bsdtar/" + label]:
                path = os.path.join(work, path)
                if os.path.isdir(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.remove(path)


def readers(path, password):
    """(unzip -t passes, bsdtar -tf lists) for the archive."""
    pw = ["-P", password] if password else []
    u = subprocess.run(["unzip", "-t", "-qq"] + pw + [path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    b = subprocess.run(["bsdtar", "-tf", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return u.returncode == 0, b.returncode == 0


def unzip_to(path, password, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pw = ["-P", password] if password else []
    return subprocess.run(["unzip", "-qq", "-o"] + pw + [path, "-d", folder], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)


def bsdtar_to(path, password, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pw = ["--passphrase", password] if password else []
    return subprocess.run(["bsdtar", "-x"] + pw + ["-f", path, "-C", folder], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)


def listing(root, codepage):
    """{relative name as text: (size, SHA-256) or None for a folder, mtime}; names
    that are not UTF-8 (unzip writes unflagged names as their raw bytes)
    are decoded from the code page, as a Windows of that page shows them."""
    items = {}
    root_b = os.fsencode(root)
    for dirpath, dirnames, filenames in os.walk(root_b):
        for n in dirnames + filenames:
            full = os.path.join(dirpath, n)
            rel = os.path.relpath(full, root_b)
            try:
                name = rel.decode("utf-8")
            except UnicodeDecodeError:
                name = rel.decode("cp%d" % codepage if codepage else "cp1252", errors="replace")
            if os.path.isdir(full):
                items[name] = (None, None)
            else:
                digest = hashlib.sha256()
                with open(full, "rb") as f:
                    for piece in iter(lambda: f.read(1 << 20), b""):
                        digest.update(piece)
                items[name] = ((os.stat(full).st_size, digest.hexdigest()), int(os.stat(full).st_mtime))
    return items


def differences(expected, actual):
    e, a = listing(*expected), listing(*actual)
    out = []
    for n in sorted(set(e) - set(a)):
        out.append("missing %r" % n)
    for n in sorted(set(a) - set(e)):
        out.append("extra %r" % n)
    for n in sorted(set(e) & set(a)):
        (ed, et), (ad, at) = e[n], a[n]
        if (ed is None) != (ad is None):
            out.append("%r: a folder on one side only" % n)
        elif ed is not None and ed != ad:
            out.append("%r: %d bytes differ from unzip's %d" % (n, ad[0], ed[0]))
        elif et != at:
            out.append("%r: time %s, unzip %s" % (n, time.ctime(at), time.ctime(et)))
    return out


def run(argv):
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode(errors="replace").strip()


def wine_locale(work, codepage):
    """LOCPATH and locale name for wine's ANSI code page, compiled once."""
    name = LOCALES.get(codepage or 1252)
    path = os.path.join(work, "locale")
    if not os.path.isdir(os.path.join(path, name + ".UTF-8")):
        os.makedirs(path, exist_ok=True)
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(path, name + ".UTF-8")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path, name + ".UTF-8"


def wine_unpack(args, exe, codepage, folder):
    shutil.rmtree(folder, ignore_errors=True)
    locpath, locale = wine_locale(args.work, codepage)
    target = "Z:" + folder.replace("/", "\\")
    r = subprocess.run(["sh", os.path.join(HERE, "wine-run.sh"), args.wine, "LOCPATH=" + locpath,
                        "LC_ALL=" + locale, "LANG=" + locale, exe, "/AUTO", target],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    return r.returncode


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--builder", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--wine", default="", help="a wine session folder (scripts/wine-setup.sh)")
    p.add_argument("--only", default="", help="only archives whose label contains this")
    p.add_argument("--big", action="store_true", help="also entries past 2 GiB and 65,534 entries")
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    os.environ["TZ"] = "UTC"
    os.environ["LC_ALL"] = "C.UTF-8"   # unzip writes flagged UTF-8 names as UTF-8
    time.tzset()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    figures = {"made": 0, "read": 0, "built": 0, "refused": 0, "tested": 0, "agree": 0,
               "wine64": 0, "wine32": 0, "wine runs": 0}
    faults, refusals, readers_differ = [], [], []
    started = time.time()
    for label, tree, maker, codepage, password, on_wine, *refusal in CORPUS + [BIG_END]:
        drop_big_outputs(args.work)
        if label is None:
            break
        if (args.only and args.only not in label) or (tree in BIG_TREES and not args.big):
            continue
        problem = make_archive(args.work, label, tree, maker)
        if problem:
            faults.append("%s: %s" % (label, problem))
            print("%-26s %s" % (label, problem))
            continue
        figures["made"] += 1
        zip_path = os.path.join(args.work, label + ".zip")
        by_unzip, by_bsdtar = readers(zip_path, password)
        if by_unzip or by_bsdtar:
            figures["read"] += 1
        cp = ["--codepage", str(codepage)] if codepage else []
        pw = ["--password", password] if password else []
        exe = os.path.join(args.work, label + ".exe")
        status, output = run([args.builder, "build", "-q", "--arch", "64", "-o", exe] + cp + [zip_path])
        line = "%-26s unzip %-3s bsdtar %-3s" % (label, "yes" if by_unzip else "no", "yes" if by_bsdtar else "no")
        if status != 0:
            figures["refused"] += 1
            refusals.append("%s: %s" % (label, output))
            print(line + " refused: " + output.replace("\n", " | "))
            if not refusal:
                if by_unzip or by_bsdtar:
                    faults.append("%s: readable, but refused: %s" % (label, output))
            elif not all(word in output for word in refusal):
                faults.append("%s: the refusal lacks %r: %s" % (label, refusal, output))
            continue
        if refusal:
            faults.append("%s: built, but expected a refusal with %r" % (label, refusal))
            print(line + " built, expected a refusal")
            continue
        figures["built"] += 1
        status, output = run([args.builder, "test", "-q"] + cp + pw + [exe])
        if status != 0:
            faults.append("%s: test failed: %s" % (label, output))
            print(line + " test failed: " + output)
            continue
        figures["tested"] += 1
        expected = os.path.join(args.work, "unzip", label)
        unzip_to(zip_path, password, expected)
        ours = os.path.join(args.work, "extract", label)
        status, output = run([args.builder, "extract", "-q", "-d", ours] + cp + pw + [exe])
        diff = differences((expected, codepage), (ours, codepage))
        reader = "unzip"
        if status == 0 and diff:
            # unzip and bsdtar disagree now and then (unzip takes names of
            # files flagged UTF-8 for code page 437 when the entry was made
            # on FAT and streamed, as jar writes them): then bsdtar decides.
            second = os.path.join(args.work, "bsdtar", label)
            bsdtar_to(zip_path, password, second)
            if not differences((second, codepage), (ours, codepage)):
                readers_differ.append("%s: %s" % (label, "; ".join(diff[:3])))
                expected, diff = second, []
                reader = "bsdtar"
        if status != 0 or diff:
            faults.append("%s: extract %d %s %s" % (label, status, output, "; ".join(diff[:6])))
            print(line + " extract differs: %d %s %s" % (status, output, "; ".join(diff[:6])))
            continue
        figures["agree"] += 1
        verdict = "built, test passes, extract = " + reader
        if args.wine and on_wine:
            for arch in ("64", "32"):
                side = os.path.join(args.work, "%s-%s.exe" % (label, arch))
                status, output = run([args.builder, "build", "-q", "--arch", arch, "-o", side] + cp + [zip_path])
                figures["wine runs"] += 1
                folder = os.path.join(args.work, "wine%s" % arch, label)
                code = wine_unpack(args, side, codepage, folder) if status == 0 else -1
                diff = differences((expected, codepage), (folder, codepage)) if code == 0 else ["exit %d" % code]
                if diff:
                    faults.append("%s: wine %s-bit: %s" % (label, arch, "; ".join(diff[:6])))
                    verdict += ", wine%s differs: %s" % (arch, "; ".join(diff[:6]))
                else:
                    figures["wine" + arch] += 1
                    verdict += ", wine%s = %s" % (arch, reader)
        print(line + " " + verdict)
    print()
    print("sweep: " + ", ".join("%d %s" % (v, k) for k, v in figures.items()) +
          " in %.0f s" % (time.time() - started))
    for r in readers_differ:
        print("equal to bsdtar, not to unzip: " + r)
    for r in refusals:
        print("refused: " + r)
    for f in faults:
        print("FAULT: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
