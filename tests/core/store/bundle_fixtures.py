#!/usr/bin/env python3
"""Makes the bundle reader's foreign and malformed archives in a folder.

Usage: bundle_fixtures.py OUT_FOLDER

Each archive holds one app "notes" (a manifest with the SHA-256 of every file, app.json and a
script) unless its name says otherwise. Good ones come from Info-ZIP zip, bsdtar and Python's
zipfile; bad ones are written by zipfile and then changed byte by byte where a tool can't make
them. The fuzz target's seed corpus is made by the same script.
"""
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

APP = b'{"app":"notes","name":"Notes","version":1}'
SCRIPT = b"#!/bin/sh\necho hello\n"


def manifest(files, fmt=2):
    hashes = {path: hashlib.sha256(data).hexdigest() for path, data in files.items()}
    return json.dumps({"format": fmt, "app_id": "notes", "files": hashes}, sort_keys=True).encode()


def bundle_files():
    files = {"app.json": APP, "scripts/run.sh": SCRIPT, "README.md": b"# Notes\n"}
    files["manifest.json"] = manifest(files)
    return files


def tree(root, folder, files):
    base = os.path.join(root, folder)
    for path, data in files.items():
        target = os.path.join(base, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)
    return base


def write_zipfile(path, entries, method=zipfile.ZIP_DEFLATED, comment=b""):
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)
        archive.comment = comment


def patch(path, offset, fmt, value):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


