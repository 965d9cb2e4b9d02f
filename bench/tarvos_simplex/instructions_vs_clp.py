"""Instructions executed by Tarvos' LP simplex path beside clp's, per shared
netlib LP, counted by valgrind's callgrind: a measure that the load of a
shared machine does not move (wall times there vary by 10% and more from
run to run, more than most single changes to the solver gain or lose).

Tarvos: the instructions inside one run() of a fresh LinearSolver (the model
read beforehand, defaults: presolve on, the serial dual simplex), split into
presolve, the dual simplex iterations of both solves (the reduced LP's and
the clean-up's), the set-up of both solves (basis, INVERT, work arrays and
values), the scaling of both LPs and the whole clean-up after postsolve
(the solve of the original LP from the postsolved basis, its set-up and
scaling included). The first run in a process also builds the task
scheduler's deques (about 0.26M instructions), which later runs do not: the
figure printed is that of a second run in the same process.

clp: the instructions of "clp FILE -dualsimplex -allslack -dualsimplex"
less those of "clp FILE -dualsimplex" (one more solve from the slack basis,
with its presolve; reading, start and exit cancel out).

Per iteration: Tarvos' dual simplex of both solves (rebuilds and INVERTs
included) over its simplex iterations, beside clp's "clp FILE -dualsimplex"
less "clp FILE -maxIt 0 -dualsimplex" (the same run stopped before its first
iteration) over clp's iterations: what an iteration costs each, apart from
how many iterations each takes.

Instructions are not time: an AVX2 gather is one instruction, but on this
machine's processors (AMD EPYC) it takes longer than the scalar loads it
replaces. The factor solves and the dual ratio test with AVX2 gathers ran
the netlib LPs in 7% fewer instructions and 11% more time than their plain
loops (re-solves timed in process, four rounds interleaved); a change that
trades loads for gathers is judged by simplex_vs_clp.py, not by this count.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/instructions_vs_clp.py [--jobs N] [model ...]
(models name netlib files without .mps, default all; valgrind, callgrind_annotate and clp must be installed)
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NETLIB = os.path.join(ROOT, "..", "shared", "data", "lp", "netlib")

# The first run builds what a process builds once; the second is the one counted.
CHILD = r'''
import sys
from palvex.zelkor_engine import tarvos
for k in range(2):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(sys.argv[1])
    s.run()
print(s.getInfo().simplex_iteration_count, s.getLp().a_matrix_.start_[-1])
'''

# Inclusive counts of these functions make the split (callgrind_annotate names).
PARTS = (("presolve", "Tarvos::runLpPresolve("), ("dual", "DualSimplexDataK::solve(bool)"),
         ("set-up", "EkkSimplex::setUpForSolve()"), ("scaling", "decideLpScaling("),
         ("clean-up", "Tarvos::cleanUpSolveAfterPostsolve("))


def refs(text):
    m = re.search(r"I\s+refs:\s+([0-9,]+)", text)
    return int(m.group(1).replace(",", "")) if m else -1


def inclusive(path):
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path], capture_output=True,
                         text=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*([0-9,]+) \([ 0-9.]+%\)\s+(\S.*)$", line)
        if not m:
            continue
        for label, name in PARTS:
            if label not in found and name in m.group(2):
                found[label] = int(m.group(1).replace(",", ""))
    return found


def ours(path, scratch):
    """Instructions of the second run() and their split, the iterations and the matrix entries."""
    name = os.path.basename(path)[:-4]
    out_file = os.path.join(scratch, name + ".cg")
    # Collect only inside run(); the first of the two runs is taken off by
    # counting both and subtracting a process that makes the first alone.
    both = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
                           "--toggle-collect=Tarvos::run()", sys.executable, "-c", CHILD, path],
                          capture_output=True, text=True)
    once_file = os.path.join(scratch, name + ".once.cg")
    once = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + once_file,
                           "--toggle-collect=Tarvos::run()", sys.executable, "-c", CHILD.replace("range(2)", "range(1)"),
                           path], capture_output=True, text=True)
    total = refs(both.stderr) - refs(once.stderr)
    split_both, split_once = inclusive(out_file), inclusive(once_file)
    split = {label: split_both.get(label, 0) - split_once.get(label, 0) for label, _ in PARTS}
    words = both.stdout.split()
    iterations, entries = (int(words[-2]), int(words[-1])) if len(words) >= 2 else (-1, -1)
    return total, split, iterations, entries


def clp(path, scratch):
    counts = []
    for k, args in enumerate((["-dualsimplex"], ["-dualsimplex", "-allslack", "-dualsimplex"],
                              ["-maxIt", "0", "-dualsimplex"])):
        out_file = os.path.join(scratch, "clp%d_%s.cg" % (k, os.path.basename(path)))
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, "clp", path] + args,
                             capture_output=True, text=True)
        counts.append(refs(run.stderr))
        if k == 0:
            m = re.findall(r"- (\d+) iterations", run.stdout)
            iterations = int(m[-1]) if m else -1
    # The iterations' share: one solve less a solve stopped before its first
    # iteration (reading, presolve, set-up and the end of the run cancel out).
    return counts[1] - counts[0], iterations, counts[0] - counts[2]


def measure(path, scratch):
    return ours(path, scratch), clp(path, scratch)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=4, help="LPs measured at the same time (default 4)")
    parser.add_argument("models", nargs="*", help="netlib model names (default: all)")
    args = parser.parse_args()
    names = args.models or sorted(f[:-4] for f in os.listdir(NETLIB) if f.endswith(".mps"))
    paths = [os.path.join(NETLIB, n + ".mps") for n in names]
    with tempfile.TemporaryDirectory() as scratch:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda p: measure(p, scratch), paths))
    labels = [label for label, _ in PARTS]
    print(("%-10s %9s %9s %6s %7s %7s" + " %9s" * len(labels) + " %8s %8s %6s") %
          (("name", "clp M", "trvs M", "ratio", "it clp", "it trvs") + tuple(labels) + ("clp K/it", "trvs K/it",
                                                                                       "ratio")))
    sums = [0, 0] + [0] * len(labels)
    iteration_sums = [0, 0, 0, 0]  # clp iterations' instructions, clp iterations, ours, our iterations
    largest = None
    for name, ((total, split, it_ours, entries), (clp_total, it_clp, clp_iterating)) in zip(names, results):
        row = [split[label] for label in labels]
        per_clp = clp_iterating / max(1, it_clp)
        per_ours = split["dual"] / max(1, it_ours)
        print(("%-10s %9.2f %9.2f %6.2f %7d %7d" + " %9.2f" * len(labels) + " %8.1f %8.1f %6.2f") %
              ((name, clp_total / 1e6, total / 1e6, total / max(1, clp_total), it_clp, it_ours) +
               tuple(v / 1e6 for v in row) + (per_clp / 1e3, per_ours / 1e3, per_ours / max(1, per_clp))))
        sums[0] += clp_total
        sums[1] += total
        for i, v in enumerate(row):
            sums[2 + i] += v
        iteration_sums[0] += clp_iterating
        iteration_sums[1] += it_clp
        iteration_sums[2] += split["dual"]
        iteration_sums[3] += it_ours
        if largest is None or entries > largest[0]:
            largest = (entries, name, total / max(1, clp_total))
    print(("%-10s %9.2f %9.2f %6.2f %7s %7s" + " %9.2f" * len(labels)) %
          (("total", sums[0] / 1e6, sums[1] / 1e6, sums[1] / max(1, sums[0]), "", "") +
           tuple(v / 1e6 for v in sums[2:])))
    print("shares of Tarvos' instructions: " + ", ".join("%s %.1f%%" % (label, 100.0 * sums[2 + i] / max(1, sums[1]))
                                                         for i, label in enumerate(labels)))
    print("largest LP %s (%d matrix entries): tarvos/clp instructions %.2f" % (largest[1], largest[0], largest[2]))
    print("iterations: clp %d, tarvos %d (ratio %.2f); instructions per iteration (K/it: tarvos' dual simplex of both "
          "solves, rebuilds included, per iteration; clp's solve less one stopped before its first iteration, per "
          "iteration): clp %.1fK, tarvos %.1fK, ratio %.2f" %
          (iteration_sums[1], iteration_sums[3], iteration_sums[3] / max(1, iteration_sums[1]),
           iteration_sums[0] / max(1, iteration_sums[1]) / 1e3, iteration_sums[2] / max(1, iteration_sums[3]) / 1e3,
           (iteration_sums[2] / max(1, iteration_sums[3])) / max(1e-9, iteration_sums[0] / max(1, iteration_sums[1]))))
    print("(dual and set-up cover both solves; clean-up contains its own set-up, scaling and dual simplex)")


main()
