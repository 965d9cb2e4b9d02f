"""The simplex method through tarvos.LinearSolver on the shared netlib LPs
beside clp's dual and primal simplex (clp FILE -dualsimplex / -primalsimplex)
in the same run: per LP the median seconds of each, the objective check
against netlib-optima.csv, and the total time ratios.

Tarvos runs with its defaults (presolve on, the dual simplex) and with
presolve off, timed inside this process around run() (the model already
read). clp is timed three ways: the time it reports itself (its CPU clock,
in steps of 10 ms), the wall time of its process (start and model reading
included), and its solve time proper: the wall time of one process that
solves the LP K+1 times from the slack basis (-dualsimplex -allslack ...)
less that of a process solving it once, divided by K. The last is the figure
that compares like with like with Tarvos' in-process time and is the one the
ratios use; the ratios against clp's own clock are printed beside.

Tarvos is timed twice with presolve on: on a fresh LinearSolver per run
("trvs"), and re-solving in one solver (clearSolver, then run: "trvs re"),
which is what clp's K extra solves in one process do; both answer with the
same iterations. "trvs own" is the engine's own run clock (getRunTime) of the
fresh runs: the run without the binding's hand-over to its engine thread,
which on a loaded machine waits for a core. Each table ends with the totals and, for the largest LP of
the table (the most matrix entries), the same ratios.

Like with like: clp runs "clp FILE -dualsimplex" (or -primalsimplex), which
presolves as Tarvos does by default ("Presolve ... rows" in its log; each
-allslack re-solve presolves again), on a single thread (the clp binary
solves LPs on one thread; Tarvos' simplex is the serial dual at its
defaults), both read the same fixed MPS file, and all times are wall times
(time.perf_counter) in this process.

On a loaded machine wall times move by 10-30% from run to run (a core is not
always free when a thread wakes), so each table also gives CPU-time ratios:
Tarvos' as the CPU time of its engine thread per run() (from
/proc/self/task/*/schedstat, Linux only), clp's as the CPU time (user and
system, from the children's resource usage) of the K+1-solve process less
that of the one-solve process, divided by K; both the least over the repeats.

Beside the times each table gives the simplex iterations of Tarvos (with
presolve, the solve of the reduced LP and the clean-up of the full one
together) and of clp's dual simplex, with their total ratio.

A second table does the same on generated LPs of a few thousand rows
(transportation, multicommodity flow, staircase; fixed seeds), whose optima
are checked against clp's and glpsol's.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/simplex_vs_clp.py [repeats] [model ...]
(repeats default 5; models name netlib files without .mps, default all; with
models named the generated LPs are skipped)
"""
import argparse
import os
import re
import resource
import threading
import tempfile
import statistics
import subprocess
import sys
import time

from palvex.zelkor_engine import tarvos

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lp_generators  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "..", "shared", "data", "lp")
parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("repeats", nargs="?", type=int, default=5, help="timed runs per LP and solver (median taken)")
parser.add_argument("models", nargs="*", help="netlib model names (default: all, then the generated LPs)")
ARGS = parser.parse_args()
REPEATS = ARGS.repeats
OPTIMA = {}
with open(os.path.join(DATA, "netlib-optima.csv")) as f:
    for line in f.readlines()[1:]:
        if line.strip():
            name, value = line.strip().split(",")
            OPTIMA[name] = float(value)


def cpu_by_thread():
    """CPU nanoseconds of each thread of this process (Linux schedstat); empty elsewhere."""
    out = {}
    try:
        tasks = os.listdir("/proc/self/task")
    except OSError:
        return out
    for t in tasks:
        try:
            with open("/proc/self/task/%s/schedstat" % t) as f:
                out[t] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return out


MAIN_THREAD = str(threading.get_native_id())
OUR_CPU = {}  # path -> least CPU seconds of the engine thread per run() (presolve on, fresh solver)


