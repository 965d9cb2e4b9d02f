"""bxpr expressions against truth tables computed here from the generated
tree: construction, every transformation, sat and sat_iter, Tseitin clauses
(equisatisfiable with exact projection, checked by DPLL), restrict, compose,
cofactor operations and equiv.

The same trees are also built through the simplifying module functions
(`or_s` .. `neq_s`, `impl_s`, `ite_s`, ...), whose every level simplifies what
the level below simplified already; the one-hot builders over the tree's
subexpressions, Shannon expansion, restrict2 (a variable twice, a surplus
constant), the cofactor and domain iterators and the support are judged by the
tables too. A share of the cases (WIDE_SHARE, the generator's last draw, from a
generator of its own so the other cases of a seed stay as they were) is wider:
up to seven variables, deeper trees of up to five arguments, arguments repeated
or beside their own negation, constants among them. The tree's subtrees also
fill a `bxpr.Array`, which goes through a drawn sequence of element-wise
operations, concatenations, repetitions, extensions, shifts, restrictions and
compositions against a model of truth tables, then indexing, slices, the six
reductions and equiv."""
import random

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, dpll

b = ze.bxpr
K = b.Kind
NAME = "bxpr"
PEERS = ()
NV = 7                          # the tables' width: the variables a case may use
FULL = (1 << (1 << NV)) - 1
COLS = [sum(1 << a for a in range(1 << NV) if (a >> i) & 1) for i in range(NV)]
NARY = ["or", "and", "xor", "nor", "nand", "xnor", "eq", "neq"]
TRANSFORMS = ("simplify", "to_nnf", "to_cnf", "to_dnf", "to_binop", "to_latop", "to_posop")


def gen_tree(rng, nvars, depth, wide=False):
    if depth == 0 or rng.random() < (0.25 if wide else 0.2):
        r = rng.random()
        if r < 0.03:
            return ["zero"]
        if r < 0.06:
            return ["one"]
        return ["lit", rng.randrange(nvars), rng.random() < 0.4]
    sub = lambda: gen_tree(rng, nvars, depth - 1, wide)
    pick = rng.randrange(14)
    if pick < 8:
        args = [sub() for _ in range(rng.choice((1, 2, 2, 3, 4, 5) if wide else (1, 2, 2, 3)))]
        if wide and rng.random() < 0.3:
            r = rng.random()
            # an argument twice, an argument beside its negation, or a constant among them
            args.append(list(args[0]) if r < 0.4 else ["not", args[0]] if r < 0.8 else [rng.choice(["zero", "one"])])
            rng.shuffle(args)
        return [NARY[pick], rng.choice(["func", "class", "op"])] + args
    return [["impl", "nimpl", "ite", "nite", "not", "not"][pick - 8]] + \
        [sub() for _ in range({"impl": 2, "nimpl": 2, "ite": 3, "nite": 3, "not": 1}[
            ["impl", "nimpl", "ite", "nite", "not", "not"][pick - 8]])]


WIDE_SHARE = 0.25


def generate(rng):
    case = {"tree": gen_tree(rng, rng.randint(1, 5), rng.randint(1, 4))}
    if rng.random() < WIDE_SHARE:
        wide = random.Random(rng.random())
        case = {"tree": gen_tree(wide, wide.randint(4, NV), wide.randint(4, 6), wide=True)}
    return case


LIBRARY = ("simplifying", "onehot", "expand", "restrict2", "cf_iter", "domain_iter", "support", "array")


def variants(case):
    return ["build"] + list(TRANSFORMS) + ["sat", "sat_iter", "tseytin", "cofactors", "equiv"] + list(LIBRARY)


NEGATED = {"nor": "or", "nand": "and", "xnor": "xor", "neq": "eq", "nimpl": "impl", "nite": "ite"}


