#!/bin/bash
# Tarvos MIP solver beside Debian's cbc (one thread) and glpsol on the MIPLIB 3
# set, each with a time limit per instance: status, time, nodes and objective
# against the known optima; for Tarvos also what its working data reports
# (first root LP bound, root bound after separation, time and source of the
# first incumbent, cut and conflict pool sizes, restarts, sub-MIP depth);
# solved count and total time per solver.
# Usage: bench/tarvos_mip/run_bench.sh [time limit, default 60]
# BUILD may name a build directory configured with tests (tarvos_mip_run
# target); RUN may name a tarvos_mip_run binary to use as it is.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/dev}
LIMIT=${1:-60}
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}/mip
if [ -z "$RUN" ]; then
  cmake --build "$BUILD" -j3 --target tarvos_mip_run > /dev/null
  RUN=$BUILD/tests/tarvos_mip/tarvos_mip_run
fi
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
python3 - "$RUN" "$DATA" "$LIMIT" "$TMP" <<'PY'
import csv, os, re, subprocess, sys, time
run, data, limit, tmp = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
optima = {r[0]: float(r[1]) for r in csv.reader(open(os.path.join(data, "miplib3-optima.csv"))) if r[0] != "name"}

def timed(cmd):
    t = time.monotonic()
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=limit + 30).stdout
    except subprocess.TimeoutExpired:
        out = ""
    return out, time.monotonic() - t

details = {}

def tarvos(path):
    out, t = timed([run, path, str(limit)])
    m = re.search(r"status=(.*?) objective=(\S+) bound=(\S+) nodes=(\d+)", out)
    if not m:
        return "error", t, "-", None
    extra = dict(re.findall(r"(first_lp|root_bound|first_sol_time|cuts|conflicts|restarts|submip_depth|lp_iters)=(\S+)", out))
    src = re.search(r"first_sol_src=(.*?) cuts=", out)
    extra["first_sol_src"] = src.group(1) if src else "-"
    extra["bound"] = m.group(3)
    details[path] = extra
    return m.group(1), t, m.group(4), float(m.group(2)) if m.group(1) == "Optimal" else None

def cbc(path):
    sol = os.path.join(tmp, "cbc.sol")
    if os.path.exists(sol):
        os.remove(sol)
    out, t = timed(["cbc", path, "-threads", "1", "-sec", str(limit), "-solve", "-solu", sol])
    nodes = re.search(r"Enumerated nodes:\s+(\d+)", out)
    first = open(sol).readline() if os.path.exists(sol) else ""
    obj = re.search(r"objective value\s+(\S+)", first)
    status = "Optimal" if first.startswith("Optimal") else (first.split(" - ")[0].strip() or "error")
    return status, t, nodes.group(1) if nodes else "-", float(obj.group(1)) if obj and status == "Optimal" else None

def glpsol(path):
    out_file = os.path.join(tmp, "glp.out")
    if os.path.exists(out_file):
        os.remove(out_file)
    out, t = timed(["glpsol", "--mps", path, "--tmlim", str(int(limit)), "-o", out_file])
    if "is not allowed" in out:  # tabs in a fixed-format file: read it as free MPS
        out, t = timed(["glpsol", "--freemps", path, "--tmlim", str(int(limit)), "-o", out_file])
    text = open(os.path.join(tmp, "glp.out")).read() if os.path.exists(os.path.join(tmp, "glp.out")) else ""
    st = re.search(r"Status:\s+(.*)", text)
    obj = re.search(r"Objective:\s+\S+\s*=\s*(\S+)", text)
    status = "Optimal" if st and "INTEGER OPTIMAL" in st.group(1) else (st.group(1).strip() if st else "error")
    return status, t, "-", float(obj.group(1)) if obj and status == "Optimal" else None

solvers = [("tarvos", tarvos), ("cbc", cbc), ("glpsol", glpsol)]
totals = {n: [0, 0.0] for n, _ in solvers}
print("%-10s %-8s %-14s %8s %10s %16s %s" % ("instance", "solver", "status", "time", "nodes", "objective", "check"))
for name in sorted(optima):
    path = os.path.join(data, "miplib3", name + ".mps")
    times = {}
    for sname, f in solvers:
        status, t, nodes, obj = f(path)
        opt = optima[name]
        ok = obj is not None and abs(obj - opt) <= max(1e-6 * abs(opt), 1e-6 if opt == 0 else 0) + 1e-9
        if status == "Optimal" and ok:
            totals[sname][0] += 1
        totals[sname][1] += t
        times[sname] = t
        print("%-10s %-8s %-14s %8.2f %10s %16s %s" % (name, sname, status[:14], t, nodes,
              "-" if obj is None else "%.10g" % obj, "ok" if ok else ("WRONG" if obj is not None else "")))
    e = details.get(path)
    if e:
        print("%-10s tarvos: dual bound %s; first root LP %s, after separation %s; first incumbent %ss (%s); "
              "cuts %s, conflicts %s; restarts %s; sub-MIP depth %s; LP iterations %s" % (
              name, e["bound"], e.get("first_lp", "-"), e.get("root_bound", "-"), e.get("first_sol_time", "-"),
              e["first_sol_src"], e.get("cuts", "-"), e.get("conflicts", "-"), e.get("restarts", "-"),
              e.get("submip_depth", "-"), e.get("lp_iters", "-")))
    print("%-10s ratios tarvos/cbc %.2f, tarvos/glpsol %.2f" % (name, times["tarvos"] / max(times["cbc"], 1e-3),
          times["tarvos"] / max(times["glpsol"], 1e-3)))
for sname, (solved, t) in totals.items():
    print("%-8s solved %2d of %d, total time %.1f s" % (sname, solved, len(optima), t))
PY
