#!/usr/bin/env python3
"""Runs cdst_run, Debian's minisat, cryptominisat5 and picosat side by side on
a set of CNF files and prints each time, the answers, the propagation
rates of cdst and minisat and the ratios of the totals, also over the
instances that at least one solver answered. A cdst model is
checked against the clauses; the statuses must agree.

Times are the CPU seconds (user + system) of each solver process, so that
other work on the machine does not blur the comparison; --wall reports wall
seconds instead. The time limit is on wall time; a run that hits it counts
as the limit. Two runs of this script may go on side by side.

Usage: run_bench.py <cdst_run binary> <dir-or-files...> [--timeout S] [--no-picosat] [--wall]
(--no-picosat leaves picosat out; its columns then show 0 and "?")
Generate the default sets with: gen_cnf.py /tmp/cdst_bench and
gen_families.sh /tmp/cdst_families"""
import re
import os
import resource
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


WALL = False


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_full(cmd, timeout):
    """(exit code, stdout, stderr, seconds); -1 and the limit on a time-out."""
    t, c = time.time(), children_cpu()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "", timeout
    return p.returncode, p.stdout, p.stderr, (time.time() - t) if WALL else (children_cpu() - c)


def run(cmd, timeout):
    rc, out, _, sec = run_full(cmd, timeout)
    return rc, out, sec


def ratio(a, b):
    """a / b, or 0 when b was not run (0 s)."""
    return a / max(b, 1e-3) if b > 0 else 0.0


def props(text, pattern):
    m = re.search(pattern, text)
    return int(m.group(1)) if m else 0


def main():
    args = sys.argv[1:]
    timeout = 120.0
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = float(args[i + 1])
        del args[i : i + 2]
    global WALL
    if "--wall" in args:
        WALL = True
        args.remove("--wall")
    with_picosat = "--no-picosat" not in args
    if not with_picosat:
        args.remove("--no-picosat")
    binary, paths = args[0], args[1:]
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".cnf"))
        else:
            files.append(p)
    minisat_out = "/tmp/_bench_minisat_%d.out" % os.getpid()
    tot = [0.0, 0.0, 0.0, 0.0]
    both = [0.0, 0.0, 0.0, 0.0]  # instances every solver answered
    some = [0.0, 0.0, 0.0, 0.0]  # instances at least one solver answered
    vs_m = [0.0, 0.0]  # cdst and minisat where both answered
    vs_x = [0.0, 0.0]  # cdst and cryptominisat5 where both answered
    vs_p = [0.0, 0.0]  # cdst and picosat where both answered
    pc = pm = 0
    status = {10: "SAT", 20: "UNSAT"}
    print("%-22s %7s %7s %7s %7s %6s %6s %6s %6s %7s %7s %6s %6s %6s" % (
        "instance", "cdst", "minisat", "cms5", "picosat", "ans", "mans", "cans", "pans", "cMp/s", "mMp/s", "c/m",
        "c/cms", "c/p"))
    bad = 0
    for f in files:
        rc, out, err, tc = run_full([binary, f], timeout)
        rm, mout, tm = run(["minisat", "-verb=1", f, minisat_out], timeout)
        rx, _, tx = run(["cryptominisat5", "--verb=0", "--printsol=0", f], timeout)
        rp, tp = (run(["picosat", "-n", f], timeout)[0::2]) if with_picosat else (-1, 0.0)
        ans, mans, xans, pans = status.get(rc, "?"), status.get(rm, "?"), status.get(rx, "?"), status.get(rp, "?")
        note = ""
        if rc == 10:
            model = set()
            for line in out.splitlines():
                if line.startswith("v"):
                    model.update(int(t) for t in line.split()[1:] if t != "0")
            if not all(any(l in model for l in c) for c in parse(f)):
                note = " MODEL-WRONG"
        known = {a for a in (ans, mans, xans, pans) if a != "?"}
        if len(known) > 1:
            note += " DISAGREE"
        if note:
            bad += 1
        cp = props(err, r"propagations (\d+)")
        mp = props(mout, r"propagations\s*:\s*(\d+)")
        for k, v in enumerate((tc, tm, tx, tp)):
            tot[k] += v
            if known:
                some[k] += v
        if ans != "?" and mans != "?":
            vs_m[0] += tc
            vs_m[1] += tm
        if ans != "?" and xans != "?":
            vs_x[0] += tc
            vs_x[1] += tx
        if ans != "?" and pans != "?":
            vs_p[0] += tc
            vs_p[1] += tp
        if ans != "?" and mans != "?" and xans != "?" and (pans != "?" or not with_picosat):
            for k, v in enumerate((tc, tm, tx, tp)):
                both[k] += v
            pc += cp
            pm += mp
        print("%-22s %7.2f %7.2f %7.2f %7.2f %6s %6s %6s %6s %7.2f %7.2f %6.2f %6.2f %6.2f%s" % (
            os.path.basename(f)[:22], tc, tm, tx, tp, ans, mans, xans, pans, cp / max(tc, 1e-3) / 1e6,
            mp / max(tm, 1e-3) / 1e6, ratio(tc, tm), ratio(tc, tx), ratio(tc, tp), note))
    print("%-22s %7.2f %7.2f %7.2f %7.2f %27s %7s %7s %6.2f %6.2f %6.2f" % (
        "TOTAL", tot[0], tot[1], tot[2], tot[3], "", "", "", ratio(tot[0], tot[1]), ratio(tot[0], tot[2]),
        ratio(tot[0], tot[3])))
    print("%-22s %7.2f %7.2f %7.2f %7.2f %27s %7.2f %7.2f %6.2f %6.2f %6.2f" % (
        "ALL-ANSWERED", both[0], both[1], both[2], both[3], "", pc / max(both[0], 1e-3) / 1e6,
        pm / max(both[1], 1e-3) / 1e6, ratio(both[0], both[1]), ratio(both[0], both[2]),
        ratio(both[0], both[3])))
    print("cdst/minisat over the instances both answered: %.2f s / %.2f s = %.2f" % (
        vs_m[0], vs_m[1], ratio(vs_m[0], vs_m[1])))
    print("cdst/cryptominisat5 over the instances both answered: %.2f s / %.2f s = %.2f" % (
        vs_x[0], vs_x[1], ratio(vs_x[0], vs_x[1])))
    # a formula no solver answers within the limit adds the same time to
    # every total and says nothing about which solver is faster
    print("over the instances some solver answered (a time-out counts the limit): cdst %.2f s, minisat %.2f s"
          " (%.2f), cryptominisat5 %.2f s (%.2f)" % (some[0], some[1], ratio(some[0], some[1]), some[2],
                                                    ratio(some[0], some[2])))
    if with_picosat:
        print("cdst/picosat over the instances both answered: %.2f s / %.2f s = %.2f" % (
            vs_p[0], vs_p[1], ratio(vs_p[0], vs_p[1])))
    if bad:
        print("%d instance(s) with a wrong model or disagreeing answers" % bad)
        sys.exit(1)


if __name__ == "__main__":
    main()
