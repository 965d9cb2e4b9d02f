#!/bin/bash
# Presolve on the netlib LPs beside Debian's clp (its presolve on, dual
# simplex) and glpsol (simplex with its presolver): our rows, columns and
# nonzeros removed next to clp's, our presolve, solve and postsolve times
# next to theirs, and the ratios.
# Usage: bench/tarvos_presolve/run_bench.sh [netlib dir]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIR=${1:-$ROOT/../shared/data/lp/netlib}
BUILD=${BUILD:-$ROOT/build/bench-presolve}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_api > /dev/null
BIN=$BUILD/bench_presolve
# The engine's libraries link each other (the API and the MIP): one group.
LIBS=$(find "$BUILD/tarvos" "$BUILD/framework" -name 'lib*.a' | tr '\n' ' ')
g++ -O2 -DNDEBUG -std=c++20 -DPALVEX_DATA_DIR="\"$ROOT/../shared/data\"" -I"$ROOT" -I"$ROOT/tarvos/ipm" \
  -I"$ROOT/tarvos/ipm/ipk" -I"$ROOT/tarvos/ipm/sparselu" -I"$ROOT/tests/tarvos_presolve" \
  "$ROOT/bench/tarvos_presolve/bench_presolve.cpp" -Wl,--start-group $LIBS -Wl,--end-group -lpthread -ldl -o "$BIN"
OURS=$(mktemp)
"$BIN" "$DIR" | tee "$OURS"
echo
printf "%-10s %6s %6s %7s | %9s %9s | %9s %9s\n" name "clp-r" "clp-c" "clp-nnz" "clp ms" "glpsol ms" \
  "ours/clp" "ours/glp"
for f in "$DIR"/*.mps; do
  n=$(basename "$f" .mps)
  t0=$(date +%s%N); out=$(clp "$f" -presolve on -dualsimplex 2>&1 || true); t1=$(date +%s%N)
  glpsol --mps "$f" > /dev/null 2>&1 || true; t2=$(date +%s%N)
  line=$(echo "$out" | grep -m1 '^Presolve .* rows' || true)
  r=$(echo "$line" | sed -n 's/.*(-\([0-9]*\)) rows.*/\1/p'); c=$(echo "$line" | sed -n 's/.*(-\([0-9]*\)) columns.*/\1/p')
  e=$(echo "$line" | sed -n 's/.*(-\([0-9]*\)) elements.*/\1/p')
  clpms=$(echo "($t1-$t0)/1000000" | bc -l); glpms=$(echo "($t2-$t1)/1000000" | bc -l)
  ours=$(awk -v n="$n" '$1==n {print $(NF-2)}' "$OURS")
  printf "%-10s %6s %6s %7s | %9.2f %9.2f | %9.2f %9.2f\n" "$n" "${r:-0}" "${c:-0}" "${e:-0}" "$clpms" "$glpms" \
    "$(echo "$ours/$clpms" | bc -l)" "$(echo "$ours/$glpms" | bc -l)"
done
rm -f "$OURS"
