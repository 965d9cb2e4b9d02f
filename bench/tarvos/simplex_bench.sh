#!/bin/bash
# Whole netlib LP solves: the serial dual simplex (presolve off) beside
# `clp -dualsimplex` and `glpsol --mps` with ratios, then SIP and PAMI with 1, 2
# and 4 threads. Usage: bench/tarvos/simplex_bench.sh [netlib folder] [repeats]
# BUILD may name an existing build directory that already holds the libraries.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-tarvos}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_api > /dev/null
BIN=$BUILD/tarvos_simplex_solve_bench
LIBS=$(find "$BUILD" -name 'libzk_*.a' | sort)
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" -DPALVEX_DATA_DIR="\"$ROOT/../shared/data\"" \
  "$ROOT/bench/tarvos/simplex_bench.cpp" -Wl,--start-group $LIBS -Wl,--end-group -o "$BIN" -lpthread
"$BIN" "$@"
