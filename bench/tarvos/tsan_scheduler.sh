#!/bin/bash
# Builds the scheduler tests under ThreadSanitizer in their own build tree and runs them.
# Usage: bench/tarvos/tsan_scheduler.sh
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/tsan}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALVEX_BUILD_PYTHON=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
cmake --build "$BUILD" -j3 --target test_tarvos_scheduler > /dev/null
TSAN_OPTIONS="halt_on_error=1" "$BUILD/tests/tarvos_base/test_tarvos_scheduler"
