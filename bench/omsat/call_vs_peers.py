#!/usr/bin/env python3
"""One SAT call of the default MaxSAT search beside minisat and cryptominisat5.

  python3 bench/omsat/call_vs_peers.py FILE CALL [--timeout 90] [--core 11] [--search-time 240] [--keep DIR]

Runs the default search (CBLIN on cdst, through build/skbuild/bench/omsat/msat_run)
on the WCNF file with MSAT_RUN_DUMP=CALL and MSAT_RUN_CALLS set, so that the
clauses of the cdst solver just before SAT call CALL are written to a DIMACS
file (with its root-level units, the clauses it set aside by elimination and
the call's assumptions as unit clauses) and the call's own line
(conflicts, propagations, learned clauses and literals, seconds within the
search) is printed. Then cdst (cdst_run, a fresh solver on the dumped
clauses), minisat and cryptominisat5 solve that file one after the other,
pinned to one core, under the same time limit. Prints per solver the answer,
CPU seconds, conflicts, conflicts and propagations per second, and the
literals per conflict of the learned clauses after minimisation where the
solver reports them (cdst, minisat); every model is checked
against the clauses, and the answers are compared with each other and with
the search's own answer to the call (an UNSAT answer beside a SAT one is a
failure, exit code 1).

The dump run's own search from call CALL on may differ from the plain run's
(writing the clauses restores the clauses the solver had set aside).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MSAT_RUN = os.path.join(ROOT, "build", "skbuild", "bench", "omsat", "msat_run")
CDST_RUN = os.path.join(ROOT, "build", "skbuild", "sat", "cdst", "cdst_run")


def read_cnf(path):
    clauses, cur = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(("c", "p")):
                continue
            for tok in line.split():
                v = int(tok)
                if v == 0:
                    clauses.append(cur)
                    cur = []
                else:
                    cur.append(v)
    return clauses


def check_model(clauses, model):
    """True when the model (a set of true literals) satisfies every clause."""
    return all(any(l in model for l in c) for c in clauses)


def timed(cmd, core, timeout):
    """(output, CPU seconds of the child); a run past twice its own limit is killed."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(["taskset", "-c", str(core)] + cmd, stdout=out, stderr=err)
        guard = threading.Timer(2 * timeout + 30, p.kill)
        guard.start()
        try:
            _, _, usage = os.wait4(p.pid, 0)
        finally:
            guard.cancel()
        out.seek(0)
        err.seek(0)
        # the error stream (statistics) after the whole output, not inside its lines
        text = out.read().decode(errors="replace") + "\n" + err.read().decode(errors="replace")
        return text, usage.ru_utime + usage.ru_stime


def num(pattern, text, cast=float):
    m = re.search(pattern, text, re.M)
    return cast(m.group(1)) if m else None


def run_cdst(cnf, core, timeout):
    out, cpu = timed([CDST_RUN, cnf, "cdst.search_time_limit=%d" % timeout, "-s"], core, timeout)
    status = num(r"^s (\w+)", out, str)
    model = set()
    for line in out.splitlines():
        if line.startswith("v "):
            model.update(int(x) for x in line.split()[1:] if x != "0")
    # literals of the learned clauses after minimisation and shrinking
    m = re.search(r"^c learned (\d+) literals (\d+) minimized (\d+) shrunken (\d+)", out, re.M)
    lits = int(m.group(2)) - int(m.group(3)) - int(m.group(4)) if m else None
    return dict(status=status, cpu=cpu, model=model, conflicts=num(r"^c conflicts (\d+)", out, int),
                propagations=num(r"^c conflicts \d+ decisions \d+ propagations (\d+)", out, int),
                learned_literals=lits)


def run_minisat(cnf, core, timeout, scratch):
    res = os.path.join(scratch, "minisat.out")
    out, cpu = timed(["minisat", "-cpu-lim=%d" % timeout, cnf, res], core, timeout)
    status = {"SATISFIABLE": "SATISFIABLE", "UNSATISFIABLE": "UNSATISFIABLE"}.get(
        (out.strip().splitlines() or ["?"])[-1], "UNKNOWN")
    model = set()
    if status == "SATISFIABLE" and os.path.exists(res):
        with open(res) as f:
            f.readline()
            model.update(int(x) for x in f.read().split() if x != "0")
    confl = num(r"^conflicts\s+:\s+(\d+)", out, int)
    return dict(status=status, cpu=cpu, model=model, conflicts=confl,
                propagations=num(r"^propagations\s+:\s+(\d+)", out, int),
                learned_literals=num(r"^conflict literals\s+:\s+(\d+)", out, int))


