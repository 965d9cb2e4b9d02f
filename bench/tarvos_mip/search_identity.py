#!/usr/bin/env python3
"""Checks that two tarvos_mip_run binaries search alike: on every model of
the families set and the shared MIPLIB 3 models both solve with the same
node limit (and a time limit far beyond what the node limit needs), and
their logs must agree line for line once the timings are taken out: the
time stamps, the periodic progress rows (those without a solution source,
printed by the clock), the total-time and primal-dual-integral lines and
the symmetry detection time. The node count, the LP iteration counts of the
report (total, strong branching, separation, heuristics), the bounds, the
objective and every solution row must be the same.

A change that is meant to make the solver faster and nothing else leaves
this check silent; it prints each model as "same" or the first lines that
differ, and exits 1 when any model differs.

Usage: bench/tarvos_mip/search_identity.py AFTER BEFORE [name regex] [--nodes N] [--limit S] [--jobs N] [--status]
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import families_bench  # noqa: E402

STAMP = re.compile(r"^\(\d\d:\d\d:\d\d\.\d+\)\{\w+\}\|\[trvs\] ?")
CLOCKED_ROW = re.compile(r"^\|\s{5}\s*\d+")  # a progress row with an empty source column


def normalised(text):
    keep = []
    for line in text.splitlines():
        line = STAMP.sub("", line)
        if CLOCKED_ROW.match(line):
            continue
        if re.match(r"\s*(Total time|P-D integral) =", line) or line.startswith("Symmetry detection completed"):
            continue
        if line.startswith("status="):
            line = re.sub(r" (time|first_sol_time)=\S+", "", line)
        keep.append(line)
    return keep


def solve(run, path, nodes, limit):
    env = dict(os.environ)
    env["TARVOS_MIP_REL_GAP"] = "1e-6"
    env["TARVOS_MIP_OPTIONS"] = "mip_max_nodes=%d" % nodes
    try:
        out = subprocess.run([run, path, str(limit), "v"], capture_output=True, text=True, timeout=limit + 60,
                             env=env)
        return normalised(out.stdout + out.stderr)
    except subprocess.TimeoutExpired:
        return ["timed out"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("after")
    ap.add_argument("before")
    ap.add_argument("pattern", nargs="?", default="")
    ap.add_argument("--nodes", type=int, default=3000, help="node limit of every solve")
    ap.add_argument("--limit", type=float, default=600.0, help="time limit of every solve (never to be reached)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--status", action="store_true", help="print both status lines of a model that differs")
    a = ap.parse_args()
    folder = tempfile.mkdtemp()
    models = []
    for name, make in families_bench.INSTANCES:
        if re.search(a.pattern, name):
            path = os.path.join(folder, name + ".mps")
            make(path)
            models.append((name, path))
    data = os.environ.get("PALVEX_DATA_DIR", os.path.join(HERE, "..", "..", "..", "shared", "data"))
    for name, path, _ in families_bench.miplib_instances(data):
        if re.search(a.pattern, name):
            models.append((name, path))
    work = [(name, path, run) for name, path in models for run in (a.after, a.before)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(a.jobs, 4))) as pool:
        logs = dict(zip([(w[0], w[2]) for w in work],
                        pool.map(lambda w: solve(w[2], w[1], a.nodes, a.limit), work)))
    differ = 0
    for name, _ in models:
        x, y = logs[name, a.after], logs[name, a.before]
        status = next((l for l in x if l.startswith("status=")), "no status line")
        if x == y:
            print("%-22s same   %s" % (name, status))
            continue
        differ += 1
        print("%-22s DIFFER" % name)
        if a.status:
            print("    after  %s\n    before %s" % (status, next((l for l in y if l.startswith("status=")),
                                                              "no status line")))
        for k in range(max(len(x), len(y))):
            lx = x[k] if k < len(x) else "<none>"
            ly = y[k] if k < len(y) else "<none>"
            if lx != ly:
                print("    after : %s\n    before: %s" % (lx, ly))
                break
    print("%d of %d models differ" % (differ, len(models)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
