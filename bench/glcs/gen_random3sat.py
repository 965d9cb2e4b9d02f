#!/usr/bin/env python3
"""Writes uniform random 3-SAT instances near the threshold (ratio 4.26).

Usage: gen_random3sat.py OUTDIR [NVARS] [COUNT]
"""
import os
import random
import sys


def write_instance(path, n, seed, ratio=4.26):
    """One instance of n variables and int(n * ratio) clauses from seed."""
    r = random.Random(seed)
    m = int(n * ratio)
    with open(path, "w") as f:
        f.write(f"p cnf {n} {m}\n")
        for _ in range(m):
            vs = r.sample(range(1, n + 1), 3)
            f.write(" ".join(str(v if r.random() < 0.5 else -v) for v in vs) + " 0\n")


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 230
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    os.makedirs(out, exist_ok=True)
    for seed in range(count):
        write_instance(os.path.join(out, f"r3-{n}-{seed}.cnf"), n, seed)


if __name__ == "__main__":
    main()
