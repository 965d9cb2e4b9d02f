#!/usr/bin/env python3
"""MaxSAT searches beside Debian's toulbar2 and the sat4j MaxSAT solver.

Runs every instance of ../shared/data/maxsat/optima.csv with each chosen
search and SAT back end (through build/dev/bench/omsat/msat_run) and with
the two peers, one after the other, each under the same time limit, and
prints the times, the answers checked against the known optima, the number
solved and the total time of each solver with its ratio to the faster peer.

  python3 bench/omsat/run_bench.py --timeout 60 --searches 1,5 --backends glcs,cdst
  python3 bench/omsat/run_bench.py --searches 1,4 --variant pre:msat.preprocess_use=true \
      --variant tree-vig:msat.partition_strategy=2,msat.graph_type=0

--bounds prints, under each instance that one of our runs did not prove,
the bounds that run logged: how many, the first and the last with the
seconds at which they came (the search's own clock), and the lower bound
the linear phase started from (when it logged one).

--before BINARY adds, beside each run of ours, the same run with another
build of msat_run (labelled "@before"), so that a change is measured
against the build before it in one run, under the same load.

Each --variant NAME:KEY=VALUE[,KEY=VALUE...] adds a run of every chosen
search with those msat.* settings (labelled NAME); the plain run stays.
cdst.* settings reach the search's cdst solvers the same way, so that the
share of one solver feature in our time shows beside the plain run:

  python3 bench/omsat/run_bench.py --timeout 60 --peers toulbar2 \
      --variant cg:msat.core_g_linear_strategy=1 --variant nolucky:cdst.lucky=false
A search that refuses an instance (PartMSU3 and MSU3 on weighted ones)
shows "n/a"; its totals and ratio then cover only the instances it takes,
against the faster peer on the same instances.
"""
import argparse
import csv
import os
import re
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# PALVEX_DATA_DIR names the shared data folder where it is not beside the checkout.
DATA = os.path.join(os.environ.get("PALVEX_DATA_DIR", os.path.normpath(os.path.join(ROOT, "..", "shared", "data"))), "maxsat")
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


REFUSED = "n/a"


BAD = "bad"


def read_wcnf(path):
    """(hard clauses, [(weight, clause)]) of a WCNF file, old ("p wcnf N M TOP")
    or new ("h" marks a hard clause) format; a clause runs to its 0."""
    hard, soft = [], []
    top = None
    weight, lits = None, []
    with open(path) as f:
        for line in f:
            t = line.split()
            if not t or t[0].startswith("c"):
                continue
            if t[0] == "p":
                if len(t) > 4:
                    top = int(t[4])
                continue
            for tok in t:
                if weight is None:
                    weight = tok
                    continue
                if tok == "0":
                    if weight == "h" or (top is not None and int(weight) >= top):
                        hard.append(lits)
                    else:
                        soft.append((int(weight), lits))
                    weight, lits = None, []
                else:
                    lits.append(int(tok))
    return hard, soft


def model_cost(path, values):
    """The cost of a model (signed DIMACS values) against the WCNF file, or
    None when it breaks a hard clause."""
    true = {v for v in values if v > 0}
    holds = lambda c: any((l > 0 and l in true) or (l < 0 and -l not in true) for l in c)
    hard, soft = read_wcnf(path)
    if not all(holds(c) for c in hard):
        return None
    return sum(w for w, c in soft if not holds(c))


BOUND_LINE = re.compile(r"^\((\d+):(\d+):([0-9.]+)\)\{INFOR\}\|\[msat\] bound = (\d+)$", re.M)
LINEAR_START = re.compile(r"Starting linear search with: \{UB = \d+, LB = (\d+),")
last_bounds = []  # (seconds, bound) of each bound the last run of ours logged, in log order
linear_lb = []  # the lower bound the last run's linear phase started from


def ours(binary, path, search, cdst, timeout, settings=()):
    del last_bounds[:], linear_lb[:]
    out, t = run([binary, path, str(search), "1" if cdst else "0", str(timeout)] + list(settings), timeout + 5)
    if out is None:
        return None, t
    for h, m, s, b in BOUND_LINE.findall(out):
        if not last_bounds or last_bounds[-1][1] != int(b):  # the answer repeats the last bound
            last_bounds.append((int(h) * 3600 + int(m) * 60 + float(s), int(b)))
    linear_lb.extend(int(x) for x in LINEAR_START.findall(out)[:1])
    m = re.search(r"RESULT (\d+) (-?\d+) ([0-9.]+)", out)
    if m and m.group(1) == "101" and "does not support weighted" in out:
        return REFUSED, 0.0
    if not m or m.group(1) != "30":
        return None, t
    model = re.search(r"^MODEL((?: -?\d+)*)$", out, re.M)
    if not model or model_cost(path, [int(v) for v in model.group(1).split()]) != int(m.group(2)):
        return BAD, float(m.group(3))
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
    bounds = re.findall(r"^o (\d+)", out, re.M)  # the last bound is the optimum
    return (int(bounds[-1]) if bounds else None), t


