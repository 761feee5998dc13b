#!/usr/bin/env python3
"""Writes a Windows icon file holding the given PNG pictures as they are (PNG entries, which
Windows reads since Vista): make-ico.py OUT.ico PICTURE.png..."""
import struct
import sys


def size_of(png: bytes) -> tuple[int, int]:
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise SystemExit("not a PNG picture")
    return struct.unpack(">II", png[16:24])


def main() -> None:
    out, pictures = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
    header = struct.pack("<HHH", 0, 1, len(pictures))
    entries, offset = b"", 6 + 16 * len(pictures)
    for png in pictures:
        w, h = size_of(png)
        # A side of 256 is written as 0.
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(out + ".part", "wb") as f:
        f.write(header + entries + b"".join(pictures))
    import os

    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
