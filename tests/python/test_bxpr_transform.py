"""bxpr expressions against independent facts: truth tables computed here from
the expression trees, and picosat on the Tseitin clauses."""
import random
import shutil
import subprocess
import sys
import textwrap

import pytest

import palvex.zelkor_engine as ze

b = ze.bxpr
K = b.Kind
NVARS = 8
FULL = (1 << (1 << NVARS)) - 1


def column(i):
    """Truth-table column of variable i: bit a is set when assignment a sets i."""
    return sum(1 << a for a in range(1 << NVARS) if (a >> i) & 1)


COLUMNS = [column(i) for i in range(NVARS)]


def table(e, cols=COLUMNS):
    """The truth table of e over all assignments, as one integer (bit a = value at a).
    Variables are read by index (literal id >> 1); nothing of the library's
    transformations is used."""
    k = e.kind
    if k == K.ZERO:
        return 0
    if k == K.ONE:
        return FULL
    if k in (K.VAR, K.COMP):
        c = cols[e.get_id() >> 1]
        return c if k == K.VAR else FULL & ~c
    a = [table(x, cols) for x in e.get_args()]
    if k in (K.OR, K.NOR):
        r = 0
        for t in a:
            r |= t
    elif k in (K.AND, K.NAND):
        r = FULL
        for t in a:
            r &= t
    elif k in (K.XOR, K.XNOR):
        r = 0
        for t in a:
            r ^= t
    elif k in (K.EQ, K.NEQ):
        all1, all0 = FULL, FULL
        for t in a:
            all1 &= t
            all0 &= FULL & ~t
        r = all1 | all0
    elif k in (K.IMPL, K.NIMPL):
        r = (FULL & ~a[0]) | a[1]
    elif k in (K.ITE, K.NITE):
        r = (a[0] & a[1]) | (FULL & ~a[0] & a[2])
    else:
        raise AssertionError("unexpected kind %s" % k)
    negative = k in (K.NOR, K.NAND, K.XNOR, K.NEQ, K.NIMPL, K.NITE)
    return FULL & ~r if negative else r


def models(t):
    return {a for a in range(1 << NVARS) if (t >> a) & 1}


def nodes(e):
    out, end = [], b.dfs_iter()
    it = b.dfs_iter(e)
    while it != end:
        out.append(it.get_value())
        it.next()
    return out


def random_expr(rng, lits, depth):
    if depth == 0 or rng.random() < 0.2:
        return b.zero() if rng.random() < 0.03 else (b.one() if rng.random() < 0.03 else rng.choice(lits))
    sub = lambda: random_expr(rng, lits, depth - 1)
    many = lambda: [sub() for _ in range(rng.choice((2, 2, 3)))]
    pick = rng.randrange(16)
    if pick < 8:
        return [b.or_, b.and_, b.xor_, b.nor, b.nand, b.xnor, b.eq, b.neq][pick](many())
    if pick < 12:
        return [lambda: b.impl(sub(), sub()), lambda: b.nimpl(sub(), sub()),
                lambda: b.ite(sub(), sub(), sub()), lambda: b.nite(sub(), sub(), sub())][pick - 8]()
    if pick == 12:
        return b.not_(sub())
    if pick == 13:
        return b.Or(False, many()) if rng.random() < 0.5 else b.And(False, many())
    if pick == 14:
        return b.Equal(False, many())
    return b.IfThenElse(False, sub(), sub(), sub())


