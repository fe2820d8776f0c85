#!/usr/bin/env python3
"""Turns the benchmark's "label<TAB>key<TAB>value" lines into one table.

  report.py RESULTS.tsv             the table
  report.py --medians RUNS.tsv      median of every (label, key) as TSV lines
  report.py --paired RUNS.tsv A B   median over the rounds of A's time / B's time
                                    in the same round, as TSV lines of label A
"""
import statistics
import sys
from collections import OrderedDict


def read(path):
    rows = OrderedDict()
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                continue
            label, key, value = parts
            rows.setdefault((label, key), []).append(value)
    return rows


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def medians(path):
    for (label, key), values in read(path).items():
        numbers = [number(v) for v in values]
        if all(n is not None for n in numbers):
            print(f"{label}\t{key}\t{statistics.median(numbers):.9g}")
            if key.endswith("_s"):
                # The fastest round: on a shared machine noise only adds time.
                print(f"{label}\t{key[:-2]}_fastest_s\t{min(numbers):.9g}")
        else:
            print(f"{label}\t{key}\t{values[-1]}")


def paired(path, label, base):
    """Rounds run one after another: a machine that slows down for a while
    slows both of a round, so the median of the rounds' own ratios drifts
    least."""
    rows = read(path)
    for (row_label, key), values in rows.items():
        if row_label != label or not key.endswith("_s") or (base, key) not in rows:
            continue
        ratios = [number(a) / number(b) for a, b in zip(values, rows[(base, key)])
                  if number(a) and number(b)]
        if ratios:
            print(f"{label}\t{key[:-2]}_paired_vs_{base[len('variant.'):]}\t"
                  f"{statistics.median(ratios):.9g}")


def show(value):
    if value is None:
        return "-"
    n = number(value)
    if n is None:
        return value
    if n != 0 and abs(n) < 0.01:
        return f"{n:.4f}"
    if abs(n) < 10:
        return f"{n:.3f}"
    if abs(n) < 1000:
        return f"{n:.1f}"
    return f"{n:.0f}"


def latency_rows(title, key, p99_goal=None):
    """The rows of a latency that vorbis_bench puts under KEY.median_ms,
    .p99_ms and .max_ms; the 99th percentile's only where it has a goal."""
    rows = [(f"{title}, median ms", f"{key}.median_ms", "")]
    if p99_goal is not None:
        rows.append((f"{title}, p99 ms", f"{key}.p99_ms", p99_goal))
    rows.append((f"{title}, max ms", f"{key}.max_ms", ""))
    return rows


def beside_today(title, key, goal, today_title):
    """A figure's row and, below it, the same figure of today's build."""
    return [(title, key, goal), (f"  today's build: {today_title}", key, "", ".today")]


# Row title, key, and what the figure is checked against (informational).
FILES = [("stereo44_q5", "10 min stereo 44.1 kHz q5"), ("mono22_q0", "10 min mono 22.05 kHz q0"),
         ("six48_q3", "10 min 6 ch 48 kHz q3")]
ROWS = []
for key, title in FILES:
    ROWS += [
        (f"{title}: (a) plug-in s", f"decode.{key}.plugin_s", ""),
        (f"{title}: (b) bare ov_read s", f"decode.{key}.bare_s", ""),
        (f"{title}: (a) x real time", f"decode.{key}.plugin_x_realtime", ""),
        (f"{title}: (b) x real time", f"decode.{key}.bare_x_realtime", ""),
        (f"{title}: (a)/(b), median of each alternation's", f"decode.{key}.ratio_a_b_paired", "<= 1.02"),
        (f"{title}: (a)/(b), of the medians", f"decode.{key}.ratio_a_b", ""),
        (f"{title}: alternations", f"decode.{key}.alternations", ""),
        (f"{title}: (a)/(b), processor time", f"decode.{key}.ratio_a_b_cpu", ""),
        (f"{title}: PCM (a) == (b)", f"decode.{key}.pcm_identical", "1"),
        (f"{title}: ov_read_float+SSE2 / ov_read", f"float.{key}.ratio_float_read", ""),
    ]