def combine(op, args):
    """The truth table of an operator (its name as in the generated trees) over its arguments' tables."""
    base = NEGATED.get(op, op)
    if base in ("or", "and", "xor"):
        r = FULL if base == "and" else 0
        for a in args:
            r = r & a if base == "and" else r | a if base == "or" else r ^ a
    elif base == "eq":
        ones, zeros = FULL, FULL
        for a in args:
            ones, zeros = ones & a, zeros & ~a
        r = ones | zeros
    elif base == "impl":
        r = (FULL & ~args[0]) | args[1]
    elif base == "ite":
        r = (args[0] & args[1]) | (FULL & ~args[0] & args[2])
    elif base == "not":
        r = FULL & ~args[0]
    else:
        raise ValueError(op)
    return FULL & ~r if op != base else FULL & r


def spec_table(t, cols=COLS):
    """Truth table of a generated tree (bit a = value at assignment a)."""
    op = t[0]
    if op in ("zero", "one"):
        return 0 if op == "zero" else FULL
    if op == "lit":
        return FULL & ~cols[t[1]] if t[2] else cols[t[1]]
    return combine(op, [spec_table(x, cols) for x in (t[2:] if op in NARY else t[1:])])


def build(t, vs):
    op = t[0]
    if op == "zero":
        return b.zero()
    if op == "one":
        return b.one()
    if op == "lit":
        return ~vs[t[1]] if t[2] else vs[t[1]]
    if op in NARY:
        style, args = t[1], [build(x, vs) for x in t[2:]]
        if style == "op" and op in ("or", "and", "xor") and len(args) >= 2:
            e = args[0]
            for a in args[1:]:
                e = (e | a) if op == "or" else (e & a) if op == "and" else (e ^ a)
            return e
        if style == "class" and op in ("or", "and", "eq"):
            return {"or": b.Or, "and": b.And, "eq": b.Equal}[op](False, args)
        return getattr(b, {"or": "or_", "and": "and_", "xor": "xor_"}.get(op, op))(args)
    args = [build(x, vs) for x in t[1:]]
    if op == "not":
        return b.not_(args[0]) if len(str(t)) % 2 else ~args[0]
    return getattr(b, op)(*args)


SIMPLIFYING = {"or": "or_s", "nor": "nor_s", "and": "and_s", "nand": "nand_s", "xor": "xor_s", "xnor": "xnor_s",
               "eq": "eq_s", "neq": "neq_s", "impl": "impl_s", "nimpl": "nimpl_s", "ite": "ite_s", "nite": "nite_s"}


def build_s(t, vs):
    """The tree built by the simplifying module functions only (each level simplifies its result)."""
    op = t[0]
    if op in ("zero", "one", "lit"):
        return build(t, vs)
    args = [build_s(x, vs) for x in (t[2:] if op in NARY else t[1:])]
    if op == "not":
        return b.not_(args[0])
    f = getattr(b, SIMPLIFYING[op])
    return f(args) if op in NARY else f(*args)


def subtrees(t):
    """The tree's argument subtrees (the root alone for a leaf)."""
    op = t[0]
    if op in ("zero", "one", "lit"):
        return [t]
    return list(t[2:] if op in NARY else t[1:])


def tree_vars(t):
    if t[0] == "lit":
        return {t[1]}
    if t[0] in ("zero", "one"):
        return set()
    return set().union(*[tree_vars(x) for x in subtrees(t)])


def restricted_cols(fixed):
    """Column tables with the variables of `fixed` (index -> 0/1) held at their values."""
    return [(FULL if fixed[i] else 0) if i in fixed else c for i, c in enumerate(COLS)]


def walk(it, end, limit):
    out = []
    while it != end:
        out.append(it.get_value())
        it.next()
        if len(out) > limit:
            break
    return out


KIND_OP = {K.OR: "or", K.NOR: "nor", K.AND: "and", K.NAND: "nand", K.XOR: "xor", K.XNOR: "xnor", K.EQ: "eq",
           K.NEQ: "neq", K.IMPL: "impl", K.NIMPL: "nimpl", K.ITE: "ite", K.NITE: "nite"}


