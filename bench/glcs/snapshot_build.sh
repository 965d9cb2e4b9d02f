#!/bin/bash
# Builds the glcs targets against the last committed state of the other
# subsystems (the working tree of others may be mid-edit).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SNAP=${SNAP:-/tmp/glcs-snap}
rm -rf "$SNAP" && mkdir -p "$SNAP"
git -C "$ROOT" archive HEAD | tar -x -C "$SNAP"
# Tests find the shared data beside the project root.
[ -e "$(dirname "$SNAP")/shared" ] || ln -s "$(cd "$ROOT/../shared" && pwd)" "$(dirname "$SNAP")/shared"
for d in sat/glcs tests/glcs tests/common bench/glcs; do
  rm -rf "$SNAP/$d"; mkdir -p "$SNAP/$d"; cp -r "$ROOT/$d/." "$SNAP/$d/"
done
cmake -S "$SNAP" -B "$ROOT/build/glcs-snap" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF > /dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(glcs_solver_tests glcs_reader_tests glcs_params_tests glcs_wrapper_tests glcs_algorithm_tests glcs_manager_run_tests)
cmake --build "$ROOT/build/glcs-snap" -j8 --target "${targets[@]}"
