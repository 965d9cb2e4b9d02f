#!/usr/bin/env python3
"""Tarvos MIP solver beside cbc (one thread) on generated MIP families and
the shared MIPLIB 3 models, each solved with the same time limit in the same
run:

- set partitioning with many columns (a planted partition keeps each one
  feasible; every column covers 2..6 random rows at a cost that grows with
  its size);
- the crew-scheduling shape: set partitioning and covering with few rows
  (36..50) and tens of thousands of columns, each column covering 2..8 rows
  of a window of consecutive rows;
- symmetric models: bin packing with identical bins (assignment with a
  symmetry group over the bins) and random set covering;
- multi-knapsack rows (5 rows over 30..45 correlated binaries), which need
  many nodes;
- big-M models with deep trees: knapsacks with class setups (one aggregated
  link row per class) and multi-item capacitated lot sizing (x <= M y with M
  the remaining demand);
- fixed-charge network flows (single commodity) and fixed-charge
  transportation;
- the shapes of three MIPLIB models: dense knapsack rows with big
  coefficients and a shared continuous overflow (mas76), set partitioning
  with 36 rows and 50k..87k columns whose costs follow their coverage
  (nw04), and a minimised largest deviation from weighted targets with an
  LP bound of 0 (pk1);
- capacitated facility location with the strong links x_ij <= y_i (many
  variable-bound rows, tight LPs, few nodes) and generalized assignment
  with correlated costs (knapsack rows under assignment rows, deep trees).

Every optimum a solver reports is checked against the known optimum (MIPLIB),
against cbc's, or against glpsol's when cbc does not prove one; a difference
is printed as WRONG. Per instance the times and the ratio are printed, then
the solved counts and, on the instances both solve, the total times and
their ratio.

Both solvers' times vary a lot from run to run (cbc's by a factor of two on
some of these models), so with RUNS > 1 every instance is solved RUNS times
by each solver, the solvers taking turns, and the summary uses medians: an
instance counts as solved when the solver proved its optimum in more than
half of the runs, and its time is the median over the runs (a run that hit
the limit counts with its time).

Options: --before BIN solves with a second tarvos_mip_run binary in the same
run (before/after comparisons); --gaps 1e-6,0,default solves with each
mip_rel_gap (the first is timed against cbc, whose ratio gap is 1e-6; an
optimum at the default gap is checked within that gap); --bounds prints
each Tarvos solve's best objective and dual bound as well, counts an Optimal
at mip_rel_gap 0 whose bound is not its objective (1e-9 relative) as an open
gap, and one that ends worse than the default gap's solve as a worse end (with
'default' among the gaps); --jobs N runs up to
4 solves side by side; --no-miplib leaves the MIPLIB models out.

Usage: bench/tarvos_mip/families_bench.py RUN [time limit, default 60] [name regex] [RUNS, default 1] [options]
RUN is a tarvos_mip_run binary (tests/tarvos_mip in a build with tests).
"""
import argparse
import math
import concurrent.futures
import csv
import os
import random
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def write_mps(path, name, cost, cols, rows, integer, upper):
    """cols[j] = list of (row, coef); rows = list of (sense, rhs) with sense
    'E', 'L' or 'G'."""
    with open(path, "w") as f:
        f.write("NAME %s\nROWS\n N obj\n" % name)
        for i, (sense, _) in enumerate(rows):
            f.write(" %s r%d\n" % (sense, i))
        # An empty marker pair first: cbc takes a file whose first column
        # line is not in fixed layout for free MPS only after a marker.
        f.write("COLUMNS\n    MARKER 'MARKER' 'INTORG'\n    MARKER 'MARKER' 'INTEND'\n")
        inside = False
        for j, entries in enumerate(cols):
            if integer[j] and not inside:
                f.write("    MARKER 'MARKER' 'INTORG'\n")
                inside = True
            if not integer[j] and inside:
                f.write("    MARKER 'MARKER' 'INTEND'\n")
                inside = False
            f.write("    x%d obj %.12g\n" % (j, cost[j]))
            for i, a in entries:
                f.write("    x%d r%d %.12g\n" % (j, i, a))
        if inside:
            f.write("    MARKER 'MARKER' 'INTEND'\n")
        f.write("RHS\n")
        for i, (_, rhs) in enumerate(rows):
            if rhs != 0:
                f.write("    rhs r%d %.12g\n" % (i, rhs))
        f.write("BOUNDS\n")
        for j in range(len(cols)):
            f.write(" UP bnd x%d %.12g\n" % (j, upper[j]))
        f.write("ENDATA\n")


def planted_partition(rng, m, smallest, largest, cost_of):
    """Columns that partition the m rows in random blocks of smallest..largest
    rows, with their costs; they keep a partitioning model feasible."""
    perm = list(range(m))
    rng.shuffle(perm)
    cols, cost = [], []
    k = 0
    while k < m:
        size = min(m - k, rng.randint(smallest, largest))
        rs = sorted(perm[k:k + size])
        cols.append([(i, 1) for i in rs])
        cost.append(cost_of(rs))
        k += size
    return cols, cost


