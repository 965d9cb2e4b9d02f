#!/usr/bin/env bash
# Writes the family benchmark set with cnfgen (pip install cnfgen): random
# 3-SAT near the threshold (250-400 variables), pigeonhole, parity principle,
# Tseitin formulas on random 4-regular graphs and 3/4-colouring of random
# graphs near the colourability threshold. Fixed seeds, so the set is the
# same on every run. Usage: gen_families.sh <outdir>
set -euo pipefail
out=${1:?usage: gen_families.sh <outdir>}
mkdir -p "$out"
g() { local name=$1; shift; cnfgen -q -S "$SEED" "$@" > "$out/$name.cnf"; }
for n in 250 300 350 400; do
  m=$(python3 -c "print(round($n*4.26))")
  for s in 1 2 3; do SEED=$((n * 10 + s)) g "r3_${n}_$s" randkcnf 3 "$n" "$m"; done
done
for h in 7 8 9; do SEED=1 g "php_$((h + 1))_$h" php $((h + 1)) "$h"; done
for n in 9 11 13; do SEED=1 g "parity_$n" parity "$n"; done
for n in 18 20 22 24; do SEED=$n g "tseitin_$n" tseitin "$n" 4; done
for s in 1 2 3; do SEED=$s g "col3_200_$s" kcolor 3 gnm 200 466; done
for s in 1 2; do SEED=$s g "col4_100_$s" kcolor 4 gnm 100 420; done
