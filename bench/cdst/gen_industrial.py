#!/usr/bin/env python3
"""Writes a set of industrial-style CNF formulas into a scratch folder:

  fact_*   factoring: an array multiplier (Tseitin) with a*b = N, 1 < a, b;
           N a semiprime (satisfiable) or a prime (unsatisfiable)
  bmc_*    bounded model checking: a random sequential circuit of latches,
           AND and XOR gates unrolled k steps from the zero state, with the
           property "the latch word never equals a target" (a target reached
           by simulation gives a satisfiable file, an unreached one may not)
  plan_*   planning: several agents move on a grid with walls, one cell per
           step, no two agents on one cell or swapping, all at their goals at
           the horizon (horizons below and above the shortest plan)
  sched_*  scheduling: flat random graphs coloured with k colours (exactly one
           colour per vertex as at-least-one plus pairwise at-most-one) and
           open-shop slots (each job's tasks in distinct slots, each machine
           one task per slot)
  miter_*  equivalence checking: a ripple-carry adder against a carry-select
           adder, and an array multiplier a*b against b*a (always unsatisfiable)

Usage: gen_industrial.py <out-dir> [--seed S] [--only PREFIX]
The sizes of the first 23 files are picked so that minisat takes about 1-60 s
on each; a harder tier of 10 (written after them, with random draws after
theirs, so that the first 23 stay as they were) takes minisat or
cryptominisat5 about 30-300 s or more; see bench/README.md."""
import os
import random
import sys


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ksat"))
from gen_bench import Circuit  # noqa: E402  (the Tseitin gates of the ksat set)


class Cnf(Circuit):
    """The ksat set's gates under short names, with constants, multiplexers
    and a writer."""

    def var(self):
        return self.new()

    def add(self, *lits):
        self.cl.append(list(lits))

    @property
    def clauses(self):
        return self.cl

    def const(self, value):
        v = self.var()
        self.add(v if value else -v)
        return v

    def and2(self, a, b):
        return self.AND(a, b)

    def or2(self, a, b):
        return self.OR(a, b)

    def xor2(self, a, b):
        return self.XOR(a, b)

    def mux(self, s, a, b):
        """s ? a : b"""
        o = self.var()
        self.add(-s, -a, o)
        self.add(-s, a, -o)
        self.add(s, -b, o)
        self.add(s, b, -o)
        return o

    def write(self, path, comment):
        with open(path, "w") as f:
            f.write("c %s\np cnf %d %d\n" % (comment, self.n, len(self.cl)))
            for c in self.cl:
                f.write(" ".join(map(str, c)) + " 0\n")


def ripple_add(cnf, a, b, cin=None):
    """len(a) == len(b); returns the sum bits and the carry out."""
    out = []
    c = cin
    for x, y in zip(a, b):
        if c is None:
            out.append(cnf.xor2(x, y))
            c = cnf.and2(x, y)
        else:
            s, c = cnf.full_add(x, y, c)
            out.append(s)
    return out, c


def array_multiply(cnf, a, b):
    """Array multiplier: rows of partial products added by ripple adders."""
    n, m = len(a), len(b)
    acc = [cnf.and2(a[i], b[0]) for i in range(n)]
    result = [acc[0]]
    acc = acc[1:]
    for j in range(1, m):
        row = [cnf.and2(a[i], b[j]) for i in range(n)]
        k = len(acc)  # n - 1 on the first row, then n
        s_bits, carry = ripple_add(cnf, acc, row[:k])
        if k < n:  # the row's top bit meets the carry alone
            top, carry = ripple_add(cnf, row[k:], [carry])
            s_bits += top
        result.append(s_bits[0])
        acc = s_bits[1:] + [carry]
    return result + acc


def fix_word(cnf, bits, value):
    for i, v in enumerate(bits):
        cnf.add(v if (value >> i) & 1 else -v)


def is_prime(n):
    if n < 2:
        return False
    i = 2
    while i * i <= n:
        if n % i == 0:
            return False
        i += 1
    return True