def lib_table(e, cols=COLS):
    """Truth table read from the library's own tree (its kinds and arguments)."""
    k = e.kind
    if k in (K.ZERO, K.ONE):
        return 0 if k == K.ZERO else FULL
    if k in (K.VAR, K.COMP):
        c = cols[e.get_id() >> 1]
        return c if k == K.VAR else FULL & ~c
    if k not in KIND_OP:
        raise AssertionError("unexpected kind %s" % k)
    return combine(KIND_OP[k], [lib_table(x, cols) for x in e.get_args()])


def oracle(case, folder):
    return spec_table(case["tree"])


def _models(t):
    return {a for a in range(1 << NV) if (t >> a) & 1}


def _clauses(cnf):
    if cnf.kind == K.ONE:
        return []
    if cnf.kind == K.ZERO:
        return [[]]
    out = []
    for c in (cnf.get_args() if cnf.kind == K.AND else [cnf]):
        lits = c.get_args() if c.kind == K.OR else [c]
        if not all(x.kind in (K.VAR, K.COMP) for x in lits):
            raise AssertionError("not a clause: %s" % c)
        out.append([((x.get_id() >> 1) + 1) * (1 if x.kind == K.VAR else -1) for x in lits])
    return out


# A parity node of this many arguments expands into 2^n clauses (Tseitin form,
# normal forms): the library refuses expansions the machine's memory cannot
# hold with MemoryError, which is the documented answer for such trees.
WIDE_PARITY = 20


def widest_parity(e):
    if e.kind in (K.XOR, K.XNOR):
        args = e.get_args()
        return max([len(args)] + [widest_parity(x) for x in args])
    if e.kind in KIND_OP:
        return max([0] + [widest_parity(x) for x in e.get_args()])
    return 0


def check(case, variant, t, folder):
    try:
        return _check(case, variant, t, folder)
    except MemoryError:
        ctx = b.Context()
        e = build(case["tree"], [ctx.get_var("x%d" % i) for i in range(NV)])
        n = max(widest_parity(e), widest_parity(e.simplify()))
        if n >= WIDE_PARITY:
            return REFUSED, "MemoryError: a parity node of %d arguments" % n
        raise


