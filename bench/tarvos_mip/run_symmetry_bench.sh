#!/bin/bash
# Tarvos MIP solver with symmetry detection on and off beside Debian's cbc
# (one thread) on the MIPLIB 3 set: status, time and nodes per instance,
# solved count (known optimum reached) and total time per run.
# Usage: bench/tarvos_mip/run_symmetry_bench.sh [time limit, default 60]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/dev}
LIMIT=${1:-60}
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}/mip
cmake --build "$BUILD" -j4 --target tarvos_mip_symmetry_run > /dev/null
RUN=$BUILD/tests/tarvos_mip_clique/tarvos_mip_symmetry_run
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

def tarvos(flag):
    def go(path):
        out, t = timed([run, path, flag, str(limit)])
        m = re.search(r"status=(.*?) objective=(\S+) bound=(\S+) nodes=(\d+)", out)
        if not m:
            return "error", t, "-", None
        return m.group(1), t, m.group(4), float(m.group(2)) if m.group(1) == "Optimal" else None
    return go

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

solvers = [("tarvos-sym", tarvos("1")), ("tarvos-nosym", tarvos("0")), ("cbc", cbc)]
totals = {n: [0, 0.0] for n, _ in solvers}
print("%-10s" % "instance" + "".join("%28s" % n for n, _ in solvers))
for name in sorted(optima):
    path = os.path.join(data, "miplib3", name + ".mps")
    if not os.path.exists(path):
        continue
    row = "%-10s" % name
    for n, f in solvers:
        status, t, nodes, obj = f(path)
        ok = obj is not None and abs(obj - optima[name]) <= 1e-6 * max(1.0, abs(optima[name]))
        totals[n][0] += ok
        totals[n][1] += min(t, limit)
        row += "%28s" % ("%s %6.2fs %8s" % ("ok " if ok else status[:3], t, nodes))
    print(row, flush=True)
for n, _ in solvers:
    print("%-14s solved %2d  total time %8.2fs" % (n, totals[n][0], totals[n][1]))
base = totals["cbc"][1]
for n in ("tarvos-sym", "tarvos-nosym"):
    print("%s / cbc total time ratio %.2f" % (n, totals[n][1] / base if base else float("nan")))
PY