def factoring(n_bits, value):
    """a, b of n_bits each, a*b == value (2n bits), a != 1 and b != 1."""
    cnf = Cnf()
    a = [cnf.var() for _ in range(n_bits)]
    b = [cnf.var() for _ in range(n_bits)]
    p = array_multiply(cnf, a, b)
    fix_word(cnf, p, value)
    cnf.add(*a[1:])  # a > 1
    cnf.add(*b[1:])  # b > 1
    return cnf


def random_prime(rng, bits):
    while True:
        x = rng.randrange(1 << (bits - 1), 1 << bits) | 1
        if is_prime(x):
            return x


def bmc(rng, bits, steps, width, reach):
    """An accumulator circuit: a register of `bits` latches starts at zero and
    adds x_t * C_t each step, x_t a free input word of `width` bits and C_t a
    fixed odd constant (shifted copies of C_t selected by the input bits, one
    ripple adder each). Property: the register never holds the target. The
    target is a value reached by simulation (reach=True: satisfiable) or one
    reached only after one more step (most often unreachable within the bound)."""
    mask = (1 << bits) - 1
    consts = [rng.randrange(1 << bits) | 1 for _ in range(steps + 1)]
    acc = 0
    for t in range(steps if reach else steps + 1):
        acc = (acc + rng.randrange(1, 1 << width) * consts[t]) & mask
    cnf = Cnf()
    zero = cnf.const(0)
    cur = [zero] * bits
    hits = []
    for t in range(steps + 1):
        if t > 0:
            hit = cnf.var()  # hit -> the register equals the target
            for i in range(bits):
                cnf.add(-hit, cur[i] if (acc >> i) & 1 else -cur[i])
            hits.append(hit)
        if t == steps:
            break
        x = [cnf.var() for _ in range(width)]
        for i in range(width):
            c = (consts[t] << i) & mask
            addend = [x[i] if (c >> j) & 1 else zero for j in range(bits)]
            cur, _ = ripple_add(cnf, cur, addend)
    cnf.add(*hits)  # the bad state is reached at some step
    return cnf


def shortest(free, s, g):
    """Steps from s to g through the free cells (breadth first)."""
    cells, dist, todo = set(free), {s: 0}, [s]
    for c in todo:
        for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            n = (c[0] + d[0], c[1] + d[1])
            if n in cells and n not in dist:
                dist[n] = dist[c] + 1
                todo.append(n)
    return dist.get(g, len(free))


def grid_plan(rng, size, agents, wall_rate, slack):
    cells = [(x, y) for x in range(size) for y in range(size)]
    walls = set(c for c in cells if rng.random() < wall_rate)
    free = [c for c in cells if c not in walls]
    rng.shuffle(free)
    starts, goals = free[:agents], rng.sample(free, agents)
    horizon = max(shortest(free, s, g) for s, g in zip(starts, goals)) + slack
    cnf = Cnf()
    at = {}
    for a in range(agents):
        for t in range(horizon + 1):
            for c in free:
                at[a, c, t] = cnf.var()
    idx = set(free)

    def nbrs(c):
        x, y = c
        out = [c]
        for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            n = (x + d[0], y + d[1])
            if n in idx:
                out.append(n)
        return out

    for a in range(agents):
        cnf.add(at[a, starts[a], 0])
        cnf.add(at[a, goals[a], horizon])
        for t in range(horizon + 1):
            cnf.add(*[at[a, c, t] for c in free])
            for i in range(len(free)):
                for j in range(i + 1, len(free)):
                    cnf.add(-at[a, free[i], t], -at[a, free[j], t])
            if t < horizon:
                for c in free:
                    cnf.add(-at[a, c, t], *[at[a, n, t + 1] for n in nbrs(c)])
    for t in range(horizon + 1):
        for c in free:
            for a in range(agents):
                for b in range(a + 1, agents):
                    cnf.add(-at[a, c, t], -at[b, c, t])
                    if t < horizon:  # no swaps along an edge
                        for n in nbrs(c):
                            if n != c:
                                cnf.add(-at[a, c, t], -at[b, n, t], -at[a, n, t + 1], -at[b, c, t + 1])
    return cnf