def ours(path, presolve):
    """Median run() time on a fresh solver per run, status, objective, iterations, matrix entries and the
    median of the engine's own run clock (getRunTime: the run without the hand-over to the engine thread)."""
    times, clocks, cpus = [], [], []
    for _ in range(REPEATS):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.setOptionValue("presolve", presolve)
        s.readModel(path)
        before = cpu_by_thread()
        t = time.perf_counter()
        s.run()
        times.append(time.perf_counter() - t)
        after = cpu_by_thread()
        used = [after[k] - before.get(k, 0) for k in after if k != MAIN_THREAD]
        if used:
            cpus.append(max(used) / 1e9)
        clocks.append(s.getRunTime())
    if presolve == "true" and cpus:
        OUR_CPU[path] = min(cpus)
    info = s.getInfo()
    objective = info.objective_function_value
    if os.path.basename(path) == "e226.mps":
        objective -= s.getLp().offset_
    return (statistics.median(times), s.getModelStatus().name, objective, info.simplex_iteration_count,
            s.getLp().a_matrix_.start_[-1], statistics.median(clocks))


def ours_again(path):
    """Median run() time re-solving from scratch in one solver, and whether every run made the same iterations."""
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(path)
    s.run()
    iterations = s.getInfo().simplex_iteration_count
    same = True
    times = []
    for _ in range(REPEATS):
        s.clearSolver()
        t = time.perf_counter()
        s.run()
        times.append(time.perf_counter() - t)
        same = same and s.getInfo().simplex_iteration_count == iterations
    return statistics.median(times), same


CLP_CPU = {}  # (path, method, solves) -> least CPU seconds of the clp process


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def clp(path, method, solves=1):
    """Median of clp's own reported time, of its process wall time and its objective;
    with solves > 1 the process solves the LP that many times from the slack basis."""
    own, wall, cpu = [], [], []
    args = ["clp", path] + [method, "-allslack"] * (solves - 1) + [method]
    objective = float("nan")
    iterations = -1
    for _ in range(REPEATS):
        c = children_cpu()
        t = time.perf_counter()
        out = subprocess.run(args, capture_output=True, text=True).stdout
        wall.append(time.perf_counter() - t)
        cpu.append(children_cpu() - c)
        m = re.findall(r"time ([0-9.]+)", out)
        own.append(float(m[-1]) if m else float("nan"))
        o = re.findall(r"Optimal objective +([-+0-9.eE]+)", out)
        objective = float(o[-1]) if o else float("nan")
        n = re.findall(r"- (\d+) iterations", out)
        iterations = int(n[-1]) if n else -1
    CLP_CPU[(path, method, solves)] = min(cpu)
    return statistics.median(own), statistics.median(wall), objective, iterations


def clp_solve_time(path, method, k):
    """clp's wall time per solve without process start and model reading."""
    _, once, _, _ = clp(path, method)
    _, many, _, _ = clp(path, method, k + 1)
    return max(0.0, (many - once) / k)


def clp_solve_cpu(path, method, k):
    """clp's CPU time per solve from the processes clp_solve_time ran (least over the repeats)."""
    return max(0.0, (CLP_CPU[(path, method, k + 1)] - CLP_CPU[(path, method, 1)]) / k)


def glpsol_objective(path):
    with tempfile.NamedTemporaryFile(suffix=".txt") as out:
        subprocess.run(["glpsol", "--freemps", path, "--simplex", "-o", out.name], capture_output=True, text=True)
        text = open(out.name).read()
    m = re.search(r"Objective:\s+\S+\s+=\s+([-+0-9.eE]+)", text)
    return float(m.group(1)) if m else float("nan")


names = sorted(f[:-4] for f in os.listdir(os.path.join(DATA, "netlib")) if f.endswith(".mps"))
HEAD = "%-22s %9s %9s %9s %9s %9s %9s %9s %9s %9s %7s %7s   %s"
ROW = "%-22s %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %7d %7d   %s"
LABELS = ("name", "trvs", "trvs re", "trvs np", "clp dual", "clp prim", "dual own", "prim own", "dual wall", "trvs own",
          "it trvs", "it clp", "check")


def ratio_line(label, values):
    """values: trvs, trvs re, trvs np, clp dual, clp prim (seconds)."""
    t_on, t_again, t_off, d_solve, p_solve = values
    return ("%s: tarvos/clp dual %.2f, tarvos/clp primal %.2f, tarvos re-solve/clp dual %.2f, "
            "tarvos(presolve off)/clp dual %.2f" % (label, t_on / d_solve, t_on / p_solve, t_again / d_solve,
                                                     t_off / d_solve)) if d_solve > 0 and p_solve > 0 else label + ": -"


