#!/usr/bin/env python3
"""ksat beside minisat, cryptominisat5 and cdst on a set of CNF files: CPU
time of each, the answers (models checked against the clauses) and the ratio
of ksat's total to minisat's.

Usage: run_bench.py <build dir> <dir-or-files...> [--timeout S] [-- ksat.key=value ...]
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
    build, paths = args[0], args[1:]
    ksat = os.path.join(build, "sat/ksat/ksat_solve")
    cdst = os.path.join(build, "sat/cdst/cdst_run")
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".cnf"))
        else:
            files.append(p)
    names = ["ksat", "minisat", "cms5", "cdst"]
    tot = dict.fromkeys(names, 0.0)
    # Instances both ksat and minisat answered: their totals and the
    # geometric mean of the per-instance ratios (times below 0.05 s count as
    # 0.05 s, so that start-up noise does not dominate).
    both = {"ksat": 0.0, "minisat": 0.0}
    log_ratios = []
    print("%-26s %8s %8s %8s %8s %6s %7s" % ("instance", *names, "ans", "k/m"))
    for f in files:
        clauses = parse(f)
        res = {}
        res["ksat"] = run([ksat, f] + extra, timeout)
        res["minisat"] = run(["minisat", "-verb=0", f, "/tmp/_ksat_bench_minisat.out"], timeout)
        res["cms5"] = run(["cryptominisat5", "--verb=0", f], timeout)
        res["cdst"] = run([cdst, f], timeout)
        answers = {n: {10: "SAT", 20: "UNSAT"}.get(res[n][0], "?") for n in names}
        note = ""
        for n in ("ksat", "cms5", "cdst"):
            if answers[n] == "SAT" and not model_ok(res[n][1], clauses):
                note += " %s-MODEL-WRONG" % n
        known = {a for a in answers.values() if a != "?"}
        if len(known) > 1:
            note += " DISAGREE"
        for n in names:
            tot[n] += res[n][2]
        if answers["ksat"] != "?" and answers["minisat"] != "?":
            both["ksat"] += res["ksat"][2]
            both["minisat"] += res["minisat"][2]
            log_ratios.append(math.log(max(res["ksat"][2], 0.05) / max(res["minisat"][2], 0.05)))
        print("%-26s %8.2f %8.2f %8.2f %8.2f %6s %7.2f%s" % (
            os.path.basename(f), *(res[n][2] for n in names), answers["ksat"],
            res["ksat"][2] / max(res["minisat"][2], 1e-3), note))
    print("%-26s %8.2f %8.2f %8.2f %8.2f %6s %7.2f" % (
        "TOTAL", *(tot[n] for n in names), "", tot["ksat"] / max(tot["minisat"], 1e-3)))
    if log_ratios:
        print("answered by both: ksat %.2f s, minisat %.2f s, ratio %.2f; geometric mean of ratios %.2f over %d" % (
            both["ksat"], both["minisat"], both["ksat"] / max(both["minisat"], 1e-3),
            math.exp(sum(log_ratios) / len(log_ratios)), len(log_ratios)))


if __name__ == "__main__":
    main()