def set_partitioning(path, m, n, seed):
    rng = random.Random(seed)
    cols, cost = planted_partition(rng, m, 2, 6, lambda rs: len(rs) * rng.randint(80, 120))
    while len(cols) < n:
        size = rng.randint(2, 6)
        rs = sorted(rng.sample(range(m), size))
        cols.append([(i, 1) for i in rs])
        cost.append(size * rng.randint(60, 120))
    write_mps(path, "sppart", cost, cols, [("E", 1)] * m, [1] * len(cols), [1] * len(cols))


def bin_packing(path, items, seed):
    rng = random.Random(seed)
    w = [rng.randint(20, 60) for _ in range(items)]
    cap = 100
    bins = (sum(w) + cap - 1) // cap + 2
    cols, cost, rows = [], [], []
    # rows 0..items-1: each item in one bin; rows items..items+bins-1: capacity
    for i in range(items):
        rows.append(("E", 1))
    for b in range(bins):
        rows.append(("L", 0))
    for b in range(bins):
        for i in range(items):
            cols.append([(i, 1), (items + b, w[i])])
            cost.append(0)
    for b in range(bins):
        cols.append([(items + b, -cap)])
        cost.append(1)
    write_mps(path, "binpack", cost, cols, rows, [1] * len(cols), [1] * len(cols))
    return lambda: fewest_bins(w, cap)


