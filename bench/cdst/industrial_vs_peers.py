#!/usr/bin/env python3
"""cdst (through cdst_run), cryptominisat5 and minisat side by side on a set of
CNF files (by default the industrial-style set of gen_industrial.py): each
solver's CPU seconds (user + system of its process; --wall for wall seconds),
its answer, the PAR-2 score per solver (a file not answered within the limit
counts twice the limit) and the ratios of cdst's PAR-2 to the peers'.

Every answer is checked: each model (cdst's, minisat's and cryptominisat5's)
against the clauses; each UNSAT of cdst by a second run with cdst's internal
proof checkers on (cdst.check_internal and cdst.check_proof; that run must give
UNSAT again and report no proof failure; --no-proof-check leaves it out); and
the statuses of the three solvers must agree. A wrong answer makes the exit
code 1.

Usage: industrial_vs_peers.py <cdst_run> <dir-or-files...> [--timeout S] [--jobs J]
       [--wall] [--no-proof-check] [--cdst-opt key=value ...]
--jobs runs J files at once (at most 3; each file's solvers run one after the
other); --cdst-opt passes an option to every cdst run (e.g. to compare a
default). Example:
  gen_industrial.py /tmp/ind && industrial_vs_peers.py build/skbuild/sat/cdst/cdst_run /tmp/ind --timeout 120"""
import os
import re
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from run_bench import parse

STATUS = {10: "SAT", 20: "UNSAT"}


def run(cmd, timeout, out_path, wall):
    """(exit code or -1 on time-out, seconds, stderr text); stdout goes to out_path."""
    import subprocess
    with open(out_path, "w") as out, tempfile.TemporaryFile("w+") as err:
        t0 = time.time()
        p = subprocess.Popen(cmd, stdout=out, stderr=err)
        timer = threading.Timer(timeout, p.kill)
        timer.start()
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        secs = time.time() - t0 if wall else usage.ru_utime + usage.ru_stime
        err.seek(0)
        text = err.read()
    if p.returncode < 0 or time.time() - t0 >= timeout:
        return -1, timeout, text
    return p.returncode, min(secs, timeout), text


def model_of(path, prefix):
    """Literals of the lines of path that start with prefix (cdst and
    cryptominisat5: "v ..."; minisat's result file: "SAT" then one line)."""
    lits = set()
    with open(path) as f:
        for line in f:
            if prefix is None or line.startswith(prefix):
                toks = line.split()[1:] if prefix else line.split()
                lits.update(int(t) for t in toks if t.lstrip("-").isdigit() and t != "0")
    return lits


def satisfies(clauses, model):
    return all(any(l in model for l in c) for c in clauses)


def solve_file(f, binary, timeout, wall, proof_check, cdst_opts, scratch):
    base = os.path.join(scratch, os.path.basename(f))
    rows = {}
    rc, tc, cerr = run([binary, f] + cdst_opts, timeout, base + ".cdst", wall)
    rows["cdst"] = (STATUS.get(rc, "?"), tc)
    rx, tx, _ = run(["cryptominisat5", "--verb=0", f], timeout, base + ".cms", wall)
    rows["cms5"] = (STATUS.get(rx, "?"), tx)
    rm, tm, _ = run(["minisat", "-verb=0", f, base + ".ms"], timeout, base + ".msout", wall)
    rows["minisat"] = (STATUS.get(rm, "?"), tm)
    notes = []
    clauses = None
    for name, path, prefix in (("cdst", base + ".cdst", "v"), ("cms5", base + ".cms", "v"),
                               ("minisat", base + ".ms", None)):
        if rows[name][0] != "SAT":
            continue
        if clauses is None:
            clauses = parse(f)
        if name == "minisat":
            with open(path) as mf:
                lines = mf.read().split("\n", 1)
            model = {int(t) for t in lines[1].split() if t != "0"} if len(lines) > 1 else set()
        else:
            model = model_of(path, prefix)
        if not satisfies(clauses, model):
            notes.append(name.upper() + "-MODEL-WRONG")
    if rows["cdst"][0] == "UNSAT" and proof_check:
        pc, _, perr = run([binary, f, "cdst.check_internal=true", "cdst.check_proof=true", "-q"] + cdst_opts,
                          max(10 * timeout, 600), base + ".chk", True)
        m = re.search(r"failures (\d+)", perr)
        if pc != 20 or not m or m.group(1) != "0":
            notes.append("PROOF-CHECK-FAILED(rc=%d)" % pc)
        else:
            notes.append("proof-checked")
    known = {s for s, _ in rows.values() if s != "?"}
    if len(known) > 1:
        notes.append("DISAGREE")
    stats = {}
    for key in ("conflicts", "decisions", "propagations"):
        m = re.search(key + r" (\d+)", cerr)
        stats[key] = int(m.group(1)) if m else 0
    for ext in (".cdst", ".cms", ".ms", ".msout", ".chk"):
        if os.path.exists(base + ext):
            os.remove(base + ext)
    return rows, notes, stats