ROWS += latency_rows("Seek in OutputWrite -> block at target", "seek.in_write", "<= 5 (native)")
ROWS += [("Seek in OutputWrite: blocks not at target", "seek.in_write.not_at_target", "0")]
ROWS += latency_rows("Seek from host thread -> block at target", "seek.from_host_thread", "<= 5 (native)")
ROWS += [("Seek from host thread: most blocks after it returned, before the target",
          "seek.from_host_thread.most_stale_blocks", "<= 1"),
         ("Seek from host thread: not at target", "seek.from_host_thread.not_at_target", "0")]
ROWS += latency_rows("GetInfo while playing", "info", "<= one block")
ROWS += [
    ("one block (OutputWrite to OutputWrite), median ms", "info.block_period_median_ms", ""),
    ("one block, p99 ms", "info.block_period_p99_ms", ""),
    ("Open 200-link chain: plug-in ms", "open.chain200.plugin_ms", ""),
    ("Open 200-link chain: ov_open_callbacks ms", "open.chain200.library_ms", ""),
    ("Open 200-link chain: ratio", "open.chain200.ratio", "<= 1.1"),
    ("Open 200-link chain: host reads / library reads", "open.chain200.host_reads", ""),
    ("", "open.chain200.library_reads", ""),
    ("Open 200-link chain: host seeks / library seeks+tells", "open.chain200.host_seeks", ""),
    ("", "open.chain200.library_seeks", ""),
    ("", "open.chain200.library_tells", ""),
    ("Open single link (200 s): plug-in ms", "open.single200.plugin_ms", ""),
    ("Open single link (200 s): ov_open_callbacks ms", "open.single200.library_ms", ""),
    ("Open single link: ratio (includes CreateThread)", "open.single200.ratio", ""),
    ("Open single link: host reads, seeks", "open.single200.host_reads", ""),
    ("", "open.single200.host_seeks", ""),
    ("Open single link: library reads, seeks, tells", "open.single200.library_reads", ""),
    ("", "open.single200.library_seeks", ""),
    ("", "open.single200.library_tells", ""),
    ("Host calls, plug-in against a pass-through adaptor without a buffer:", "", ""),
    ("Open single link: host calls (reads + seeks)", "hostcalls.single200.open_calls", "<= 8"),
    ("  host reads, seeks", "hostcalls.single200.open_reads", ""),
    ("", "hostcalls.single200.open_seeks", ""),
    ("  pass-through: host calls (reads + seeks)", "hostcalls.single200.baseline_open_calls", ""),
    ("  pass-through: host reads, seeks", "hostcalls.single200.baseline_open_reads", ""),
    ("", "hostcalls.single200.baseline_open_seeks", ""),
    ("Open 200-link chain: host calls (reads + seeks)", "hostcalls.chain200.open_calls", ""),
    ("  host reads, seeks", "hostcalls.chain200.open_reads", ""),
    ("", "hostcalls.chain200.open_seeks", ""),
    ("  pass-through: host calls (reads + seeks)", "hostcalls.chain200.baseline_open_calls", ""),
    ("  plug-in / pass-through", "hostcalls.chain200.open_calls_ratio", "<= 0.2"),
    ("Playback, 10 min stereo q5: host reads per minute", "hostcalls.play.reads_per_min", ""),
    ("  host seeks per minute", "hostcalls.play.seeks_per_min", ""),
    ("  pass-through: host reads, seeks per minute", "hostcalls.play.baseline_reads_per_min", ""),
    ("", "hostcalls.play.baseline_seeks_per_min", ""),
    ("  plug-in / pass-through reads", "hostcalls.play.reads_ratio", "<= 0.05"),
    ("Open 200-link chain, 1 ms per host call: ms", "slowhost.chain200.open_ms", ""),
    ("  pass-through: ms", "slowhost.chain200.baseline_open_ms", ""),
    ("  plug-in / pass-through", "slowhost.chain200.open_time_ratio", "<= 0.2"),
    ("Open single link, 1 ms per host call: ms", "slowhost.single200.open_ms", ""),
    ("  pass-through: ms", "slowhost.single200.baseline_open_ms", ""),
    ("  plug-in / pass-through", "slowhost.single200.open_time_ratio", ""),
    ("peak resident KiB (whole run, files in memory)", "memory.peak_resident_kib", ""),
    ("heap while playing over idle, KiB", "memory.playing_heap_over_idle_kib", ""),
    ("threads while playing", "memory.playing.threads", ""),
    ("heap KiB after 1 cycle", "memory.after_1_cycle.heap_in_use_kib", ""),
    ("heap KiB after all cycles", "memory.after_cycles.heap_in_use_kib", ""),
    ("heap change over the cycles, KiB", "memory.delta_heap_kib", "~0"),
    ("private KiB change over the cycles", "memory.delta_private_kib", "~0"),
    ("resident KiB after 1 cycle", "memory.after_1_cycle.resident_kib", ""),
    ("resident KiB after all cycles", "memory.after_cycles.resident_kib", ""),
    ("threads after 1 cycle / after all cycles", "memory.after_1_cycle.threads", ""),
    ("", "memory.after_cycles.threads", ""),
    ("Open/Close cycles", "memory.cycles", ""),
    ("Reopening, beside today's build (the library's leak on a failed chained Open):", "", ""),
    ("failed Opens of a chain whose later link cannot be read", "reopen.opens", ""),
]
ROWS += beside_today("  heap change over them, KiB", "reopen.failed.delta_heap_kib", "0", "heap change, KiB")
ROWS += beside_today("  heap change per failed Open, bytes", "reopen.failed.heap_per_open_bytes", "0",
                     "per failed Open, bytes")