def colouring_random(rng, vertices, edges, k):
    cnf = Cnf()
    col = [[cnf.var() for _ in range(k)] for _ in range(vertices)]
    es = set()
    while len(es) < edges:
        u, v = rng.sample(range(vertices), 2)
        es.add((min(u, v), max(u, v)))
    for v in range(vertices):
        cnf.add(*col[v])
        for i in range(k):
            for j in range(i + 1, k):
                cnf.add(-col[v][i], -col[v][j])
    for u, v in sorted(es):
        for i in range(k):
            cnf.add(-col[u][i], -col[v][i])
    return cnf


def open_shop(rng, jobs, machines, slots, density):
    """Task (j, m) exists with probability density; each task takes one slot;
    a job does one task per slot, a machine serves one task per slot."""
    tasks = [(j, m) for j in range(jobs) for m in range(machines) if rng.random() < density]
    cnf = Cnf()
    x = {(t, s): cnf.var() for t in tasks for s in range(slots)}
    for t in tasks:
        cnf.add(*[x[t, s] for s in range(slots)])
    for s in range(slots):
        for key in [lambda t: t[0], lambda t: t[1]]:
            groups = {}
            for t in tasks:
                groups.setdefault(key(t), []).append(t)
            for g in groups.values():
                for i in range(len(g)):
                    for k in range(i + 1, len(g)):
                        cnf.add(-x[g[i], s], -x[g[k], s])
    return cnf


def adder_miter(n, block):
    cnf = Cnf()
    a = [cnf.var() for _ in range(n)]
    b = [cnf.var() for _ in range(n)]
    s1, c1 = ripple_add(cnf, a, b)
    # carry-select: blocks computed for carry-in 0 and 1, selected by the carry
    s2 = []
    carry = None
    for lo in range(0, n, block):
        xa, xb = a[lo:lo + block], b[lo:lo + block]
        if carry is None:
            s, carry = ripple_add(cnf, xa, xb)
            s2 += s
            continue
        s0, k0 = ripple_add(cnf, xa, xb, cnf.const(0))
        s1b, k1 = ripple_add(cnf, xa, xb, cnf.const(1))
        s2 += [cnf.mux(carry, u, v) for u, v in zip(s1b, s0)]
        carry = cnf.mux(carry, k1, k0)
    diffs = [cnf.xor2(u, v) for u, v in zip(s1 + [c1], s2 + [carry])]
    cnf.add(*diffs)
    return cnf


def mult_miter(n):
    cnf = Cnf()
    a = [cnf.var() for _ in range(n)]
    b = [cnf.var() for _ in range(n)]
    p = array_multiply(cnf, a, b)
    q = array_multiply(cnf, b, a)
    cnf.add(*[cnf.xor2(u, v) for u, v in zip(p, q)])
    return cnf


