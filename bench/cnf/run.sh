#!/bin/bash
# Reader and writer throughput on a large random 3-CNF (and the public files).
# Usage: bench/cnf/run.sh [build-dir]   (default build/h-cnf; zk_cnf must be built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/h-cnf}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -I"$root" "$root/bench/cnf/read_write_bench.cpp" \
    "$build/cnf/libzk_cnf.a" "$build/framework/libzk_framework.a" -lpthread -o "$work/bench"

python3 - "$work/big.cnf" <<'PY'
import random, sys
random.seed(7)
n, m = 1_000_000, 4_200_000
with open(sys.argv[1], "w") as f:
    f.write(f"p cnf {n} {m}\n")
    for _ in range(m):
        a, b, c = random.sample(range(1, n + 1), 3)
        f.write(f"{a if random.random() < .5 else -a} {b if random.random() < .5 else -b} "
                f"{c if random.random() < .5 else -c} 0\n")
PY
ls -l "$work/big.cnf"
/usr/bin/time -v "$work/bench" "$work/big.cnf" "$work/out" 2>&1 | grep -E 'parsed=|Maximum resident|Elapsed'
for f in "$root"/../shared/data/sat/sat/f/*.cnf; do
    [ -e "$f" ] && "$work/bench" "$f" "$work/f_out"
done