def _check(case, variant, t, folder):
    ctx = b.Context()
    vs = [ctx.get_var("x%d" % i) for i in range(NV)]
    e = build(case["tree"], vs)
    if variant == "build":
        got = lib_table(e)
        return (AGREE, "") if got == t else (DISAGREE, "built as %s, its table differs" % e)
    if variant in TRANSFORMS:
        r = getattr(e, variant)()
        if r is None:
            return DISAGREE, "%s returned None" % variant
        if lib_table(r) != t:
            return DISAGREE, "%s of %s is %s: another truth table" % (variant, e, r)
        if variant == "to_cnf" and not (r.is_cnf() or r.kind in (K.ZERO, K.ONE)):
            return DISAGREE, "to_cnf gave no CNF: %s" % r
        if variant == "to_dnf" and not (r.is_dnf() or r.kind in (K.ZERO, K.ONE)):
            return DISAGREE, "to_dnf gave no DNF: %s" % r
        return AGREE, ""
    if variant == "sat":
        ok, point = e.sat()
        if ok != (t != 0):
            return DISAGREE, "sat() says %s for %s" % (ok, e)
        if ok:
            for rest in (False, True):
                a = sum(1 << i for i, v in enumerate(vs) if ((point[v] is b.one()) if v in point else rest))
                if not (t >> a) & 1:
                    return DISAGREE, "sat() point %s does not satisfy %s" % (point, e)
        return AGREE, ""
    if variant == "sat_iter":
        covered, count, keys = set(), 0, None
        it, end = b.sat_iter(e), b.sat_iter()
        while it != end:
            p = it.get_value()
            keys = set(p) if keys is None else keys
            fixed = sum(1 << (v.get_id() >> 1) for v, c in p.items() if c is b.one())
            free = [i for i in range(NV) if vs[i] not in p]
            for m in range(1 << len(free)):
                covered.add(fixed | sum(1 << free[j] for j in range(len(free)) if (m >> j) & 1))
            count += 1
            it.next()
            if count > (1 << NV):
                return DISAGREE, "sat_iter gives more solutions than assignments"
        if covered != _models(t):
            return DISAGREE, "sat_iter covers %d assignments, the table has %d models (%s)" % (
                len(covered), len(_models(t)), e)
        return AGREE, ""
    if variant == "tseytin":
        cnf = e.tseytin(ctx, "t")
        clauses = _clauses(cnf)
        for a in range(1 << NV):
            fixed = {i + 1: bool((a >> i) & 1) for i in range(NV)}
            if dpll(clauses, fixed) != bool((t >> a) & 1):
                return DISAGREE, "tseytin clauses of %s disagree with the table at %s" % (e, fixed)
        return AGREE, ""
    if variant == "cofactors":
        v = vs[0]
        c0, c1 = list(COLS), list(COLS)
        c0[0], c1[0] = 0, FULL
        t0, t1 = spec_table(case["tree"], c0), spec_table(case["tree"], c1)
        checks = [("restrict v=1", e.restrict({v: b.one()}), t1), ("restrict v=0", e.restrict({v: b.zero()}), t0),
                  ("smoothing", e.smoothing([v]), t0 | t1), ("consensus", e.consensus([v]), t0 & t1),
                  ("derivative", e.derivative([v]), t0 ^ t1)]
        g = vs[1] ^ vs[2 % NV]
        cc = list(COLS)
        cc[0] = lib_table(g)
        checks.append(("compose v:=x1^x2", e.compose({v: g}), spec_table(case["tree"], cc)))
        for name, r, want in checks:
            if lib_table(r) != want:
                return DISAGREE, "%s of %s gives %s: another truth table" % (name, e, r)
        return AGREE, ""
    if variant in LIBRARY:
        return check_library(case, variant, t, e, vs)
    if variant == "equiv":
        if not e.equiv(e.simplify()) or e.equiv(~e):
            return DISAGREE, "equiv wrong on %s" % e
        other = build(case["tree"], vs)
        if not e.equiv(other):
            return DISAGREE, "equiv of two builds of %s is False" % e
        return AGREE, ""
    raise ValueError(variant)


def _compose_table(t, i, g):
    """The table of f with variable i replaced by the function of table g, f given by its table t."""
    out = 0
    for a in range(1 << NV):
        a2 = (a | (1 << i)) if (g >> a) & 1 else (a & ~(1 << i))
        if (t >> a2) & 1:
            out |= 1 << a
    return out


ARRAY_OPS = ("or", "and", "xor", "invert", "plus", "mul", "rmul", "zext", "sext", "lsh", "rsh", "arsh", "simplify",
             "restrict", "restrict2", "compose", "setitem")


