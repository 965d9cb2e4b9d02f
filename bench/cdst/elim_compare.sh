#!/usr/bin/env bash
# Wall time of cdst_run with the elimination family at its defaults, with it
# switched off, with the extra removal techniques switched on, and of minisat,
# per CNF file and in total (a timeout counts as its limit).
# Usage: elim_compare.sh <cdst_run> <timeout-seconds> <file-or-dir>...
set -u
bin=$1; limit=$2; shift 2
files=()
for p in "$@"; do
  if [ -d "$p" ]; then files+=("$p"/*.cnf); else files+=("$p"); fi
done
run() {  # prints seconds and exit code
  local s e rc
  s=$(date +%s.%N)
  timeout "$limit" "$@" >/dev/null 2>&1; rc=$?
  e=$(date +%s.%N)
  printf "%.2f %d" "$(echo "$e - $s" | bc)" "$rc"
}
# minisat's result file goes to a scratch folder of this run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf "%-26s %14s %14s %14s %14s\n" instance default elim_off extras minisat
tot=(0 0 0 0)
for f in "${files[@]}"; do
  read -r a ra <<<"$(run "$bin" "$f" -q)"
  read -r b rb <<<"$(run "$bin" "$f" cdst.elim_use=false -q)"
  read -r c rc <<<"$(run "$bin" "$f" cdst.block_use=true cdst.cover_use=true cdst.instantiate=true -q)"
  read -r d rd <<<"$(run minisat -verb=0 "$f" "$scratch/minisat.out")"
  printf "%-26s %8s (%3d) %8s (%3d) %8s (%3d) %8s (%3d)\n" "$(basename "$f")" "$a" "$ra" "$b" "$rb" "$c" "$rc" "$d" "$rd"
  tot=("$(echo "${tot[0]} + $a" | bc)" "$(echo "${tot[1]} + $b" | bc)" "$(echo "${tot[2]} + $c" | bc)" "$(echo "${tot[3]} + $d" | bc)")
done
printf "%-26s %14s %14s %14s %14s\n" TOTAL "${tot[0]}" "${tot[1]}" "${tot[2]}" "${tot[3]}"
