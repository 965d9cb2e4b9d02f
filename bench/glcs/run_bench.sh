#!/bin/bash
# glcs beside minisat on benchmark instances: status, wall time and peak memory.
# Usage: bench/glcs/run_bench.sh [files...]   (default: a fixed selection)
# SRC may name another source tree to build from (e.g. a snapshot of HEAD);
# BUILD_ONLY=1 stops after building $BUILD/glcs_solve.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}
SRC=${SRC:-$ROOT}
BUILD=${BUILD:-$ROOT/build/glcs-bench}
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF -DPALVEX_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j4 --target zk_glcs > /dev/null
BIN=$BUILD/glcs_solve
LIBS=$(find "$BUILD/framework" "$BUILD/cnf" "$BUILD/sat/glcs" -name 'libzk_*.a')
g++ -O2 -std=c++20 -I"$SRC" "$SRC/bench/glcs/glcs_solve.cpp" -o "$BIN" -Wl,--start-group $LIBS -Wl,--end-group -lpthread
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
if [ $# -eq 0 ]; then
  set -- "$DATA"/sat/sat/hanoi/hanoi5.cnf "$DATA"/sat/sat/parity/par16-*-c.cnf "$DATA"/sat/sat/ssa/*.cnf \
         "$DATA"/sat/unsat/pigeon-hole/hole{8,9}.cnf "$DATA"/sat/unsat/bf/*.cnf "$DATA"/sat/unsat/ssa/*.cnf \
         "$DATA"/sat/unsat/dubois/dubois{20,30,50}.cnf "$DATA"/sat/sat/jnh/jnh1.cnf "$DATA"/sat/sat/aim/aim-200-*-1.cnf
fi
measure() {  # prints "status seconds maxrss_kB"
  local out; out=$( { /usr/bin/time -f "TIME %e %M" "$@" > /dev/null; } 2>&1 | grep '^TIME' ) || true
  echo "$out" | awk '{print $2, $3}'
}
# minisat's result file goes to a scratch folder of this run.
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
printf "%-28s %8s %9s %9s %9s %9s\n" instance glcs_st glcs_s glcs_MB minisat_st minisat_s
for f in "$@"; do
  set +e
  timeout 120 "$BIN" "$f" > /dev/null; gst=$?
  g=$(measure timeout 120 "$BIN" "$f")
  timeout 120 minisat -verb=0 "$f" "$SCRATCH/minisat.out" > /dev/null 2>&1; mst=$?
  m=$(measure timeout 120 minisat -verb=0 "$f" "$SCRATCH/minisat.out")
  set -e
  read gt gm <<< "$g"; read mt mm <<< "$m"
  printf "%-28s %8s %9s %9.1f %9s %9s\n" "$(basename "$f")" "$gst" "$gt" "$(echo "$gm/1024" | bc -l)" "$mst" "$mt"
done
