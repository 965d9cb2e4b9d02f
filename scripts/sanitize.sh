#!/usr/bin/env bash
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# C++ tests (ctest) and the Python tests (pytest) against it.
#
# The Python suite runs the sanitized extension module inside the ordinary
# interpreter: the ASan runtime is preloaded (LD_PRELOAD), leak detection is
# off (the interpreter itself is not built with ASan and keeps its arenas at
# exit), and the build tree's package copy comes first on PYTHONPATH.
#
# Usage: bash scripts/sanitize.sh [ctest-args...]
#   SANITIZE_BUILD_DIR  build folder            (default build/sanitize)
#   SANITIZE_JOBS       parallel compile and ctest jobs (default
#                       CMAKE_BUILD_PARALLEL_LEVEL, else nproc)
#   SANITIZE_SKIP_PYTEST=1  only the C++ tests
#   SANITIZE_SKIP_CTEST=1   only the Python tests (e.g. beside a ctest run)
#   SANITIZE_PYTEST_PATHS   test files or folders (default tests/python)
#   SANITIZE_PYTEST_ARGS    extra pytest arguments (e.g. a -k filter)
# Not part of .ci/run: a sanitized build and test run takes far longer than
# the Release one.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh >/dev/null || exit 1

PY=${PYTHON:-python3}
BUILD=${SANITIZE_BUILD_DIR:-build/sanitize}
JOBS=${SANITIZE_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/palvex-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)}

SAN_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# Warnings are not errors here: the sanitizers' instrumentation makes GCC warn
# falsely (-Wmaybe-uninitialized inside <regex> and <functional> of test drivers
# at -O1); the Release build keeps -Werror for the project's own code.
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DPALVEX_WERROR=OFF \
  -DCMAKE_C_FLAGS="$SAN_FLAGS" -DCMAKE_CXX_FLAGS="$SAN_FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPALVEX_BUILD_TESTS=ON -DPALVEX_BUILD_PYTHON=ON \
  -DPython_EXECUTABLE="$(command -v "$PY")" >/dev/null || exit 1
cmake --build "$BUILD" -j "$JOBS" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests with time limits or memory bounds scale them for the slower build.
export PALVEX_SANITIZED=1

status=0
if [ "${SANITIZE_SKIP_CTEST:-0}" != 1 ]; then
  echo "== ctest (sanitized Debug build in $BUILD)"
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" || status=1
fi

if [ "${SANITIZE_SKIP_PYTEST:-0}" != 1 ]; then
  echo "== pytest against the sanitized extension module"
  ASAN_RT=$(g++ -print-file-name=libasan.so)
  UBSAN_RT=$(g++ -print-file-name=libubsan.so)
  # shellcheck disable=SC2086
  LD_PRELOAD="$ASAN_RT $UBSAN_RT" PYTHONPATH="$PWD/$BUILD/python${PYTHONPATH:+:$PYTHONPATH}" \
    "$PY" -m pytest -q -p no:cacheprovider ${SANITIZE_PYTEST_PATHS:-tests/python} ${SANITIZE_PYTEST_ARGS:-} || status=1
fi
exit $status
