#!/usr/bin/env python3
"""Damaged framing of any size from a sound stream, for timing the resync:

  make_junk.py KIND SOURCE.ogg OUT.ogg [--bytes N] [--period P]

KIND is one of
  trailing   N bytes of junk after the last page
  inside     N bytes of junk between two pages, a quarter into the stream
  claim      after the page that leaves under 40 kB of the stream, one page
             header claiming a 65,025-byte body, then the pages after it
  claim-end  the same after N bytes of junk at that place

The junk repeats one false capture every P bytes (7 by default: "OggS" and
three 0xff, whose header claims 255 segments of about 160 bytes). With
--period 8 or more it is a capture a checksum alone rejects: version 0,
flags 0, then 0xff, so that the segment table it reads from the captures
after it claims up to 64 kB. The output depends on the arguments only."""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ogg_pages import parse_pages  # noqa: E402


def junk(size, period):
    if period == 7:
        unit = b"OggS\xff\xff\xff"
    else:
        assert period >= 8, "a capture with a header needs 8 bytes or more"
        unit = b"OggS\x00\x00" + b"\xff" * (period - 6)
    return (unit * (size // len(unit) + 1))[:size]


def long_claim():
    """A page header, no body: EOS, granule far on, 255 segments of 255."""
    return struct.pack("<4sBBqIIIB", b"OggS", 0, 4, 1 << 40, 0x4a554e4b, 1 << 30, 0, 255) + \
        b"\xff" * 255


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=["trailing", "inside", "claim", "claim-end"])
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--bytes", type=int, default=1 << 20, help="junk bytes (default 1 MiB)")
    parser.add_argument("--period", type=int, default=7, help="bytes between false captures")
    args = parser.parse_args()

    data = open(args.source, "rb").read()
    pages = parse_pages(data)
    if args.kind == "trailing":
        out = data + junk(args.bytes, args.period)
    elif args.kind == "inside":
        at = pages[len(pages) // 4].offset
        out = data[:at] + junk(args.bytes, args.period) + data[at:]
    else:
        at = next(p.offset for p in pages if len(data) - p.offset < 40000)
        filler = junk(args.bytes, args.period) if args.kind == "claim-end" else b""
        out = data[:at] + filler + long_claim() + data[at:]
    with open(args.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