ROWS += beside_today("  committed KiB change over them", "reopen.failed.delta_committed_kib", "~0",
                     "committed KiB change")
ROWS += [("  ms per failed Open", "reopen.failed.open_ms", "")]
ROWS += beside_today("Open/Close cycles of a chained file: heap change, KiB", "reopen.chained.delta_heap_kib", "~0",
                     "heap change, KiB")
ROWS += beside_today("  committed KiB change", "reopen.chained.delta_committed_kib", "~0", "committed KiB change")
ROWS += [("  ms per Open/Close", "reopen.chained.open_ms", "")]


PLAYER_ROWS = []
for key, title in (("playing", "playing"), ("paused", "during a 3 s pause")):
    for call in ("info", "seek"):
        name = "GetInfo" if call == "info" else "Seek"
        PLAYER_ROWS += latency_rows(f"{name} {title}", f"player.{key}.{call}", "<= 1")
for key, title in (("flush_seek_playing", "flush, Seek, playing"), ("flush_seek_paused", "flush, Seek, paused"),
                   ("seek_flush_paused", "Seek, flush, paused")):
    PLAYER_ROWS += latency_rows(f"{title} -> block at target", f"player.{key}")
    PLAYER_ROWS += [
        (f"  most blocks after Seek returned before the target", f"player.{key}.most_stale_blocks", "<= 1"),
        (f"  seeks not at the target within 5 s (of 20)", f"player.{key}.missed", "0"),
        (f"  Seek calls that returned only once the output was resumed", f"player.{key}.resumed_to_return", "0"),
    ]


def player_table(value):
    """The player section, this build beside the build of the revision before."""
    labels = ["native", "native.before", "win32", "win32.before"]
    if all(value.get((label, PLAYER_ROWS[0][1])) is None for label in labels):
        return
    width = 56
    print()
    print("Beside a player's output (500 ms ring drained in real time; a UI thread polls GetInfo")
    revision = value.get(("run", "before.player"), "the revision before")
    print(f"every 5 ms and seeks every 10th poll): this build, and the build of {revision}")
    print(f"{'figure':<{width}} {'native':>10} {'before':>10} {'win32':>10} {'before':>10}   goal")
    print("-" * (width + 52))
    for title, key, goal in PLAYER_ROWS:
        cells = [show(value.get((label, key))) for label in labels]
        if all(c == "-" for c in cells):
            continue
        print(f"{title:<{width}} {cells[0]:>10} {cells[1]:>10} {cells[2]:>10} {cells[3]:>10}   {goal}")


HOSTILE_BUILDS = [("native", "native"), ("native.before", "native, before"), ("win32", "win32"),
                  ("win32.before", "win32, before")]