def main():
    args = sys.argv[1:]
    timeout, jobs, wall, proof_check, cdst_opts = 300.0, 1, False, True, []
    while "--cdst-opt" in args:
        i = args.index("--cdst-opt")
        cdst_opts.append(args[i + 1])
        del args[i:i + 2]
    for flag in ("--timeout", "--jobs"):
        if flag in args:
            i = args.index(flag)
            if flag == "--timeout":
                timeout = float(args[i + 1])
            else:
                jobs = max(1, min(3, int(args[i + 1])))
            del args[i:i + 2]
    if "--wall" in args:
        wall = True
        args.remove("--wall")
    if "--no-proof-check" in args:
        proof_check = False
        args.remove("--no-proof-check")
    if len(args) < 2:
        sys.exit(__doc__)
    binary, files = args[0], []
    for p in args[1:]:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if n.endswith(".cnf"))
        else:
            files.append(p)
    solvers = ("cdst", "cms5", "minisat")
    par2 = dict.fromkeys(solvers, 0.0)
    solved = dict.fromkeys(solvers, 0)
    bad = 0
    print("limit %.0f s, %s seconds, cdst options: %s" % (timeout, "wall" if wall else "CPU",
                                                          " ".join(cdst_opts) or "defaults"))
    print("%-26s %8s %6s %8s %6s %8s %6s %10s %10s  %s" % ("instance", "cdst", "ans", "cms5", "ans", "minisat",
                                                           "ans", "conflicts", "decisions", "check"))
    with tempfile.TemporaryDirectory(prefix="ind_vs_peers_") as scratch, ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(solve_file, f, binary, timeout, wall, proof_check, cdst_opts, scratch)
                   for f in files]
        for f, fut in zip(files, futures):
            rows, notes, stats = fut.result()
            for s in solvers:
                ans, sec = rows[s]
                par2[s] += sec if ans != "?" else 2 * timeout
                solved[s] += ans != "?"
            if rows["cdst"][0] == "?" and any(rows[s][0] != "?" for s in ("cms5", "minisat")):
                notes.append("cdst-unsolved")
            if any(n.isupper() or "FAILED" in n for n in notes):
                bad += 1
            print("%-26s %8.2f %6s %8.2f %6s %8.2f %6s %10d %10d  %s" % (
                os.path.basename(f)[:26], rows["cdst"][1], rows["cdst"][0], rows["cms5"][1], rows["cms5"][0],
                rows["minisat"][1], rows["minisat"][0], stats["conflicts"], stats["decisions"], " ".join(notes)),
                flush=True)
    for s in solvers:
        print("PAR-2 %-8s %10.2f  solved %d/%d" % (s, par2[s], solved[s], len(files)))
    print("PAR-2 ratio cdst/cms5 %.3f  cdst/minisat %.3f" % (par2["cdst"] / max(par2["cms5"], 1e-9),
                                                            par2["cdst"] / max(par2["minisat"], 1e-9)))
    if bad:
        print("%d file(s) with a wrong model, a failed proof check or disagreeing answers" % bad)
        sys.exit(1)


if __name__ == "__main__":
    main()
