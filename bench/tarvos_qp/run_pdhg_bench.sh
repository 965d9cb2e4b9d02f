#!/bin/bash
# solveLpPdhg against `clp -barrier` on the netlib models: status, iterations,
# seconds of each and the time ratio.
# Usage: bench/tarvos_qp/run_pdhg_bench.sh [tolerance] [time limit] [model ...]
# BUILD may name an existing build directory that already holds the targets.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-tarvos}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_io zk_tarvos_qp > /dev/null
BIN=$BUILD/pdhg_bench
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" "$ROOT/bench/tarvos_qp/pdhg_bench.cpp" \
  "$BUILD/tarvos/qp/libzk_tarvos_qp.a" "$BUILD/tarvos/factor/libzk_tarvos_factor.a" \
  "$BUILD/tarvos/io/libzk_tarvos_io.a" "$BUILD/tarvos/model/libzk_tarvos_model.a" \
  "$BUILD/tarvos/base/libzk_tarvos_base.a" "$BUILD/framework/libzk_framework.a" -o "$BIN" -lpthread
NETLIB=$ROOT/../shared/data/lp/netlib
TOL=${1:-1e-6}
LIMIT=${2:-60}
shift 2 || true
MODELS="$*"
[ -z "$MODELS" ] && MODELS=$(ls "$NETLIB"/*.mps | xargs -n1 basename | sed 's/\.mps$//')
printf "%-10s %-14s %9s %9s %9s %8s\n" model pdhg-status iters pdhg-s clp-s ratio
for m in $MODELS; do
  line=$("$BIN" "$NETLIB" "$TOL" "$LIMIT" "$m")
  status=$(echo "$line" | awk '{print $2}')
  iters=$(echo "$line" | sed -E 's/.* ([0-9]+) iterations.*/\1/')
  secs=$(echo "$line" | sed -E 's/.*iterations +([0-9.]+) s.*/\1/')
  t0=$(date +%s.%N)
  clp "$NETLIB/$m.mps" -barrier > /dev/null 2>&1 || true
  t1=$(date +%s.%N)
  clps=$(echo "$t1 - $t0" | bc -l)
  ratio=$(echo "$secs / $clps" | bc -l)
  printf "%-10s %-14s %9s %9.3f %9.3f %8.1f\n" "$m" "$status" "$iters" "$secs" "$clps" "$ratio"
done