def hostile_outcome(figures):
    """How one child ended: refused, played, or where it stopped."""
    ended = figures.get("outcome")
    if ended is None:
        return "-"
    if ended == "exited":
        if figures.get("opened") == "0":
            return "refused by Open"
        if "played_ms" in figures:
            return (f"played {number(figures['played_ms']):.0f} ms, "
                    f"length {number(figures.get('length_ms', '0')):.0f}")
        return "exited"
    if "open_cpu_s" not in figures:
        stage = "Open"
    elif figures.get("opened") == "1" and "setup_cpu_s" not in figures:
        stage = "setup"
    else:
        stage = "playback"
    return f"{ended}, in {stage}"


def hostile_table(rows):
    """Each hostile input's child, this build beside the build of the revision
    before, natively and under Wine."""
    figures = OrderedDict()
    for (label, key), values in rows.items():
        if key.startswith("hostile.") and key.count(".") >= 2:
            name, field = key[len("hostile."):].rsplit(".", 1)
            figures.setdefault(name, {}).setdefault(label, {})[field] = values[-1]
    if not figures:
        return
    def run_figure(key, default):
        return next((rows[(label, key)][-1] for label, _ in HOSTILE_BUILDS if (label, key) in rows), default)

    cpu_cap, memory_cap = run_figure("hostile.cpu_cap_s", "?"), run_figure("hostile.resident_cap_mib", "?")
    revision = rows.get(("run", "before.hostile"), ["the revision before"])[-1]
    print()
    for line in (
            f"Hostile inputs (fuzz/regressions/), this build and the build of {revision}, each played in a",
            f"child process of its own, capped at {show(cpu_cap)} s CPU and {show(memory_cap)} MiB resident "
            "(the DLL also by its",
            "32-bit address space). Processor seconds of Open, of the decoder's setup (Open's return to the",
            "first block; a seek asked before Open is taken there too), of playback (Open's return to the end)",
            "and of the script's seeks (each to the first block after it); the child's peak resident size",
            "(VmHWM natively, the peak working set under Wine). Goal: each input under 64 KB refused, or Open",
            "plus setup <= 0.5 s and <= 64 MB; junk resync <= 0.1 s per MB of junk in Open, in playback and in",
            "a seek."):
        print(line)
    width = 38
    print(f"{'input':<{width}} {'build':<15} {'outcome':<42} {'Open s':>7} {'setup s':>7} "
          f"{'play s':>7} {'seek s':>7} {'peak MiB':>8}")
    print("-" * (width + 100))
    for name, builds in figures.items():
        first = True
        for label, title in HOSTILE_BUILDS:
            if label not in builds:
                continue
            f = builds[label]
            peak = number(f.get("peak_resident_kib", ""))
            cells = [show(f.get(k)) for k in ("open_cpu_s", "setup_cpu_s", "play_cpu_s", "seek_cpu_s")]
            print(f"{name if first else '':<{width}} {title:<15} {hostile_outcome(f):<42} "
                  f"{cells[0]:>7} {cells[1]:>7} {cells[2]:>7} {cells[3]:>7} "
                  f"{show(peak / 1024 if peak is not None else None):>8}")
            first = False
    for label, title in HOSTILE_BUILDS:
        seconds = rows.get((label, "hostile.section_s"))
        if seconds:
            print(f"  {title}: {show(number(seconds[-1]))} s for the section")


CHAIN_BUILDS = HOSTILE_BUILDS


def chain_figures(rows):
    """The long-chain section's figures: {(links, stack): {label: {field: value}}}, stack
    "" for the player's stack and "large_stack" for the rerun on a large one."""
    figures = OrderedDict()
    for (label, key), values in rows.items():
        if not key.startswith("chains.links"):
            continue
        parts = key[len("chains.links"):].split(".")
        links, stack, field = int(parts[0]), ".".join(parts[1:-1]), parts[-1]
        figures.setdefault((links, stack), {}).setdefault(label, {})[field] = values[-1]
    return OrderedDict(sorted(figures.items(), key=lambda item: (item[0][0], item[0][1])))


def chain_outcome(f):
    ended = f.get("outcome")
    if ended is None:
        return "-"
    if ended == "exited":
        return "refused by Open" if f.get("opened") == "0" else "opened"
    return ended if "file_bytes" in f else ended + " (before reading the file)"


