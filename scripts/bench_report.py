#!/usr/bin/env python3
"""Turns bench_plugins JSON runs into bench/RESULTS.md.

Usage: bench_report.py OUT.md THREADS=RUN.json [THREADS=RUN.json ...]
The first run is the main one: the targets are read from it. The others add
their frame tables beside it.
"""
import json
import re
import sys

SIZES = ["640x480", "1920x1080", "3840x2160"]
TARGET_SIZES = ["1920x1080", "3840x2160"]
DEPTHS = ["32bit", "24bit"]
CODES = ["code16", "code14", "code3"]  # code 16 first: the others are compared with it
FRAME_BUDGET_MS = 1000.0 / 60  # one frame at 60 fps
CREATE_BUDGET_MS = {"1920x1080": 50.0, "3840x2160": 250.0}
MET, MISSED = "✓", "✗"


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = re.sub(r"/(min_time|iterations):[^/]*", "", b["name"])
        name = re.sub(r"/(real_time|manual_time)$", "", name)
        rows[name] = b
    return data["context"], rows


def mark(ok):
    return MET if ok else MISSED


def ms(value):
    # Three figures or so: creations run from tens of microseconds to seconds.
    if value >= 100:
        return f"{value:.0f}"
    return f"{value:.1f}" if value >= 1 else f"{value:.3f}"


def frame_cell(b):
    if not b or "ms" not in b:
        return "—"
    return f"{b['ms']:.2f} ms · {b['fps']:.0f} fps · {b['x_memcpy']:.1f}x"


def case_order(case):
    """Cases sorted by plug-in and setting, then code 16, 14, 3, then depth."""
    parts = case.split("/")
    return [str(CODES.index(p)) if p in CODES else p for p in parts]


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def code_target_lines(rows):
    """Codes 3 and 14 against code 16 plus one frame memcpy."""
    lines = ["### Codes 14 and 3 cost at most one frame `memcpy` more than code 16", "",
             "Median ms per frame of each call path; `memcpy` is the single-thread copy of one frame, the median",
             "of those measured just before each of the three cases. The last two columns are the cost over",
             "code 16: the median difference between each frame through code 14 or 3 and a code-16 frame made",
             "right after it on the same instance, so that both see the same load. The target holds where it is",
             "at most the `memcpy`.", "",
             "| case | frame | code 16 | code 14 | code 3 | memcpy | 14 − 16 | 3 − 16 |",
             "|---|---|---|---|---|---|---|---|"]
    bases = sorted({n.split("/code16/")[0] for n in rows if n.startswith("Xol") and "/code16/" in n})
    met = {"code14": [0, 0], "code3": [0, 0]}
    for base in bases:
        for size in TARGET_SIZES:
            for depth in DEPTHS:
                cases = {code: rows.get(f"{base}/{code}/{depth}/{size}") for code in CODES}
                if not all(cases.values()):
                    continue  # a setting timed through code 16 alone
                copy = median([c["memcpy_ms"] for c in cases.values()])
                cells = []
                for code in ("code14", "code3"):
                    over = cases[code]["over16_ms"]
                    ok = over <= copy
                    met[code][0] += ok
                    met[code][1] += 1
                    cells.append(f"{over:+.2f} {mark(ok)}")
                lines.append(f"| {base} | {depth[:2]} bits, {size} | " +
                             " | ".join(f"{cases[c]['ms']:.2f}" for c in CODES) +
                             f" | {copy:.2f} | " + " | ".join(cells) + " |")
    lines += ["", f"Held for code 14 in {met['code14'][0]} of {met['code14'][1]} cases, "
                  f"for code 3 in {met['code3'][0]} of {met['code3'][1]}.", ""]
    return lines


