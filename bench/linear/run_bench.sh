#!/usr/bin/env bash
# Times the LINR dual simplex (bench driver linr_solve) beside Debian's
# glpsol --simplex and clp -dualsimplex on the netlib LPs; prints each
# time (best of three wall-clock runs, milliseconds, whole process) and the
# ratios LINR/glpsol and LINR/clp, and the objective values side by side.
# Usage: bench/linear/run_bench.sh [build-dir]   (default build/dev)
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
data="$root/../shared/data/lp/netlib"
cmake --build "$build" --target linr_solve -j3 >/dev/null
solver="$build/bench/linear/linr_solve"

best_ms() {  # best of three wall-clock times of a command, in ms
    local best=""
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s%N)
        local ms=$(( (t1 - t0) / 1000 ))
        if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.2f", us / 1000.0 }'
}

printf "%-10s %10s %10s %10s %8s %8s  %-18s %-18s %-18s\n" model linr_ms glpsol_ms clp_ms r_glpk r_clp linr_z glpk_z clp_z
tl=0; tg=0; tc=0
for f in "$data"/*.mps; do
    b=$(basename "$f" .mps)
    ml=$(best_ms "$solver" "$f")
    mg=$(best_ms glpsol --simplex --mps "$f")
    mc=$(best_ms clp "$f" -dualsimplex)
    zl=$("$solver" "$f" 2>/dev/null | tail -1 | awk '{print $2}')
    zg=$(glpsol --simplex --mps "$f" 2>/dev/null | awk '/obj =/ {for (i = 1; i + 2 <= NF; ++i) if ($i == "obj" && $(i + 1) == "=") z = $(i + 2)} END {print z}' || true)
    zc=$(clp "$f" -dualsimplex 2>/dev/null | awk '/^Optimal objective/ {print $3}' || true)
    printf "%-10s %10s %10s %10s %8.2f %8.2f  %-18s %-18s %-18s\n" "$b" "$ml" "$mg" "$mc" \
        "$(awk -v a="$ml" -v b="$mg" 'BEGIN{print a/b}')" "$(awk -v a="$ml" -v b="$mc" 'BEGIN{print a/b}')" "$zl" "$zg" "$zc"
    tl=$(awk -v a="$tl" -v b="$ml" 'BEGIN{print a+b}')
    tg=$(awk -v a="$tg" -v b="$mg" 'BEGIN{print a+b}')
    tc=$(awk -v a="$tc" -v b="$mc" 'BEGIN{print a+b}')
done
printf "%-10s %10.2f %10.2f %10.2f %8.2f %8.2f\n" total "$tl" "$tg" "$tc" \
    "$(awk -v a="$tl" -v b="$tg" 'BEGIN{print a/b}')" "$(awk -v a="$tl" -v b="$tc" 'BEGIN{print a/b}')"