def random_cases(seed, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        ctx = b.Context()
        vs = [ctx.get_var("x%d" % i) for i in range(NVARS)]
        lits = vs + [~v for v in vs]
        out.append((ctx, vs, random_expr(rng, lits[: 2 * rng.randint(1, NVARS)], rng.randint(1, 4))))
    return out


CASES = random_cases(2718, 60)
NEGATIVE_KINDS = {K.NOR, K.NAND, K.XNOR, K.NEQ, K.NIMPL, K.NITE}


@pytest.mark.parametrize("ctx,vs,e", CASES)
def test_transformations_keep_the_truth_table(ctx, vs, e):
    t = table(e)
    for name in ("simplify", "to_nnf", "to_cnf", "to_dnf", "to_binop", "to_latop", "to_posop"):
        r = getattr(e, name)()
        assert r is not None, name
        assert table(r) == t, (name, str(e), str(r))
    # Zero answers is_cnf and One is_dnf with False; both are normal forms here.
    constant = (K.ZERO, K.ONE)
    assert e.to_cnf().is_cnf() or e.to_cnf().kind in constant
    assert e.to_dnf().is_dnf() or e.to_dnf().kind in constant
    for r in (e.to_posop(), e.to_nnf()):
        assert not {n.kind for n in nodes(r)} & NEGATIVE_KINDS, str(r)
    assert e.equiv(e.simplify()) and not e.equiv(~e)
    assert table(~e) == FULL & ~t
    # The support is the set of variables occurring, plainly or complemented.
    assert e.support() == {vs[n.get_id() >> 1] for n in nodes(e) if n.kind in (K.VAR, K.COMP)}


@pytest.mark.parametrize("ctx,vs,e", CASES[:20])
def test_cofactor_operations_match_truth_tables(ctx, vs, e):
    t = table(e)
    v, w = vs[0], vs[1]

    def fixed(var, value):
        cols = list(COLUMNS)
        cols[var.get_id() >> 1] = FULL if value else 0
        return table(e, cols)

    t0, t1 = fixed(v, False), fixed(v, True)
    assert table(e.restrict({v: b.one()})) == t1
    assert table(e.restrict2([v, v], [b.zero(), b.one()])) == t0
    assert table(e.expand([v, w])) == t
    assert table(e.smoothing([v])) == t0 | t1
    assert table(e.consensus([v])) == t0 & t1
    assert table(e.derivative([v])) == t0 ^ t1
    # compose v := (w xor x2)
    g = w ^ vs[2]
    cols = list(COLUMNS)
    cols[v.get_id() >> 1] = table(g)
    assert table(e.compose({v: g})) == table(e, cols)
    # cf_iter walks the cofactors of the points of [v] in order v=0, v=1.
    it, end, seen = b.cf_iter(e, [v]), b.cf_iter(), []
    while it != end:
        seen.append(table(it.get_value()))
        it.next()
    assert seen == [t0, t1]


@pytest.mark.parametrize("ctx,vs,e", CASES)
def test_sat_and_sat_iter_against_the_truth_table(ctx, vs, e):
    t = table(e)
    ok, point = e.sat()
    assert ok == (t != 0)
    if ok:
        # Variables the point leaves out do not matter: any value satisfies e.
        for rest in (False, True):
            a = 0
            for i, v in enumerate(vs):
                if (point[v] is b.one()) if v in point else rest:
                    a |= 1 << i
            assert (t >> a) & 1, (str(e), point)
    else:
        assert point is None
    # Every solution of sat_iter, extended over the variables it leaves out,
    # covers exactly the models of e; solutions are pairwise distinct.
    covered, count, keys = set(), 0, None
    it, end = b.sat_iter(e), b.sat_iter()
    while it != end:
        p = it.get_value()
        keys = keys or set(p)
        assert set(p) == keys and keys <= set(vs)
        fixed = sum(1 << (v.get_id() >> 1) for v, c in p.items() if c is b.one())
        free = [i for i in range(NVARS) if vs[i] not in p]
        for m in range(1 << len(free)):
            covered.add(fixed | sum(1 << free[j] for j in range(len(free)) if (m >> j) & 1))
        count += 1
        it.next()
    assert it.get_value() == {}
    free_total = NVARS - (len(keys) if keys else 0)
    assert count * (1 << free_total) == len(models(t)) == len(covered)
    assert covered == models(t)


def clauses_of(cnf):
    if cnf.kind == K.ONE:
        return []
    if cnf.kind == K.ZERO:
        return [[]]
    parts = cnf.get_args() if cnf.kind == K.AND else [cnf]
    out = []
    for c in parts:
        lits = c.get_args() if c.kind == K.OR else [c]
        assert all(x.kind in (K.VAR, K.COMP) for x in lits), str(c)
        out.append([((x.get_id() >> 1) + 1) * (1 if x.kind == K.VAR else -1) for x in lits])
    return out


def picosat_models(clauses, tmp_path):
    """All models of the clauses (literals as signed variable index + 1),
    projected onto the variables 1..NVARS, as assignments over range(NVARS).
    Auxiliary variables are numbered densely after them."""
    used = sorted({abs(l) for c in clauses for l in c} - set(range(1, NVARS + 1)))
    number = {i: i for i in range(1, NVARS + 1)}
    number.update({a: NVARS + 1 + k for k, a in enumerate(used)})
    text = "p cnf %d %d\n" % (NVARS + len(used), len(clauses))
    for c in clauses:
        text += " ".join(str(number[abs(l)] * (1 if l > 0 else -1)) for l in c) + " 0\n"
    path = tmp_path / "tseytin.cnf"
    path.write_text(text)
    out = subprocess.run(["picosat", "--all", str(path)], capture_output=True, text=True, timeout=60).stdout
    found, count, vals = set(), 0, []
    for line in out.splitlines():
        if not line.startswith("v "):
            continue
        vals += [int(x) for x in line[2:].split()]
        if vals and vals[-1] == 0:  # a model may span several v lines
            found.add(sum(1 << (v - 1) for v in vals if 0 < v <= NVARS))
            count, vals = count + 1, []
    assert "s SOLUTIONS %d" % count in out
    return found


@pytest.mark.skipif(shutil.which("picosat") is None, reason="picosat not installed")
@pytest.mark.parametrize("ctx,vs,e", CASES[:40])
def test_tseytin_is_equisatisfiable_with_exact_projection(ctx, vs, e, tmp_path):
    t = table(e)
    cnf = e.tseytin(ctx, "t")
    assert cnf.is_cnf() or cnf.kind == K.ZERO
    # Variables x0..x7 have indexes 0..7; the auxiliary ones come after.
    found = picosat_models(clauses_of(cnf), tmp_path)
    assert bool(found) == (t != 0)
    assert found == models(t)


@pytest.mark.parametrize("form, n", [("to_cnf", 15), ("to_dnf", 15)])
def test_normal_form_of_a_wide_parity_answers_in_time(form, n):
    """The exact normal form of an n-input parity has 2^(n-1) terms, each over
    every input: a clause with an even count of negations (it excludes one
    even assignment), a conjunction with an odd count of plain inputs; distinct
    terms of that kind are then exactly the right ones. The transformation holds the
    interpreter lock, so it runs in a child with a time limit."""
    code = textwrap.dedent("""
        import palvex.zelkor_engine as ze
        b = ze.bxpr
        c = b.Context()
        xs = [c.get_var("x%%d" %% i) for i in range(%d)]
        for term in b.xor_(xs).%s().get_args():
            print(" ".join(str(l) for l in term.get_args()))
    """ % (n, form))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=20)
    assert done.returncode == 0, done.stderr[-2000:]
    terms = [line.split() for line in done.stdout.splitlines()]
    assert len(terms) == 2 ** (n - 1)
    names = {"x%d" % i for i in range(n)}
    parity = 0 if form == "to_cnf" else (n - 1) % 2
    for t in terms:
        assert {l.lstrip("~") for l in t} == names and len(t) == n
        assert sum(l.startswith("~") for l in t) % 2 == parity, t
    assert len({frozenset(t) for t in terms}) == len(terms)
