#!/usr/bin/env python3
"""glcs beside minisat on random 3-SAT at the threshold, in one run.

Generates uniform random 3-SAT (ratio 4.26 by default) into a scratch folder,
runs glcs (bench/glcs/glcs_solve) and Debian's minisat alternately on every
instance, and prints per instance the median CPU seconds of each, the ratio,
the search counters of both (conflicts, propagations per second, learnt
clauses alive at the end; minisat's from its -verb=1 report and last progress
row) and the answers checked (glcs's and minisat's models against the
clauses, the two statuses against each other, every UNSAT answer also against
picosat). The totals give the time ratio glcs / minisat over the set and the
geometric mean of the per-instance ratios.

--base names a second glcs_solve (e.g. one built from an older tree with
SRC=... BUILD=... BUILD_ONLY=1 bench/glcs/run_bench.sh): it runs in the same
rounds, and its search counters and statistics must equal those of glcs on
every instance (an implementation change must not change the search).

Usage:
  random3sat_vs_minisat.py [--vars 200,250,275] [--seeds 6] [--repeat 3]
                           [--glcs BIN] [--base BIN] [--out DIR] [--timeout S]
Without --glcs the script builds glcs_solve with run_bench.sh first.
"""
import argparse
import math
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from gen_random3sat import write_instance  # noqa: E402


def read_cnf(path):
    clauses, cur = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(("c", "p")):
                continue
            for tok in line.split():
                d = int(tok)
                if d == 0:
                    clauses.append(cur)
                    cur = []
                else:
                    cur.append(d)
    return clauses


def model_ok(clauses, true_lits):
    return all(any(d in true_lits for d in c) for c in clauses)


