#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: the test fixtures under several host
modes, and fixtures with hostile headers (huge or many comments, zero
channels, absurd rates, absurd granule positions, chains, truncations),
ID3v2 tags in front of the Ogg data, and chained streams played forward only;
and generated ones: setup headers at the format's limits, alone and chained,
and framing damage (false page captures, pages claiming more than there is).

Usage: make_seeds.py FIXTURE_DIR OUT_DIR

Deterministic: the same fixtures give the same files. Every seed starts with
the fuzz target's 13-byte host script (fuzz_script.h).
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "ogg"))
from ogg_pages import Page, page_starts, parse_pages, split_headers  # noqa: E402

# Mode bits of the fuzz target's first input byte.
SEEKABLE = 1 << 0
READ_FAULT = 1 << 1
SMALL_READS = 1 << 2
TINY_READS = 1 << 3
SEEK_FAULT = 1 << 4
CLOSE_AT_ONCE = 1 << 5
SHUTDOWN_ONLY = 1 << 6
LONG_NAME = 1 << 7

BEFORE_OPEN = 255
# The fuzz target reads at most this much of a stream.
MAX_STREAM = 64 * 1024


def header(mode, fault_fraction=0, seeks=()):
    """fault_fraction in [0, 1); seeks: up to three (block, target in 8 ms units)."""
    assert len(seeks) <= 3
    out = bytearray([mode])
    out += struct.pack("<H", int(fault_fraction * 65536) & 0xFFFF)
    out.append(len(seeks))
    for block, units in list(seeks) + [(0, 0)] * (3 - len(seeks)):
        out.append(block)
        out += struct.pack("<H", units)
    assert len(out) == 13
    return bytes(out)


# ------------------------------------------------------------------ Ogg pages

def lacing(packet):
    return [255] * (len(packet) // 255) + [len(packet) % 255]


def paginate(packets, serial, first_sequence):
    """Header packets as oggenc lays them out: the first alone on a BOS page,
    the others packed on as many pages as their lacing needs."""
    pages = [Page(0x02, 0, serial, first_sequence, lacing(packets[0]), packets[0])]
    segs = [seg for packet in packets[1:] for seg in lacing(packet)]
    body = b"".join(packets[1:])
    offset, continued = 0, False
    while segs:
        take, segs = segs[:255], segs[255:]
        size = sum(take)
        ends_packet = any(seg < 255 for seg in take)
        pages.append(Page(0x01 if continued else 0, 0 if ends_packet else -1, serial,
                          first_sequence + len(pages), take, body[offset:offset + size]))
        offset += size
        continued = take[-1] == 255
    return pages


def rebuild(data, edit_headers=None, edit_audio=None):
    """Re-encodes a single-link file with edited header packets and pages."""
    pages = parse_pages(data)
    headers, first_audio = split_headers(pages)
    serial = pages[0].serial
    if edit_headers:
        headers = edit_headers(list(headers))
    out = paginate(headers, serial, 0)
    audio = pages[first_audio:]
    if edit_audio:
        audio = edit_audio(audio)
    for i, page in enumerate(audio):
        page.sequence = len(out) + i
    return b"".join(p.encode() for p in out + audio)


# ------------------------------------------------------------------ header edits

def id_header(packet, channels=None, rate=None, blocksizes=None, version=None):
    p = bytearray(packet)
    if version is not None:
        p[7:11] = struct.pack("<I", version)
    if channels is not None:
        p[11] = channels
    if rate is not None:
        p[12:16] = struct.pack("<I", rate & 0xFFFFFFFF)
    if blocksizes is not None:
        p[28] = blocksizes
    return bytes(p)


def comment_header(vendor=b"fuzz", comments=(), vendor_length=None, count=None, lengths=None):
    out = bytearray(b"\x03vorbis")
    out += struct.pack("<I", len(vendor) if vendor_length is None else vendor_length) + vendor
    out += struct.pack("<I", len(comments) if count is None else count)
    for i, c in enumerate(comments):
        length = len(c) if lengths is None or lengths[i] is None else lengths[i]
        out += struct.pack("<I", length & 0xFFFFFFFF) + c
    out.append(1)
    return bytes(out)


def with_id(**kw):
    return lambda h: [id_header(h[0], **kw), h[1], h[2]]


def with_comments(packet):
    return lambda h: [h[0], packet, h[2]]


def set_last_granule(value):
    def edit(audio):
        audio[-1].granule = value
        return audio
    return edit


def set_all_granules(scale):
    def edit(audio):
        for page in audio:
            if page.granule >= 0:
                page.granule = (page.granule * scale) & 0x7FFFFFFFFFFFFFFF
        return audio
    return edit


def shift_granules(offset):
    """Granules counted from a later start, as in a file cut from a live stream."""
    def edit(audio):
        for page in audio:
            if page.granule >= 0:
                page.granule += offset
        return audio
    return edit


# ------------------------------------------------------------------ ID3v2 tags

def syncsafe(size):
    return bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])


