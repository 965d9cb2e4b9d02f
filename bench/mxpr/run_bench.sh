#!/bin/bash
# The MaxSAT preprocessor on the shared instances: size before and after,
# preprocessing time, and Debian's toulbar2 solving the original and the
# preprocessed formula (its optimum plus the removed weight must agree).
# Usage: bench/mxpr/run_bench.sh [script] [files...]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DATA=${PALVEX_DATA_DIR:-$ROOT/../shared/data}
BUILD=${BUILD:-$ROOT/build/mxpr-bench}
SCRIPT=${1:-"[u]#[uvsrgVGc]"}
shift || true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVEX_BUILD_PYTHON=OFF -DPALVEX_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j4 --target zk_mxpr > /dev/null
BIN=$BUILD/mxpr_run
LIBS=$(find "$BUILD/framework" "$BUILD/cnf" "$BUILD/sat/glcs" "$BUILD/maxsat/mxpr" -name 'libzk_*.a')
g++ -O2 -std=c++20 -I"$ROOT" "$ROOT/bench/mxpr/mxpr_run.cpp" -o "$BIN" -Wl,--start-group $LIBS -Wl,--end-group -lpthread
if [ $# -eq 0 ]; then
  set -- "$DATA"/maxsat/small/MML10.wcnf "$DATA"/maxsat/weighted/*.wcnf "$DATA"/maxsat/partial/*.wcnf
fi
TMP=$(mktemp -d)
tb() {  # prints "optimum seconds" (or "- seconds" on a time-out)
  local start end opt
  start=$(date +%s.%N)
  opt=$(timeout 60 toulbar2 "$1" 2>/dev/null | awk '/^Optimum:/ {print $2}') || true
  end=$(date +%s.%N)
  echo "${opt:--} $(echo "$end - $start" | bc)"
}
printf "%-44s %7s %7s %7s %7s %8s %7s | %9s %7s | %9s %7s\n" instance vars cls vars' cls' removed pre_s tb_opt tb_s tb'+rem tb'_s
for f in "$@"; do
  out="$TMP/$(basename "$f").pre.wcnf"
  stats=$("$BIN" "$f" "$out" "$SCRIPT" 34) || { echo "$(basename "$f"): preprocessing failed"; continue; }
  read -r v c v2 c2 rem secs <<< "$stats"
  read -r o1 s1 <<< "$(tb "$f")"
  read -r o2 s2 <<< "$(tb "$out")"
  [ "$o2" != "-" ] && o2=$((o2 + rem))
  printf "%-44s %7s %7s %7s %7s %8s %7s | %9s %7.2f | %9s %7.2f\n" "$(basename "$f" | cut -c1-44)" "$v" "$c" "$v2" "$c2" "$rem" "$secs" "$o1" "$s1" "$o2" "$s2"
done
rm -rf "$TMP"
