#!/usr/bin/env python3
"""Writes OUT: COUNT copies of one Ogg Vorbis file, one after another, as a
chained stream (each copy under a serial number of its own), for the runs
that need a long input: an interrupted plughost.

Usage: repeat_chained.py INPUT COUNT OUT
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "ogg"))
from ogg_pages import parse_pages  # noqa: E402


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        pages = parse_pages(f.read())
    count = int(sys.argv[2])
    serial = pages[0].serial
    out = bytearray()
    for copy in range(count):
        for page in pages:
            page.serial = (serial + copy) & 0xFFFFFFFF
            out += page.encode()
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[3])), exist_ok=True)
    with open(sys.argv[3], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