def fewest_bins(w, cap):
    """The least number of bins by exhaustive search (equal loads tried once)."""
    w = sorted(w, reverse=True)

    def fits(k):
        loads = [0] * k

        def place(i):
            if i == len(w):
                return True
            tried = set()
            for b in range(k):
                if loads[b] + w[i] <= cap and loads[b] not in tried:
                    tried.add(loads[b])
                    loads[b] += w[i]
                    if place(i + 1):
                        return True
                    loads[b] -= w[i]
            return False
        return place(0)

    k = -(-sum(w) // cap)
    while not fits(k):
        k += 1
    return float(k)


def set_covering(path, m, n, seed):
    rng = random.Random(seed)
    cols, cost = [], []
    for _ in range(n):
        size = rng.randint(2, max(3, m // 8))
        cols.append([(i, 1) for i in sorted(rng.sample(range(m), size))])
        cost.append(rng.randint(1, 3))
    covered = set(i for c in cols for i, _ in c)
    for i in range(m):
        if i not in covered:
            cols.append([(i, 1)])
            cost.append(3)
    write_mps(path, "setcover", cost, cols, [("G", 1)] * m, [1] * len(cols), [1] * len(cols))


def multi_knapsack(path, n, m, seed):
    rng = random.Random(seed)
    weights = [[rng.randint(10, 100) for _ in range(n)] for _ in range(m)]
    value = [sum(weights[i][j] for i in range(m)) // m + rng.randint(0, 10) for j in range(n)]
    cols = [[(i, weights[i][j]) for i in range(m)] for j in range(n)]
    rows = [("L", sum(weights[i]) // 2) for i in range(m)]
    write_mps(path, "mknap", [-v for v in value], cols, rows, [1] * n, [1] * n)


def wide_partitioning(path, m, n, seed, covering=False, spread=0.6, window=0):
    """Crew-scheduling shape: few rows, tens of thousands of columns. Every
    column covers 2..8 rows and costs the sum of its rows' base costs times a
    random factor plus a fixed charge; a planted partition (covering: every
    row also has a single-row column) keeps the model feasible."""
    rng = random.Random(seed)
    base = [rng.randint(50, 150) for _ in range(m)]
    cols, cost = planted_partition(rng, m, 3, 6, lambda rs: int(sum(base[i] for i in rs) * 1.3) + 100)
    if covering:
        for i in range(m):
            cols.append([(i, 1)])
            cost.append(2 * base[i] + 100)
    while len(cols) < n:
        size = rng.randint(2, 8)
        if window:
            # rows ordered in time: a column covers rows of one window
            first = rng.randint(0, m - window)
            rs = sorted(first + i for i in rng.sample(range(window), size))
        else:
            rs = sorted(rng.sample(range(m), size))
        cols.append([(i, 1) for i in rs])
        cost.append(int(sum(base[i] for i in rs) * rng.uniform(0.8, 0.8 + spread)) + 100)
    write_mps(path, "spwide", cost, cols, [("G" if covering else "E", 1)] * m, [1] * len(cols), [1] * len(cols))


def setup_knapsack(path, classes, per_class, seed):
    """Knapsack with setups: items in classes, an item may be taken only when
    its class is set up; the link is one aggregated big-M row per class
    (sum of its items <= class size * setup), the capacity row carries the
    setup weights. Weak relaxation, deep trees."""
    rng = random.Random(seed)
    cols, cost, integer, upper = [], [], [], []
    cap_row = 0
    rows = [("L", 0)]
    total = 0
    for c in range(classes):
        link = len(rows)
        rows.append(("L", 0))
        for _ in range(per_class):
            w = rng.randint(10, 60)
            total += w
            cols.append([(cap_row, w), (link, 1)])
            cost.append(-(w + rng.randint(-5, 15)))
            integer.append(1)
            upper.append(1)
        setup_w = rng.randint(20, 80)
        cols.append([(cap_row, setup_w), (link, -per_class)])
        cost.append(rng.randint(40, 120))
        integer.append(1)
        upper.append(1)
    rows[cap_row] = ("L", total // 3)
    write_mps(path, "setupknap", cost, cols, rows, integer, upper)


def lot_sizing(path, items, periods, seed):
    """Multi-item capacitated lot sizing: per item and period a production
    amount x <= M y with M the item's remaining demand (big-M rows), a setup
    binary y, stock s; demand balance rows; a shared capacity per period with
    setup times. Continuous x and s, binary y."""
    rng = random.Random(seed)
    dem = [[rng.randint(0, 60) for _ in range(periods)] for _ in range(items)]
    rows, cols, cost, integer, upper = [], [], [], [], []
    bal = {}
    for i in range(items):
        for t in range(periods):
            bal[i, t] = len(rows)
            rows.append(("E", dem[i][t]))
    capr = []
    per_period = sum(dem[i][t] for i in range(items) for t in range(periods)) / periods
    for t in range(periods):
        capr.append(len(rows))
        rows.append(("L", int(per_period * 1.25) + 10 * items))
    for i in range(items):
        setup_cost = rng.randint(100, 400)
        setup_time = rng.randint(5, 20)
        hold = rng.randint(1, 5)
        for t in range(periods):
            m_big = sum(dem[i][t:])
            link = len(rows)
            rows.append(("L", 0))
            # x_it
            cols.append([(bal[i, t], 1), (capr[t], 1), (link, 1)])
            cost.append(rng.randint(1, 3))
            integer.append(0)
            upper.append(1e6)
            # y_it
            cols.append([(capr[t], setup_time), (link, -max(m_big, 1))])
            cost.append(setup_cost)
            integer.append(1)
            upper.append(1)
            # s_it (stock carried to t+1)
            if t + 1 < periods:
                cols.append([(bal[i, t], -1), (bal[i, t + 1], 1)])
                cost.append(hold)
                integer.append(0)
                upper.append(1e6)
    write_mps(path, "lotsize", cost, cols, rows, integer, upper)


def fixed_charge_flow(path, nodes, arcs, seed):
    """Single-commodity fixed-charge network flow: flow conservation rows, a
    flow x <= u y row per arc with a binary opening y, variable and fixed arc
    costs. A ring of expensive wide arcs keeps every supply routable."""
    rng = random.Random(seed)
    supply = [0] * nodes
    sources = rng.sample(range(nodes), max(2, nodes // 6))
    sinks = [v for v in range(nodes) if v not in sources]
    total = 0
    for v in sinks:
        d = rng.randint(0, 20)
        supply[v] = -d
        total += d
    share = total // len(sources)
    for k, v in enumerate(sources):
        supply[v] = share + (total - share * len(sources) if k == 0 else 0)
    arc_list = set()
    for v in range(nodes):
        arc_list.add((v, (v + 1) % nodes, True))
    while len(arc_list) < arcs:
        a, b = rng.sample(range(nodes), 2)
        arc_list.add((a, b, False))
    rows = [("E", supply[v]) for v in range(nodes)]
    cols, cost, integer, upper = [], [], [], []
    for a, b, ring in sorted(arc_list):
        u = total if ring else rng.randint(10, max(20, total // 3))
        link = len(rows)
        rows.append(("L", 0))
        cols.append([(a, 1), (b, -1), (link, 1)])
        cost.append(rng.randint(1, 10) * (3 if ring else 1))
        integer.append(0)
        upper.append(u)
        cols.append([(link, -u)])
        cost.append(rng.randint(50, 200) * (3 if ring else 1))
        integer.append(1)
        upper.append(1)
    write_mps(path, "fcnf", cost, cols, rows, integer, upper)


def fixed_charge_transport(path, m, n, seed):
    """Fixed-charge transportation: m supplies, n demands, flow x_ij <= u_ij
    y_ij with u_ij = min(s_i, d_j), a fixed charge per opened route."""
    rng = random.Random(seed)
    d = [rng.randint(10, 40) for _ in range(n)]
    total = sum(d)
    s = [total // m] * m
    s[0] += total - sum(s)
    rows = [("E", s[i]) for i in range(m)] + [("E", d[j]) for j in range(n)]
    cols, cost, integer, upper = [], [], [], []
    for i in range(m):
        for j in range(n):
            u = min(s[i], d[j])
            link = len(rows)
            rows.append(("L", 0))
            cols.append([(i, 1), (m + j, 1), (link, 1)])
            cost.append(rng.randint(2, 20))
            integer.append(0)
            upper.append(u)
            cols.append([(link, -u)])
            cost.append(rng.randint(40, 160))
            integer.append(1)
            upper.append(1)
    write_mps(path, "fctp", cost, cols, rows, integer, upper)


def big_m_knapsack(path, m, n, seed):
    """The mas76 shape: a few dense knapsack rows with big coefficients over
    n binaries, each row able to overflow into one shared continuous
    variable bought at a big cost (sum_j a_ij x_j - y <= b_i); minimise the
    cost of the items left out plus the overflow. The LP bound moves slowly:
    deep trees. The objective takes each item at minus its value and the
    overflow at 1.5 times the average value per unit of weight, so some
    overflow pays."""
    rng = random.Random(seed)
    weights = [[rng.randint(1000, 50000) for _ in range(n)] for _ in range(m)]
    value = [sum(weights[i][j] for i in range(m)) // m + rng.randint(0, 20000) for j in range(n)]
    density = sum(value) / sum(sum(w) for w in weights) * m
    cols = [[(i, weights[i][j]) for i in range(m)] for j in range(n)]
    cost = [-v for v in value]
    integer, upper = [1] * n, [1] * n
    cols.append([(i, -1) for i in range(m)])
    cost.append(round(density * 1.5, 4))
    integer.append(0)
    upper.append(sum(sum(w) for w in weights) / m)
    rows = [("L", sum(weights[i]) * 2 // 5) for i in range(m)]
    write_mps(path, "bigmknap", cost, cols, rows, integer, upper)


def narrow_partitioning(path, m, n, seed, spread=0.4):
    """The nw04 shape: set partitioning with few rows and very many columns
    whose costs follow their coverage closely: a column covers 2..9 rows of
    a window of 12 and costs 100 per row times a factor in [0.85, 0.85 +
    spread] plus a charge of 20..80. Many columns price out near zero at the
    root, and reduced-cost fixing decides how fast the tree closes."""
    rng = random.Random(seed)
    # a planted partition, dearer than the typical column, keeps it feasible
    cols, cost = planted_partition(rng, m, 3, 6, lambda rs: 125 * len(rs) + 60)
    while len(cols) < n:
        size = rng.randint(2, 9)
        first = rng.randint(0, m - 12)
        rs = sorted(first + i for i in rng.sample(range(12), size))
        cols.append([(i, 1) for i in rs])
        cost.append(int(100 * size * rng.uniform(0.85, 0.85 + spread)) + rng.randint(20, 80))
    write_mps(path, "spnarrow", cost, cols, [("E", 1)] * m, [1] * len(cols), [1] * len(cols))


def max_deviation(path, targets, binaries, seed):
    """The pk1 shape: choose binaries whose weighted sums meet targets,
    minimising the largest deviation z. Per target an equality row over a
    third to a half of the binaries (small integer weights) with a
    deviation pair p - q, and rows p - z <= 0, q - z <= 0 (entries +-1):
    3 x targets rows, the binaries plus 2 x targets + 1 continuous columns.
    The LP meets every target (bound 0), no integer point does."""
    rng = random.Random(seed)
    rows, cols, cost, integer, upper = [], [], [], [], []
    members = [[] for _ in range(binaries)]
    for k in range(targets):
        chosen = rng.sample(range(binaries), rng.randint(binaries // 3, binaries // 2))
        total = 0
        for j in chosen:
            w = rng.randint(1, 30)
            members[j].append((k, w))
            total += w
        rows.append(("E", rng.randint(total // 3, 2 * total // 3)))
    for j in range(binaries):
        cols.append(members[j])
        cost.append(0)
        integer.append(1)
        upper.append(1)
    for k in range(targets):
        for sign in (1, -1):
            cols.append([(k, sign), (len(rows), 1)])
            rows.append(("L", 0))
            cost.append(0)
            integer.append(0)
            upper.append(1e4)
    cols.append([(i, -1) for i in range(targets, len(rows))])
    cost.append(1)
    integer.append(0)
    upper.append(1e4)
    write_mps(path, "maxdev", cost, cols, rows, integer, upper)


def facility_location(path, facilities, customers, seed):
    """Capacitated facility location: open facility i at a fixed charge
    (binary y_i), serve customer j's demand d_j from open facilities
    (fractions x_ij >= 0, sum_i x_ij = 1) within the capacity s_i y_i, and
    the strong links x_ij <= y_i: many variable-bound rows, a tight LP and
    trees that branch on few binaries."""
    rng = random.Random(seed)
    pos_f = [(rng.random(), rng.random()) for _ in range(facilities)]
    pos_c = [(rng.random(), rng.random()) for _ in range(customers)]
    dem = [rng.randint(5, 35) for _ in range(customers)]
    total = sum(dem)
    cap = [rng.randint(total * 2 // facilities, total * 4 // facilities) for _ in range(facilities)]
    rows = [("E", 1) for _ in range(customers)] + [("L", 0) for _ in range(facilities)]
    cols, cost, integer, upper = [], [], [], []
    for i in range(facilities):
        for j in range(customers):
            link = len(rows)
            rows.append(("L", 0))
            d = math.hypot(pos_f[i][0] - pos_c[j][0], pos_f[i][1] - pos_c[j][1])
            cols.append([(j, 1), (customers + i, dem[j]), (link, 1)])
            cost.append(round(10 * d * dem[j], 3))
            integer.append(0)
            upper.append(1)
    for i in range(facilities):
        entries = [(customers + i, -cap[i])]
        # the links of this facility's flows: rows customers + facilities + i * customers + j
        entries += [(customers + facilities + i * customers + j, -1) for j in range(customers)]
        cols.append(entries)
        cost.append(rng.randint(150, 300))
        integer.append(1)
        upper.append(1)
    write_mps(path, "cfl", cost, cols, rows, integer, upper)


def generalized_assignment(path, agents, jobs, seed, slack=0.8):
    """Generalized assignment: every job goes to exactly one agent, each
    agent's jobs fit its capacity (a knapsack row per agent), at least cost;
    costs fall as the agent's resource use rises (the hard, correlated
    type), capacities a share of the mean load: deep trees of knapsack
    branching."""
    rng = random.Random(seed)
    res = [[rng.randint(5, 25) for _ in range(jobs)] for _ in range(agents)]
    cst = [[50 - res[i][j] + rng.randint(-10, 10) for j in range(jobs)] for i in range(agents)]
    cap = [int(slack * sum(res[i]) / agents) for i in range(agents)]
    rows = [("E", 1) for _ in range(jobs)] + [("L", cap[i]) for i in range(agents)]
    cols, cost = [], []
    for i in range(agents):
        for j in range(jobs):
            cols.append([(j, 1), (jobs + i, res[i][j])])
            cost.append(cst[i][j])
    n = len(cols)
    write_mps(path, "gap", cost, cols, rows, [1] * n, [1] * n)

INSTANCES = [
    ("sppart-80x4000", lambda p: set_partitioning(p, 80, 4000, 11)),
    ("sppart-120x12000", lambda p: set_partitioning(p, 120, 12000, 12)),
    ("sppart-150x30000", lambda p: set_partitioning(p, 150, 30000, 13)),
    ("binpack-14", lambda p: bin_packing(p, 14, 21)),
    ("binpack-18", lambda p: bin_packing(p, 18, 22)),
    ("setcover-200x1000", lambda p: set_covering(p, 200, 1000, 31)),
    ("setcover-300x2000", lambda p: set_covering(p, 300, 2000, 32)),
    ("mknap-5x30", lambda p: multi_knapsack(p, 30, 5, 41)),
    ("mknap-5x40", lambda p: multi_knapsack(p, 40, 5, 42)),
    ("spwide-36x30000", lambda p: wide_partitioning(p, 36, 30000, 52, False, 0.3, 10)),
    ("spwide-36x40000", lambda p: wide_partitioning(p, 36, 40000, 52, False, 0.3, 8)),
    ("spwide-36x87000", lambda p: wide_partitioning(p, 36, 87000, 53, False, 0.3, 8)),
    ("scwide-40x40000", lambda p: wide_partitioning(p, 40, 40000, 55, True, 0.3, 10)),
    ("scwide-50x60000", lambda p: wide_partitioning(p, 50, 60000, 56, True, 0.3, 10)),
    ("setupknap-30x15", lambda p: setup_knapsack(p, 30, 15, 61)),
    ("setupknap-40x20", lambda p: setup_knapsack(p, 40, 20, 62)),
    ("setupknap-60x20", lambda p: setup_knapsack(p, 60, 20, 63)),
    ("lotsize-6x15", lambda p: lot_sizing(p, 6, 15, 72)),
    ("lotsize-8x20", lambda p: lot_sizing(p, 8, 20, 73)),
    ("lotsize-10x24", lambda p: lot_sizing(p, 10, 24, 74)),
    ("lotsize-12x30", lambda p: lot_sizing(p, 12, 30, 75)),
    ("fcnf-25x120", lambda p: fixed_charge_flow(p, 25, 120, 80)),
    ("fcnf-30x150", lambda p: fixed_charge_flow(p, 30, 150, 82)),
    ("fcnf-35x180", lambda p: fixed_charge_flow(p, 35, 180, 84)),
    ("fcnf-40x220", lambda p: fixed_charge_flow(p, 40, 220, 83)),
    ("fctp-6x12", lambda p: fixed_charge_transport(p, 6, 12, 91)),
    ("fctp-8x15", lambda p: fixed_charge_transport(p, 8, 15, 92)),
    ("fctp-10x20", lambda p: fixed_charge_transport(p, 10, 20, 93)),
    ("bigmknap-12x60", lambda p: big_m_knapsack(p, 12, 60, 101)),
    ("bigmknap-12x70", lambda p: big_m_knapsack(p, 12, 70, 101)),
    ("spnarrow-36x50000", lambda p: narrow_partitioning(p, 36, 50000, 111, 0.05)),
    ("spnarrow-36x87000", lambda p: narrow_partitioning(p, 36, 87000, 112, 0.05)),
    ("maxdev-15x45", lambda p: max_deviation(p, 15, 45, 123)),
    ("maxdev-15x50", lambda p: max_deviation(p, 15, 50, 122)),
    ("cfl-30x120", lambda p: facility_location(p, 30, 120, 211)),
    ("cfl-40x150", lambda p: facility_location(p, 40, 150, 212)),
    ("cfl-50x100", lambda p: facility_location(p, 50, 100, 213)),
    ("gap-5x30", lambda p: generalized_assignment(p, 5, 30, 301)),
    ("gap-5x50", lambda p: generalized_assignment(p, 5, 50, 305)),
    ("gap-8x40", lambda p: generalized_assignment(p, 8, 40, 303)),
    ("gap-10x60", lambda p: generalized_assignment(p, 10, 60, 306)),
]


def miplib_instances(data):
    """The MIPLIB 3 models of the shared data with their known optima."""
    folder = os.path.join(data, "mip")
    table = os.path.join(folder, "miplib3-optima.csv")
    if not os.path.exists(table):
        return []
    optima = {r[0]: float(r[1]) for r in csv.reader(open(table)) if r and r[0] != "name"}
    return [("miplib-" + name, os.path.join(folder, "miplib3", name + ".mps"), optima[name]) for name in sorted(optima)]


def timed(cmd, limit, env=None):
    t = time.monotonic()
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=limit + 30, env=env).stdout
    except subprocess.TimeoutExpired:
        out = ""
    return out, time.monotonic() - t


def tarvos(run, gap, path, limit, tmp):
    env = dict(os.environ)
    if gap == "default":
        env.pop("TARVOS_MIP_REL_GAP", None)
    else:
        env["TARVOS_MIP_REL_GAP"] = gap
    out, t = timed([run, path, str(limit)], limit, env)
    m = re.search(r"status=(.*?) objective=(\S+) bound=(\S+) nodes=(\d+)", out)
    if not m:
        return "error", t, None, "-", None, None, None
    iters = re.search(r" lp_iters=(\d+)", out)
    # Then the best objective found (whatever the status), the dual bound
    # and the LP iterations (strong branching, separation and heuristics
    # included).
    return (m.group(1), t, float(m.group(2)) if m.group(1) == "Optimal" else None, m.group(4),
            float(m.group(2)), float(m.group(3)), int(iters.group(1)) if iters else None)


def cbc(path, limit, tmp):
    sol = os.path.join(tmp, "cbc.sol")
    out, t = timed(["cbc", path, "-threads", "1", "-timeMode", "elapsed", "-sec", str(limit), "-ratio", "1e-6", "-solve", "-solu", sol],
                   limit)
    first = open(sol).readline() if os.path.exists(sol) else ""
    obj = re.search(r"objective value\s+(\S+)", first)
    nodes = re.search(r"Enumerated nodes:\s+(\d+)", out)
    # cbc counts its strong branching iterations apart from the total
    iters = re.search(r"Total iterations:\s+(\d+)", out)
    strong = re.search(r"Strong branching done \d+ times \((\d+) iterations\)", out)
    ok = first.startswith("Optimal")
    total = int(iters.group(1)) + (int(strong.group(1)) if strong else 0) if iters else None
    return ("Optimal" if ok else "not solved"), t, float(obj.group(1)) if ok and obj else None, (
        nodes.group(1) if nodes else "-"), None, None, total


def glpsol(path, limit, tmp):
    out_file = os.path.join(tmp, "glp.out")
    out, t = timed(["glpsol", "--freemps", path, "--tmlim", str(int(limit)), "-o", out_file], limit)
    if not os.path.exists(out_file):  # a fixed-format file (MIPLIB) that free MPS does not read
        out, t = timed(["glpsol", "--mps", path, "--tmlim", str(int(limit)), "-o", out_file], limit)
    text = open(out_file).read() if os.path.exists(out_file) else ""
    st = re.search(r"Status:\s+(.*)", text)
    obj = re.search(r"Objective:\s+\S+\s*=\s*(\S+)", text)
    ok = st and "INTEGER OPTIMAL" in st.group(1)
    return ("Optimal" if ok else "not solved"), t, float(obj.group(1)) if ok and obj else None, "-"


def sense_of(path):
    """1 for a model that minimises, -1 for one that maximises (OBJSENSE)."""
    with open(path) as f:
        text = f.read(4096).upper()
    m = re.search(r"OBJSENSE\s+(MAX|MIN)", text)
    return -1 if m and m.group(1) == "MAX" else 1


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def search_work(runs):
    """(nodes, LP iterations a node, milliseconds a node) of a solver on one
    instance, medians over its runs; None when a run reports no count."""
    if any(len(x) < 7 or x[6] is None or not str(x[3]).isdigit() for x in runs):
        return None
    nodes = median([int(x[3]) for x in runs])
    per = max(nodes, 1)
    return nodes, median([x[6] for x in runs]) / per, 1000 * median([x[1] for x in runs]) / per


def run_job(job):
    """One solve in a scratch folder of its own (jobs run side by side)."""
    solver, path, limit, tmp = job
    scratch = tempfile.mkdtemp(dir=tmp)
    if solver[0] == "cbc":
        return cbc(path, limit, scratch)
    if solver[0] == "glpsol":
        return glpsol(path, limit, scratch)
    return tarvos(solver[1], solver[2], path, limit, scratch)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("run", help="tarvos_mip_run binary")
    ap.add_argument("limit", nargs="?", type=float, default=60.0, help="time limit per solve (s)")
    ap.add_argument("pattern", nargs="?", default="", help="only instances whose name matches this regular expression")
    ap.add_argument("runs", nargs="?", type=int, default=1, help="solves per solver and instance")
    ap.add_argument("--before", help="a second tarvos_mip_run binary, solved in the same run")
    ap.add_argument("--gaps", default="1e-6",
                    help="comma-separated mip_rel_gap values for RUN ('default' = the option's default); "
                         "the first is the one timed against cbc")
    ap.add_argument("--jobs", type=int, default=1, help="solves run side by side (at most 4)")
    ap.add_argument("--bounds", action="store_true",
                    help="print each Tarvos solve's best objective and dual bound; check gap 0 closes its gap")
    ap.add_argument("--no-miplib", action="store_true", help="leave out the shared MIPLIB 3 models")
    ap.add_argument("--keep", help="folder to keep the generated model files in")
    a = ap.parse_args()
    if a.runs < 1:
        sys.exit("RUNS must be at least 1")
    jobs = max(1, min(a.jobs, 4))
    tmp = tempfile.mkdtemp()
    folder = a.keep or tmp
    os.makedirs(folder, exist_ok=True)
    gaps = a.gaps.split(",")
    solvers = [("tarvos" if k == 0 else "tarvos@" + g, ("tarvos", a.run, g)) for k, g in enumerate(gaps)]
    if a.before:
        solvers.append(("before", ("tarvos", a.before, gaps[0])))
    solvers.append(("cbc", ("cbc",)))
    names = [s for s, _ in solvers]

    models = []  # (name, path, reference maker or known optimum)
    for name, make in INSTANCES:
        if re.search(a.pattern, name):
            path = os.path.join(folder, name + ".mps")
            models.append((name, path, make(path)))
    if not a.no_miplib:
        data = os.environ.get("PALVEX_DATA_DIR", os.path.join(ROOT, "..", "shared", "data"))
        for name, path, opt in miplib_instances(data):
            if re.search(a.pattern, name):
                models.append((name, path, opt))

    work = []
    for mi, (name, path, _) in enumerate(models):
        for r in range(a.runs):
            # Taking turns: within an instance the order of the solvers
            # alternates from run to run.
            order = names if r % 2 == 0 else list(reversed(names))
            for sname in order:
                work.append((mi, r, sname, (dict(solvers)[sname], path, a.limit, tmp)))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_job, w[3]): w[:3] for w in work}
        for f in concurrent.futures.as_completed(futures):
            results[futures[f]] = f.result()

    # glpsol gives the reference where cbc proved no optimum but some
    # Tarvos run reports one; these solves run side by side as well.
    need_ref = [mi for mi, (name, path, extra) in enumerate(models)
                if not isinstance(extra, float)
                and not any(results[mi, r, "cbc"][2] is not None for r in range(a.runs))
                and any(results[mi, r, s][2] is not None for s in names for r in range(a.runs))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        refs = dict(zip(need_ref, pool.map(lambda mi: run_job((("glpsol",), models[mi][1], a.limit, tmp)), need_ref)))

    solved = {s: 0 for s in names}
    both = {s: [0.0, 0.0] for s in names if s != "cbc"}  # (this solver, cbc) on both-solved
    wrong = open_gaps = worse = 0
    print("%-20s %-12s %-11s %8s %10s %14s %s" % ("instance", "solver", "status", "time", "nodes", "objective",
                                                  "check"))
    for mi, (name, path, extra) in enumerate(models):
        res = {s: [results[mi, r, s] for r in range(a.runs)] for s in names}
        ref, refname = None, None
        if isinstance(extra, float):
            ref, refname = extra, "known optimum"
        if ref is None:
            got = [x[2] for x in res["cbc"] if x[2] is not None]
            if got:
                ref, refname = got[0], "cbc"
        if ref is None and mi in refs:
            ref, refname = refs[mi][2], "glpsol"
        if ref is None and callable(extra):
            ref, refname = extra(), "exhaustive search"
        for r in range(a.runs):
            for sname in names:
                st, t, obj, nodes = res[sname][r][:4]
                check = ""
                if obj is not None:
                    g = dict(solvers)[sname]
                    gap = 1e-4 if len(g) > 2 and g[2] == "default" else (float(g[2]) if len(g) > 2 else 1e-6)
                    tol = max(gap, 1e-6) * max(abs(ref), 1.0) + 1e-9 if ref is not None else 0
                    if ref is None:
                        check = "unchecked"
                    elif abs(obj - ref) <= tol:
                        check = "ok (%s)" % refname
                    else:
                        check = "WRONG (%s %.10g)" % (refname, ref)
                        wrong += 1
                if a.bounds and len(res[sname][r]) > 4 and res[sname][r][4] is not None:
                    best, bound = res[sname][r][4:6]
                    g = dict(solvers)[sname]
                    scale = max(abs(best), abs(bound), 1.0) if math.isfinite(best) and math.isfinite(bound) else 1.0
                    if g[2] == "0" or (g[2] != "default" and float(g[2]) == 0):
                        if st == "Optimal" and not abs(best - bound) <= 1e-9 * scale:
                            check += " OPEN GAP"
                            open_gaps += 1
                        if "default" in gaps:
                            d = res["tarvos" if gaps[0] == "default" else "tarvos@default"][r]
                            if d[4] is not None and math.isfinite(d[4]) and (
                                    not math.isfinite(best) or sense_of(path) * (best - d[4]) > 1e-9 * max(abs(d[4]), 1.0)):
                                check += " WORSE (default %.10g)" % d[4]
                                worse += 1
                    check += " best %.10g bound %.10g" % (best, bound)
                print("%-20s %-12s %-11s %8.2f %10s %14s %s" % (name, sname, st[:11], t, nodes,
                                                               "-" if obj is None else "%.10g" % obj, check))
        med = {s: median([x[1] for x in res[s]]) for s in names}
        ok = {s: 2 * sum(x[2] is not None for x in res[s]) > a.runs for s in names}
        for s in names:
            solved[s] += ok[s]
            if s != "cbc" and ok[s] and ok["cbc"]:
                both[s][0] += med[s]
                both[s][1] += med["cbc"]
        label = "median " if a.runs > 1 else ""
        print("%-20s %sratio tarvos/cbc %.2f (%.2f s / %.2f s)%s" % (
            name, label, med["tarvos"] / max(med["cbc"], 1e-3), med["tarvos"], med["cbc"],
            "; before %.2f s" % med["before"] if "before" in med else ""), flush=True)
        work = {s: search_work(res[s]) for s in ("tarvos", "cbc")}
        if all(w is not None for w in work.values()):
            (nt, it, mt), (nc, ic, mc) = work["tarvos"], work["cbc"]
            print("%-20s %swork tarvos/cbc: nodes %d / %d, LP iterations a node %.1f / %.1f, ms a node %.3g / %.3g" % (
                name, label, nt, nc, it, ic, mt, mc), flush=True)
    print("instances: %d, time limit %g s, %d solves side by side" % (len(models), a.limit, jobs))
    print("solved: " + ", ".join("%s %d" % (s, solved[s]) for s in names))
    for s, (ts, tc) in both.items():
        print("%s and cbc both solve: %s %.1f s, cbc %.1f s, ratio %.2f%s" % (
            s, s, ts, tc, ts / max(tc, 1e-3), " (medians of %d runs)" % a.runs if a.runs > 1 else ""))
    if "before" in names:
        ta = tb = 0.0
        for mi in range(len(models)):
            res = {s: [results[mi, r, s] for r in range(a.runs)] for s in ("tarvos", "before")}
            if all(2 * sum(x[2] is not None for x in res[s]) > a.runs for s in res):
                ta += median([x[1] for x in res["tarvos"]])
                tb += median([x[1] for x in res["before"]])
        print("tarvos and before both solve: tarvos %.1f s, before %.1f s, ratio %.2f" % (ta, tb, ta / max(tb, 1e-3)))
    print("wrong answers: %d" % wrong)
    if a.bounds:
        print("open gaps at mip_rel_gap 0: %d, worse ends than the default gap: %d" % (open_gaps, worse))


if __name__ == "__main__":
    main()
