#!/usr/bin/env python3
"""Writes generated CNF benchmark instances: random 3-SAT near the threshold,
pigeonhole and parity (xor chains). Usage: gen_cnf.py <outdir> [scale]"""
import os
import random
import sys


def write(path, nvars, clauses):
    with open(path, "w") as f:
        f.write("p cnf %d %d\n" % (nvars, len(clauses)))
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def random3(n, ratio, seed):
    rnd = random.Random(seed)
    m = int(round(n * ratio))
    cls = []
    for _ in range(m):
        vs = rnd.sample(range(1, n + 1), 3)
        cls.append([v if rnd.random() < 0.5 else -v for v in vs])
    return n, cls


def pigeonhole(holes):
    p = holes + 1
    var = lambda i, j: i * holes + j + 1
    cls = [[var(i, j) for j in range(holes)] for i in range(p)]
    for j in range(holes):
        for a in range(p):
            for b in range(a + 1, p):
                cls.append([-var(a, j), -var(b, j)])
    return p * holes, cls


def xor_clauses(vs, parity):
    # clauses of x1 ^ ... ^ xk = parity over k <= 3 variables
    out = []
    k = len(vs)
    for mask in range(1 << k):
        signs = [(mask >> i) & 1 for i in range(k)]
        if sum(signs) % 2 != parity:
            out.append([-v if s else v for v, s in zip(vs, signs)])
    return out


def parity_chain(n, seed, sat):
    """Two xor chains over the same n inputs; the totals differ when unsat."""
    rnd = random.Random(seed)
    nv = n
    cls = []

    def chain(order):
        nonlocal nv
        acc = order[0]
        for x in order[1:]:
            nv += 1
            cls.extend(xor_clauses([acc, x, nv], 0))
            acc = nv
        return acc

    a = chain(list(range(1, n + 1)))
    order = list(range(1, n + 1))
    rnd.shuffle(order)
    b = chain(order)
    cls.extend(xor_clauses([a, b], 0 if sat else 1))
    return nv, cls


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    os.makedirs(out, exist_ok=True)
    for n in (int(150 * scale), int(200 * scale), int(250 * scale)):
        for s in range(4):
            write(os.path.join(out, "r3_%d_%d.cnf" % (n, s)), *random3(n, 4.26, 1000 * n + s))
    for h in (8, 9, 10):
        write(os.path.join(out, "php_%d.cnf" % h), *pigeonhole(h))
    for n in (int(40 * scale), int(60 * scale)):
        write(os.path.join(out, "xor_%d_unsat.cnf" % n), *parity_chain(n, n, False))
        write(os.path.join(out, "xor_%d_sat.cnf" % n), *parity_chain(n, n, True))


if __name__ == "__main__":
    main()
