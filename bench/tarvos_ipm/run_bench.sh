#!/bin/bash
# sparselu factorise / solve / update times on netlib bases (guessed
# structural bases and glpsol's optimal ones).
# Usage: bench/tarvos_ipm/run_bench.sh [netlib dir]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-ipm}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target tarvos_ipk > /dev/null
BIN=$BUILD/bench_sparselu
g++ -O2 -DNDEBUG -std=c++20 -I"$ROOT/tarvos/ipm" -I"$ROOT/tarvos/ipm/ipk" \
  -I"$ROOT/tarvos/ipm/sparselu" -I"$ROOT/tests/tarvos_ipm" \
  "$ROOT/bench/tarvos_ipm/bench_sparselu.cpp" \
  "$BUILD/tarvos/ipm/libtarvos_ipk.a" "$BUILD/tarvos/ipm/libtarvos_sparselu.a" -o "$BIN"
"$BIN" "${1:-$ROOT/../shared/data/lp/netlib}"
