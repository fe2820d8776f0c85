#!/usr/bin/env python3
"""A chained stream of any number of links, from a few one-link files.

    make_chain.py OUT COUNT LINK.ogg [LINK.ogg ...]

Link i is a copy of the (i mod n)-th file given, with its own serial number
(FIRST_SERIAL + i) and its pages' checksums computed afresh; nothing is
encoded, so a chain of 20,000 links takes seconds. Deterministic. The
suites and the benchmark use it for chains too long to commit."""
import sys

from ogg_pages import parse_pages

FIRST_SERIAL = 0x10000


def chain(sources, count):
    links = [parse_pages(data) for data in sources]
    out = bytearray()
    for i in range(count):
        serial = FIRST_SERIAL + i
        for page in links[i % len(links)]:
            page.serial = serial
            out += page.encode()
    return bytes(out)


def main(argv):
    if len(argv) < 4 or not argv[2].isdigit() or int(argv[2]) < 1:
        sys.exit("usage: make_chain.py OUT COUNT LINK.ogg [LINK.ogg ...]")
    sources = []
    for name in argv[3:]:
        with open(name, "rb") as f:
            sources.append(f.read())
    with open(argv[1], "wb") as f:
        f.write(chain(sources, int(argv[2])))


if __name__ == "__main__":
    main(sys.argv)