def check_array(case, e, vs):
    """bxpr.Array against a model of truth tables: elements from the tree's subtrees, a drawn sequence of
    element-wise operations, concatenations, repetitions, extensions and shifts, each result compared
    element by element; then indexing, slices, the six reductions and equiv."""
    rng = random.Random("array|%r" % (case["tree"],))
    parts = subtrees(case["tree"]) + [["lit", rng.randrange(NV), rng.random() < 0.5] for _ in range(2)]
    pool = [(build(x, vs), spec_table(x)) for x in parts]

    def draw(lo=0):
        items = [rng.choice(pool) for _ in range(rng.randint(lo, 4))]
        return b.Array([x for x, _ in items]), [t for _, t in items]

    def same(arr, model, what):
        if len(arr) != len(model):
            return "%s: %d elements, the model has %d" % (what, len(arr), len(model))
        for k, (x, t) in enumerate(zip(arr, model)):
            if lib_table(x) != t:
                return "%s: element %d is %s, another truth table" % (what, k, x)
        return None

    a, m = draw(1)
    steps = []
    for _ in range(rng.randint(1, 4)):
        op = rng.choice(ARRAY_OPS)
        steps.append(op)
        n = len(m)
        if op in ("or", "and", "xor"):
            o, om = draw()
            r = {"or": a | o, "and": a & o, "xor": a ^ o}[op] if rng.random() < 0.5 else getattr(a, op + "_")(o)
            f = {"or": lambda x, y: x | y, "and": lambda x, y: x & y, "xor": lambda x, y: x ^ y}[op]
            k = min(n, len(om))
            a, m = r, [f(x, y) for x, y in zip(m[:k], om[:k])] + (m[k:] if n > k else om[k:])
        elif op == "invert":
            a, m = (~a if rng.random() < 0.5 else a.invert()), [FULL & ~x for x in m]
        elif op == "plus":
            o, om = draw()
            a, m = (a + o if rng.random() < 0.5 else a.plus(o)), m + om
        elif op in ("mul", "rmul"):
            c = rng.randint(0, 3)
            a, m = (a * c if op == "mul" else c * a), m * c
        elif op == "zext":
            c = rng.randint(0, 2)
            a, m = a.zext(c), m + [0] * c
        elif op == "sext" and n:
            c = rng.randint(0, 2)
            a, m = a.sext(c), m + [m[-1]] * c
        elif op in ("lsh", "rsh") and n:
            o, om = draw()
            om, o = om[:n], b.Array(list(o)[:n])
            k = len(om)
            if op == "lsh":
                y, co = a.lsh(o)
                ym, com = om + m[:n - k], m[n - k:]
            else:
                co, y = a.rsh(o)
                com, ym = m[:k], m[k:] + om
            bad = same(co, com, "%s shifted out" % op)
            if bad:
                return DISAGREE, bad + " (after %s)" % steps
            a, m = y, ym
        elif op == "arsh" and n:
            c = rng.randint(0, n)
            co, y = a.arsh(c)
            bad = same(co, m[:c], "arsh shifted out")
            if bad:
                return DISAGREE, bad + " (after %s)" % steps
            a, m = y, m[c:] + [m[-1]] * c
        elif op == "simplify":
            a = a.simplify()
        elif op in ("restrict", "restrict2"):
            chosen = rng.sample(range(NV), rng.randint(1, 3))
            fixed = {i: rng.random() < 0.5 for i in chosen}
            consts = {i: b.one() if v else b.zero() for i, v in fixed.items()}
            if op == "restrict":
                a = a.restrict({vs[i]: consts[i] for i in chosen})
            else:
                extra = [vs[rng.randrange(NV)]] if rng.random() < 0.5 else []
                a = a.restrict2([vs[i] for i in chosen] + extra, [consts[i] for i in chosen])
            for i, v in fixed.items():
                m = [_compose_table(t, i, FULL if v else 0) for t in m]
        elif op == "compose":
            i = rng.randrange(NV)
            g, gt = rng.choice(pool)
            a, m = a.compose({vs[i]: g}), [_compose_table(t, i, gt) for t in m]
        elif op == "setitem" and n:
            k = rng.randint(-n - 1, n)
            x, xt = rng.choice(pool)
            kk = k + n if k < 0 else k
            try:
                a[k] = x
            except IndexError:
                if 0 <= kk < n:
                    return DISAGREE, "a[%d] = x refused for %d elements (after %s)" % (k, n, steps)
            else:
                if not 0 <= kk < n:
                    return DISAGREE, "a[%d] = x taken for %d elements (after %s)" % (k, n, steps)
                m[kk] = xt
        bad = same(a, m, "after %s" % steps)
        if bad:
            return DISAGREE, bad
    # Indexes wrap once from the end as in Python; an index still outside raises IndexError (a deliberate
    # refusal: selecting element 0 would answer with another element), and a slice may end at the length.
    n = len(m)
    for k in range(-n - 1, n + 1):
        kk = k + n if k < 0 else k
        try:
            x = a[k] if k % 2 else a.get_item(k)
        except IndexError:
            if 0 <= kk < n:
                return DISAGREE, "a[%d] refused for %d elements (after %s)" % (k, n, steps)
            continue
        if not 0 <= kk < n:
            return DISAGREE, "a[%d] answered for %d elements (after %s)" % (k, n, steps)
        if lib_table(x) != m[kk]:
            return DISAGREE, "a[%d] of %d elements: another truth table (after %s)" % (k, n, steps)
    i, j = sorted(rng.randint(-n, n) for _ in range(2))
    ni, nj = [(x + n if x < 0 else x) for x in (i, j)]
    if nj >= ni:
        got = [lib_table(x) for x in a.get_slice(i, j)]
        if got != m[ni:nj]:
            return DISAGREE, "get_slice(%d, %d) of %d elements: other elements (after %s)" % (i, j, n, steps)
    red_or, red_and, red_xor = 0, FULL, 0
    for t in m:
        red_or, red_and, red_xor = red_or | t, red_and & t, red_xor ^ t
    for name, want in (("or_reduce", red_or), ("and_reduce", red_and), ("xor_reduce", red_xor),
                       ("nor_reduce", FULL & ~red_or), ("nand_reduce", FULL & ~red_and),
                       ("xnor_reduce", FULL & ~red_xor)):
        if lib_table(getattr(a, name)()) != want:
            return DISAGREE, "%s of %s: another truth table (after %s)" % (name, a, steps)
    o, om = draw()
    if a.equiv(o) != (m == om):
        return DISAGREE, "equiv of %s and %s says %s (after %s)" % (a, o, a.equiv(o), steps)
    if not a.equiv(b.Array(list(a))):
        return DISAGREE, "an Array is not equiv to a copy of itself (after %s)" % steps
    return AGREE, ""


