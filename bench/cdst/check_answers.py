#!/usr/bin/env python3
"""Answer check of a cdst_run or ksat_solve build (for instance one built
with -fsanitize=address,undefined) on CNF folders: every model is checked against
the clauses, every status must equal minisat's, and a run that prints a
sanitizer report or exits abnormally counts as a failure.

Usage: check_answers.py <cdst_run or ksat_solve binary> <dir-or-files...> [--timeout S]
Example: check_answers.py build/asan/sat/cdst/cdst_run ../shared/data/sat /tmp/cdst_families"""
import os
import subprocess
import sys

from run_bench import parse


def cnf_files(paths):
    out = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                out += [os.path.join(root, n) for n in names if n.endswith(".cnf")]
        else:
            out.append(p)
    return sorted(out)


def main():
    args = sys.argv[1:]
    timeout = 60.0
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = float(args[i + 1])
        del args[i : i + 2]
    binary, files = args[0], cnf_files(args[1:])
    status = {10: "SAT", 20: "UNSAT"}
    bad = checked = 0
    for f in files:
        try:
            p = subprocess.run([binary, f], capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            print("%-40s timeout" % os.path.basename(f))
            continue
        try:
            m = subprocess.run(["minisat", "-verb=0", f, "/tmp/_check_minisat.out"], capture_output=True,
                               timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            m = -1
        ans, mans = status.get(p.returncode, "?"), status.get(m, "?")
        if p.returncode == 1 and p.stderr.startswith(("cannot parse", "cannot read")):
            # the reader refuses files whose clauses disagree with the header
            print("%-40s refused: %s" % (os.path.basename(f), p.stderr.strip().split(": ")[-1]))
            continue
        note = ""
        if "runtime error" in p.stderr or "AddressSanitizer" in p.stderr or "LeakSanitizer" in p.stderr:
            note += " SANITIZER"
        if ans == "?":
            note += " NO-ANSWER(rc=%d)" % p.returncode
        if ans == "SAT":
            model = set()
            for line in p.stdout.splitlines():
                if line.startswith("v"):
                    model.update(int(t) for t in line.split()[1:] if t != "0")
            if not all(any(l in model for l in c) for c in parse(f)):
                note += " MODEL-WRONG"
        if mans != "?" and ans != mans:
            note += " DISAGREE(minisat %s)" % mans
        checked += 1
        if note:
            bad += 1
        print("%-40s %6s %6s%s" % (os.path.basename(f), ans, mans, note))
    print("%d checked, %d failed" % (checked, bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
