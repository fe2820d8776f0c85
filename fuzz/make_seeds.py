#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: the test fixtures under several host
modes, and fixtures with hostile headers (huge or many comments, zero
channels, absurd rates, absurd granule positions, chains, truncations),
ID3v2 tags in front of the Ogg data, and chained streams played forward only.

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

    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print(f"make_seeds: {len(seeds)} seeds in {out_dir}")


if __name__ == "__main__":
    main()