def as_soft(path, folder):
    """A plain `p cnf` file of unweighted MaxSAT (every clause soft, weight 1)
    as a WCNF file in folder; the MaxSAT reader reads `p cnf` as hard clauses
    only. Other files are used as they are."""
    if not path.endswith(".cnf"):
        return path
    with open(path) as f:
        lines = f.read().splitlines()
    header = next((l.split() for l in lines if l.startswith("p ")), None)
    if not header or header[1] != "cnf":
        return path
    clauses = [l for l in lines if l.strip() and l[0] not in "cp%"]
    out = os.path.join(folder, os.path.basename(path)[:-4] + ".wcnf")
    with open(out, "w") as f:
        f.write("p wcnf %s %d %d\n" % (header[2], len(clauses), len(clauses) + 1))
        for l in clauses:
            f.write("1 %s\n" % l.strip())
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--searches", default="1")
    ap.add_argument("--backends", default="cdst")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "skbuild", "bench", "omsat", "msat_run"))
    ap.add_argument("--before", default="", help="a second msat_run build run beside ours")
    ap.add_argument("--filter", default="")
    ap.add_argument("--bounds", action="store_true", help="the logged bounds of our unproved runs")
    ap.add_argument("--variant", action="append", default=[], help="NAME:KEY=VALUE[,KEY=VALUE...]")
    ap.add_argument("--peers", default="toulbar2,sat4j",
                    help="peers to run beside ours (comma list; empty: none, ratios then 0)")
    args = ap.parse_args()
    variants = [("", [])]
    for v in args.variant:
        name, _, settings = v.partition(":")
        variants.append(("+" + name, [x for x in settings.split(",") if x]))
    with open(os.path.join(DATA, "optima.csv")) as f:
        rows = [(r["file"], int(r["optimum"])) for r in csv.DictReader(f) if args.filter in r["file"]]
    solvers = []
    for s in [int(x) for x in args.searches.split(",") if x]:
        for b in args.backends.split(","):
            for suffix, settings in variants:
                builds = [("", args.binary)] + ([("@before", args.before)] if args.before else [])
                for tag, binary in builds:
                    solvers.append(("%s/%s%s%s" % (NAMES[s], b, suffix, tag),
                                    lambda p, s=s, b=b, st=settings, x=binary: ours(x, p, s, b == "cdst", args.timeout, st)))
    peers = [x for x in args.peers.split(",") if x]
    if "toulbar2" in peers:
        solvers.append(("toulbar2", lambda p: toulbar2(p, args.timeout)))
    if "sat4j" in peers:
        solvers.append(("sat4j", lambda p: sat4j(p, args.timeout)))
    width = max(14, max(len(n) for n, _ in solvers))
    results = {n: {} for n, _ in solvers}  # solver -> instance -> (value or None or REFUSED, time)
    print("%-58s %s" % ("instance (optimum)", " ".join("%*s" % (width, n) for n, _ in solvers)))
    scratch = tempfile.TemporaryDirectory(prefix="msat_bench_")
    for name, opt in rows:
        path = as_soft(os.path.join(DATA, name), scratch.name)
        cells = []
        traces = []
        for n, fn in solvers:
            del last_bounds[:], linear_lb[:]
            val, t = fn(path)
            results[n][name] = (val, t)
            if args.bounds and val is None and last_bounds:
                (t0, b0), (t1, b1) = last_bounds[0], last_bounds[-1]
                lb = "; linear phase from lower bound %d" % linear_lb[0] if linear_lb else ""
                traces.append("    %s: %d bounds, first %d at %.2f s, last %d at %.2f s (optimum %d)%s"
                              % (n, len(last_bounds), b0, t0, b1, t1, opt, lb))
            if val == REFUSED:
                cells.append("%*s" % (width, REFUSED))
            elif val is None:
                cells.append("%*s" % (width, "-"))
            elif val == BAD:
                cells.append("%*s" % (width, "BAD"))
            elif val != opt:
                cells.append("%*s" % (width, "WRONG %d" % val))
            else:
                cells.append("%*.2f" % (width, t))
        print("%-58s %s" % ("%s (%d)" % (name, opt), " ".join(cells)), flush=True)
        for line in traces:
            print(line, flush=True)
    optimum = dict(rows)

    def totals(n, names):
        solved, wrong, time_sum = 0, 0, 0.0
        for name in names:
            val, t = results[n][name]
            if val is None or val == BAD or val != optimum[name]:
                wrong += val is not None
                time_sum += args.timeout
            else:
                solved += 1
                time_sum += t
        return solved, wrong, time_sum

    print()
    print("%-*s %8s %8s %8s %10s %14s" % (width, "solver", "taken", "solved", "wrong", "time (s)", "ratio to peer"))
    for n, _ in solvers:
        taken = [name for name, _ in rows if results[n][name][0] != REFUSED]
        s, w, t = totals(n, taken)
        peer = min((totals(p, taken)[2] for p in peers), default=0.0)
        print("%-*s %8d %8d %8d %10.2f %14.2f" % (width, n, len(taken), s, w, t, t / peer if peer else 0.0))
    print("(unsolved instances count the full time limit; the ratio is against the faster peer on the same instances)")


if __name__ == "__main__":
    main()
