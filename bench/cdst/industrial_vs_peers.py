#!/usr/bin/env python3
"""cdst (through cdst_run), cryptominisat5 and minisat side by side on a set of
CNF files (by default the industrial-style set of gen_industrial.py): each
solver's CPU seconds (user + system of its process; --wall for wall seconds),
its answer, the PAR-2 score per solver (a file not answered within the limit
counts twice the limit) and the ratios of cdst's PAR-2 to the peers'.

Every answer is checked: each model (cdst's, minisat's and cryptominisat5's)
against the clauses; each UNSAT of cdst by a second run with cdst's internal
proof checkers on (cdst.check_internal and cdst.check_proof; that run must give
UNSAT again and report no proof failure, its seconds are shown beside the
note; --no-proof-check leaves it out); and
the statuses of the three solvers must agree. A wrong answer makes the exit
code 1.

Usage: industrial_vs_peers.py <cdst_run> <dir-or-files...> [--timeout S] [--jobs J]
       [--wall] [--no-proof-check] [--cdst-opt key=value ...] [--base <cdst_run>]
       [--no-peers]
--jobs runs J files at once (at most 3; each file's solvers run one after the
other); --cdst-opt passes an option to every cdst run (e.g. to compare a
default); --base runs a second cdst_run (an older build, with the same
options) on every file too, as column "base", with its PAR-2 and cdst's ratio
to it, its model checked and its conflicts shown beside cdst's; where both
answer, the note "same-search" says that their conflicts, decisions,
propagations and models are equal, "search-differs" that they are not;
--no-peers leaves cryptominisat5 and minisat out. Example:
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


def conflicts_of(err_text):
    m = re.search(r"conflicts (\d+)", err_text)
    return int(m.group(1)) if m else 0


def search_counts(err_text):
    """The conflicts, decisions and propagations of a cdst_run summary line."""
    m = re.search(r"conflicts (\d+) decisions (\d+) propagations (\d+)", err_text)
    return m.groups() if m else None


def solve_file(f, binary, timeout, wall, proof_check, cdst_opts, scratch, base_binary, peers):
    base = os.path.join(scratch, os.path.basename(f))
    rows = {}
    rc, tc, cerr = run([binary, f] + cdst_opts, timeout, base + ".cdst", wall)
    rows["cdst"] = (STATUS.get(rc, "?"), tc)
    base_conflicts = 0
    same_search = None
    if base_binary:
        rb, tb, berr = run([base_binary, f] + cdst_opts, timeout, base + ".base", wall)
        rows["base"] = (STATUS.get(rb, "?"), tb)
        base_conflicts = conflicts_of(berr)
        # both answered: the same search gives the same counts and the same model
        if rows["cdst"][0] != "?" and rows["base"][0] != "?":
            same_search = search_counts(cerr) == search_counts(berr) and rc == rb
            if same_search and rc == 10:
                same_search = model_of(base + ".cdst", "v") == model_of(base + ".base", "v")
    if peers:
        rx, tx, _ = run(["cryptominisat5", "--verb=0", f], timeout, base + ".cms", wall)
        rows["cms5"] = (STATUS.get(rx, "?"), tx)
        rm, tm, _ = run(["minisat", "-verb=0", f, base + ".ms"], timeout, base + ".msout", wall)
        rows["minisat"] = (STATUS.get(rm, "?"), tm)
    notes = []
    clauses = None
    for name, path, prefix in (("cdst", base + ".cdst", "v"), ("base", base + ".base", "v"),
                               ("cms5", base + ".cms", "v"), ("minisat", base + ".ms", None)):
        if name not in rows or rows[name][0] != "SAT":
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
        pc, psec, perr = run([binary, f, "cdst.check_internal=true", "cdst.check_proof=true", "-q"] + cdst_opts,
                             max(10 * timeout, 600), base + ".chk", wall)
        m = re.search(r"failures (\d+)", perr)
        if pc != 20 or not m or m.group(1) != "0":
            notes.append("PROOF-CHECK-FAILED(rc=%d)" % pc)
        else:
            notes.append("proof-checked(%.1fs)" % psec)
    if same_search is not None:
        notes.append("same-search" if same_search else "search-differs")
    known = {s for s, _ in rows.values() if s != "?"}
    if len(known) > 1:
        notes.append("DISAGREE")
    stats = {}
    for key in ("conflicts", "decisions", "propagations"):
        m = re.search(key + r" (\d+)", cerr)
        stats[key] = int(m.group(1)) if m else 0
    stats["base_conflicts"] = base_conflicts
    for ext in (".cdst", ".base", ".cms", ".ms", ".msout", ".chk"):
        if os.path.exists(base + ext):
            os.remove(base + ext)
    return rows, notes, stats


def main():
    args = sys.argv[1:]
    timeout, jobs, wall, proof_check, cdst_opts, base_binary, peers = 300.0, 1, False, True, [], None, True
    while "--cdst-opt" in args:
        i = args.index("--cdst-opt")
        cdst_opts.append(args[i + 1])
        del args[i:i + 2]
    if "--base" in args:
        i = args.index("--base")
        base_binary = args[i + 1]
        del args[i:i + 2]
    if "--no-peers" in args:
        peers = False
        args.remove("--no-peers")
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
    solvers = ("cdst",) + (("base",) if base_binary else ()) + (("cms5", "minisat") if peers else ())
    par2 = dict.fromkeys(solvers, 0.0)
    solved = dict.fromkeys(solvers, 0)
    bad = 0
    print("limit %.0f s, %s seconds, cdst options: %s%s" % (timeout, "wall" if wall else "CPU",
                                                            " ".join(cdst_opts) or "defaults",
                                                            ", base " + base_binary if base_binary else ""))
    print("%-26s" % "instance" + "".join(" %8s %6s" % (s, "ans") for s in solvers)
          + " %10s %10s%s  %s" % ("conflicts", "decisions", " %10s" % "base-confl" if base_binary else "", "check"))
    with tempfile.TemporaryDirectory(prefix="ind_vs_peers_") as scratch, ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(solve_file, f, binary, timeout, wall, proof_check, cdst_opts, scratch,
                               base_binary, peers) for f in files]
        for f, fut in zip(files, futures):
            rows, notes, stats = fut.result()
            for s in solvers:
                ans, sec = rows[s]
                par2[s] += sec if ans != "?" else 2 * timeout
                solved[s] += ans != "?"
            if rows["cdst"][0] == "?" and any(rows[s][0] != "?" for s in solvers if s != "cdst"):
                notes.append("cdst-unsolved")
            if any(n.isupper() or "FAILED" in n for n in notes):
                bad += 1
            print("%-26s" % os.path.basename(f)[:26] + "".join(" %8.2f %6s" % (rows[s][1], rows[s][0]) for s in solvers)
                  + " %10d %10d%s  %s" % (stats["conflicts"], stats["decisions"],
                                         " %10d" % stats["base_conflicts"] if base_binary else "", " ".join(notes)),
                  flush=True)
    for s in solvers:
        print("PAR-2 %-8s %10.2f  solved %d/%d" % (s, par2[s], solved[s], len(files)))
    if len(solvers) > 1:
        print("PAR-2 ratio" + "".join(" cdst/%s %.3f" % (s, par2["cdst"] / max(par2[s], 1e-9)) for s in solvers
                                      if s != "cdst"))
    if bad:
        print("%d file(s) with a wrong model, a failed proof check or disagreeing answers" % bad)
        sys.exit(1)


if __name__ == "__main__":
    main()