def chain_table(rows):
    """Open of each long chain, this build beside the build of the revision before,
    natively and under Wine; a figure over its goal is marked with *."""
    figures = chain_figures(rows)
    if not figures:
        return
    def run_figure(key, default):
        return next((rows[(label, key)][-1] for label, _ in CHAIN_BUILDS if (label, key) in rows), default)

    stack_kib = number(run_figure("chains.stack_kib", "1024"))
    large_kib = number(run_figure("chains.large_stack_kib", "65536"))
    revision = rows.get(("run", "before.hostile"), ["the revision before"])[-1]
    print()
    for line in (
            f"Open of chains of short links (about 3 KB each), this build and the build of {revision}, each in a",
            f"child process of its own, Open on a thread with a {stack_kib / 1024:.0f} MiB stack as a player's; a "
            f"chain that does not open there",
            f"is opened again on a {large_kib / 1024:.0f} MiB stack (the line below it). Wall ms of Open "
            "(median of up to 3); host reads and seeks",
            "and MiB they delivered (x the file); heap (all builds) and committed memory (PagefileUsage, the DLL",
            "only) left after Open, in KiB and bytes per link over the 100-link chain's; the deepest the",
            "thread's stack went below the caller; the child's peak resident size. Goals: host reads <= file",
            "size / 64 KiB + 2 per link, bytes read <= twice the file, <= 4 KB per link after Open (*: over it)."):
        print(line)
    print(f"{'links':>6} {'file MiB':>8} {'build':<15} {'outcome':<30} {'Open ms':>8} {'reads':>9} {'seeks':>9} "
          f"{'MiB read':>10} {'x file':>7} {'heap KiB':>9} {'B/link':>7} {'commit KiB':>10} {'B/link':>7} "
          f"{'stack KiB':>9} {'peak MiB':>8}")
    print("-" * 153)
    base = {}  # (label) -> the 100-link chain's figures on the player's stack
    smallest = min(links for links, _ in figures)
    for (links, stack), builds in figures.items():
        if links == smallest and stack == "":
            base = {label: f for label, f in builds.items()}
    def count(value):
        n = number(value) if value is not None else None
        return "-" if n is None else f"{n:.0f}"

    def marked(text, over):
        return text + ("*" if over else " ")

    def line(links, stack, label, f, lead, name):
        size = number(f.get("file_bytes", ""))
        reads, read_bytes = number(f.get("open_reads", "")), number(f.get("open_bytes_read", ""))
        reads_cell = "-"
        if reads is not None:
            reads_cell = marked(count(reads), size is not None and reads > size / 65536 + 2 * links)
        mib_cell, times_cell = "-", "-"
        if read_bytes is not None:
            mib_cell = show(read_bytes / 1048576)
            if size:
                times_cell = marked(f"{read_bytes / size:.1f}", read_bytes > 2 * size)

        def memory(field):
            kib = number(f.get(field, ""))
            if kib is None or (field.startswith("committed") and not label.startswith("win32")):
                return "-", "-"
            base_kib = number(base.get(label, {}).get(field, ""))
            if base_kib is None or links == smallest:
                return count(kib), "-"
            per_link = (kib - base_kib) * 1024 / (links - smallest)
            return count(kib), marked(f"{per_link:.0f}", per_link > 4096)

        heap, heap_link = memory("heap_after_open_kib")
        commit, commit_link = memory("committed_after_open_kib")
        peak = number(f.get("peak_resident_kib", ""))
        print(f"{lead}{name:<15} {chain_outcome(f):<30} {show(f.get('open_ms')):>8} {reads_cell:>9} "
              f"{count(f.get('open_seeks')):>9} {mib_cell:>10} {times_cell:>7} {heap:>9} {heap_link:>7} "
              f"{commit:>10} {commit_link:>7} {count(f.get('stack_kib')):>9} "
              f"{count(peak / 1024 if peak is not None else None):>8}")

    for links in sorted({links for links, _ in figures}):
        lead = f"{links:>6} "
        for label, title in CHAIN_BUILDS:
            for stack in ("", "large_stack"):
                f = figures.get((links, stack), {}).get(label)
                if f is None:
                    continue
                size = number(f.get("file_bytes", ""))
                if lead.strip():
                    lead += f"{show(size / 1048576) if size else '-':>8} "
                name = title if stack == "" else f"  {large_kib / 1024:.0f} MiB stack"
                line(links, stack, label, f, lead, name)
                lead = " " * 16
    for label, title in CHAIN_BUILDS:
        seconds = rows.get((label, "chains.section_s"))
        if seconds:
            print(f"  {title}: {show(number(seconds[-1]))} s for the section")


