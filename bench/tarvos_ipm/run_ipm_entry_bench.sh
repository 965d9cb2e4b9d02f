#!/bin/bash
# solver=ipm through the engine's entry (crossover off and on) beside Debian's
# clp -barrier and glpsol --interior on the netlib LPs: wall times in
# milliseconds and the ratios peer / ours (above 1: ours is faster).
# Usage: bench/tarvos_ipm/run_ipm_entry_bench.sh [netlib dir]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIR=${1:-$ROOT/../shared/data/lp/netlib}
BUILD=${BUILD:-$ROOT/build/bench-ipm}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_ipm > /dev/null
BIN=$BUILD/bench_ipm_entry
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" -I"$ROOT/tarvos/ipm" -I"$ROOT/tarvos/ipm/ipk" \
  "$ROOT/bench/tarvos_ipm/bench_ipm_entry.cpp" \
  -Wl,--start-group $(find "$BUILD" -name 'lib*.a') -Wl,--end-group -o "$BIN" -lpthread -ldl
OURS=$(mktemp)
"$BIN" "$DIR"/*.mps | tee "$OURS"
echo
printf "%-10s %9s %9s %11s %9s %9s\n" name "ipm ms" "clp ms" "glpsol ms" "clp/ipm" "glpsol/ipm"
tail -n +2 "$OURS" | while read -r n ipm iter ipmx rest; do
  f="$DIR/$n.mps"
  t0=$(date +%s%N); clp "$f" -barrier > /dev/null 2>&1 || true; t1=$(date +%s%N)
  glpsol --mps "$f" --interior > /dev/null 2>&1 || true; t2=$(date +%s%N)
  c=$(echo "($t1-$t0)/1000000" | bc -l); g=$(echo "($t2-$t1)/1000000" | bc -l)
  printf "%-10s %9.2f %9.2f %11.2f %9.2f %9.2f\n" "$n" "$ipm" "$c" "$g" \
    "$(echo "$c/$ipm" | bc -l)" "$(echo "$g/$ipm" | bc -l)"
done
rm -f "$OURS"
