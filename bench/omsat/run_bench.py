#!/usr/bin/env python3
"""MaxSAT searches beside Debian's toulbar2 and the sat4j MaxSAT solver.

Runs every instance of ../shared/data/maxsat/optima.csv with each chosen
search and SAT back end (through build/dev/bench/omsat/msat_run) and with
the two peers, one after the other, each under the same time limit, and
prints the times, the answers checked against the known optima, the number
solved and the total time of each solver with its ratio to the faster peer.

  python3 bench/omsat/run_bench.py --timeout 60 --searches 1,5 --backends glcs,cdst
"""
import argparse
import csv
import os
import re
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "maxsat"))
NAMES = {0: "WBO", 1: "CBLIN", 2: "LinearSU", 3: "MSU3", 4: "PartMSU3", 5: "OLL", 6: "OLL_ITER"}
SAT4J = "/usr/share/java/org.ow2.sat4j.maxsat.jar"


def run(cmd, timeout):
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        out = p.stdout + p.stderr
    except subprocess.TimeoutExpired:
        return None, timeout
    return out, time.monotonic() - t0


def ours(binary, path, search, cdst, timeout):
    out, t = run([binary, path, str(search), "1" if cdst else "0", str(timeout)], timeout + 5)
    if out is None:
        return None, t
    m = re.search(r"RESULT (\d+) (-?\d+) ([0-9.]+)", out)
    if not m or m.group(1) != "30":
        return None, t
    return int(m.group(2)), float(m.group(3))


def toulbar2(path, timeout):
    out, t = run(["toulbar2", path, "-timer=%d" % timeout], timeout + 5)
    if out is None:
        return None, t
    m = re.search(r"Optimum: (-?\d+)", out)
    return (int(m.group(1)) if m else None), t


def sat4j(path, timeout):
    out, t = run(["java", "-jar", SAT4J, path], timeout)
    if out is None or "s OPTIMUM FOUND" not in out:
        return None, t
    m = re.search(r"^o (\d+)", out, re.M)
    return (int(m.group(1)) if m else None), t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--searches", default="1")
    ap.add_argument("--backends", default="cdst")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "omsat", "msat_run"))
    ap.add_argument("--filter", default="")
    args = ap.parse_args()
    with open(os.path.join(DATA, "optima.csv")) as f:
        rows = [(r["file"], int(r["optimum"])) for r in csv.DictReader(f) if args.filter in r["file"]]
    solvers = []
    for s in [int(x) for x in args.searches.split(",") if x]:
        for b in args.backends.split(","):
            solvers.append(("%s/%s" % (NAMES[s], b),
                            lambda p, s=s, b=b: ours(args.binary, p, s, b == "cdst", args.timeout)))
    solvers.append(("toulbar2", lambda p: toulbar2(p, args.timeout)))
    solvers.append(("sat4j", lambda p: sat4j(p, args.timeout)))
    totals = {n: [0, 0.0, 0] for n, _ in solvers}  # solved, time, wrong
    print("%-58s %s" % ("instance (optimum)", " ".join("%14s" % n for n, _ in solvers)))
    for name, opt in rows:
        path = os.path.join(DATA, name)
        cells = []
        for n, fn in solvers:
            val, t = fn(path)
            tot = totals[n]
            if val is None:
                tot[1] += args.timeout
                cells.append("%14s" % "-")
            elif val != opt:
                tot[2] += 1
                tot[1] += args.timeout
                cells.append("%14s" % ("WRONG %d" % val))
            else:
                tot[0] += 1
                tot[1] += t
                cells.append("%14.2f" % t)
        print("%-58s %s" % ("%s (%d)" % (name, opt), " ".join(cells)), flush=True)
    peer = min(totals["toulbar2"][1], totals["sat4j"][1])
    print()
    print("%-20s %8s %8s %10s %14s" % ("solver", "solved", "wrong", "time (s)", "ratio to peer"))
    for n, _ in solvers:
        s, t, w = totals[n]
        print("%-20s %8d %8d %10.2f %14.2f" % (n, s, w, t, t / peer if peer else 0.0))
    print("(unsolved instances count the full time limit)")


if __name__ == "__main__":
    main()