def table(path):
    rows = read(path)
    value = {k: v[-1] for k, v in rows.items()}
    labels = ["native", "win32"]
    width = 68
    print()
    print(f"{'figure':<{width}} {'native':>12} {'win32':>12}   goal")
    print("-" * (width + 36))
    last_title = ""
    for title, key, goal, *suffix in ROWS:
        if not key:
            print(title)
            continue
        cells = [show(value.get((label + "".join(suffix), key))) for label in labels]
        if all(c == "-" for c in cells):
            continue
        shown = title if title else "  \""
        print(f"{shown:<{width}} {cells[0]:>12} {cells[1]:>12}   {goal}")
        last_title = title
    player_table(value)
    hostile_table(rows)
    chain_table(rows)
    print()
    print("Peers (stereo q5 unless named):")
    bare = number(value.get(("native", "decode.stereo44_q5.bare_x_realtime"), ""))
    if bare is not None:
        print(f"  the native build's decoder, bare ov_read loop: {bare:.0f}x real time")
    debian = number(value.get(("native.today", "decode.stereo44_q5.bare_x_realtime"), ""))
    if debian is not None:
        print(f"  Debian's native libvorbisfile, bare ov_read loop: {debian:.0f}x real time")
    for peer, how in (("ffmpeg", "ffmpeg -f null"), ("stb_vorbis", "stb_vorbis, 16-bit loop")):
        for key, title in FILES:
            seconds = number(value.get(("peer", f"{peer}.{key}.seconds"), ""))
            audio = number(value.get(("native", f"decode.{key}.audio_s"), ""))
            if seconds and audio:
                print(f"  {how}, {title}: {seconds:.2f} s, {audio / seconds:.0f}x real time")
        if ("peer", peer) in value:
            print(f"  {peer}: {value[('peer', peer)]}")

    variants = OrderedDict()
    for (label, key), v in rows.items():
        if label.startswith("variant."):
            variants.setdefault(label[len("variant."):], {})[key] = v[-1]
    if variants:
        o2 = variants.get("o2", {})
        print()
        print("Windows decoder builds, 10 min stereo q5 under Wine, interleaved rounds:")
        print("  (a) the plug-in (ov_read_float + SSE2 conversion), (b) bare ov_read; median seconds,")
        print("  and speed-ups against the -O2 build's bare ov_read (the decoder with the compiler's")
        print("  plain x87 code) by medians and by the fastest rounds; (p) plughost.exe playing the")
        print("  file through the build's DLL, wall clock from start to exit, and its speed-ups")
        print("  against the -O2 build's (p) by medians and by the fastest rounds")
        print(f"  {'build':<24} {'(a) s':>7} {'(b) s':>7} {'(a) xRT':>8} {'(a) vs':>7} {'(b) vs':>7} "
              f"{'(a) best':>8} {'(b) best':>8} {'(p) s':>6} {'(p) vs':>6} {'(p) best':>8} "
              f"{'float/read':>10} {'LSB native':>10} {'LSB -O2':>7} {'=default':>8}")

        def speedup(figures, key, base_key):
            base, value = number(o2.get(base_key, "")), number(figures.get(key, ""))
            return f"{base / value:.2f}x" if base and value else "-"

        for name, figures in variants.items():
            median_key, fastest_key = "decode.stereo44_q5.bare_s", "decode.stereo44_q5.bare_fastest_s"
            host_key, host_fastest_key = "plughost.stereo44_q5.wall_s", "plughost.stereo44_q5.wall_fastest_s"
            print(f"  {name:<24} {show(figures.get('decode.stereo44_q5.plugin_s')):>7} "
                  f"{show(figures.get(median_key)):>7} "
                  f"{show(figures.get('decode.stereo44_q5.plugin_x_realtime')):>8} "
                  f"{speedup(figures, 'decode.stereo44_q5.plugin_s', median_key):>7} "
                  f"{speedup(figures, median_key, median_key):>7} "
                  f"{speedup(figures, 'decode.stereo44_q5.plugin_fastest_s', fastest_key):>8} "
                  f"{speedup(figures, fastest_key, fastest_key):>8} "
                  f"{show(figures.get(host_key)):>6} {speedup(figures, host_key, host_key):>6} "
                  f"{speedup(figures, host_fastest_key, host_fastest_key):>8} "
                  f"{show(figures.get('float.stereo44_q5.ratio_float_read')):>10} "
                  f"{show(figures.get('pcm.max_lsb_vs_native')):>10} {show(figures.get('pcm.max_lsb_vs_o2')):>7} "
                  f"{show(figures.get('pcm.identical_to_default')):>8}")
        processor_time(variants, value)
        hardening(variants.get("default", {}), variants.get("default_unhardened", {}))


