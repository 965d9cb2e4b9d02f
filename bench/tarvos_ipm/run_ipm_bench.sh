#!/bin/bash
# ipk interior point (crossover off / on) beside Debian's clp -barrier and
# glpsol --interior on the netlib LPs; wall times in milliseconds.
# Usage: bench/tarvos_ipm/run_ipm_bench.sh [netlib dir]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIR=${1:-$ROOT/../shared/data/lp/netlib}
BUILD=${BUILD:-$ROOT/build/bench-ipm}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target tarvos_ipk > /dev/null
BIN=$BUILD/bench_ipm
g++ -O2 -DNDEBUG -std=c++20 -I"$ROOT/tarvos/ipm" -I"$ROOT/tarvos/ipm/ipk" \
  -I"$ROOT/tarvos/ipm/sparselu" -I"$ROOT/tests/tarvos_ipm" \
  "$ROOT/bench/tarvos_ipm/bench_ipm.cpp" \
  "$BUILD/tarvos/ipm/libtarvos_ipk.a" "$BUILD/tarvos/ipm/libtarvos_sparselu.a" -o "$BIN"
"$BIN" "$DIR"
echo
printf "%-10s %10s %10s\n" name "clp -barrier ms" "glpsol --interior ms"
for f in "$DIR"/*.mps; do
  n=$(basename "$f" .mps)
  t0=$(date +%s%N); clp "$f" -barrier > /dev/null 2>&1 || true; t1=$(date +%s%N)
  glpsol --mps "$f" --interior > /dev/null 2>&1 || true; t2=$(date +%s%N)
  printf "%-10s %10.2f %10.2f\n" "$n" "$(echo "($t1-$t0)/1000000" | bc -l)" "$(echo "($t2-$t1)/1000000" | bc -l)"
done
