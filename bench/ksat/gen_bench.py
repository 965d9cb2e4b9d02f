#!/usr/bin/env python3
"""Writes the generated benchmark set of ksat without outside generators:
random 3-SAT near the threshold, pigeonhole, the parity principle, Tseitin
formulas on random 4-regular graphs and a grid, graph colouring, circuit
miters (adder associativity, multiplier commutativity) and random formulas
with equivalent variable copies.

Usage: gen_bench.py <outdir>"""
import itertools
import os
import random
import sys


def write(out, name, nvars, clauses):
    with open(os.path.join(out, name + ".cnf"), "w") as f:
        f.write("p cnf %d %d\n" % (nvars, len(clauses)))
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def random_ksat(n, m, k, rng):
    out = []
    for _ in range(m):
        vs = rng.sample(range(1, n + 1), k)
        out.append([v if rng.random() < 0.5 else -v for v in vs])
    return out


def pigeonhole(n):
    x = lambda p, h: p * n + h + 1
    cl = [[x(p, h) for h in range(n)] for p in range(n + 1)]
    for h in range(n):
        for p, q in itertools.combinations(range(n + 1), 2):
            cl.append([-x(p, h), -x(q, h)])
    return (n + 1) * n, cl


def parity_principle(n):
    """A perfect matching of K_n for odd n (unsatisfiable)."""
    edges = {}
    for i, j in itertools.combinations(range(n), 2):
        edges[(i, j)] = len(edges) + 1
    cl = []
    for v in range(n):
        inc = [edges[(min(v, u), max(v, u))] for u in range(n) if u != v]
        cl.append(inc)
        for a, b in itertools.combinations(inc, 2):
            cl.append([-a, -b])
    return len(edges), cl


def xor_clauses(vs, rhs):
    cl = []
    for signs in itertools.product([1, -1], repeat=len(vs)):
        # The clause excludes the assignment making every literal false.
        vals = [s < 0 for s in signs]
        if sum(vals) % 2 != rhs:
            cl.append([s * v for s, v in zip(signs, vs)])
    return cl


def random_regular(n, d, rng):
    while True:
        stubs = [v for v in range(n) for _ in range(d)]
        rng.shuffle(stubs)
        edges = set()
        ok = True
        for i in range(0, len(stubs), 2):
            a, b = stubs[i], stubs[i + 1]
            if a == b or (min(a, b), max(a, b)) in edges:
                ok = False
                break
            edges.add((min(a, b), max(a, b)))
        if ok:
            return sorted(edges)


def tseitin(n_vertices, edges, charge):
    var = {e: i + 1 for i, e in enumerate(edges)}
    cl = []
    for v in range(n_vertices):
        inc = [var[e] for e in edges if v in e]
        cl += xor_clauses(inc, charge[v])
    return len(edges), cl


def grid_edges(w, h):
    edges = []
    for y in range(h):
        for x in range(w):
            v = y * w + x
            if x + 1 < w:
                edges.append((v, v + 1))
            if y + 1 < h:
                edges.append((v, v + w))
    return edges


def kcolor(k, n, m, rng):
    edges = set()
    while len(edges) < m:
        a, b = rng.sample(range(n), 2)
        edges.add((min(a, b), max(a, b)))
    x = lambda v, c: v * k + c + 1
    cl = [[x(v, c) for c in range(k)] for v in range(n)]
    for v in range(n):
        for c, d in itertools.combinations(range(k), 2):
            cl.append([-x(v, c), -x(v, d)])
    for a, b in sorted(edges):
        for c in range(k):
            cl.append([-x(a, c), -x(b, c)])
    return n * k, cl


