#!/usr/bin/env python3
"""ksat beside minisat, cryptominisat5 and cdst on a set of CNF files: CPU
time of each, the answers (models checked against the clauses) and the ratio
of ksat's total to minisat's.

Usage: run_bench.py <build dir> <dir-or-files...> [--timeout S] [--core] [--old BUILD]
                    [--peers minisat,cms5,cdst] [-- ksat.key=value ...]
--core adds a column "core": ksat with every simplification off
(ksat.simplify_use=false), the search core alone.
--old BUILD adds the columns "old" (and "oldcore" with --core): the same runs
with the ksat_solve of another build, for before/after figures of one run.
--peers chooses the other solvers (default all three; minisat is always run).
Below the table, for each ksat column: the ratio of its total to minisat's
(time-outs count the limit for every solver), the same ratio over the
instances at least one solver answered, the ratio on the instances both
answered with the geometric mean of the per-instance ratios, the propagations
per second and the learned clauses it still holds at the end, summed over
the instances it answered.
Generate the default set with: gen_bench.sh /tmp/ksat_bench (or gen_bench.py)"""
import math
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


def run(cmd, timeout):
    """Exit code, output and the child's CPU seconds (user + system), which
    stay comparable on a loaded machine; a time-out counts the limit."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return p.returncode, p.stdout, cpu
    except subprocess.TimeoutExpired:
        return -1, "", timeout


def ksat_figures(out):
    """The comment lines of ksat_solve: conflicts, propagations, learned and
    redundant clause counts, walk figures (empty when they are missing)."""
    figs = {}
    for line in out.splitlines():
        if line.startswith("c ksat "):
            t = line.split()
            figs.update({t[i]: int(t[i + 1]) for i in range(2, len(t) - 1, 2)})
    return figs


def model_ok(out, clauses):
    model = set()
    for line in out.splitlines():
        if line.startswith("v"):
            model.update(int(t) for t in line.split()[1:] if t != "0")
    return all(any(l in model for l in c) for c in clauses)


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        i = args.index("--")
        extra = args[i + 1:]
        args = args[:i]
    timeout = 120.0
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = float(args[i + 1])
        del args[i:i + 2]
    core = "--core" in args
    if core:
        args.remove("--core")
    old = None
    if "--old" in args:
        i = args.index("--old")
        old = os.path.join(args[i + 1], "sat/ksat/ksat_solve")
        del args[i:i + 2]
    peers = ["minisat", "cms5", "cdst"]
    if "--peers" in args:
        i = args.index("--peers")
        peers = ["minisat"] + [p for p in args[i + 1].split(",") if p in ("cms5", "cdst")]
        del args[i:i + 2]
    build, paths = args[0], args[1:]
    ksat = os.path.join(build, "sat/ksat/ksat_solve")
    cdst = os.path.join(build, "sat/cdst/cdst_run")
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".cnf"))
        else:
            files.append(p)
    names = ["ksat"] + (["core"] if core else [])
    if old:
        names += ["old"] + (["oldcore"] if core else [])
    names += peers
    kvars = [n for n in names if n in ("ksat", "core", "old", "oldcore")]
    tot = dict.fromkeys(names, 0.0)
    figs = {n: {"time": 0.0, "propagations": 0, "redundant": 0, "learned": 0, "conflicts": 0} for n in kvars}
    # Instances both ksat and minisat answered: their totals and the
    # geometric mean of the per-instance ratios (times below 0.05 s count as
    # 0.05 s, so that start-up noise does not dominate).
    both = {n: [0.0, 0.0] for n in kvars}
    # Instances at least one solver answered: a formula every solver leaves
    # at the limit adds the same time to each total and tells nothing.
    some = dict.fromkeys(names, 0.0)
    log_ratios = {n: [] for n in kvars}
    head = "%-26s" + " %8s" * len(names) + " %6s" + " %7s" * len(kvars)
    print(head % ("instance", *names, "ans", *("%s/m" % {"ksat": "k", "core": "c", "old": "o", "oldcore": "oc"}[n] for n in kvars)))
    for f in files:
        clauses = parse(f)
        res = {}
        for n, exe in (("ksat", ksat), ("old", old)):
            if exe is None:
                continue
            res[n] = run([exe, f] + extra, timeout)
            if core:
                res[n.replace("ksat", "") + "core"] = run([exe, f] + extra + ["ksat.simplify_use=false"], timeout)
        res["minisat"] = run(["minisat", "-verb=0", f, "/tmp/_ksat_bench_minisat.out"], timeout)
        if "cms5" in peers:
            res["cms5"] = run(["cryptominisat5", "--verb=0", f], timeout)
        if "cdst" in peers:
            res["cdst"] = run([cdst, f], timeout)
        answers = {n: {10: "SAT", 20: "UNSAT"}.get(res[n][0], "?") for n in names}
        note = ""
        for n in kvars + [p for p in peers if p != "minisat"]:
            if answers[n] == "SAT" and not model_ok(res[n][1], clauses):
                note += " %s-MODEL-WRONG" % n
        known = {a for a in answers.values() if a != "?"}
        if len(known) > 1:
            note += " DISAGREE"
        for n in names:
            tot[n] += res[n][2]
            if known:
                some[n] += res[n][2]
        for n in kvars:
            if answers[n] != "?":
                g = ksat_figures(res[n][1])
                figs[n]["time"] += res[n][2]
                for k in ("propagations", "redundant", "learned", "conflicts"):
                    figs[n][k] += g.get(k, 0)
            if answers[n] != "?" and answers["minisat"] != "?":
                both[n][0] += res[n][2]
                both[n][1] += res["minisat"][2]
                log_ratios[n].append(math.log(max(res[n][2], 0.05) / max(res["minisat"][2], 0.05)))
        line = "%-26s" + " %8.2f" * len(names) + " %6s" + " %7.2f" * len(kvars) + "%s"
        print(line % (os.path.basename(f), *(res[n][2] for n in names), answers["ksat"],
                      *(res[n][2] / max(res["minisat"][2], 1e-3) for n in kvars), note))
    line = "%-26s" + " %8.2f" * len(names) + " %6s" + " %7.2f" * len(kvars)
    print(line % ("TOTAL", *(tot[n] for n in names), "", *(tot[n] / max(tot["minisat"], 1e-3) for n in kvars)))
    for n in kvars:
        print("%s: total %.2f s against minisat %.2f s, ratio %.2f" % (
            n, tot[n], tot["minisat"], tot[n] / max(tot["minisat"], 1e-3)))
        print("%s: over the instances some solver answered %.2f s against minisat %.2f s, ratio %.2f" % (
            n, some[n], some["minisat"], some[n] / max(some["minisat"], 1e-3)))
        if log_ratios[n]:
            print("%s: answered with minisat %.2f s against %.2f s, ratio %.2f; geometric mean of ratios %.2f over %d" % (
                n, both[n][0], both[n][1], both[n][0] / max(both[n][1], 1e-3),
                math.exp(sum(log_ratios[n]) / len(log_ratios[n])), len(log_ratios[n])))
        fg = figs[n]
        print("%s: %.2f Mprops/s, %d conflicts, %d learned, %d learned clauses held at the end" % (
            n, fg["propagations"] / max(fg["time"], 1e-3) / 1e6, fg["conflicts"], fg["learned"], fg["redundant"]))


if __name__ == "__main__":
    main()
