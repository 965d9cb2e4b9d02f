#!/usr/bin/env bash
# Set-up, build and every test: C++ (CTest/GoogleTest) and Python (pytest).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
PY=${PYTHON:-python3}
status=0
ctest --test-dir build/skbuild --output-on-failure -j "$(nproc)" "$@" || status=1
if compgen -G "tests/python/test_*.py" >/dev/null; then
  $PY -m pytest -q tests/python || status=1
fi
exit $status
