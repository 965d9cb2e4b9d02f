#!/bin/bash
# Writes the generated benchmark set of ksat: random 3-SAT near the threshold,
# pigeonhole, parity, Tseitin and graph colouring formulas (cnfgen).
# Usage: bench/ksat/gen_bench.sh <outdir>
set -e
OUT=${1:-/tmp/ksat_bench}
mkdir -p "$OUT"
g() { local name=$1; shift; cnfgen -q -S 7 "$@" > "$OUT/$name.cnf"; }
for n in 200 250 300; do for s in 1 2 3; do cnfgen -q -S $s randkcnf 3 $n $((n * 426 / 100)) > "$OUT/r3-$n-$s.cnf"; done; done
g php-8 php 9 8
g php-9 php 10 9
g parity-9 parity 9
g parity-11 parity 11
g tseitin-gnd40 tseitin randomodd gnd 40 4
g tseitin-gnd60 tseitin randomodd gnd 60 4
g tseitin-grid-sat tseitin randomeven grid 6 6
g kcolor3-gnm70 kcolor 3 gnm 70 160
g kcolor4-gnm60 kcolor 4 gnm 60 260
g kcolor3-gnm120 kcolor 3 gnm 120 250
echo "$OUT"
