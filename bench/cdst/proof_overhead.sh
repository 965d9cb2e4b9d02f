#!/usr/bin/env bash
# Cost of proofs: wall time and peak memory of cdst_run on a few unsatisfiable
# benchmark files without proof, writing DRAT / LRAT files, and with the
# internal checkers on.
# usage: bench/cdst/proof_overhead.sh <build-dir> [files...]
set -u
build=${1:?build directory}
shift
run=$build/sat/cdst/cdst_run
data=${PALVEX_DATA_DIR:-/work/shared/data}
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$data/sat/unsat/pigeon-hole/hole8.cnf" "$data/sat/unsat/dubois/dubois50.cnf"
         "$data/sat/unsat/bf/bf0432-007.cnf" "$data/sat/unsat/pigeon-hole/hole9.cnf")
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
modes=("plain|"
       "drat|cdst.proof_file=$out/p cdst.binary_mode=true"
       "lrat|cdst.proof_file=$out/p cdst.binary_mode=true cdst.lrat_use=true"
       "check|cdst.check_internal=true cdst.check_proof=true"
       "check-lrat|cdst.check_internal=true cdst.check_proof=true cdst.lrat_use=true")
printf '%-22s %-11s %6s %9s %10s %12s\n' file mode exit seconds max_kb proof_bytes
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "missing $f" >&2; continue; }
  for m in "${modes[@]}"; do
    name=${m%%|*}
    opts=${m#*|}
    rm -f "$out/p"
    # shellcheck disable=SC2086
    /usr/bin/time -v "$run" "$f" $opts -q >/dev/null 2>"$out/time"
    rc=$?
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/time")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time")
    bytes=$( [ -f "$out/p" ] && stat -c %s "$out/p" || echo -)
    printf '%-22s %-11s %6s %9s %10s %12s\n' "$(basename "$f")" "$name" "$rc" "$secs" "$kb" "$bytes"
  done
done