def processor_time(variants, value):
    """plughost.exe's processor time through each build's DLL, against the
    shipped build and the peers: what a user pays in CPU for a whole file."""
    key, fastest_key = "plughost.stereo44_q5.cpu_s", "plughost.stereo44_q5.cpu_fastest_s"
    shipped = number(variants.get("default", {}).get(fastest_key, ""))
    if not shipped:
        return
    peers = [("Debian's native libvorbisfile, bare ov_read (median)",
              number(value.get(("native.today", "decode.stereo44_q5.bare_cpu_s"), ""))),
             ("ffmpeg -threads 1 -f null",
              number(value.get(("peer", "ffmpeg.stereo44_q5.cpu_s"), "")))]
    print()
    print("plughost.exe through each build's DLL, processor time (user + system) of the whole")
    print("program on the 10 min stereo q5 file; the shipped build's speed-up over each build and")
    print("peer by the fastest rounds (default's pgo_lto twin is byte-identical: its row is the")
    print("noise floor)")
    print(f"  {'build':<26} {'median s':>9} {'fastest s':>9} {'default vs it':>13}")
    for name, figures in variants.items():
        median, fastest = number(figures.get(key, "")), number(figures.get(fastest_key, ""))
        if fastest:
            print(f"  {name:<26} {median:>9.3f} {fastest:>9.3f} {fastest / shipped:>12.2f}x")
    for title, seconds in peers:
        if seconds:
            print(f"  {title}: {seconds:.3f} s; the shipped DLL through plughost.exe is "
                  f"{seconds / shipped:.2f}x its speed")


def hardening(hardened, unhardened):
    """The cost of the hardening: the shipped build against the same build without it."""
    lines = []
    for title, key in (("(a) plug-in", "decode.stereo44_q5.plugin"),
                       ("(b) bare ov_read", "decode.stereo44_q5.bare"),
                       ("(p) plughost.exe", "plughost.stereo44_q5.wall")):
        costs = []
        ratio = number(hardened.get(key + "_paired_vs_default_unhardened", ""))
        if ratio:
            costs.append(f"{(ratio - 1) * 100:+.1f} % by the median of each round's ratio")
        for kind, suffix in (("medians", "_s"), ("fastest rounds", "_fastest_s")):
            on, off = number(hardened.get(key + suffix, "")), number(unhardened.get(key + suffix, ""))
            if on and off:
                costs.append(f"{(on / off - 1) * 100:+.1f} % by {kind} ({on:.3f} s against {off:.3f} s)")
        if costs:
            lines.append(f"  {title}: " + "; ".join(costs))
    if lines:
        print()
        print("Cost of the hardening (default against default_unhardened); goal for the decode,")
        print("(a) and (b): <= +3 %")
        for line in lines:
            print(line)
        identical = unhardened.get("pcm.identical_to_default")
        print(f"  PCM of every fixture identical: {'yes' if identical == '1' else 'no'}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--medians":
        medians(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "--paired":
        paired(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 2:
        table(sys.argv[1])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
