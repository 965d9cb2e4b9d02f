#!/bin/bash
# Scheduler for_each and pricing kernels of the Tarvos base.
# Usage: bench/tarvos/run_bench.sh [netlib folder]
# BUILD may name an existing build directory that already holds the zk_tarvos_io target.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-tarvos}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j3 --target zk_tarvos_io > /dev/null
BIN=$BUILD/tarvos_bench
g++ -O2 -DNDEBUG -std=c++20 -ffp-contract=off -I"$ROOT" "$ROOT/bench/tarvos/tarvos_bench.cpp" \
  "$BUILD/tarvos/io/libzk_tarvos_io.a" "$BUILD/tarvos/model/libzk_tarvos_model.a" \
  "$BUILD/tarvos/base/libzk_tarvos_base.a" "$BUILD/framework/libzk_framework.a" -o "$BIN" -lpthread
"$BIN" "${1:-$ROOT/../shared/data/lp/netlib}"
