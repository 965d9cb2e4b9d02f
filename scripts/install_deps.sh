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
# Python packages at the versions pyproject.toml pins: the build system's,
# the run-time dependencies and the test extras (installed when any is
# missing or at another version), then the benchmark extras (optional).
pins() {
  $PY - "$1" <<'PYPINS'
import sys, tomllib
with open("pyproject.toml", "rb") as f:
    t = tomllib.load(f)
group = sys.argv[1]
if group == "core":
    reqs = t["build-system"]["requires"] + t["project"]["dependencies"] + t["project"]["optional-dependencies"]["test"]
else:
    reqs = t["project"]["optional-dependencies"][group]
print(" ".join(reqs))
PYPINS
}
have_pins() {
  $PY - "$@" <<'PYCHK'
import importlib.metadata as m, sys
for req in sys.argv[1:]:
    name, _, ver = req.partition("==")
    try:
        if m.version(name) != ver:
            sys.exit(1)
    except m.PackageNotFoundError:
        sys.exit(1)
PYCHK
}
read -r -a CORE <<< "$(pins core)"
have_pins "${CORE[@]}" || $PY -m pip install -q "${CORE[@]}"
read -r -a BENCH <<< "$(pins bench)"
have_pins "${BENCH[@]}" || $PY -m pip install -q "${BENCH[@]}" \
  || echo "benchmark extras not installed: bench/cdst/gen_families.sh will not run"
