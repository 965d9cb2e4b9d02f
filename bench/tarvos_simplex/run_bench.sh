#!/bin/bash
# The simplex instance's INVERT, FTRAN, BTRAN, PRICE and update times on
# glpsol's optimal netlib bases, then whole LP solves beside glpsol and clp
# (both must be installed). Usage: bench/tarvos_simplex/run_bench.sh [netlib folder] [model ...]
# BUILD may name an existing build directory that already holds the targets.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-tarvos}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_api > /dev/null
BIN=$BUILD/simplex_bench
LIBS=$(find "$BUILD" -name 'libzk_*.a' | sort)
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" -DPALVEX_DATA_DIR="\"$ROOT/../shared/data\"" \
  "$ROOT/bench/tarvos_simplex/simplex_bench.cpp" -Wl,--start-group $LIBS -Wl,--end-group -o "$BIN" -lpthread
DIR=${1:-$ROOT/../shared/data/lp/netlib}
shift || true
"$BIN" "$DIR" "$@"