def family(rng):
    """(name, builder) pairs, each builder a function of no arguments."""
    out = []
    # factoring: semiprimes of two primes of about n bits, and primes of 2n bits
    for n, k in ((18, 0), (20, 1), (21, 2)):
        p, q = random_prime(rng, n - 1), random_prime(rng, n - 1)
        out.append(("fact_semi_%d_%d" % (n, k), lambda n=n, v=p * q: factoring(n, v)))
    for n, k in ((17, 0), (18, 1), (19, 2)):
        v = random_prime(rng, 2 * n - 2)
        out.append(("fact_prime_%d_%d" % (n, k), lambda n=n, v=v: factoring(n, v)))
    # bounded model checking of accumulator circuits
    for bits, k, w, reach in ((30, 4, 7, True), (28, 4, 7, True), (25, 4, 6, False), (26, 4, 6, False)):
        seed = rng.randrange(1 << 30)
        out.append(("bmc_%s_%d_%dx%d" % ("sat" if reach else "u", bits, k, w),
                    lambda bits=bits, k=k, w=w, reach=reach, seed=seed: bmc(random.Random(seed), bits, k, w, reach)))
    # multi-agent grid planning, below and at the needed horizon
    for size, agents, slack in ((8, 30, 0), (8, 32, 1), (9, 40, 1), (8, 42, 0)):
        seed = rng.randrange(1 << 30)
        out.append(("plan_%d_%d_s%d" % (size, agents, slack),
                    lambda size=size, agents=agents, slack=slack, seed=seed:
                    grid_plan(random.Random(seed), size, agents, 0.15, slack)))
    # scheduling: colouring near the threshold and open-shop slots
    for v, e, k in ((150, 690, 4), (170, 780, 4), (60, 490, 6), (62, 500, 6)):
        seed = rng.randrange(1 << 30)
        out.append(("sched_col_%d_%d_%d" % (v, e, k),
                    lambda v=v, e=e, k=k, seed=seed: colouring_random(random.Random(seed), v, e, k)))
    for j, m, s in ((12, 12, 10), (11, 11, 9)):
        seed = rng.randrange(1 << 30)
        out.append(("sched_shop_%d_%d_%d" % (j, m, s),
                    lambda j=j, m=m, s=s, seed=seed: open_shop(random.Random(seed), j, m, s, 0.7)))
    # equivalence-checking miters
    for n, blk in ((512, 32),):
        out.append(("miter_add_%d_%d" % (n, blk), lambda n=n, blk=blk: adder_miter(n, blk)))
    for n in (7, 8):
        out.append(("miter_mul_%d" % n, lambda n=n: mult_miter(n)))
    # the harder tier (drawn after the files above, which it leaves as they
    # were): sizes at which minisat or cryptominisat5 needs about 30-300 s
    # (an open shop of 14 jobs, 14 machines and 12 slots stopped all three
    # solvers at 300 s and is left out)
    for n, k in ((23, 3), (24, 4)):
        p, q = random_prime(rng, n - 1), random_prime(rng, n - 1)
        out.append(("fact_semi_%d_%d" % (n, k), lambda n=n, v=p * q: factoring(n, v)))
    for n, k in ((20, 3), (21, 4)):
        v = random_prime(rng, 2 * n - 2)
        out.append(("fact_prime_%d_%d" % (n, k), lambda n=n, v=v: factoring(n, v)))
    for bits, k, w, reach in ((32, 4, 7, True), (28, 4, 6, False), (30, 4, 6, False)):
        seed = rng.randrange(1 << 30)
        out.append(("bmc_%s_%d_%dx%d" % ("sat" if reach else "u", bits, k, w),
                    lambda bits=bits, k=k, w=w, reach=reach, seed=seed: bmc(random.Random(seed), bits, k, w, reach)))
    for v, e, k in ((200, 930, 4), (70, 590, 6)):
        seed = rng.randrange(1 << 30)
        out.append(("sched_col_%d_%d_%d" % (v, e, k),
                    lambda v=v, e=e, k=k, seed=seed: colouring_random(random.Random(seed), v, e, k)))
    for n in (9,):
        out.append(("miter_mul_%d" % n, lambda n=n: mult_miter(n)))
    return out


def main():
    args = sys.argv[1:]
    seed, only = 2026, ""
    if "--seed" in args:
        i = args.index("--seed")
        seed = int(args[i + 1])
        del args[i:i + 2]
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    for name, build in family(rng):
        if not name.startswith(only):
            continue
        cnf = build()
        path = os.path.join(out, name + ".cnf")
        cnf.write(path, "%s seed %d" % (name, seed))
        print("%-28s %8d vars %9d clauses" % (name, cnf.n, len(cnf.clauses)))


if __name__ == "__main__":
    main()
