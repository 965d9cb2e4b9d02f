#!/usr/bin/env bash
# Builds the engine, the C++ tests and the Python package in one build tree
# (build/skbuild) and installs the package into the current Python.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
PY=${PYTHON:-python3}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/palvex-ccache}
# Paths under the project root hash as relative ones, so sibling checkouts share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)}
export PIP_ROOT_USER_ACTION=ignore
# A failed build must fail this script (never fall back to an older install).
$PY -m pip install --no-build-isolation --no-deps -q .
$PY -c "import palvex.zelkor_engine" >/dev/null
test -f build/skbuild/CTestTestfile.cmake