def id3v2(size, flags=0, body=None, raw_size=None):
    """An ID3v2.4 header declaring `size` bytes after it (plus a 10-byte footer
    with flag 0x10), and the body actually written: `size` bytes by default."""
    head = b"ID3\x04\x00" + bytes([flags]) + (raw_size if raw_size is not None else syncsafe(size))
    if body is None:
        frame = b"TIT2" + struct.pack(">I", 6) + b"\0\0\x03tag"
        body = (frame + b"\0" * size)[:size]
        if flags & 0x10:
            body += b"3DI\x04\x00" + bytes([flags]) + syncsafe(size)
    return head + body


# ------------------------------------------------------------------ setup headers

class Bits:
    """Bits packed least significant first, as the Vorbis headers are."""

    def __init__(self):
        self.out, self.acc, self.count = bytearray(), 0, 0

    def put(self, value, bits):
        assert 0 <= value < (1 << bits), (value, bits)
        self.acc |= value << self.count
        self.count += bits
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def packet(self):
        return bytes(self.out) + (bytes([self.acc]) if self.count else b"")


def ilog(value):
    return value.bit_length() if value > 0 else 0


def complete_lengths(entries):
    """The lengths of a complete prefix code over `entries` words, shortest
    first: (count, length) runs, which decoders accept as a well-formed book."""
    if entries == 1:
        return [(1, 1)]
    k = ilog(entries - 1)
    short = (1 << k) - entries
    return [(short, k - 1), (entries - short, k)] if short else [(entries, k)]


def maptype1_values(entries, dim):
    """How many values a lookup type 1 book stores: the largest v with
    v ** dim <= entries."""
    v = 1
    while (v + 1) ** dim <= entries:
        v += 1
    return v