def uhd_target_lines(rows):
    """3840x2160, 32 bits, code 3 within one frame at 60 fps."""
    lines = [f"### 3840x2160, 32 bits, code 3 within a 60 fps frame ({FRAME_BUDGET_MS:.1f} ms)", "",
             "Every plug-in at its defaults; the morph plug-ins also while a morph runs (`morphing`: the map",
             "choice switched on every frame, so every frame takes a morph step). The frei0r peers, one thread",
             "and their only call, below for comparison.", "",
             "| case | ms per frame | fps | target |", "|---|---|---|---|"]
    held = total = 0
    for name in sorted(n for n in rows if n.startswith("Xol") and n.endswith("/code3/32bit/3840x2160")):
        if "/defaults/" not in name:
            continue
        b = rows[name]
        ok = b["ms"] <= FRAME_BUDGET_MS
        held += ok
        total += 1
        lines.append(f"| {name.split('/code3/')[0]} | {b['ms']:.2f} | {b['fps']:.0f} | {mark(ok)} |")
    for name in sorted(n for n in rows if n.startswith("peer/") and n.endswith("/3840x2160")):
        b = rows[name]
        lines.append(f"| {name[5:].rsplit('/', 2)[0]} (peer) | {b['ms']:.2f} | {b['fps']:.0f} | |")
    lines += ["", f"Held in {held} of {total} cases.", ""]
    return lines


def creation_lines(rows):
    """Instance creation in a fresh process within 50 ms / 250 ms."""
    columns = [(size, threads) for size in TARGET_SIZES for threads in ("8threads", "1thread")]
    budgets = ", ".join(f"{CREATE_BUDGET_MS[s]:.0f} ms at {s}" for s in TARGET_SIZES)
    lines = [f"### Instance creation as a host's first instance meets it (at most {budgets})", "",
             "Each case starts new processes that load the plug-in, create one 32-bit instance, destroy it and",
             "exit (`bench_create_once`); the median of their creation times, with the fastest and slowest in",
             "brackets. Threads as `OMP_NUM_THREADS`.", "",
             "| plug-in | " + " | ".join(f"{s}, {t.replace('threads', ' threads').replace('1thread', '1 thread')}"
                                       for s, t in columns) + " |",
             "|---|" + "---|" * len(columns)]
    plugins = sorted({n.split("/create/")[0] for n in rows if "/create/" in n})
    held = total = 0
    for plugin in plugins:
        cells = []
        for size, threads in columns:
            b = rows.get(f"{plugin}/create/{threads}/{size}")
            if not b:
                cells.append("—")
                continue
            ok = b["ms"] <= CREATE_BUDGET_MS[size]
            held += ok
            total += 1
            cells.append(f"{ms(b['ms'])} ms {mark(ok)} ({ms(b['min_ms'])}–{ms(b['max_ms'])})")
        lines.append(f"| {plugin} | " + " | ".join(cells) + " |")
    lines += ["", f"Held in {held} of {total} cases.", ""]
    return lines


def created_one_thread_lines(rows):
    """Frames of an instance created with one thread beside those of one created with all."""
    created = sorted((n for n in rows if "/created1thread/" in n), key=case_order)
    if not created:
        return []
    lines = ["### Frames of an instance created with one thread", "",
             "The instance created with one thread (as a host creates it inside its own OpenMP region), its",
             "frames given every thread, beside one created with them all: median ms per frame.", "",
             "| case | created with every thread | created with one thread | ratio |", "|---|---|---|---|"]
    for name in created:
        normal = rows.get(name.replace("/created1thread/", "/"))
        one = rows[name]
        if not normal:
            continue
        lines.append(f"| {name.replace('/created1thread', '')} | {normal['ms']:.2f} | {one['ms']:.2f} | "
                     f"{one['ms'] / normal['ms']:.2f} |")
    lines.append("")
    return lines


