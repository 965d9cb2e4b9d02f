"""Seeded generators of larger LPs in free MPS form for the simplex benchmarks:
sparse transportation, multicommodity flow and multi-period production
(staircase) models of a few thousand rows. Every model has high-cost
overflow columns, so it is feasible and bounded whatever the random draw.
"""
import random


def write_mps(path, name, rows, cols):
    """rows: list of (name, sense 'E'/'L'/'G', rhs); cols: list of (name, cost, [(row, value)], upper or None)."""
    with open(path, "w") as f:
        f.write("NAME %s\nROWS\n N obj\n" % name)
        for r, sense, _ in rows:
            f.write(" %s %s\n" % (sense, r))
        f.write("COLUMNS\n")
        for c, cost, entries, _ in cols:
            if cost:
                f.write(" %s obj %.12g\n" % (c, cost))
            for r, v in entries:
                f.write(" %s %s %.12g\n" % (c, r, v))
        f.write("RHS\n")
        for r, _, rhs in rows:
            if rhs:
                f.write(" RHS %s %.12g\n" % (r, rhs))
        bounded = [(c, u) for c, _, _, u in cols if u is not None]
        if bounded:
            f.write("BOUNDS\n")
            for c, u in bounded:
                f.write(" UP BND %s %.12g\n" % (c, u))
        f.write("ENDATA\n")


def transportation(path, sources, sinks, links, seed):
    """Each source ships to `links` random sinks; each sink may buy its demand at a penalty."""
    rnd = random.Random(seed)
    demand = [rnd.randint(10, 100) for _ in range(sinks)]
    total = sum(demand)
    supply = [rnd.randint(10, 100) for _ in range(sources)]
    scale = 1.2 * total / sum(supply)
    rows = [("S%d" % i, "L", round(supply[i] * scale)) for i in range(sources)]
    rows += [("D%d" % j, "G", demand[j]) for j in range(sinks)]
    cols = []
    for i in range(sources):
        for j in sorted(set(rnd.sample(range(sinks), links)) | {i % sinks}):
            cols.append(("x%d_%d" % (i, j), rnd.randint(1, 50), [("S%d" % i, 1), ("D%d" % j, 1)], None))
    for j in range(sinks):
        cols.append(("buy%d" % j, 1000, [("D%d" % j, 1)], None))
    write_mps(path, "TRANSP", rows, cols)


def multicommodity(path, nodes, arcs_per_node, commodities, seed):
    """Commodity k sends its demand from s_k to t_k over capacitated arcs shared by all commodities;
    a direct overflow arc per commodity at a high cost keeps the model feasible."""
    rnd = random.Random(seed)
    arcs = set()
    for u in range(nodes):
        arcs.add((u, (u + 1) % nodes))
        for v in rnd.sample(range(nodes), arcs_per_node):
            if v != u:
                arcs.add((u, v))
    arcs = sorted(arcs)
    pairs = []
    for _ in range(commodities):
        s, t = rnd.sample(range(nodes), 2)
        pairs.append((s, t, rnd.randint(5, 30)))
    rows = []
    for k, (s, t, d) in enumerate(pairs):
        for n in range(nodes):
            rows.append(("N%d_%d" % (k, n), "E", d if n == s else -d if n == t else 0))
    cap = {}
    for a, (u, v) in enumerate(arcs):
        cap[a] = rnd.randint(10, 60)
        rows.append(("C%d" % a, "L", cap[a]))
    cols = []
    for k in range(commodities):
        for a, (u, v) in enumerate(arcs):
            cols.append(("f%d_%d" % (k, a), rnd.randint(1, 20),
                         [("N%d_%d" % (k, u), 1), ("N%d_%d" % (k, v), -1), ("C%d" % a, 1)], None))
        s, t, _ = pairs[k]
        cols.append(("over%d" % k, 5000, [("N%d_%d" % (k, s), 1), ("N%d_%d" % (k, t), -1)], None))
    write_mps(path, "MCF", rows, cols)


def staircase(path, periods, products, resources, seed):
    """Production planning over periods: stock balance rows tie each period to the next (a staircase),
    shared resource rows cap each period's production; demand can be bought in at a premium."""
    rnd = random.Random(seed)
    use = [[rnd.choice([0, 0, rnd.randint(1, 5)]) for _ in range(resources)] for _ in range(products)]
    for p in range(products):
        if not any(use[p]):
            use[p][p % resources] = 1
    rows, cols = [], []
    for t in range(periods):
        for p in range(products):
            rows.append(("B%d_%d" % (t, p), "E", rnd.randint(0, 40)))
        for r in range(resources):
            rows.append(("R%d_%d" % (t, r), "L", rnd.randint(100, 400)))
    for t in range(periods):
        for p in range(products):
            entries = [("B%d_%d" % (t, p), 1)] + [("R%d_%d" % (t, r), use[p][r]) for r in range(resources)
                                                 if use[p][r]]
            cols.append(("make%d_%d" % (t, p), rnd.randint(5, 25), entries, 80))
            stock = [("B%d_%d" % (t, p), -1)]
            if t + 1 < periods:
                stock.append(("B%d_%d" % (t + 1, p), 1))
            cols.append(("keep%d_%d" % (t, p), rnd.randint(1, 4), stock, None))
            cols.append(("buy%d_%d" % (t, p), 200, [("B%d_%d" % (t, p), 1)], None))
    write_mps(path, "STAIR", rows, cols)


# The generated set: (file name, generator, arguments); rows in the comments.
MODELS = [
    ("transp_1500x1500.mps", transportation, (1500, 1500, 8, 11)),      # 3000 rows
    ("mcf_150n_20k.mps", multicommodity, (150, 4, 20, 12)),             # ~3700 rows
    ("stair_60t_40p_10r.mps", staircase, (60, 40, 10, 13)),             # 3000 rows
    ("transp_3000x2000.mps", transportation, (3000, 2000, 5, 14)),      # 5000 rows
]


def generate(folder):
    import os
    paths = []
    for name, fn, args in MODELS:
        p = os.path.join(folder, name)
        fn(p, *args)
        paths.append(p)
    return paths
