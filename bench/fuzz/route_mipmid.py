"""Mid-size structured MIPs on the mip route.

The small random MIPs of the route (a handful of columns) rarely give the MIP
search anything to work on: no cover to separate, no clique to find, no orbit
to fix, no conflict worth learning.  A share of the route's cases (SHARE) is
instead one of these models of 20 to 80 columns, each solved by cbc, glpsol
and us in well under a second or two:

- "knapsack": binaries in a few knapsack rows (covers, lifting, MIR), now and
  then one equality knapsack (with a planted point);
- "cover", "partition", "packing": set covering, partitioning and packing rows
  over binaries (the clique table, implications, probing);
- "binpack": bin packing with identical bins and a used-bin indicator per bin
  (symmetry, orbital fixing);
- "flow": a fixed-charge network flow, each arc's flow x tied to its binary y
  by x <= M y, M the total supply or far above it (flow covers, big-M rows,
  reduced-cost fixing);
- "general": general integers with wide bounds in dense rows and equality
  knapsacks with a planted point;
- "mixed": a knapsack or cover block, a continuous part linked to it and a
  general-integer block.

Any model may get a few badly scaled rows (a row multiplied by 1e-3 .. 1e5, or
one whose entries span 1e-3 .. 1e5 on continuous columns) and a continuous
part.  The models are plain dicts as the route's small ones (and carry
"mid": family) and go through the same ways in and the same oracles.

The share is decided by the last draw of the case's generator and the model is
drawn from a generator of its own, seeded by that generator: the small cases
of every seed and number stay as they were, and a case that becomes a mid-size
one is named by its seed and number as before."""
import math
import random

INF = math.inf
SHARE = 0.15
FAMILIES = ["knapsack", "cover", "partition", "packing", "binpack", "flow", "general", "mixed"]   # and LATER


def is_mid(case):
    return bool(case.get("mid"))


# option sets of the MIP search the mid-size cases try besides the route's own
OPTION_SETS = {"heur0": {"mip_heuristic_effort": 0.0},
               "heur1-gap0": {"mip_heuristic_effort": 1.0, "mip_rel_gap": 0.0},
               "nosym-gap0": {"mip_detect_symmetry": False, "mip_rel_gap": 0.0},
               "norestart": {"mip_allow_restart": False},
               "rootpresolve": {"mip_root_presolve_only": True},
               "pscost0-gap0": {"mip_pscost_minreliable": 0, "mip_rel_gap": 0.0},
               "lift1": {"mip_lifting_for_probing": 1},
               "nocutage-gap0": {"mip_lp_age_limit": 0, "mip_pool_age_limit": 0, "mip_rel_gap": 0.0}}


def variants(case):
    """The checks a mid-size case adds to the route's: mip_rel_gap 0 through a
    file and no presolve through another, and its own few option sets of the
    search through passModel and addVars/addRows."""
    out = ["file-lp/gap0", "file-mps/nopresolve"]
    for k, opt in enumerate(case.get("mid_opts", [])):
        out.append("%s/%s" % ("adds" if k % 2 else "passModel", opt))
    return out


def maybe_mid(rng):
    """None, or (a mid-size structured model, its generator) for SHARE of the
    cases: one draw of rng decides, one more seeds the model's own generator
    (which the caller may go on drawing from)."""
    if rng.random() >= SHARE:
        return None
    own = random.Random(rng.getrandbits(64))
    return generate(own), own


class _Builder:
    def __init__(self):
        self.n = 0
        self.cost, self.lower, self.upper, self.integer, self.rows = [], [], [], [], []

    def col(self, cost, lo, up, integer):
        self.cost.append(float(cost))
        self.lower.append(float(lo))
        self.upper.append(float(up))
        self.integer.append(bool(integer))
        self.n += 1
        return self.n - 1

    def binaries(self, costs):
        return [self.col(c, 0, 1, True) for c in costs]

    def row(self, lo, up, coeffs):
        co = {}
        for j, a in coeffs:
            if a:
                co[str(j)] = co.get(str(j), 0.0) + float(a)
        co = {j: a for j, a in co.items() if a}
        if co:
            self.rows.append([float(lo), float(up), co])

    def model(self, sense, offset, family):
        return {"n": self.n, "cost": self.cost, "lower": self.lower, "upper": self.upper, "rows": self.rows,
                "integer": self.integer, "sense": sense, "offset": offset, "mid": family}


