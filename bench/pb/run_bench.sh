#!/bin/bash
# Encode sizes and times of the pb encoders on growing n.
# Usage: bench/pb/run_bench.sh [n...]   (default 8 16 32 64 128 256)
#        bench/pb/run_bench.sh large [reps]   BEST on weights up to 10^9, mean and worst per n
# BUILD may name an existing build directory that already holds the zk_pb target.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-pb}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
fi
cmake --build "$BUILD" -j4 --target zk_pb > /dev/null
BIN=$BUILD/pb_encode_bench
g++ -O2 -DNDEBUG -std=c++20 -I"$ROOT" "$ROOT/bench/pb/pb_encode_bench.cpp" \
  "$BUILD/pb/libzk_pb.a" "$BUILD/framework/libzk_framework.a" -o "$BIN" -lpthread
"$BIN" "$@"
