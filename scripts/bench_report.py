#!/usr/bin/env python3
"""Turns bench_plugins JSON runs into bench/RESULTS.md.

Usage: bench_report.py OUT.md THREADS=RUN.json [THREADS=RUN.json ...]
The first run is the main one; the others add their columns beside it.
"""
import json
import re
import sys

SIZES = ["640x480", "1920x1080", "3840x2160"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = re.sub(r"/(min_time|iterations):[^/]*", "", b["name"]).replace("/real_time", "")
        rows[name] = b
    return data["context"], rows


def frame_cell(b):
    if not b or "ms" not in b:
        return "—"
    return f"{b['ms']:.2f} ms · {b['fps']:.0f} fps · {b['x_memcpy']:.1f}x"


def creation_cell(ms):
    # Creating an instance that reuses shared tables takes microseconds.
    return f"{ms:.1f} ms" if ms >= 1 else f"{ms:.3f} ms"


def main():
    out = sys.argv[1]
    runs = []
    for arg in sys.argv[2:]:
        threads, path = arg.split("=", 1)
        context, rows = load(path)
        runs.append((threads, context, rows))
    context = runs[0][1]
    main_rows = runs[0][2]

    lines = ["# Benchmark results", ""]
    lines.append(f"- Date: {context.get('date', '?')}")
    lines.append(f"- Machine: {context.get('num_cpus', '?')} cores, {cpu_model()}")
    lines.append(f"- Threads per run: {', '.join(t for t, _, _ in runs)} (`OMP_NUM_THREADS`)")
    lines.append("- Each cell: ms per frame · frames per second · time over one `memcpy` of the frame,")
    lines.append("  measured in the same run. Made by `scripts/bench.sh`; see bench/README.md for the cases.")
    lines.append("")

    cases = sorted({n.rsplit("/", 1)[0] for n in main_rows
                    if n.startswith("Xol") and "/create/" not in n and not n.endswith(("contended", "1thread", "paced60"))})
    for threads, _, rows in runs:
        lines += [f"## Frames, {threads} threads", "", "| case | " + " | ".join(SIZES) + " |",
                  "|---|" + "---|" * len(SIZES)]
        for case in cases:
            if not any(f"{case}/{s}" in rows for s in SIZES):
                continue  # not run with this thread count
            lines.append(f"| {case} | " + " | ".join(frame_cell(rows.get(f"{case}/{s}")) for s in SIZES) + " |")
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
    lines.append("")

    lines += ["## Instance creation (32 bits)", "", "| plug-in | " + " | ".join(SIZES) + " |",
              "|---|" + "---|" * len(SIZES)]
    creators = sorted({n.split("/create/")[0] for n in main_rows if "/create/" in n})
    for c in creators:
        cells = []
        for s in SIZES:
            b = main_rows.get(f"{c}/create/{s}")
            cells.append(creation_cell(b['real_time']) if b else "—")
        lines.append(f"| {c} | " + " | ".join(cells) + " |")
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