def central_offsets(path):
    """Offsets of every central directory record, in order."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    count, _, start = struct.unpack("<HII", data[end + 10:end + 20])
    offsets, at = [], start
    for _ in range(count):
        offsets.append(at)
        n, e, c = struct.unpack("<HHH", data[at + 28:at + 34])
        at += 46 + n + e + c
    return offsets


def main(out):
    os.makedirs(out, exist_ok=True)
    files = bundle_files()
    work = tempfile.mkdtemp()
    try:
        # Foreign tools, all under one folder.
        tree(work, "Notes.quillet", files)
        subprocess.run(["zip", "-qr", "-X", os.path.join(out, "infozip.quillet"), "Notes.quillet"], cwd=work, check=True)
        subprocess.run(["bsdtar", "--format", "zip", "-cf", os.path.join(out, "bsdtar.quillet"), "Notes.quillet"],
                       cwd=work, check=True)
        subprocess.run(["zip", "-qr", "-X", "-Z", "bzip2", os.path.join(out, "bzip2.quillet"), "Notes.quillet"],
                       cwd=work, check=True)
        subprocess.run(["zip", "-qr", "-X", "-P", "secret", os.path.join(out, "encrypted.quillet"), "Notes.quillet"],
                       cwd=work, check=True)
        # A link inside the folder, kept as a link by zip -y.
        os.symlink("/etc/passwd", os.path.join(work, "Notes.quillet", "scripts", "link.sh"))
        subprocess.run(["zip", "-qry", "-X", os.path.join(out, "symlink.quillet"), "Notes.quillet"], cwd=work, check=True)
    finally:
        shutil.rmtree(work)

    root = sorted(files.items())
    write_zipfile(os.path.join(out, "python.quillet"), root)
    write_zipfile(os.path.join(out, "comment.quillet"), root, comment=b"c" * 65535)
    # The longest comment and then more bytes: the end record is too far from the end to be found.
    with open(os.path.join(out, "comment.quillet"), "rb") as f:
        far = f.read() + b"\0" * 10
    with open(os.path.join(out, "far.quillet"), "wb") as f:
        f.write(far)
    # Folder entries, macOS resource forks and hidden files are set aside.
    write_zipfile(os.path.join(out, "setaside.quillet"),
                  [("N/", b"")] + [("N/" + p, d) for p, d in root]
                  + [("__MACOSX/N/._app.json", b"x"), ("N/.DS_Store", b"x"), ("N/scripts/.hidden.sh", b"x")])
    write_zipfile(os.path.join(out, "toomany.quillet"), root + [(f"assets/{i}.txt", b"x") for i in range(52)])
    write_zipfile(os.path.join(out, "traversal.quillet"), root + [("../evil.sh", b"x"), ("scripts/../../evil.sh", b"x")])
    # Two entries with one name: the later one is read.
    later = dict(files)
    later["scripts/run.sh"] = b"echo later\n"
    later["manifest.json"] = manifest({k: v for k, v in later.items() if k != "manifest.json"})
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        write_zipfile(os.path.join(out, "duplicate.quillet"),
                      [("scripts/run.sh", SCRIPT)] + sorted(later.items()))

    # A wrong CRC-32 in both headers of the script.
    path = os.path.join(out, "badcrc.quillet")
    write_zipfile(path, root, method=zipfile.ZIP_STORED)
    info = zipfile.ZipFile(path).getinfo("scripts/run.sh")
    wrong = info.CRC ^ 1
    patch(path, info.header_offset + 14, "<I", wrong)
    for at in central_offsets(path):
        if open(path, "rb").read()[at + 46:at + 46 + len("scripts/run.sh")] == b"scripts/run.sh":
            patch(path, at + 16, "<I", wrong)

    # A declared size of 4 GiB (less the two values that mean ZIP64).
    path = os.path.join(out, "huge.quillet")
    write_zipfile(path, root, method=zipfile.ZIP_STORED)
    for at in central_offsets(path):
        patch(path, at + 24, "<I", 0xFFFFFFFE)

    # A zip bomb: 64 MiB of zeros deflated into a few kilobytes, declared as 1 KiB.
    path = os.path.join(out, "bomb.quillet")
    squeezer = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = b"\0" * (1 << 20)
    packed = b"".join(squeezer.compress(zeros) for _ in range(64)) + squeezer.flush()
    bomb = zipfile.ZipInfo("assets/zeros.txt")
    bomb.compress_type = zipfile.ZIP_DEFLATED
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in root:
            archive.writestr(name, data)
        archive.writestr(bomb, b"\0" * 1024)
    data = bytearray(buffer.getvalue())
    with open(path, "wb") as f:
        f.write(data)
    # Swap the honest 1 KiB stream for the 64 MiB one, keeping the declared size and CRC.
    archive = zipfile.ZipFile(path)
    info = archive.getinfo("assets/zeros.txt")
    name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
    start = info.header_offset + 30 + name_len + extra_len
    rebuilt = data[:start] + packed + data[start + info.compress_size:]
    shift = len(packed) - info.compress_size
    rebuilt[info.header_offset + 18:info.header_offset + 22] = struct.pack("<I", len(packed))
    end = rebuilt.rfind(b"PK\x05\x06")
    count, size, cd = struct.unpack("<HII", rebuilt[end + 10:end + 20])
    rebuilt[end + 16:end + 20] = struct.pack("<I", cd + shift)
    at = cd + shift
    for _ in range(count):
        n, e, c = struct.unpack("<HHH", rebuilt[at + 28:at + 34])
        offset = struct.unpack("<I", rebuilt[at + 42:at + 46])[0]
        if bytes(rebuilt[at + 46:at + 46 + n]) == b"assets/zeros.txt":
            rebuilt[at + 20:at + 24] = struct.pack("<I", len(packed))
        elif offset > info.header_offset:
            rebuilt[at + 42:at + 46] = struct.pack("<I", offset + shift)
        at += 46 + n + e + c
    with open(path, "wb") as f:
        f.write(rebuilt)

    # Overlapping entries: every record of the directory points at the same local header.
    path = os.path.join(out, "overlap.quillet")
    big = [("assets/a.txt", b"\0" * 200000)]
    write_zipfile(path, root + big)
    first = zipfile.ZipFile(path).getinfo("assets/a.txt").header_offset
    data = bytearray(open(path, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count, size, cd = struct.unpack("<HII", data[end + 10:end + 20])
    record = bytes(data[[o for o in central_offsets(path)][-1]:end])
    extra = b""
    for i in range(20):
        copy = bytearray(record)
        copy[46:46 + len("assets/a.txt")] = f"assets/{i:01x}.txt"[:len("assets/a.txt")].ljust(12, "x").encode()
        extra += bytes(copy)
    data = data[:end] + extra + data[end:]
    end += len(extra)
    data[end + 8:end + 12] = struct.pack("<HH", count + 20, count + 20)
    data[end + 12:end + 16] = struct.pack("<I", size + len(extra))
    with open(path, "wb") as f:
        f.write(data)

    # A local header whose name length was changed, so its data would be read from elsewhere.
    path = os.path.join(out, "badlocal.quillet")
    write_zipfile(path, root, method=zipfile.ZIP_STORED)
    patch(path, zipfile.ZipFile(path).getinfo("app.json").header_offset + 26, "<H", len("app.json") + 3)
    # Cut short in the middle of the directory.
    data = open(os.path.join(out, "python.quillet"), "rb").read()
    with open(os.path.join(out, "truncated.quillet"), "wb") as f:
        f.write(data[:len(data) - 40])
    with open(os.path.join(out, "notzip.quillet"), "wb") as f:
        f.write(b"this is only text, no zip at all\n" * 4)


if __name__ == "__main__":
    main(sys.argv[1])