class Circuit:
    def __init__(self):
        self.n = 0
        self.cl = []

    def new(self):
        self.n += 1
        return self.n

    def AND(self, a, b):
        g = self.new()
        self.cl += [[-g, a], [-g, b], [g, -a, -b]]
        return g

    def XOR(self, a, b):
        g = self.new()
        self.cl += [[-g, a, b], [-g, -a, -b], [g, -a, b], [g, a, -b]]
        return g

    def OR(self, a, b):
        return -self.AND(-a, -b)

    def full_add(self, a, b, c):
        t = self.XOR(a, b)
        s = self.XOR(t, c)
        carry = self.OR(self.AND(a, b), self.AND(t, c))
        return s, carry

    def add(self, xs, ys):
        out, c = [], None
        for a, b in zip(xs, ys):
            if c is None:
                out.append(self.XOR(a, b))
                c = self.AND(a, b)
            else:
                s, c = self.full_add(a, b, c)
                out.append(s)
        return out  # modulo 2^n

    def mul(self, xs, ys):
        n = len(xs)
        acc = [self.AND(xs[0], y) for y in ys]
        for i in range(1, n):
            row = [self.AND(xs[i], ys[j]) for j in range(n - i)]
            acc = acc[:i] + self.add(acc[i:], row)
        return acc

    def miter(self, us, vs):
        diffs = [self.XOR(u, v) for u, v in zip(us, vs)]
        self.cl.append(diffs)


def adder_miter(n):
    c = Circuit()
    a = [c.new() for _ in range(n)]
    b = [c.new() for _ in range(n)]
    d = [c.new() for _ in range(n)]
    c.miter(c.add(c.add(a, b), d), c.add(a, c.add(b, d)))
    return c.n, c.cl


def mult_miter(n):
    c = Circuit()
    a = [c.new() for _ in range(n)]
    b = [c.new() for _ in range(n)]
    c.miter(c.mul(a, b), c.mul(b, a))
    return c.n, c.cl


def equivalent_copies(n, m, rng, copies=2):
    cl = random_ksat(n, m, 3, rng)
    nv = n * copies
    out = []
    for v in range(1, n + 1):
        for k in range(1, copies):
            w = v + k * n
            out += [[-v, w], [v, -w]]
    for c in cl:
        out.append([l + (1 if l > 0 else -1) * rng.randrange(copies) * n for l in c])
    return nv, out


def main():
    if len(sys.argv) > 1 and sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/ksat_bench"
    os.makedirs(out, exist_ok=True)
    for n in (200, 250, 300):
        for s in (1, 2, 3):
            write(out, "r3-%d-%d" % (n, s), n, random_ksat(n, n * 426 // 100, 3, random.Random(s)))
    for n in (8, 9):
        write(out, "php-%d" % n, *pigeonhole(n))
    for n in (9, 11):
        write(out, "parity-%d" % n, *parity_principle(n))
    # Tseitin formulas on expanders are exponentially hard for resolution:
    # 20 and 24 vertices are within reach of every solver compared here.
    for n in (20, 24):
        rng = random.Random(7 + n)
        edges = random_regular(n, 4, rng)
        charge = [0] * n
        charge[0] = 1
        write(out, "tseitin-gnd%d" % n, *tseitin(n, edges, charge))
    edges = grid_edges(6, 6)
    write(out, "tseitin-grid-sat", *tseitin(36, edges, [1, 1] + [0] * 34))
    write(out, "kcolor3-gnm70", *kcolor(3, 70, 160, random.Random(7)))
    write(out, "kcolor4-gnm60", *kcolor(4, 60, 260, random.Random(7)))
    write(out, "kcolor3-gnm120", *kcolor(3, 120, 250, random.Random(7)))
    for n in (16, 24):
        write(out, "adder-assoc-%d" % n, *adder_miter(n))
    for n in (7, 8):
        write(out, "mult-comm-%d" % n, *mult_miter(n))
    for s in (1, 2):
        write(out, "equiv-copies-%d" % s, *equivalent_copies(250, 1050, random.Random(s), 3))
    print(out)


if __name__ == "__main__":
    main()