def check_library(case, variant, t, e, vs):
    tree = case["tree"]
    if variant == "array":
        return check_array(case, e, vs)
    if variant == "simplifying":
        r = build_s(tree, vs)
        if lib_table(r) != t:
            return DISAGREE, "the simplifying builders give %s for %s: another truth table" % (r, e)
        if lib_table(r.simplify()) != t:
            return DISAGREE, "simplify of %s (simplified already) gives another truth table" % r
        return AGREE, ""
    if variant == "onehot":
        parts = subtrees(tree)
        tables = [spec_table(x) for x in parts]
        args = [build(x, vs) for x in parts]
        two = 0
        for i in range(len(tables)):
            for j in range(i + 1, len(tables)):
                two |= tables[i] & tables[j]
        anyone = 0
        for x in tables:
            anyone |= x
        for name, r, want in (("onehot0", b.onehot0(args), FULL & ~two), ("onehot", b.onehot(args), anyone & ~two)):
            if lib_table(r) != want:
                return DISAGREE, "%s of %s is %s: another truth table" % (name, [str(a) for a in args], r)
        return AGREE, ""
    if variant == "expand":
        over = [vs[i] for i in sorted(tree_vars(tree))[:2]] or [vs[0]]
        r = e.expand(over)
        if lib_table(r) != t:
            return DISAGREE, "expand over %s of %s is %s: another truth table" % ([str(v) for v in over], e, r)
        return AGREE, ""
    if variant == "restrict2":
        # x0 twice (its first constant counts), x1 paired, the surplus constant ignored
        checks = [([vs[0], vs[1], vs[0]], [b.one(), b.zero(), b.zero()], {0: 1, 1: 0}),
                  ([vs[1]], [b.zero(), b.one()], {1: 0}), ([vs[0], vs[2]], [b.one()], {0: 1})]
        for names, consts, fixed in checks:
            r = e.restrict2(names, consts)
            want = spec_table(tree, restricted_cols(fixed))
            if lib_table(r) != want:
                return DISAGREE, "restrict2(%s, %s) of %s is %s: another truth table" % (
                    [str(v) for v in names], [str(c) for c in consts], e, r)
        return AGREE, ""
    if variant == "cf_iter":
        over = [vs[i] for i in sorted(tree_vars(tree))[:3]]
        got = walk(b.cf_iter(e, over), b.cf_iter(), 1 << len(over))
        if len(got) != 1 << len(over):
            return DISAGREE, "cf_iter over %d variables gives %d cofactors" % (len(over), len(got))
        for a, r in enumerate(got):
            fixed = {v.get_id() >> 1: (a >> k) & 1 for k, v in enumerate(over)}
            if lib_table(r) != spec_table(tree, restricted_cols(fixed)):
                return DISAGREE, "cofactor %d of %s over %s is %s: another truth table" % (
                    a, e, [str(v) for v in over], r)
        return AGREE, ""
    if variant == "domain_iter":
        sup = e.support()
        got = walk(b.domain_iter(e), b.domain_iter(), 1 << len(sup))
        if len(got) != 1 << len(sup) or any(set(p) != set(sup) for p in got):
            return DISAGREE, "domain_iter of %s gives %d points, not the %d of its support" % (e, len(got),
                                                                                             1 << len(sup))
        keys = {tuple(sorted((v.get_id(), p[v] is b.one()) for v in p)) for p in got}
        if len(keys) != len(got):
            return DISAGREE, "domain_iter of %s gives a point twice" % e
        return AGREE, ""
    if variant == "support":
        mentioned = tree_vars(tree)
        sup = {v.get_id() >> 1 for v in e.support()}
        needed = {i for i in range(NV)
                  if spec_table(tree, restricted_cols({i: 0})) != spec_table(tree, restricted_cols({i: 1}))}
        if not needed <= sup <= mentioned:
            return DISAGREE, "support of %s is %s: the expression mentions %s and depends on %s" % (
                e, sorted(sup), sorted(mentioned), sorted(needed))
        return AGREE, ""
    raise ValueError(variant)


