"""bxpr expressions against truth tables computed here from the generated
tree: construction, every transformation, sat and sat_iter, Tseitin clauses
(equisatisfiable with exact projection, checked by DPLL), restrict, compose,
cofactor operations and equiv."""
import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, dpll

b = ze.bxpr
K = b.Kind
NAME = "bxpr"
PEERS = ()
NV = 5
FULL = (1 << (1 << NV)) - 1
COLS = [sum(1 << a for a in range(1 << NV) if (a >> i) & 1) for i in range(NV)]
NARY = ["or", "and", "xor", "nor", "nand", "xnor", "eq", "neq"]
TRANSFORMS = ("simplify", "to_nnf", "to_cnf", "to_dnf", "to_binop", "to_latop", "to_posop")


def gen_tree(rng, nvars, depth):
    if depth == 0 or rng.random() < 0.2:
        r = rng.random()
        if r < 0.03:
            return ["zero"]
        if r < 0.06:
            return ["one"]
        return ["lit", rng.randrange(nvars), rng.random() < 0.4]
    sub = lambda: gen_tree(rng, nvars, depth - 1)
    pick = rng.randrange(14)
    if pick < 8:
        return [NARY[pick], rng.choice(["func", "class", "op"])] + [sub() for _ in range(rng.choice((1, 2, 2, 3)))]
    return [["impl", "nimpl", "ite", "nite", "not", "not"][pick - 8]] + \
        [sub() for _ in range({"impl": 2, "nimpl": 2, "ite": 3, "nite": 3, "not": 1}[
            ["impl", "nimpl", "ite", "nite", "not", "not"][pick - 8]])]


def generate(rng):
    return {"tree": gen_tree(rng, rng.randint(1, NV), rng.randint(1, 4))}


def variants(case):
    return ["build"] + list(TRANSFORMS) + ["sat", "sat_iter", "tseytin", "cofactors", "equiv"]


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


def check(case, variant, t, folder):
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
    if variant == "equiv":
        if not e.equiv(e.simplify()) or e.equiv(~e):
            return DISAGREE, "equiv wrong on %s" % e
        other = build(case["tree"], vs)
        if not e.equiv(other):
            return DISAGREE, "equiv of two builds of %s is False" % e
        return AGREE, ""
    raise ValueError(variant)


def known(case, variant, detail):
    return None


def reproducer(case, variant, expected, detail):
    import inspect
    src = "\n".join(inspect.getsource(f) for f in (combine, spec_table, build, lib_table))
    return "\n".join([
        "import palvex.zelkor_engine as ze", "b = ze.bxpr", "K = b.Kind", "NV, NARY = %d, %r" % (NV, NARY),
        "NEGATED = %r" % NEGATED, "KIND_OP = {%s}" % ", ".join("K.%s: %r" % (k.name, v) for k, v in KIND_OP.items()),
        "FULL = (1 << (1 << NV)) - 1", "COLS = [sum(1 << a for a in range(1 << NV) if (a >> i) & 1) for i in range(NV)]",
        "COLS_ = COLS", src.replace("cols=COLS", "cols=COLS_"), "",
        "tree = %r" % case["tree"], "# ours: %s" % detail, "ctx = b.Context()",
        "vs = [ctx.get_var('x%d' % i) for i in range(NV)]", "e = build(tree, vs)",
        "print('expression', e, 'table', hex(spec_table(tree)), 'library tree table', hex(lib_table(e)))",
        "for name in %r:" % (TRANSFORMS,), "    r = getattr(e, name)()",
        "    print(name, r, 'same table' if lib_table(r) == spec_table(tree) else 'ANOTHER TABLE')",
        "print('sat', e.sat())", ""])
