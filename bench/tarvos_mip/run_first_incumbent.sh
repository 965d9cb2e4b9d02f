#!/bin/bash
# Per MIPLIB 3 instance: time and source of the first incumbent of the Tarvos
# MIP solver, final status and time, nodes, the maximal sub-MIP depth and the
# cut and conflict pool sizes at the end; cbc's time (one thread) beside it.
# Usage: bench/tarvos_mip/run_first_incumbent.sh [time limit, default 60] [seed, default 0]
# BUILD may name a build directory configured with tests.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/dev}
LIMIT=${1:-60}
SEED=${2:-0}
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}/mip
cmake --build "$BUILD" -j3 --target tarvos_mip_first_incumbent > /dev/null
RUN=$BUILD/tests/tarvos_mip/tarvos_mip_first_incumbent
python3 - "$RUN" "$DATA" "$LIMIT" "$SEED" <<'PY'
import csv, os, re, subprocess, sys, time
run, data, limit, seed = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
optima = {r[0]: float(r[1]) for r in csv.reader(open(os.path.join(data, "miplib3-optima.csv"))) if r[0] != "name"}
print("%-10s %-12s %8s %7s  %-22s %8s %5s %6s %6s %8s %7s" % ("instance", "status", "time", "first", "first source",
      "nodes", "depth", "cuts", "confl", "cbc time", "ratio"))
solved = 0
for name in sorted(optima):
    path = os.path.join(data, "miplib3", name + ".mps")
    try:
        out = subprocess.run([run, path, str(limit), seed], capture_output=True, text=True, timeout=limit + 30).stdout
    except subprocess.TimeoutExpired:
        out = ""
    m = {k: v.strip('"') for k, v in re.findall(r'(\w+)=("[^"]*"|\S+)', out)}
    t0 = time.monotonic()
    try:
        subprocess.run(["cbc", path, "-threads", "1", "-sec", str(limit), "-solve"], capture_output=True, timeout=limit + 30)
    except (subprocess.TimeoutExpired, FileNotFoundError):
        pass
    cbc_t = time.monotonic() - t0
    status = m.get("status", "error")
    obj = float(m["objective"]) if "objective" in m else None
    opt = optima[name]
    ok = status == "Optimal" and obj is not None and abs(obj - opt) <= 1e-6 * max(1.0, abs(opt)) + 1e-2
    solved += ok
    t = float(m.get("time", "nan"))
    print("%-10s %-12s %8.2f %7s  %-22s %8s %5s %6s %6s %8.2f %7.2f%s" % (name, status[:12], t, m.get("first_time", "-"),
          m.get("first_source", "-"), m.get("nodes", "-"), m.get("submip_depth", "-"), m.get("cuts", "-"),
          m.get("conflicts", "-"), cbc_t, t / max(cbc_t, 1e-3), "" if ok else "  WRONG/unsolved"))
print("tarvos solved %d of %d" % (solved, len(optima)))
PY