def known(case, variant, detail):
    return None


def reproducer(case, variant, expected, detail):
    import inspect
    src = "\n".join(inspect.getsource(f) for f in (combine, spec_table, build, build_s, lib_table))
    return "\n".join([
        "# route variant %s: bench/fuzz/route_bxpr.check_library holds the checks of the library variants" % variant,
        "import palvex.zelkor_engine as ze", "b = ze.bxpr", "K = b.Kind", "NV, NARY = %d, %r" % (NV, NARY),
        "NEGATED = %r" % NEGATED, "SIMPLIFYING = %r" % SIMPLIFYING, "KIND_OP = {%s}" % ", ".join("K.%s: %r" % (k.name, v) for k, v in KIND_OP.items()),
        "FULL = (1 << (1 << NV)) - 1", "COLS = [sum(1 << a for a in range(1 << NV) if (a >> i) & 1) for i in range(NV)]",
        "COLS_ = COLS", src.replace("cols=COLS", "cols=COLS_"), "",
        "tree = %r" % case["tree"], "# ours: %s" % detail, "ctx = b.Context()",
        "vs = [ctx.get_var('x%d' % i) for i in range(NV)]", "e = build(tree, vs)",
        "print('expression', e, 'table', hex(spec_table(tree)), 'library tree table', hex(lib_table(e)))",
        "for name in %r:" % (TRANSFORMS,), "    r = getattr(e, name)()",
        "    print(name, r, 'same table' if lib_table(r) == spec_table(tree) else 'ANOTHER TABLE')",
        "r = build_s(tree, vs)",
        "print('simplifying builders', r, 'same table' if lib_table(r) == spec_table(tree) else 'ANOTHER TABLE')",
        "print('sat', e.sat())", ""])