def book(w, dim, entries, ordered=True, sparse_used=None, lookup=0, value_bits=1):
    """One codebook. Ordered: run lengths of a complete code (a few bytes
    whatever the entry count). Unordered: five bits per entry, or with
    sparse_used one bit per entry and lengths for that many of them, spread
    over the book. lookup 1 or 2 adds that many values of value_bits."""
    w.put(0x564342, 24)
    w.put(dim, 16)
    w.put(entries, 24)
    w.put(1 if ordered else 0, 1)
    if ordered:
        runs = [(n, length) for n, length in complete_lengths(entries) if n]
        w.put(runs[0][1] - 1, 5)
        left = entries
        for n, _ in runs:
            w.put(n, ilog(left))
            left -= n
    elif sparse_used is None:
        w.put(0, 1)
        for n, length in complete_lengths(entries):
            for _ in range(n):
                w.put(length - 1, 5)
    else:
        w.put(1, 1)
        lengths = [length for n, length in complete_lengths(sparse_used) for _ in range(n)]
        stride = entries // sparse_used
        for i in range(entries):
            if i % stride == 0 and i // stride < sparse_used:
                w.put(1, 1)
                w.put(lengths[i // stride] - 1, 5)
            else:
                w.put(0, 1)
    w.put(lookup, 4)
    if lookup:
        w.put(0, 32)                       # minimum 0
        w.put((788 << 21) | (1 << 20), 32)  # delta 1.0
        w.put(value_bits - 1, 4)
        w.put(0, 1)
        values = maptype1_values(entries, dim) if lookup == 1 else entries * dim
        for i in range(values):
            w.put(i % (1 << value_bits), value_bits)


def floor0(w, books, order=16, rate=11025, bark=256, amp_bits=6, amp_offset=100):
    w.put(0, 16)
    w.put(order, 8)
    w.put(rate, 16)
    w.put(bark, 16)
    w.put(amp_bits, 6)
    w.put(amp_offset, 8)
    w.put(len(books) - 1, 4)
    for b in books:
        w.put(b, 8)


def floor1(w, classes, partitions, range_bits=8, multiplier=2):
    """classes: (dimension, subclass bits, master book, subbooks) each;
    partitions: class index each. X values spread evenly and distinct."""
    w.put(1, 16)
    w.put(len(partitions), 5)
    for c in partitions:
        w.put(c, 4)
    for dim, subs, master, subbooks in classes[:max(partitions) + 1 if partitions else 0]:
        w.put(dim - 1, 3)
        w.put(subs, 2)
        if subs:
            w.put(master, 8)
        for k in range(1 << subs):
            w.put(subbooks[k % len(subbooks)] + 1, 8)
    w.put(multiplier - 1, 2)
    w.put(range_bits, 4)
    points = sum(classes[c][0] for c in partitions)
    for i in range(points):
        w.put(1 + i * ((1 << range_bits) - 2) // max(points, 1), range_bits)


def residue(w, kind, classbook, classifications, cascade_books, begin=0, end=256, grouping=16,
            cascade=1):
    """cascade: the stages each classification has (bit mask); every stage
    takes the next book of cascade_books."""
    w.put(kind, 16)
    w.put(begin, 24)
    w.put(end, 24)
    w.put(grouping - 1, 24)
    w.put(classifications - 1, 6)
    w.put(classbook, 8)
    for _ in range(classifications):
        w.put(cascade & 7, 3)
        w.put(1 if cascade >> 3 else 0, 1)
        if cascade >> 3:
            w.put(cascade >> 3, 5)
    stages = bin(cascade).count("1")
    for i in range(classifications * stages):
        w.put(cascade_books[i % len(cascade_books)], 8)


def mapping(w, submaps, channels=1):
    """submaps: (floor, residue) each; channel c takes submap c % count."""
    w.put(0, 16)
    w.put(1 if len(submaps) > 1 else 0, 1)
    if len(submaps) > 1:
        w.put(len(submaps) - 1, 4)
    w.put(0, 1)   # no coupling
    w.put(0, 2)
    if len(submaps) > 1:
        for c in range(channels):
            w.put(c % len(submaps), 4)
    for floor, res in submaps:
        w.put(0, 8)
        w.put(floor, 8)
        w.put(res, 8)


def setup_header(books, floors, residues, maps, modes=1):
    """A setup packet from writers: books, floors, residues and maps are
    lists of functions of a Bits; `modes` modes all use map 0, short blocks."""
    w = Bits()
    for byte in b"\x05vorbis":
        w.put(byte, 8)
    w.put(len(books) - 1, 8)
    for write in books:
        write(w)
    w.put(0, 6)   # one time-domain slot, type 0
    w.put(0, 16)
    for group in (floors, residues, maps):
        w.put(len(group) - 1, 6)
        for write in group:
            write(w)
    w.put(modes - 1, 6)
    for i in range(modes):
        w.put(i & 1, 1)
        w.put(0, 16)
        w.put(0, 16)
        w.put(i % len(maps), 8)
    w.put(1, 1)
    return w.packet()


def audio_pages(serial, first_sequence, count, per_page=4, granule_step=256):
    """A few audio pages of short packets: silent ones (all zero: floor
    unused) and pseudo-random ones, the last page marked as the end."""
    pages, granule = [], 0
    for i in range(count):
        packets = []
        for j in range(per_page):
            if j % 2 == 0:
                packets.append(bytes(8))
            else:
                packets.append(hashlib.sha256(b"%d %d %d" % (serial, i, j)).digest())
        granule += granule_step * per_page
        segs = [seg for packet in packets for seg in lacing(packet)]
        pages.append(Page(0x04 if i == count - 1 else 0, granule, serial, first_sequence + i,
                          segs, b"".join(packets)))
    return pages


def link(setup, serial, id_packet, audio=3):
    """One logical stream: the given identification header, a short comment
    header, `setup`, and a few audio pages."""
    pages = paginate([id_packet, comment_header(comments=[b"title=setup"]), setup], serial, 0)
    pages += audio_pages(serial, len(pages), audio)
    return b"".join(p.encode() for p in pages)


def setup_seeds(add, plain, stream_mode, mono, id_packet):
    """Setup headers at the format's limits: huge entry counts, ordered and
    unordered, large dimensions, lookup types 1 and 2 with many values, 256
    books, many residues with many classifications and large class books,
    floor1 with many points and classes, floor0; each alone, and links of
    them chained after a plain link. Every setup starts with the two books
    the plain floor and residue use: book 0, small with values (a residue's
    or floor0's), and book 1, a class book of two entries; the extreme
    books are 2 on."""
    small = [lambda w: book(w, 2, 16, lookup=1, value_bits=4), lambda w: book(w, 1, 2)]
    plain_floor = lambda w: floor1(w, [(1, 0, 0, [0])], [0])
    plain_residue = lambda w: residue(w, 0, 1, 2, [0])
    plain_map = lambda w: mapping(w, [(0, 0)])

    def one(books=(), floors=(plain_floor,), residues=(plain_residue,), maps=(plain_map,), modes=1):
        return setup_header(small + list(books), list(floors), list(residues), list(maps), modes)

    def huge(entries, dim=1, **kw):
        return lambda w: book(w, dim, entries, **kw)

    setups = {
        # Entry counts up to the format's limit, one book each.
        "ordered-2e17": one([huge((1 << 17) - 1)]),
        "ordered-2e20": one([huge((1 << 20) - 1)]),
        "ordered-2e23": one([huge((1 << 23) - 1)]),
        "ordered-2e23-full": one([huge(1 << 23)]),
        "ordered-2e17-dim127": one([huge((1 << 17) - 1, 127)]),
        "unordered-2e13": one([huge(1 << 13, ordered=False)]),
        "sparse-2e16-two-used": one([huge(1 << 16, ordered=False, sparse_used=2)]),
        "sparse-2e16-4096-used": one([huge(1 << 16, ordered=False, sparse_used=4096)]),
        "sparse-2e18-one-used": one([huge(1 << 18, ordered=False, sparse_used=1)]),
        # Lookup type 1: entries x dimension values at set-up from few stored.
        "lookup1-dim511": one([huge(32767, 511, lookup=1)]),
        "lookup1-dim511-many": one([huge(32767, 511, lookup=1)] * 8),
        "lookup1-dim2": one([huge((1 << 22) - 1, 2, lookup=1, value_bits=16)]),
        "lookup1-dim3": one([huge((1 << 21) - 1, 3, lookup=1, value_bits=8)]),
        # Lookup type 2: every value stored, as many as a packet holds.
        "lookup2-4096x32": one([huge(4096, 32, lookup=2)]),
        "lookup2-dim255": one([huge(255, 255, lookup=2, value_bits=1)]),
        # 256 books (the count field's largest), each large.
        "books-256-2e16": one([huge((1 << 16) - 1)] * 254),
        "books-256-2e17": one([huge((1 << 17) - 1)] * 254),
        "books-256-2e23": one([huge((1 << 23) - 1)] * 254),
        "books-256-dim511": one([huge(32767, 511, lookup=1)] * 254),
        # Residues: classifications ** class book dimension combinations,
        # each with its own decode map, 64 residues (the field's largest).
        "residue-2e17-partvals": one([huge(1 << 17, 17)], residues=[
            lambda w: residue(w, 0, 2, 2, [0])]),
        "residues-64-2e17-partvals": one([huge(1 << 17, 17)], residues=[
            lambda w, k=k: residue(w, k % 3, 2, 2, [0]) for k in range(64)]),
        "residues-64-2e18-partvals": one([huge(1 << 18, 3)], residues=[
            lambda w, k=k: residue(w, k % 3, 2, 64, [0]) for k in range(64)]),
        "residue-classbook-dim-65535": one([huge(255, 65535)], residues=[
            lambda w: residue(w, 2, 2, 1, [0])]),
        "residue-cascade-8-stages": one(residues=[
            lambda w: residue(w, 1, 1, 2, [0], cascade=0xFF, end=1 << 23, grouping=1 << 23)]),
        "residue-end-huge": one(residues=[
            lambda w: residue(w, 2, 1, 2, [0], begin=0, end=(1 << 24) - 1, grouping=1)]),
        # Floors: floor1 with 63 points over 16 classes of 8 subbooks with a
        # master book; 64 floors; floor0 at its limits.
        "floor1-63-points": one(floors=[
            lambda w: floor1(w, [(2, 3, 1, [0, 1, -1]) for _ in range(16)], [c % 16 for c in range(31)],
                             range_bits=15, multiplier=4)]),
        "floors-64": one(floors=[
            lambda w: floor1(w, [(8, 3, 1, [0, 1]) for _ in range(8)], list(range(7)), range_bits=15)] * 64),
        "floor0-limits": one(floors=[
            lambda w: floor0(w, [0] * 16, order=255, rate=65535, bark=65535, amp_bits=63, amp_offset=255)]),
        "floor0-big-book": one([huge(4096, 32, lookup=2)], floors=[
            lambda w: floor0(w, [2], order=255, bark=65535)]),
        # Many of everything: 64 floors, residues, maps and modes.
        "all-64": one([huge((1 << 16) - 1)] * 32,
                      floors=[plain_floor] * 64, residues=[plain_residue] * 64,
                      maps=[lambda w, k=k: mapping(w, [((k + i) % 64, (k + 2 * i) % 64) for i in range(16)])
                            for k in range(64)], modes=64),
    }
    serial = 0x5E70
    for label, packet in setups.items():
        data = link(packet, serial, id_packet)
        assert len(data) <= MAX_STREAM, (label, len(data))
        add(f"setup-{label}", plain, data)  # forward only sets a single link up the same way

    # Chains: a plain link, then links each within reach of a per-link budget
    # but many of them, which a seekable open reads all of and playback sets
    # up one by one.
    chained = {
        "ordered-2e23-x4": one([huge((1 << 23) - 1)] * 4),
        "books-256-2e16": one([huge((1 << 16) - 1)] * 254),
        "residue-2e17-partvals": setups["residue-2e17-partvals"],
        "lookup1-dim511": setups["lookup1-dim511"],
    }
    for label, packet in chained.items():
        one_link = len(link(packet, 0, id_packet, audio=1))
        count = min(64, (MAX_STREAM - len(mono)) // one_link)
        data = mono + b"".join(link(packet, serial + 1 + i, id_packet, audio=1) for i in range(count))
        add(f"setup-chain-{label}", plain, data)
        add(f"setup-chain-{label}.stream", stream_mode, data)


# ------------------------------------------------------------------ framing

def false_captures(size, version0, unit=32):
    """Junk dense with page captures. Version 0: "OggS", version 0, then
    0xFF, so that each claims 255 segments of about 255 bytes of which the
    next captures are part; else "OggS" FF FF FF, a version no page has,
    which still makes the sync layer read and check the page it claims."""
    piece = b"OggS\x00" + b"\xff" * (unit - 5) if version0 else b"OggS\xff\xff\xff"
    return (piece * (size // len(piece) + 1))[:size]


def claiming_page(serial, sequence, body_present, flags=0x04, granule=1 << 20):
    """A page header claiming 255 segments of 255 bytes, with only
    `body_present` bytes of its body after it (its checksum over those)."""
    page = Page(flags, granule, serial, sequence, [255] * 255, b"\x55" * (255 * 255)).encode()
    return page[:27 + 255 + body_present]


def framing_seeds(add, plain, stream_mode, files, only=None):
    """Framing damage on real files: false page starts before, inside and
    after the data, pages claiming more body than the stream holds, junk
    without captures, and a foreign serial's page inside. `only`: the
    labels to write, seekable only, for a file that costs more to decode."""
    for stem, data in files.items():
        starts = page_starts(data)
        middle = starts[len(starts) // 2]
        serial = parse_pages(data)[0].serial
        room = MAX_STREAM - len(data)
        damaged = {
            "trailing-captures": data + false_captures(room, False),
            "trailing-captures-v0": data + false_captures(room, True),
            "trailing-captures-v0-short": data + false_captures(min(room, 4000), True),
            "leading-captures": false_captures(min(room, 20000), False) + data,
            "leading-captures-v0": false_captures(min(room, 20000), True) + data,
            "leading-junk": hashlib.sha256(stem.encode()).digest() * 200 + data,
            "inside-captures": data[:middle] + false_captures(min(room, 30000), False) + data[middle:],
            "inside-captures-v0": data[:middle] + false_captures(min(room, 30000), True) + data[middle:],
            "inside-claims-more": data[:middle] + claiming_page(serial, 9999, 1000) + data[middle:],
            "inside-claims-more-no-eos": data[:middle] + claiming_page(serial, 9999, 1000, flags=0)
            + data[middle:],
            "end-claims-more": data + claiming_page(serial, len(starts), 1000),
            "last-page-cut": data[:starts[-1] + 40],
            "headers-claim-more": data[:starts[1]] + claiming_page(serial, 1, 500, flags=0, granule=0)
            + data[starts[1]:],
            "inside-foreign-page": data[:middle] + Page(0x02, 0, serial ^ 1, 0, [30], bytes(30)).encode()
            + data[middle:],
        }
        for label, stream in damaged.items():
            stream = stream[:MAX_STREAM]
            if only is not None:
                if label in only:
                    add(f"framing-{label}-{stem}", plain, stream)
                continue
            add(f"framing-{label}-{stem}", plain, stream)
            add(f"framing-{label}-{stem}.stream", stream_mode, stream)
        if only is not None:
            continue
        add(f"framing-trailing-captures-{stem}.seeks", header(SEEKABLE, 0, [(BEFORE_OPEN, 500), (2, 0)]),
            damaged["trailing-captures"][:MAX_STREAM])


def main():
    fixtures, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        os.remove(os.path.join(out_dir, name))

    def fixture(name):
        with open(os.path.join(fixtures, name), "rb") as f:
            return f.read()

    seeds = {}

    def add(label, head, stream):
        data = head + stream
        digest = hashlib.sha1(data).hexdigest()[:12]
        seeds[f"{label}-{digest}"] = data

    plain = header(SEEKABLE)
    stream_mode = header(0)
    names = sorted(n for n in os.listdir(fixtures) if n.endswith(".ogg"))
    for name in names:
        data = fixture(name)
        stem = name[:-4]
        add(f"{stem}.seekable", plain, data)
        add(f"{stem}.stream", stream_mode, data)
    # Host modes over two representative files.
    for name in ("stereo44.ogg", "chained.ogg"):
        data, stem = fixture(name), name[:-4]
        add(f"{stem}.readfault-open", header(SEEKABLE | READ_FAULT, 0.05), data)
        add(f"{stem}.readfault-mid", header(SEEKABLE | READ_FAULT, 0.5), data)
        add(f"{stem}.stream-readfault", header(READ_FAULT, 0.6), data)
        add(f"{stem}.bytewise", header(SEEKABLE | SMALL_READS | TINY_READS), data)
        add(f"{stem}.sevens", header(SMALL_READS), data)
        add(f"{stem}.seekfault", header(SEEKABLE | SEEK_FAULT, 0, [(2, 125)]), data)
        add(f"{stem}.closeatonce", header(SEEKABLE | CLOSE_AT_ONCE), data)
        add(f"{stem}.shutdown", header(SEEKABLE | SHUTDOWN_ONLY), data)
        add(f"{stem}.longname", header(SEEKABLE | LONG_NAME), data)
        add(f"{stem}.seeks", header(SEEKABLE, 0, [(BEFORE_OPEN, 250), (3, 40), (10, 0xFFFF)]), data)
        add(f"{stem}.stream-seeks", header(0, 0, [(1, 100), (4, 0)]), data)

    stereo = fixture("stereo44.ogg")
    small = fixture("title_none.ogg")
    mono = fixture("mono11.ogg")

    # Comment packets: lengths past the packet, huge counts, many comments.
    hostile_comments = {
        "vendor-huge": comment_header(vendor_length=0xFFFFFFFF),
        "vendor-past-end": comment_header(vendor=b"v", vendor_length=5000),
        "count-huge": comment_header(comments=[b"artist=A"], count=0x7FFFFFFF),
        "count-negative": comment_header(comments=[b"artist=A"], count=0xFFFFFFFF),
        "length-huge": comment_header(comments=[b"artist=A", b"title=T"], lengths=[0xFFFFFFF0, None]),
        "length-negative": comment_header(comments=[b"title=T"], lengths=[0x80000000]),
        "many": comment_header(comments=[b"k%d=v" % i for i in range(3000)]),
        "many-artist-title": comment_header(
            comments=[b"artist=A", b"title=T"] + [b"x=%d" % i for i in range(1500)]),
        "one-long": comment_header(comments=[b"title=" + b"\xc3\xa9" * 20000]),
        "empty-values": comment_header(comments=[b"artist=", b"title="]),
        "embedded-nul": comment_header(comments=[b"artist=A\x00B", b"title=\x00"]),
        "bad-utf8": comment_header(comments=[b"artist=\xff\xfe\xc3", b"title=\xe2\x82"]),
        "no-equals": comment_header(comments=[b"artist", b"title", b""]),
        "no-framing": comment_header(comments=[b"title=T"])[:-1],
    }
    for label, packet in hostile_comments.items():
        add(f"comments-{label}", plain, rebuild(small, with_comments(packet)))
    add("comments-many.stream", stream_mode, rebuild(small, with_comments(hostile_comments["many"])))

    # Identification header: channels, rates, block sizes, version.
    id_edits = {
        "channels-0": dict(channels=0),
        "channels-255": dict(channels=255),
        "channels-3": dict(channels=3),
        "rate-0": dict(rate=0),
        "rate-1": dict(rate=1),
        "rate-max": dict(rate=0x7FFFFFFF),
        "rate-negative": dict(rate=0xFFFFFFFF),
        "blocks-swapped": dict(blocksizes=0x8B),
        "blocks-huge": dict(blocksizes=0xFF),
        "blocks-equal": dict(blocksizes=0x88),
        "version-1": dict(version=1),
    }
    for label, kw in id_edits.items():
        add(f"id-{label}", plain, rebuild(mono, with_id(**kw)))
        add(f"id-{label}.stream", stream_mode, rebuild(mono, with_id(**kw)))

    # Granule positions: lengths far beyond what a 32-bit millisecond count holds.
    granule_edits = {
        "last-huge": set_last_granule(1 << 62),
        "last-large": set_last_granule(1 << 40),
        "last-negative": set_last_granule(-5),
        "last-zero": set_last_granule(0),
        "all-scaled": set_all_granules(1 << 30),
    }
    for label, edit in granule_edits.items():
        add(f"granule-{label}", plain, rebuild(mono, edit_audio=edit))
        add(f"granule-{label}.stream", stream_mode, rebuild(mono, edit_audio=edit))
    add("granule-rate1-huge", plain, rebuild(mono, with_id(rate=1), set_last_granule(1 << 33)))

    # Chains: several links, a link without audio, a link repeated (same serial).
    titles = [fixture(n) for n in ("title_artist_title.ogg", "title_utf8.ogg", "title_none.ogg")]
    chain3 = b"".join(titles)
    add("chain-three", plain, chain3)
    add("chain-three.stream", stream_mode, chain3)
    add("chain-three.seeks", header(SEEKABLE, 0, [(1, 50), (5, 0), (8, 30)]), chain3)
    add("chain-empty-link", plain, titles[0] + fixture("headers_only.ogg") + titles[1])
    add("chain-empty-link.stream", stream_mode, titles[0] + fixture("headers_only.ogg") + titles[1])
    add("chain-same-serial", plain, titles[0] + titles[0])
    add("chain-same-serial.stream", stream_mode, titles[0] + titles[0])
    add("chain-bad-rate-link", plain, titles[0] + rebuild(titles[1], with_id(rate=0)))
    add("chain-zero-channel-link.stream", stream_mode,
        titles[0] + rebuild(titles[1], with_id(channels=0)) + titles[2])
    add("chain-six-mono", plain, fixture("six48.ogg")[:12000] + mono)

    # Cut at page boundaries and in the middle of a page.
    starts = page_starts(stereo)
    for i in (1, 2, 3, len(starts) // 2, len(starts) - 1):
        add(f"cut-page{i}", plain, stereo[:starts[i]])
        add(f"cut-page{i}.stream", stream_mode, stereo[:starts[i]])
    add("cut-mid-page", plain, stereo[:starts[4] + 100])
    add("garbage-between-pages", plain, stereo[:starts[3]] + b"\0" * 3000 + stereo[starts[3]:])

    # ID3v2 tags in front: the plug-in skips what the header declares (and
    # tags back to back) and leaves a header that does not parse to the
    # library. Declared ends below, at and past the end of the stream.
    def id3_seeds(label, stream):
        room = MAX_STREAM - len(stream)
        tagged = {
            "small": id3v2(100) + stream,
            "large": id3v2(room - 10) + stream,  # the tag and the file fill what the target reads
            "footer": id3v2(300, flags=0x10) + stream,
            "twice": id3v2(200) + id3v2(5000) + stream,
            "empty": id3v2(0) + stream,
            "one-short": id3v2(100, body=b"\0" * 99) + stream,  # the skip lands a byte into the Ogg data
            "one-long": id3v2(100, body=b"\0" * 101) + stream,  # a byte of junk after the tag
            "ends-at-end": id3v2(len(stream), body=stream),  # the Ogg data inside the tag
            "past-end": id3v2(len(stream) + 5000, body=b"") + stream,
            "past-end-far": id3v2(0x0FFFFFFF, body=b"") + stream,
            "twice-second-past-end": id3v2(200) + id3v2(len(stream) + 1, body=b"") + stream,
            "not-syncsafe": id3v2(0, body=b"", raw_size=b"\x00\x00\x80\x10") + stream,
            "header-only": id3v2(0, body=b""),
            "cut-in-header": b"ID3\x04\x00\x00\x00",
        }
        for name, data in tagged.items():
            data = data[:MAX_STREAM]
            add(f"id3-{name}-{label}", plain, data)
            add(f"id3-{name}-{label}.stream", stream_mode, data)
    id3_seeds("mono", mono)
    id3_seeds("chain", titles[0] + titles[1])
    add("id3-large-mono.seeks", header(SEEKABLE, 0, [(BEFORE_OPEN, 125), (2, 0), (4, 60)]),
        (id3v2(MAX_STREAM - len(mono) - 20) + mono))
    add("id3-twice-mono.readfault", header(SEEKABLE | READ_FAULT, 0.6), id3v2(200) + id3v2(9000) + mono)
    add("id3-twice-mono.stream-sevens", header(SMALL_READS), id3v2(200) + id3v2(9000) + mono)

    # Chained streams played forward only: positions must count the audio
    # delivered across link changes, of the same format or another.
    six = fixture("six48.ogg")
    dump = rebuild(mono, edit_audio=shift_granules(600 * 11025))
    forward_chains = {
        "formats": mono + titles[0] + six[:8000] + titles[1],
        "same-format": titles[0] + titles[2] + titles[0] + titles[1],
        "many-links": b"".join(titles * 6),
        "dumps": dump + rebuild(titles[0], edit_audio=shift_granules(600 * 44100)) + dump,
        "dump-first": dump + titles[0],
        "empty-links": titles[0] + fixture("headers_only.ogg") + fixture("headers_only.ogg") + titles[1],
    }
    for label, data in forward_chains.items():
        data = data[:MAX_STREAM]
        add(f"stream-chain-{label}", stream_mode, data)
        add(f"stream-chain-{label}.seeks", header(0, 0, [(BEFORE_OPEN, 250), (3, 40), (9, 0)]), data)
        add(f"stream-chain-{label}.sevens", header(SMALL_READS), data)
        add(f"stream-chain-{label}.readfault", header(READ_FAULT, 0.7), data)
        add(f"chain-{label}", plain, data)
    add("stream-dump", stream_mode, dump)
    add("dump", plain, dump)
    add("dump.seeks", header(SEEKABLE, 0, [(2, 60), (5, 0xFFFE)]), dump)

    id_packet = split_headers(parse_pages(mono))[0][0]
    setup_seeds(add, plain, stream_mode, mono, id_packet)
    framing_seeds(add, plain, stream_mode, {"mono": mono, "chain": titles[0] + titles[1]})
    framing_seeds(add, plain, stream_mode, {"stereo": stereo}, only=("inside-claims-more", "trailing-captures-v0"))

    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print(f"make_seeds: {len(seeds)} seeds in {out_dir}")


if __name__ == "__main__":
    main()
