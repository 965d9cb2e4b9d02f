#!/bin/bash
# INVERT, FTRAN, BTRAN and update times of the basis factorisation on glpsol's
# optimal bases of the netlib models (glpsol must be installed).
# Usage: bench/tarvos_factor/run_bench.sh [netlib folder] [model ...]
# BUILD may name an existing build directory that already holds the targets.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-tarvos}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_io zk_tarvos_factor > /dev/null
BIN=$BUILD/factor_bench
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" "$ROOT/bench/tarvos_factor/factor_bench.cpp" \
  "$BUILD/tarvos/factor/libzk_tarvos_factor.a" \
  "$BUILD/tarvos/io/libzk_tarvos_io.a" "$BUILD/tarvos/model/libzk_tarvos_model.a" \
  "$BUILD/tarvos/base/libzk_tarvos_base.a" "$BUILD/framework/libzk_framework.a" -o "$BIN" -lpthread
DIR=${1:-$ROOT/../shared/data/lp/netlib}
shift || true
"$BIN" "$DIR" "$@"