def table(paths, k, check):
    print(HEAD % LABELS)
    tot = [0.0] * 9
    cpu_tot = [0.0, 0.0]
    iterations = [0, 0]
    largest = (-1, "", None)
    largest_cpu = (0.0, 0.0)
    for path in paths:
        n = os.path.basename(path)[:-4]
        t_on, status, objective, it_ours, entries, t_clock = ours(path, "true")
        t_again, same = ours_again(path)
        t_off, status_off, objective_off, _, _, _ = ours(path, "false")
        d_own, d_wall, _, it_clp = clp(path, "-dualsimplex")
        p_own, _, _, _ = clp(path, "-primalsimplex")
        d_solve = clp_solve_time(path, "-dualsimplex", k)
        p_solve = clp_solve_time(path, "-primalsimplex", k)
        verdict = check(n, path, status, objective, status_off, objective_off)
        if not same:
            verdict += " (re-solves made other iterations)"
        values = (t_on, t_again, t_off, d_solve, p_solve, d_own, p_own, d_wall, t_clock)
        for i, v in enumerate(values):
            tot[i] += v
        iterations[0] += it_ours
        iterations[1] += it_clp
        cpu_pair = (OUR_CPU.get(path, float("nan")), clp_solve_cpu(path, "-dualsimplex", k))
        cpu_tot[0] += cpu_pair[0]
        cpu_tot[1] += cpu_pair[1]
        if entries > largest[0]:
            largest = (entries, n, values[:5])
            largest_cpu = cpu_pair
        print(ROW % ((n,) + values + (it_ours, it_clp, verdict)))
    print()
    print("totals (s): tarvos %.3f, tarvos re-solve %.3f, tarvos presolve off %.3f; clp solve dual %.3f, primal %.3f; "
          "clp own clock dual %.3f, primal %.3f; clp dual process wall %.3f; tarvos own run clock %.3f" % tuple(tot))
    print(ratio_line("ratios (solve times, total)", tot[:5]))
    print(ratio_line("ratios (solve times, largest LP %s with %d matrix entries)" % (largest[1], largest[0]),
                     largest[2]))
    print("ratios (clp own clock): tarvos/clp dual %.2f, tarvos/clp primal %.2f" % (tot[0] / tot[5], tot[0] / tot[6]))
    print("ratio (tarvos' own run clock, without the hand-over to its engine thread): tarvos/clp dual %.2f" %
          (tot[8] / tot[3]))
    print("hand-over to the engine thread (run() wall less the engine's run clock, sum of the medians): %.2f ms" %
          (1e3 * (tot[0] - tot[8])))
    if cpu_tot[1] > 0 and largest_cpu[1] > 0:
        print("ratios (CPU time: tarvos' engine thread per run, clp's solve): total %.3f s against %.3f s, tarvos/clp "
              "dual %.2f; largest LP %s %.2f" % (cpu_tot[0], cpu_tot[1], cpu_tot[0] / cpu_tot[1], largest[1],
                                                  largest_cpu[0] / largest_cpu[1]))
    print("iterations: tarvos %d, clp dual %d, ratio %.2f" % (iterations[0], iterations[1],
                                                              iterations[0] / max(1, iterations[1])))
    print()


def close(a, b):
    return abs(a - b) <= 1e-6 * (1 + abs(b))


def netlib_check(n, path, status, objective, status_off, objective_off):
    ok = status == "kOptimal" and close(objective, OPTIMA[n]) and status_off == "kOptimal"
    return "ok" if ok else "WRONG %s %g" % (status, objective)


def generated_check(n, path, status, objective, status_off, objective_off):
    _, _, clp_objective, _ = clp(path, "-dualsimplex")
    glpk = glpsol_objective(path)
    ok = (status == "kOptimal" and status_off == "kOptimal" and close(objective, clp_objective)
          and close(objective, glpk) and close(objective_off, glpk))
    return ("ok (%.10g)" % objective) if ok else "WRONG %s %.10g / %.10g, clp %.10g, glpsol %.10g" % (
        status, objective, objective_off, clp_objective, glpk)


print("== shared netlib LPs (clp solve time from %d extra solves)" % 10)
table([os.path.join(DATA, "netlib", n + ".mps") for n in (ARGS.models or names)], 10, netlib_check)
if not ARGS.models:
    folder = tempfile.mkdtemp()
    print("== generated LPs (clp solve time from 1 extra solve)")
    table(lp_generators.generate(folder), 1, generated_check)
print("note: clp's own clock counts in steps of 10 ms; trvs times are medians of run() inside this process")