def main():
    out = sys.argv[1]
    runs = []
    for arg in sys.argv[2:]:
        threads, path = arg.split("=", 1)
        context, rows = load(path)
        runs.append((threads, context, rows))
    main_threads, context, main_rows = runs[0]

    lines = ["# Benchmark results", ""]
    lines.append(f"- Date: {context.get('date', '?')}")
    lines.append(f"- Machine: {context.get('num_cpus', '?')} cores, {cpu_model()}; load average at the start "
                 f"{', '.join(f'{x:.1f}' for x in context.get('load_avg', [])) or '?'}")
    lines.append(f"- Threads per run: {', '.join(t for t, _, _ in runs)} (`OMP_NUM_THREADS`)")
    lines.append("- Frames: the median ms per frame of each case, the call alone; each call gets a newly written")
    lines.append("  input frame. Made by `scripts/bench.sh`; see bench/README.md for the cases.")
    lines.append("")

    lines += [f"## Targets ({main_threads} threads)", ""]
    lines += code_target_lines(main_rows)
    lines += uhd_target_lines(main_rows)
    lines += creation_lines(main_rows)
    lines += created_one_thread_lines(main_rows)

    cases = sorted({n.rsplit("/", 1)[0] for n in main_rows
                    if n.startswith("Xol") and "/create/" not in n and "/created1thread/" not in n
                    and not n.endswith(("contended", "1thread", "paced60"))}, key=case_order)
    for threads, _, rows in runs:
        lines += [f"## Frames, {threads} threads", "",
                  "Each cell: ms per frame · frames per second · time over one `memcpy` of the frame.", "",
                  "| case | " + " | ".join(SIZES) + " |", "|---|" + "---|" * len(SIZES)]
        for case in cases:
            if not any(f"{case}/{s}" in rows for s in SIZES):
                continue  # not run with this thread count
            lines.append(f"| {case} | " + " | ".join(frame_cell(rows.get(f"{case}/{s}")) for s in SIZES) + " |")
        lines.append("")

    lines += ["## One frame `memcpy` (one thread)", "", "| frame | " + " | ".join(SIZES) + " |",
              "|---|" + "---|" * len(SIZES)]
    for depth in DEPTHS:
        cells = [main_rows.get(f"memcpy/{depth}/{s}") for s in SIZES]
        lines.append(f"| {depth[:2]} bits | " + " | ".join(f"{c['ms']:.3f} ms" if c else "—" for c in cells) + " |")
    lines.append("")

    lines += ["## Under a host's load (1920x1080, 32 bits, code 16)", "",
              "| case | threads | quiet ms | contended ms | x quiet | paced: wall ms | paced: CPU ms per frame | paced 1 thread: CPU ms per frame |",
              "|---|---|---|---|---|---|---|---|"]
    for threads, _, rows in runs:
        for n in sorted(rows):
            if not n.endswith("/contended"):
                continue
            base = n[: -len("/contended")]
            c, p, p1 = rows[n], rows.get(base + "/paced60", {}), rows.get(base + "/paced60/1thread", {})
            lines.append(f"| {base} | {threads} | {c.get('quiet_ms', 0):.2f} | {c.get('ms', 0):.2f} | "
                         f"{c.get('x_quiet', 0):.2f} | {p.get('ms', 0):.2f} | {p.get('cpu_ms_per_frame', 0):.2f} | "
                         f"{p1.get('cpu_ms_per_frame', 0):.2f} |")
    lines.append("")

    lines += ["## Peers: Debian's frei0r warp filters (32 bits, one thread)", "",
              "| filter | " + " | ".join(SIZES) + " |", "|---|" + "---|" * len(SIZES)]
    peers = sorted({n.rsplit("/", 1)[0] for n in main_rows if n.startswith("peer/")})
    for peer in peers:
        lines.append(f"| {peer[5:]} | " + " | ".join(frame_cell(main_rows.get(f"{peer}/{s}")) for s in SIZES) + " |")
    if not peers:
        lines.append("| (frei0r not installed in this run) | | | |")
    lines.append("")

    with open(out, "w") as f:
        f.write("\n".join(lines))


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


if __name__ == "__main__":
    main()
