#!/usr/bin/env python3
"""Runs cdst_run and Debian's minisat side by side on a set of CNF files and
prints each wall time, the answers and the ratio of the totals.

Usage: run_bench.py <cdst_run binary> <dir-or-files...> [--timeout S]
Generate the default set with: gen_cnf.py /tmp/cdst_bench"""
import os
import subprocess
import sys
import time


def parse(path):
    clauses, cur = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(("c", "p", "%")):
                continue
            for tok in line.split():
                v = int(tok)
                if v == 0:
                    clauses.append(cur)
                    cur = []
                else:
                    cur.append(v)
    return clauses


def run(cmd, timeout):
    t = time.time()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout, time.time() - t
    except subprocess.TimeoutExpired:
        return -1, "", timeout


def main():
    args = sys.argv[1:]
    timeout = 120.0
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = float(args[i + 1])
        del args[i : i + 2]
    binary, paths = args[0], args[1:]
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".cnf"))
        else:
            files.append(p)
    tot_c = tot_m = 0.0
    print("%-28s %8s %8s %6s %6s %7s" % ("instance", "cdst", "minisat", "ans", "mans", "ratio"))
    for f in files:
        rc, out, tc = run([binary, f], timeout)
        rm, _, tm = run(["minisat", "-verb=0", f, "/tmp/_bench_minisat.out"], timeout)
        ans = {10: "SAT", 20: "UNSAT"}.get(rc, "?")
        mans = {10: "SAT", 20: "UNSAT"}.get(rm, "?")
        note = ""
        if rc == 10:
            model = set()
            for line in out.splitlines():
                if line.startswith("v"):
                    model.update(int(t) for t in line.split()[1:] if t != "0")
            if not all(any(l in model for l in c) for c in parse(f)):
                note = " MODEL-WRONG"
        if ans != "?" and mans != "?" and ans != mans:
            note += " DISAGREE"
        tot_c += tc
        tot_m += tm
        print("%-28s %8.2f %8.2f %6s %6s %7.2f%s" % (os.path.basename(f), tc, tm, ans, mans, tc / max(tm, 1e-3), note))
    print("%-28s %8.2f %8.2f %6s %6s %7.2f" % ("TOTAL", tot_c, tot_m, "", "", tot_c / max(tot_m, 1e-3)))


if __name__ == "__main__":
    main()