# ---- blocks: each adds columns and rows; `gain` is +1 where the block's cost is a profit -------------

def knapsack_block(rng, b, gain, k=None):
    k = k or rng.randint(25, 60)
    profit = [rng.randint(10, 99) for _ in range(k)]
    cols = b.binaries([gain * p for p in profit])
    for _ in range(rng.randint(2, 5)):
        w = [rng.randint(5, 99) if rng.random() < 0.85 else 0 for _ in range(k)]
        if rng.random() < 0.3:      # weights close to the profits: the hard kind
            w = [p + rng.choice([10, 10, rng.randint(-5, 5)]) for p in profit]
        cap = max(1, int(sum(w) * rng.uniform(0.2, 0.5)))
        if rng.random() < 0.2:      # fractional weights
            w = [a + rng.choice([0, 0.5, 0.25]) if a else 0 for a in w]
        if rng.random() < 0.25:
            # a few negative entries: covers over complemented columns
            neg = rng.sample(range(k), max(1, k // 8))
            cap -= sum(w[j] for j in neg)
            w = [-a if j in neg else a for j, a in enumerate(w)]
            cap += sum(-w[j] for j in neg) // 2
        if rng.random() < 0.3:
            b.row(-cap, INF, ((j, -a) for j, a in zip(cols, w)))      # the same row as >=
        else:
            b.row(-INF, cap, zip(cols, w))
    if rng.random() < 0.25:
        # an equality knapsack through a planted point
        pick = [rng.random() < 0.4 for _ in range(k)]
        w = [rng.randint(2, 15) for _ in range(k)]
        b.row(*(2 * [sum(a for a, p in zip(w, pick) if p)]), zip(cols, w))
    if rng.random() < 0.3:
        # a cardinality row
        b.row(-INF, rng.randint(3, max(3, k // 2)), ((j, 1) for j in cols))
    if rng.random() < 0.2:
        # some columns general integers in [0, 3]: knapsack covers do not apply to them, MIR does
        for j in rng.sample(cols, max(1, k // 5)):
            b.upper[j] = float(rng.randint(2, 3))
    return cols


def set_block(rng, b, kind, gain):
    """Covering (>= 1), partitioning (= 1) or packing (<= 1) rows over binaries."""
    m = rng.randint(15, 35)
    k = rng.randint(35, 75)
    sets = [sorted(rng.sample(range(m), rng.randint(2, min(rng.choice([4, 6, 9]), m)))) for _ in range(k)]
    if kind == "partition" and rng.random() < 0.85:
        # plant a partition so that most of these models are feasible
        order = list(range(m))
        rng.shuffle(order)
        cut = 0
        while cut < m:
            size = rng.randint(1, 4)
            sets[rng.randrange(k)] = sorted(order[cut:cut + size])
            cut += size
    if kind == "packing":
        cost = [gain * rng.randint(1, 12) for _ in range(k)]
    else:
        cost = [-gain * rng.randint(1, 12 + 3 * len(s)) for s in sets]
    if rng.random() < 0.3:
        # identical columns: the same set at the same cost (symmetry)
        for _ in range(rng.randint(2, 8)):
            s = rng.randrange(k)
            sets.append(sets[s])
            cost.append(cost[s])
        k = len(sets)
    cols = b.binaries(cost)
    lo, up = {"cover": (1, INF), "partition": (1, 1), "packing": (-INF, 1)}[kind]
    for e in range(m):
        members = [cols[s] for s in range(k) if e in sets[s]]
        if members:
            b.row(lo, up, ((j, 1) for j in members))
    if kind == "packing" and rng.random() < 0.5:
        # a few explicit pairwise conflicts (edges of the clique table)
        for _ in range(rng.randint(2, 6)):
            i, j = rng.sample(cols, 2)
            b.row(-INF, 1, [(i, 1), (j, 1)])
        # implications and clauses over complemented columns: x_i <= x_j, x_i + x_j >= 1
        for _ in range(rng.randint(0, 4)):
            i, j = rng.sample(cols, 2)
            b.row(-INF, 0, [(i, 1), (j, -1)])
        for _ in range(rng.randint(0, 2)):
            i, j = rng.sample(cols, 2)
            b.row(1, INF, [(i, 1), (j, 1)])
    return cols


def binpack_block(rng, b):
    items = rng.randint(6, 10)
    cap = rng.randint(20, 50)
    w = [rng.randint(cap // 5, cap // 2 + 2) if rng.random() < 0.7 else rng.randint(2, cap) for _ in range(items)]
    bins = min(items, max(2, int(math.ceil(sum(w) / cap)) + rng.randint(0, 2)))
    y = b.binaries([1] * bins)
    x = [[b.col(0, 0, 1, True) for _ in range(bins)] for _ in range(items)]
    for i in range(items):
        b.row(1, 1, ((x[i][k], 1) for k in range(bins)))
    for k in range(bins):
        b.row(-INF, 0, [(x[i][k], w[i]) for i in range(items)] + [(y[k], -cap)])
    if rng.random() < 0.5:
        for i in range(items):        # the weak linking rows too (x <= y)
            k = rng.randrange(bins)
            b.row(-INF, 0, [(x[i][k], 1), (y[k], -1)])
    return y


def flow_block(rng, b):
    nodes = rng.randint(5, 9)
    arcs = set()
    for v in range(nodes - 1):        # a path keeps every node reachable
        arcs.add((v, v + 1))
    while len(arcs) < min(nodes * (nodes - 1), rng.randint(nodes + 3, 3 * nodes)):
        u, v = rng.sample(range(nodes), 2)
        arcs.add((u, v))
    arcs = sorted(arcs)
    supply = [0] * nodes
    for _ in range(rng.randint(1, 3)):
        t = rng.randrange(1, nodes)
        d = rng.randint(2, 15)
        supply[0] += d
        supply[t] -= d
    total = supply[0]
    big = total if rng.random() < 0.6 else rng.choice([100 * total, 1e4, 1e5])
    flows, opens = [], []
    for u, v in arcs:
        cap = INF if rng.random() < 0.7 else float(rng.randint(total // 2 + 1, 2 * total))
        xf = b.col(rng.randint(1, 8), 0, cap, rng.random() < 0.15)
        yf = b.col(rng.randint(5, 40), 0, 1, True)
        b.row(-INF, 0, [(xf, 1), (yf, -big)])
        flows.append(xf)
        opens.append(yf)
    for v in range(nodes):
        out = [(flows[a], 1) for a, (p, q) in enumerate(arcs) if p == v]
        inn = [(flows[a], -1) for a, (p, q) in enumerate(arcs) if q == v]
        b.row(supply[v], supply[v], out + inn)
    return opens


def general_block(rng, b, gain):
    k = rng.randint(10, 22)
    wide = rng.choice([100, 1000, 10000])
    cols = []
    for _ in range(k):
        lo = rng.choice([0, 0, -wide, -rng.randint(1, 50)])
        up = rng.choice([wide, rng.randint(5, 200), INF if lo > -INF and rng.random() < 0.2 else wide])
        cols.append(b.col(gain * rng.randint(-5, 12), lo, up, True))
    point = [rng.randint(int(max(b.lower[j], -20)), int(min(b.upper[j], 20))) for j in cols]
    for _ in range(rng.randint(3, 8)):
        kind = rng.random()
        if kind < 0.25:     # equations: sparse (dense ones through wide bounds take the peers too long)
            co = [(j, rng.randint(-9, 9)) for j in rng.sample(cols, rng.randint(2, 4))]
        else:
            co = [(j, rng.randint(-9, 9)) for j in cols if rng.random() < 0.5]
        act = sum(a * point[cols.index(j)] for j, a in co)
        if kind < 0.25:
            b.row(act, act, co)                        # through the planted point
        elif kind < 0.6:
            b.row(-INF, act + rng.randint(0, 30), co)
        else:
            b.row(act - rng.randint(0, 30), INF, co)
    if rng.random() < 0.5:
        # an equality knapsack over non-negative integers
        sub = [j for j in cols if b.lower[j] >= 0][:8]
        if len(sub) >= 3:
            w = [rng.randint(3, 40) for _ in sub]
            rhs = sum(a * point[cols.index(j)] for j, a in zip(sub, w))
            b.row(rhs, rhs, zip(sub, w))
    # keep the objective bounded on most models
    if rng.random() < 0.7:
        b.row(-INF, k * wide // 4, ((j, 1) for j in cols))
    return cols


def continuous_part(rng, b, linked, gain):
    """A few continuous columns in rows with the given integer columns."""
    k = rng.randint(3, 10)
    cols = [b.col(gain * round(rng.uniform(-3, 6), 2), 0 if rng.random() < 0.8 else -10,
                  rng.choice([INF, 10.0, 50.0, 1000.0]), False) for _ in range(k)]
    for c in cols:
        # each continuous column bounded by a few of the integer ones: x <= sum u_j z_j
        zs = rng.sample(linked, min(len(linked), rng.randint(1, 3)))
        b.row(-INF, 0, [(c, 1)] + [(z, -rng.randint(1, 20)) for z in zs])
    for _ in range(rng.randint(1, 3)):
        co = [(c, round(rng.uniform(0.5, 5), 2)) for c in cols if rng.random() < 0.6]
        co += [(z, rng.randint(1, 5)) for z in rng.sample(linked, min(len(linked), 3))]
        b.row(-INF, rng.randint(10, 60), co)
    return cols


def badly_scaled(rng, b):
    """Scale a row or two by 1e-3 .. 1e5, and maybe add one row whose entries
    span 1e-3 .. 1e5 over continuous columns of its own."""
    for _ in range(rng.randint(1, 2)):
        if not b.rows:
            break
        row = rng.choice(b.rows)
        f = rng.choice([1e-3, 1e-2, 1e3, 1e4, 1e5])
        row[0], row[1] = row[0] * f, row[1] * f
        row[2] = {j: a * f for j, a in row[2].items()}
    if rng.random() < 0.5:
        u = b.col(round(rng.uniform(-2, 2), 3), 0, rng.choice([INF, 1e3]), False)
        v = b.col(round(rng.uniform(-2, 2), 3), 0, 50, False)
        z = rng.randrange(b.n - 2)
        b.row(-INF, rng.choice([1e5, 2.5e4, 10.0]), [(u, rng.choice([1e-3, 1e-2])), (v, 1e5), (z, rng.choice([1, 7 / 3]))])
        b.row(-INF, 1e5, [(u, 1e2), (v, rng.choice([1e-3, 1.0]))])


def generate(rng):
    family = rng.choice(FAMILIES)
    b = _Builder()
    sense = rng.choice([1, -1])
    gain = -sense          # a profit (+1) is maximised, a cost minimised: gain = -sense on costs
    if family == "knapsack":
        cols = knapsack_block(rng, b, gain)
    elif family in ("cover", "partition", "packing"):
        cols = set_block(rng, b, family, gain)
    elif family == "binpack":
        sense = 1
        cols = binpack_block(rng, b)
    elif family == "flow":
        sense = 1
        cols = flow_block(rng, b)
    elif family == "general":
        cols = general_block(rng, b, gain)
    else:
        cols = (knapsack_block(rng, b, gain, rng.randint(10, 18)) if rng.random() < 0.5 else
                set_block(rng, b, rng.choice(["cover", "packing"]), gain))
        if rng.random() < 0.6 and b.n < 50:
            general = general_block(rng, b, gain)
            if rng.random() < 0.5:
                b.row(-INF, rng.randint(20, 200), [(general[0], 1)] + [(j, 5) for j in cols[:5]])
    if family in ("binpack", "flow"):
        gain = -1
    if family == "mixed" or rng.random() < 0.3:
        continuous_part(rng, b, cols, gain)
    if rng.random() < 0.25:
        badly_scaled(rng, b)
    if b.n > 80:          # keep it mid-size: drop trailing columns' entries (never happens often)
        keep = 80
        b.cost, b.lower, b.upper, b.integer = b.cost[:keep], b.lower[:keep], b.upper[:keep], b.integer[:keep]
        b.rows = [[lo, up, {j: a for j, a in co.items() if int(j) < keep}] for lo, up, co in b.rows]
        b.rows = [r for r in b.rows if r[2]]
        b.n = keep
    model = b.model(sense, float(rng.choice([0, 0, 0, 5, -12.5])), family)
    model["mid_opts"] = rng.sample(sorted(OPTION_SETS), 3)
    if rng.random() < LATER_SHARE:
        # the families added later, drawn last so that the models above stay as they were
        own = random.Random(rng.getrandbits(64))
        model = LATER[own.choice(sorted(LATER))](own)
        model["mid_opts"] = own.sample(sorted(OPTION_SETS), 3)
    return model


def _finish(rng, b, sense, family):
    if rng.random() < 0.25:
        badly_scaled(rng, b)
    return b.model(sense, float(rng.choice([0, 0, 5])), family)


def sparse_model(rng):
    """Integer columns with all kinds of bounds (negative lower bounds, free,
    [l, u] up to 12), binaries and bounded or free continuous columns in sparse
    rows with mixed signs, each row tight around a planted point: cuts over
    bound substitutions (MIR with complemented and shifted columns) that cut
    too deep lose the planted point or the optimum."""
    b = _Builder()
    n = rng.randint(25, 60)
    point = []
    for _ in range(n):
        r = rng.random()
        if r < 0.3:
            j = b.col(0, 0, 1, True)
            point.append(rng.randint(0, 1))
        elif r < 0.65:
            lo = rng.choice([0, -1, -3, -5, 2])
            up = lo + rng.randint(1, 12) if rng.random() < 0.9 else INF
            j = b.col(0, lo, up, True)
            point.append(rng.randint(lo, lo + 4 if up == INF else int(up)))
        elif r < 0.72:
            j = b.col(0, -INF, INF, True)
            point.append(rng.randint(-4, 4))
        else:
            lo = rng.choice([0, 0, -2.5, 1])
            up = lo + rng.choice([1, 4.5, 10, 100]) if rng.random() < 0.8 else INF
            j = b.col(0, lo, up, False)
            # eighths: the rows' sides through the point are exact in binary
            point.append(lo + rng.randint(0, int(8 * (min(up, lo + 5) - lo))) / 8)
    for j in range(n):
        b.cost[j] = float(rng.choice([-7, -3, -2, -1, 0, 1, 2, 3, 5, 8]))
        if rng.random() < 0.2 and not b.integer[j]:
            b.cost[j] += 0.5
    m = rng.randint(n // 2, n)
    for _ in range(m):
        cols = rng.sample(range(n), rng.randint(2, 8))
        co = [(j, rng.choice([-9, -5, -3, -2, -1, 1, 1, 2, 3, 4, 7, 11]) * (rng.choice([1, 1, 1, 0.5, 1.5])))
              for j in cols]
        act = sum(a * point[j] for j, a in co)
        slack = rng.choice([0, 0, 0.5, 1, 2, 5])
        kind = rng.random()
        if kind < 0.2:
            b.row(act, act, co)
        elif kind < 0.55:
            b.row(-INF, act + slack, co)
        elif kind < 0.9:
            b.row(act - slack, INF, co)
        else:
            b.row(act - slack, act + slack + 1, co)
    # every column with an unbounded side meets a row that bounds it from the objective's side
    for j in range(n):
        if b.lower[j] == -INF or b.upper[j] == INF:
            b.row(-INF if b.upper[j] == INF else -abs(point[j]) - 20, abs(point[j]) + 20
                  if b.upper[j] == INF else INF, [(j, 1)])
    sense = rng.choice([1, -1])
    return _finish(rng, b, sense, "sparse")


def lotsizing_model(rng):
    """Lot sizing over T periods: production x_t <= M y_t (a set-up y_t), stock
    s_t, s_{t-1} + x_t = d_t + s_t; capacities now and then and a limit on the
    set-ups (flow covers, path and MIR cuts on the chain of equations)."""
    b = _Builder()
    periods = rng.randint(8, 20)
    demand = [rng.choice([0, rng.randint(1, 30)]) for _ in range(periods)]
    total = sum(demand) or 1
    cap = rng.choice([None, None, max(demand + [1]) + rng.randint(0, 20)])
    x = [b.col(rng.randint(1, 5), 0, cap if cap else INF, rng.random() < 0.2) for _ in range(periods)]
    y = [b.col(rng.randint(20, 120), 0, 1, True) for _ in range(periods)]
    s_ = [b.col(rng.choice([1, 1, 2, 0.5]), 0, INF, False) for _ in range(periods)]
    big = cap if cap else (total if rng.random() < 0.7 else 10 * total)
    for t in range(periods):
        prev = [(s_[t - 1], 1)] if t else []
        b.row(demand[t], demand[t], prev + [(x[t], 1), (s_[t], -1)])
        b.row(-INF, 0, [(x[t], 1), (y[t], -big)])
    if rng.random() < 0.4:
        b.row(-INF, rng.randint(2, max(2, periods // 2)), ((j, 1) for j in y))
    return _finish(rng, b, 1, "lotsizing")


LATER = {"sparse": sparse_model, "lotsizing": lotsizing_model}
LATER_SHARE = 0.3