def run_cms(cnf, core, timeout):
    out, cpu = timed(["cryptominisat5", "--maxtime", str(timeout), cnf], core, timeout)
    s = num(r"^s (\w+)", out, str)
    status = {"SATISFIABLE": "SATISFIABLE", "UNSATISFIABLE": "UNSATISFIABLE"}.get(s, "UNKNOWN")
    model = set()
    for line in out.splitlines():
        if line.startswith("v "):
            model.update(int(x) for x in line.split()[1:] if x != "0")
    return dict(status=status, cpu=cpu, model=model, conflicts=num(r"^c conflicts\s+:\s+(\d+)", out, int),
                propagations=None, learned_literals=None)  # its propagation count is of another kind


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("call", type=int)
    ap.add_argument("--timeout", type=int, default=90, help="seconds per peer run")
    ap.add_argument("--search-time", type=int, default=240, help="global time limit of the dumping search")
    ap.add_argument("--core", type=int, default=0)
    ap.add_argument("--binary", default=MSAT_RUN)
    ap.add_argument("--keep", default="", help="a folder that keeps the call's DIMACS file (call_units.cnf)")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="call_vs_peers_") as scratch:
        return run(args, scratch)


def run(args, scratch):
    dump = os.path.join(scratch, "call.cnf")
    env = dict(os.environ, MSAT_RUN_DUMP="%d:%s" % (args.call, dump), MSAT_RUN_CALLS="1")
    t0 = time.monotonic()
    p = subprocess.run(["taskset", "-c", str(args.core), args.binary, args.file, "1", "1", str(args.search_time)],
                       env=env, capture_output=True, text=True)
    call_line = [l for l in p.stderr.splitlines() if l.startswith("CALL %d " % args.call)]
    if not os.path.exists(dump):
        print("the search made no call %d (%.1f s)" % (args.call, time.monotonic() - t0))
        return 1
    print("in the search: " + (call_line[0] if call_line else "call %d unfinished" % args.call))
    # the root-level units and the clauses set aside by elimination (the
    # clause part of each extension line), then the assumptions as units:
    # the formula the call answers
    units = ""
    with open(dump + ".ext") as f:
        for line in f:
            t = line.split()
            if "0" in t:
                units += " ".join(t[:t.index("0") + 1]) + "\n"
    with open(dump + ".assume") as f:
        nassume = f.read().count("\n")
        f.seek(0)
        units += f.read()
    with open(dump) as f:
        head = f.readline().split()
        body = f.read()
    nunits = units.count("\n")
    # set-aside clauses may hold variables above the header's count
    nvars = max([int(head[2])] + [abs(int(x)) for x in units.split()])
    cnf = os.path.join(scratch, "call_units.cnf")
    with open(cnf, "w") as f:
        f.write("p cnf %d %d\n" % (nvars, int(head[3]) + nunits))
        f.write(body)
        f.write(units)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        shutil.copy(cnf, os.path.join(args.keep, "call_units.cnf"))
    clauses = read_cnf(cnf)
    print("dumped: %d variables, %d clauses (%d root units and set-aside clauses, %d assumptions as units)"
          % (nvars, len(clauses), nunits - nassume, nassume))
    runs = [("cdst", lambda: run_cdst(cnf, args.core, args.timeout)),
            ("minisat", lambda: run_minisat(cnf, args.core, args.timeout, scratch)),
            ("cryptominisat5", lambda: run_cms(cnf, args.core, args.timeout))]
    print("%-15s %-14s %8s %10s %10s %12s %10s %6s" % ("solver", "answer", "cpu s", "conflicts", "confl/s",
                                                        "props/s", "lits/confl", "model"))
    statuses, bad = set(), False
    # the search's own answer to the call takes part in the comparison
    own = re.search(r" result=(\d+) ", call_line[0]) if call_line else None
    if own and own.group(1) in ("10", "20"):
        statuses.add("SATISFIABLE" if own.group(1) == "10" else "UNSATISFIABLE")
    for name, fn in runs:
        r = fn()
        ok = ""
        if r["status"] == "SATISFIABLE":
            ok = "ok" if check_model(clauses, r["model"]) else "WRONG"
            bad = bad or ok == "WRONG"
        if r["status"] in ("SATISFIABLE", "UNSATISFIABLE"):
            statuses.add(r["status"])
        c, pr, cpu = r["conflicts"], r["propagations"], max(r["cpu"], 1e-9)
        print("%-15s %-14s %8.2f %10s %10s %12s %10s %6s" % (
            name, r["status"], r["cpu"], c if c is not None else "-", "%.0f" % (c / cpu) if c else "-",
            "%.0f" % (pr / cpu) if pr else "-",
            "%.1f" % (r["learned_literals"] / c) if c and r["learned_literals"] else "-", ok))
    if len(statuses) > 1:
        print("ANSWERS DIFFER: %s" % ", ".join(sorted(statuses)))
        bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
