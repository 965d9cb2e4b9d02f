#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages and the pinned
# Python packages. Idempotent; quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  nlohmann-json3-dev libantlr4-runtime-dev antlr4 zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  minisat picosat minisat+ cryptominisat sat4j toulbar2 glpk-utils coinor-cbc coinor-clp
  graphviz time linux-perf
)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

PY=${PYTHON:-python3}
# Build-time and test-time Python packages, pinned as in pyproject.toml.
need_pip=0
$PY - <<'PYCHK' || need_pip=1
import importlib.metadata as m, sys
want = {"pybind11": "2.13.6", "scikit-build-core": None, "numpy": None, "scipy": None, "pytest": None}
for name, ver in want.items():
    try:
        have = m.version(name)
    except m.PackageNotFoundError:
        sys.exit(1)
    if ver and have != ver:
        sys.exit(1)
PYCHK
if [ $need_pip -eq 1 ]; then
  $PY -m pip install -q "pybind11==2.13.6" "scikit-build-core>=0.10" numpy scipy pytest cvxopt
fi

# Benchmark-only: the formula generator of bench/cdst/gen_families.sh.
if ! $PY -c "import cnfgen" 2>/dev/null; then
  $PY -m pip install -q cnfgen || echo "cnfgen not installed: bench/cdst/gen_families.sh will not run"
fi
