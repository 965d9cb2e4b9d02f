#!/bin/bash
# glu::Solver beside minisat: status, conflicts, propagations, seconds and
# propagations per second on random 3-SAT and a few benchmark instances.
# Usage: bench/bxpr/run_bench.sh [files...]   (default: generated and fixed selection)
# SRC may name another source tree to build the solver from (e.g. an older checkout).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}
SRC=${SRC:-$ROOT}
OUT=${OUT:-$ROOT/build/bench-bxpr}
mkdir -p "$OUT"
BIN=$OUT/glu_solve
g++ -O2 -DNDEBUG -std=c++20 -I"$SRC" "$ROOT/bench/bxpr/glu_solve.cpp" "$SRC"/bxpr/glu/solver.cpp "$SRC"/bxpr/glu/learn.cpp -o "$BIN"
if [ $# -eq 0 ]; then
  for n in 200 250 300; do
    for s in 1 2; do
      python3 "$ROOT/bench/bxpr/gen_random3sat.py" $n 4.26 $s > "$OUT/r${n}_$s.cnf"
      set -- "$@" "$OUT/r${n}_$s.cnf"
    done
  done
  set -- "$@" "$DATA"/sat/sat/hanoi/hanoi5.cnf "$DATA"/sat/sat/parity/par16-1-c.cnf \
         "$DATA"/sat/unsat/pigeon-hole/hole8.cnf "$DATA"/sat/unsat/ssa/ssa2670-141.cnf
fi
printf "%-22s %6s %9s %10s %8s %7s %10s | %6s %9s %10s %7s %10s\n" instance glu conflicts props learnts secs props/s \
  minisat conflicts props secs props/s
for f in "$@"; do
  g=$(timeout 120 "$BIN" "$f" || true)
  m=$(timeout 120 minisat -verb=1 "$f" 2>&1 || true)
  gst=$(echo "$g" | awk '{print $1}')
  gc=$(echo "$g" | sed -n 's/.*conflicts=\([0-9]*\).*/\1/p')
  gp=$(echo "$g" | sed -n 's/.*propagations=\([0-9]*\).*/\1/p')
  gl=$(echo "$g" | sed -n 's/.*learnts=\([0-9]*\).*/\1/p')
  gs=$(echo "$g" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  gr=$(echo "$g" | sed -n 's/.*props_per_sec=\([0-9]*\).*/\1/p')
  mst=$(echo "$m" | grep -Eo '^(UN)?SATISFIABLE|^INDETERMINATE' | head -1 | sed 's/ISFIABLE//')
  mc=$(echo "$m" | awk '/^conflicts/{print $3}')
  mp=$(echo "$m" | awk '/^propagations/{print $3}')
  ms=$(echo "$m" | awk '/^CPU time/{print $4}')
  mr=$(echo "$m" | awk '/^propagations/{gsub(/[(]/,"",$4); print $4}')
  printf "%-22s %6s %9s %10s %8s %7s %10s | %6s %9s %10s %7.3f %10s\n" "$(basename "$f")" "${gst:-TIMEOUT}" "$gc" "$gp" "$gl" \
    "$gs" "$gr" "${mst:-TIMEOUT}" "$mc" "$mp" "${ms:-0}" "$mr"
done
