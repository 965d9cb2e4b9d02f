"""CPU time of Tarvos' engine thread per run() on the shared netlib LPs for two
installed builds of palvex, measured in the same run: the two builds run side
by side in two processes, so both see the same load on a shared machine.

Each LP is read into a fresh LinearSolver per run (as simplex_vs_clp.py
times it); the figure per LP is the smallest, over a few chunks of runs, of
the engine thread's CPU time per run (from /proc/self/task/*/schedstat,
Linux only), which waiting for a core does not count. The simplex iterations
of both builds are printed beside, so a change that is meant to keep the
iterations can be seen to keep them.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/engine_cpu_ab.py A B [runs] [rounds]
where A and B each name a folder that holds a palvex package (put first on
PYTHONPATH), or "installed" for the palvex the interpreter imports;
runs per chunk default 10, rounds (pairs of processes) default 2.
"""
import json
import os
import subprocess
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "data", "lp", "netlib")

CHILD = r'''
import json, os, sys, threading
from palvex.zelkor_engine import tarvos
data, runs = sys.argv[1], int(sys.argv[2])
main = str(threading.get_native_id())

def cpu_by_thread():
    out = {}
    for t in os.listdir("/proc/self/task"):
        try:
            out[t] = int(open("/proc/self/task/%s/schedstat" % t).read().split()[0])
        except OSError:
            pass
    return out

result = {}
for name in sys.argv[3:]:
    path = os.path.join(data, name + ".mps")
    best, iterations = None, -1
    for chunk in range(7):
        solvers = []
        for _ in range(runs):
            s = tarvos.LinearSolver()
            s.setOptionValue("output_flag", False)
            s.readModel(path)
            solvers.append(s)
        before = cpu_by_thread()
        for s in solvers:
            s.run()
        after = cpu_by_thread()
        engine = max(after[t] - before.get(t, 0) for t in after if t != main) / runs
        best = engine if best is None else min(best, engine)
        iterations = solvers[-1].getInfo().simplex_iteration_count
    result[name] = [best, iterations]
print(json.dumps(result))
'''


def main():
    if len(sys.argv) < 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    builds = sys.argv[1:3]
    runs = sys.argv[3] if len(sys.argv) > 3 else "10"
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    names = sorted(f[:-4] for f in os.listdir(DATA) if f.endswith(".mps"))
    results = [[], []]
    for _ in range(rounds):
        procs = []
        for build in builds:
            env = dict(os.environ)
            if build != "installed":
                env["PYTHONPATH"] = os.path.abspath(build)
            procs.append(subprocess.Popen([sys.executable, "-c", CHILD, DATA, runs] + names, stdout=subprocess.PIPE,
                                          text=True, env=env, cwd=os.path.dirname(DATA)))
        for k, p in enumerate(procs):
            results[k].append(json.loads(p.communicate()[0]))
    print("%-10s %10s %10s %6s %6s %6s" % ("name", "A us", "B us", "B/A", "it A", "it B"))
    total = [0.0, 0.0]
    for n in names:
        t = [min(r[n][0] for r in results[k]) for k in (0, 1)]
        total[0] += t[0]
        total[1] += t[1]
        print("%-10s %10.1f %10.1f %6.3f %6d %6d" % (n, t[0] / 1e3, t[1] / 1e3, t[1] / t[0], results[0][0][n][1],
                                                     results[1][0][n][1]))
    print("%-10s %10.1f %10.1f %6.3f" % ("total", total[0] / 1e3, total[1] / 1e3, total[1] / total[0]))


main()