def run_cpu(cmd, timeout):
    """CPU seconds (user + system) of one run of cmd, its exit code and output."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL)
        try:
            _, status, ru = _wait4_timeout(p, timeout)
        finally:
            p.returncode = 0  # reaped here; keep Popen from waiting again
        out.seek(0)
        return os.waitstatus_to_exitcode(status), ru.ru_utime + ru.ru_stime, out.read().decode()


def _wait4_timeout(p, timeout):
    timer = threading.Timer(timeout, lambda: os.kill(p.pid, signal.SIGKILL))
    timer.start()
    try:
        return os.wait4(p.pid, 0)
    finally:
        timer.cancel()


def glcs_answer(out):
    status, counters, model = None, [], set()
    for line in out.splitlines():
        if line.startswith("s "):
            status = line[2:].split()[0]
        elif line.startswith("c conflicts") or line.startswith("c stats"):
            counters.append(line)
        elif line.startswith("v "):
            model.update(int(t) for t in line[2:].split() if t != "0")
    return status, counters, model


def minisat_answer(path):
    with open(path) as f:
        words = f.read().split()
    if not words:
        return None, set()
    status = {"SAT": "SATISFIABLE", "UNSAT": "UNSATISFIABLE"}.get(words[0], words[0])
    return status, {int(t) for t in words[1:] if t != "0"}


def glcs_counters(counters):
    """conflicts, propagations and learnt clauses alive at the end (learnt + permanent) of glcs."""
    confl = props = alive = -1
    for line in counters:
        w = line.split()
        if line.startswith("c conflicts"):
            confl, props = int(w[2]), int(w[6])
        elif line.startswith("c stats") and "learnts" in w:
            alive = int(w[w.index("learnts") + 1]) + int(w[w.index("permanent") + 1])
    return confl, props, alive


def minisat_counters(text):
    """conflicts, propagations and learnt clauses alive at the last progress row of minisat -verb=1."""
    confl = props = alive = -1
    for line in text.splitlines():
        w = line.split()
        if line.startswith("conflicts ") and len(w) > 2:
            confl = int(w[2])
        elif line.startswith("propagations ") and len(w) > 2:
            props = int(w[2])
        elif line.startswith("|") and line.count("|") == 5:
            cols = line.strip("|").split("|")
            try:
                alive = int(cols[2].split()[1])
            except (IndexError, ValueError):
                pass
    return confl, props, alive


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vars", default="200,250,275", help="variable counts, comma separated")
    ap.add_argument("--seeds", type=int, default=6, help="instances per variable count (seeds 0..N-1)")
    ap.add_argument("--ratio", type=float, default=4.26)
    ap.add_argument("--repeat", type=int, default=3, help="runs per solver and instance (median taken)")
    ap.add_argument("--glcs", help="glcs_solve binary (default: build it)")
    ap.add_argument("--base", help="a second glcs_solve whose search must be identical")
    ap.add_argument("--minisat", default="minisat")
    ap.add_argument("--picosat", default="picosat", help="third solver asked (untimed) on every UNSAT answer; '' to skip")
    ap.add_argument("--out", help="scratch folder (default: a new one under the temp dir)")
    ap.add_argument("--timeout", type=float, default=300)
    a = ap.parse_args()

    out = a.out or tempfile.mkdtemp(prefix="glcs_r3_")
    os.makedirs(out, exist_ok=True)
    glcs = a.glcs
    if glcs is None:
        build = os.path.join(ROOT, "build", "glcs-bench")
        env = dict(os.environ, BUILD=build, BUILD_ONLY="1")
        subprocess.run(["bash", os.path.join(HERE, "run_bench.sh")], check=True, env=env)
        glcs = os.path.join(build, "glcs_solve")
    solvers = [("glcs", glcs)] + ([("base", a.base)] if a.base else [])

    files = []
    for n in (int(x) for x in a.vars.split(",")):
        for seed in range(a.seeds):
            p = os.path.join(out, f"r3-{n}-{seed}.cnf")
            write_instance(p, n, seed, a.ratio)
            files.append(p)

    cols = [name for name, _ in solvers] + ["minisat"]
    print(f"scratch folder {out}; {len(files)} instances, ratio {a.ratio}, median of {a.repeat} runs (CPU s)")
    head = f"{'instance':<16} {'status':<6}" + "".join(f" {c + '_s':>10}" for c in cols)
    head += f" {'glcs/ms':>8}" + (f" {'glcs/base':>9}" if a.base else "") + f" {'conflicts':>10} {'ms_confl':>9}"
    head += f" {'kprop/s':>8} {'ms_kprop/s':>10} {'learnts':>8} {'ms_learnts':>10} {'check':>6}"
    print(head)
    totals = {c: 0.0 for c in cols}
    ratios, base_ratios, bad = [], [], 0
    for path in files:
        clauses = read_cnf(path)
        res_file = os.path.join(out, "minisat.out")
        times = {c: [] for c in cols}
        answers = {}
        for _ in range(a.repeat):
            for name, binary in solvers:
                code, secs, text = run_cpu([binary, "-m", path], a.timeout)
                times[name].append(secs)
                answers[name] = glcs_answer(text)
            code, secs, ms_text = run_cpu([a.minisat, "-verb=1", path, res_file], a.timeout)
            times["minisat"].append(secs)
            answers["minisat"] = minisat_answer(res_file)
        med = {c: statistics.median(times[c]) for c in cols}
        st, counters, model = answers["glcs"]
        ms_st, ms_model = answers["minisat"]
        checks = []
        good = st in ("SATISFIABLE", "UNSATISFIABLE") and st == ms_st
        if st == "SATISFIABLE":
            good = good and model_ok(clauses, model)
        if ms_st == "SATISFIABLE":
            good = good and model_ok(clauses, ms_model)
        if good and st == "UNSATISFIABLE" and a.picosat:
            _, _, ps_text = run_cpu([a.picosat, path], a.timeout)
            ps_st = next((ln[2:].split()[0] for ln in ps_text.splitlines() if ln.startswith("s ")), None)
            if ps_st != "UNSATISFIABLE":
                good = False
                checks.append("PICOSAT-" + (ps_st or "NONE"))
        checks.append("ok" if good else "WRONG")
        if a.base:
            same = answers["base"][1] == counters and answers["base"][0] == st
            good = good and same
            if not same:
                checks.append("SEARCH-DIFFERS")
        bad += 0 if good else 1
        for c in cols:
            totals[c] += med[c]
        r = med["glcs"] / med["minisat"] if med["minisat"] > 0 else float("nan")
        if med["minisat"] > 0 and med["glcs"] > 0:
            ratios.append(r)
        row = f"{os.path.basename(path)[:-4]:<16} {(st or '?')[:5]:<6}" + "".join(f" {med[c]:>10.3f}" for c in cols)
        row += f" {r:>8.3f}"
        if a.base:
            br = med["glcs"] / med["base"] if med["base"] > 0 else float("nan")
            if med["base"] > 0 and med["glcs"] > 0:
                base_ratios.append(br)
            row += f" {br:>9.3f}"
        g_confl, g_props, g_alive = glcs_counters(counters)
        m_confl, m_props, m_alive = minisat_counters(ms_text)
        g_rate = g_props / med["glcs"] / 1e3 if med["glcs"] > 0 else float("nan")
        m_rate = m_props / med["minisat"] / 1e3 if med["minisat"] > 0 else float("nan")
        row += f" {g_confl:>10} {m_confl:>9} {g_rate:>8.0f} {m_rate:>10.0f} {g_alive:>8} {m_alive:>10} {','.join(checks):>6}"
        print(row, flush=True)

    def geo(xs):
        return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else float("nan")

    print("total CPU s: " + ", ".join(f"{c} {totals[c]:.2f}" for c in cols))
    print(f"ratio glcs/minisat: total {totals['glcs'] / totals['minisat']:.3f}, geometric mean {geo(ratios):.3f}")
    if a.base:
        print(f"ratio glcs/base: total {totals['glcs'] / totals['base']:.3f}, geometric mean {geo(base_ratios):.3f}")
    print(f"answers: {len(files) - bad} of {len(files)} checked ok" + (", searches identical to base" if a.base else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
