#!/usr/bin/env python3
"""Writes a uniform random 3-SAT formula in DIMACS: gen_random3sat.py VARS RATIO SEED > out.cnf"""
import random
import sys


def main() -> None:
    n, ratio, seed = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    m = int(round(n * ratio))
    print(f"p cnf {n} {m}")
    for _ in range(m):
        vs = rng.sample(range(1, n + 1), 3)
        print(" ".join(str(v if rng.random() < 0.5 else -v) for v in vs), 0)


if __name__ == "__main__":
    main()
