#!/bin/bash
# Root bounds of the Tarvos MIP solver on the MIPLIB 3 set: the first root LP
# bound, the bound after the root separation rounds, the gap closed towards
# the known optimum, the separation LP iterations and the cuts per separator.
# Usage: bench/tarvos_mip/run_root_bounds.sh [time limit, default 60]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/dev}
LIMIT=${1:-60}
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}/mip
cmake --build "$BUILD" -j3 --target tarvos_mip_root_bounds > /dev/null
RUN=$BUILD/tests/tarvos_mip/tarvos_mip_root_bounds
python3 - "$RUN" "$DATA" "$LIMIT" <<'PY'
import csv, os, re, subprocess, sys
run, data, limit = sys.argv[1], sys.argv[2], sys.argv[3]
optima = {r[0]: float(r[1]) for r in csv.reader(open(os.path.join(data, "miplib3-optima.csv"))) if r[0] != "name"}
line = re.compile(r"Root separation: (\d+) rounds, LP bound (\S+) -> (\S+), (\d+) separation LP iterations, "
                  r"pool cuts (\d+) \((.*)\)")
print("%-10s %6s %16s %16s %16s %8s %8s  %s" % ("instance", "rounds", "first LP", "after sepa", "optimum",
                                                  "closed%", "sepaIt", "cuts per separator"))
positive = counted = 0
for name in sorted(optima):
    path = os.path.join(data, "miplib3", name + ".mps")
    try:
        out = subprocess.run([run, path, limit], capture_output=True, text=True, timeout=float(limit) + 60).stdout
    except subprocess.TimeoutExpired:
        out = ""
    m = line.search(out)
    status = re.search(r"status=(\S+) objective=(\S+)", out)
    opt = optima[name]
    if not m:
        print("%-10s %6s %16s %16s %16.10g %8s %8s  %s" % (name, "-", "-", "-", opt, "-", "-",
                                                         "no separation (" + (status.group(1) if status else "error") + ")"))
        continue
    first, after = float(m.group(2)), float(m.group(3))
    # the bounds are in the model's sense: for a maximisation they fall
    gap = opt - first
    closed = 100.0 * (after - first) / gap if abs(gap) > 1e-9 else 0.0
    counted += 1
    positive += closed > 1e-6
    ok = "" if (first - 1e-6 * max(1, abs(opt)) <= after <= opt + 1e-6 * max(1, abs(opt))) or \
              (first + 1e-6 * max(1, abs(opt)) >= after >= opt - 1e-6 * max(1, abs(opt))) else "  BOUND ORDER VIOLATED"
    print("%-10s %6s %16.10g %16.10g %16.10g %8.2f %8s  %s%s" % (name, m.group(1), first, after, opt, closed,
                                                              m.group(4), m.group(6), ok))
print("gap closed positive on %d of %d instances with separation" % (positive, counted))
PY
