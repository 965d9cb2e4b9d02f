"""fm_encoder's pseudo-Boolean `Model` on both back ends: random constraints
with comparisons in every position (under ~, ^, Equiv, Implication,
IfThenElse, and/or) against brute force: for every assignment of the
business variables the hard clauses must be satisfiable exactly when every
constraint holds, evaluated here from the generated tree. A model of several
constraints is also built with its first one, given the rest and built again
(each build judged by the constraints given so far). Each model is also solved
the way a program reads an answer: built on both back ends, run by a drawn
algorithm (cdst, glcs, ksat or MaxSAT) with the interpreter that the build
registered, and the values of x read back by name must meet every constraint
(and agree with the answer's literals); unsatisfiable constraints answered 20."""
import itertools
import random

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, dpll, stored_clauses, quiet_args

NAME = "fm"
PEERS = ()
BOOL_OPS = ["and", "or", "not", "xor", "equiv", "impl", "ite", "andit", "orit", "xorit"]


def gen(rng, n, depth):
    if depth == 0 or rng.random() < 0.25:
        if rng.random() < 0.35:
            k = rng.randint(1, min(n, 4))
            terms = [[rng.choice([1, 1, 1, 2, 3, -1, -2]), v] for v in rng.sample(range(n), k)]
            lo = sum(c for c, _ in terms if c < 0)
            hi = sum(c for c, _ in terms if c > 0)
            return ["cmp", rng.choice(["<=", ">=", "==", "r<=", "r>="]), rng.randint(lo - 1, hi + 1), terms]
        return ["var", rng.randrange(n)]
    op = rng.choice(BOOL_OPS)
    sub = lambda: gen(rng, n, depth - 1)
    arity = {"not": 1, "impl": 2, "ite": 3, "equiv": rng.choice([2, 3]), "and": 2, "or": 2, "xor": 2}.get(
        op, rng.choice([1, 2, 3]))
    return [op] + [sub() for _ in range(arity)]


SOFT_SHARE = 0.25
# soft weights: whole numbers up to where a double holds them (2^53 - 1) and the one beyond (2^53 + 1,
# which both back ends refuse), 0 (no soft clause)
SOFT_WEIGHTS = [1, 1, 2, 3, 7, 0, 2 ** 40, 2 ** 40 + 1, 2 ** 52 - 1, 2 ** 53 - 1, 2 ** 53 + 1]


def gen_soft(rng, n):
    """Soft terms [weight, minimization, [[coefficient, variable]]]: a weight at the edges now and then,
    the same term again with another weight or the other direction."""
    out = []
    for _ in range(rng.randint(1, 4)):
        if out and rng.random() < 0.25:
            w, mini, terms = rng.choice(out)
            out.append([rng.choice(SOFT_WEIGHTS[:6]), rng.random() < 0.5, [list(t) for t in terms]])
            continue
        k = rng.randint(1, min(n, 3))
        terms = [[rng.choice([1, 1, 1, 2, 3, -1]), v] for v in rng.sample(range(n), k)]
        weight = rng.choice(SOFT_WEIGHTS) if rng.random() < 0.3 else rng.choice(SOFT_WEIGHTS[:5])
        out.append([weight, rng.random() < 0.5, terms])
    return out


def generate(rng):
    n = rng.randint(1, 6)
    case = {"n": n, "constraints": [gen(rng, n, rng.randint(1, 3)) for _ in range(rng.randint(1, 3))]}
    # the last draw: a share of the cases adds soft terms (from a generator of their own), solved by MaxSAT
    if rng.random() < SOFT_SHARE:
        case["soft"] = gen_soft(random.Random(rng.getrandbits(64)), n)
    # drawn after everything else, so that the earlier fields of a seed stay as they were
    if rng.random() < TARGET_SHARE:
        case["target"] = gen_target(random.Random(rng.getrandbits(64)), n)
    # drawn last as well: loop forms over a two-dimensional variable
    if rng.random() < LOOPS_SHARE:
        case["loops"] = gen_loops(random.Random(rng.getrandbits(64)))
    return case


LOOPS_SHARE = 0.4
LOOP_KINDS = ["sum_rows", "sum_columns", "or_tail", "chain", "xor_rows", "power_rows", "sum_all"]


def gen_loops(rng):
    """[rows, columns, [[kind, comparator, border, shift, coefficient]]]: constraints written with foralls,
    Sum/Or/Xor over index ranges, index arithmetic and powers of index texts; sizes of 1 included."""
    rows, columns = rng.randint(1, 3), rng.randint(1, 3)
    out = [[rng.choice(LOOP_KINDS), rng.choice(["<=", ">=", "=="]), rng.randint(-1, 4), rng.randint(0, 1),
            rng.choice([1, 2, 3, -1])] for _ in range(rng.randint(1, 3))]
    return [rows, columns, out]


def build_loops(md, loops):
    """The loop constraints on a new variable x of the model (kinds whose ranges are empty add nothing)."""
    from palvex.fm_encoder import Sum, Or, Xor, pow_expression
    rows, columns, items = loops
    x = md.create_variables("x", r=rows, c=columns)
    i, j = md.get_indexes(["i", "j"])
    for kind, op, k, s, c in items:
        cmp = lambda e: {"<=": lambda: e <= k, ">=": lambda: e >= k, "==": lambda: e == k}[op]()
        if kind == "sum_rows":
            md.add_constraint(cmp(Sum(c * x[i, j], j=range(columns))), i=range(rows))
        elif kind == "sum_columns":
            md.add_constraint(cmp(Sum(x[i, j], i=range(rows))), j=range(columns))
        elif kind == "or_tail":
            md.add_constraint(Or(x[i, j], j=range(s, columns)) | x[i, 0], i=range(rows))
        elif kind == "chain" and columns > 1:
            md.add_constraint(~x[i, j] | x[i, j + 1] if s == 0 else x[i, j] | ~x[i, 1 + j], i=range(rows),
                              j=range(columns - 1))
        elif kind == "xor_rows":
            md.add_constraint(Xor(x[i, j], j=range(columns)) | x[i, 0], i=range(rows))
        elif kind == "power_rows":
            md.add_constraint(cmp(Sum(pow_expression(2, j + s) * x[i, j], j=range(columns))), i=range(rows))
        elif kind == "sum_all":
            md.add_constraint(cmp(Sum(x[i, j], i=range(rows), j=range(columns)) - x[0, 0]))
    return x


def loops_hold(loops, v):
    """Whether the loop constraints hold at the values v of x (row-major)."""
    rows, columns, items = loops
    X = lambda a, b: v[a * columns + b]
    for kind, op, k, s, c in items:
        f = {"<=": lambda e: e <= k, ">=": lambda e: e >= k, "==": lambda e: e == k}[op]
        for a in range(rows):
            if kind == "sum_rows" and not f(sum(c * X(a, b) for b in range(columns))):
                return False
            if kind == "or_tail" and not (any(X(a, b) for b in range(s, columns)) or X(a, 0)):
                return False
            if kind == "chain":
                for b in range(columns - 1):
                    if not ((not X(a, b)) or X(a, b + 1) if s == 0 else X(a, b) or not X(a, b + 1)):
                        return False
            if kind == "xor_rows" and not (sum(X(a, b) for b in range(columns)) % 2 == 1 or X(a, 0)):
                return False
            if kind == "power_rows" and not f(sum(2 ** (b + s) * X(a, b) for b in range(columns))):
                return False
        if kind == "sum_columns" and not all(f(sum(X(a, b) for a in range(rows))) for b in range(columns)):
            return False
        if kind == "sum_all" and not f(sum(v) - X(0, 0)):
            return False
    return True


def check_loops(case, variant, folder):
    """The loop constraints on the back end of the variant: the clauses, projected on x, accept exactly the
    values at which the constraints hold."""
    from palvex.fm_encoder import Model
    rows, columns, items = case["loops"]
    points = list(itertools.product([0, 1], repeat=rows * columns))
    want = [loops_hold(case["loops"], v) for v in points]
    m = ze.manager()
    if not m.init(quiet_args(folder)):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "loops", use_formula_encoder=(variant == "loops-encoder"))
        try:
            build_loops(md, case["loops"])
            ok = md.build_cnf()
        except Exception as e:
            ok = "%s: %s" % (type(e).__name__, str(e)[:200])
        if ok is not True:
            if "doesn't contain any formula container" in str(ok) or not any(want):
                return REFUSED, "a model without constraints or models refused: %s" % ok
            return DISAGREE, "build_cnf failed: %s" % ok
        clauses = stored_clauses(md.get_cnf_storage())
        mapping = md.get_var_mapping().get_var_map()
        number = [mapping.get("x[%d,%d]" % (a, b)) for a in range(rows) for b in range(columns)]
    finally:
        m.stop()
    if None in number:
        return DISAGREE, "the variable mapping lacks elements of x: it holds %s" % sorted(mapping)[:8]
    for v, w in zip(points, want):
        got = dpll(clauses, {number[q]: bool(v[q]) for q in range(len(v))})
        if got != w:
            return DISAGREE, "at x = %s the loop constraints %s but the clauses are %s" % (
                list(v), "hold" if w else "fail", "satisfiable" if got else "unsatisfiable")
    return AGREE, ""


TARGET_SHARE = 0.3


def gen_target(rng, n):
    """A target [terms, border, minimization]: build_cnf(border, minimization) adds target <= border
    (or >= border) to the hard constraints; borders around the target's range, both ends included."""
    k = rng.randint(1, min(n, 4))
    terms = [[rng.choice([1, 1, 2, 3, -1, -2, 5]), v] for v in rng.sample(range(n), k)]
    lo = sum(c for c, _ in terms if c < 0)
    hi = sum(c for c, _ in terms if c > 0)
    return [terms, rng.randint(lo - 1, hi + 1), rng.random() < 0.5]


def variants(case):
    out = ["own", "encoder"]
    if case.get("soft"):
        out += ["soft-own", "soft-encoder", "soft-fractional", "soft-negative-own", "soft-negative-encoder"]
    if case.get("target"):
        out.append("target-own")
    if len(case["constraints"]) >= 2:
        out += ["rebuild-own", "rebuild-encoder"]
    if any(c != 1 for t in case["constraints"] for c in _coefficients(t)):
        out += ["powers-own", "powers-encoder"]
    if case.get("loops"):
        out += ["loops-own", "loops-encoder"]
    out += ["solve-%s/%s" % (back, solve_algorithm(case, back)) for back in ("own", "encoder")]
    out += ["empty-own", "empty-encoder"]
    return out


def _coefficients(t):
    if t[0] == "cmp":
        return [c for c, _ in t[3]]
    if t[0] == "var":
        return []
    return [c for s in t[1:] for c in _coefficients(s)]


def power_term(c, v, x, k):
    """c * x[v] written as a power in a one-point loop over k = v: pow_expression(2, k + (m - v)) for
    |c| = 2 ** m, else pow_expression(k + (|c| - v), k - (v - 1)); the base and the exponent are
    compound index texts, which the power must keep bracketed."""
    from palvex.fm_encoder import Sum, pow_expression
    a = abs(c)
    if a & (a - 1) == 0:
        power = pow_expression(2, k + (a.bit_length() - 1 - v))
    else:
        power = pow_expression(k + (a - v), k - (v - 1))
    term = Sum(power * x[k], k=[v])
    return term if c > 0 else -1 * term


SOLVERS = ("cdst", "glcs", "ksat", "msat")


def solve_algorithm(case, back):
    """The SAT algorithm (MaxSAT on a formula without soft clauses too) that solves the built model, drawn
    from a generator seeded by the case, so that the other draws of every seed stay as they were."""
    return random.Random("%s|%d|%r" % (back, case["n"], case["constraints"])).choice(SOLVERS)


def check_solve(case, variant, expected, folder):
    """The way a program reads an answer: the model built, the manager run with the interpreter that the
    build registered (`witness_interpreter_use` on) and the business variables' values read back by name:
    they must meet every constraint, and unsatisfiable constraints must be answered so."""
    from palvex.fm_encoder import Model
    back, algorithm = variant[len("solve-"):].split("/")
    want_status = 30 if algorithm == "msat" else 10
    params = {"witness_interpreter_use": "true", algorithm + ".algorithm_enable": "true"}
    if algorithm != "cdst":
        params["cdst.algorithm_enable"] = "false"
    m = ze.manager()
    if not m.init(quiet_args(folder, **params)):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "fuzz", use_formula_encoder=(back == "encoder"))
        x = md.create_variables("x", k=case["n"])
        try:
            for t in case["constraints"]:
                md.add_constraint(build(t, x))
            ok = md.build_cnf()
        except Exception as e:
            ok = "%s: %s" % (type(e).__name__, str(e)[:200])
        if ok is not True:
            if back == "encoder" and any(comparison_below(t) for t in case["constraints"]) and \
                    ENCODER_REFUSAL in str(ok):
                return REFUSED, "a comparison under ~/^/Equiv/Implication/IfThenElse refused (documented)"
            if not any(expected):
                return REFUSED, "an unsatisfiable model refused: %s" % ok
            return DISAGREE, "build_cnf failed: %s" % ok
        mapping = md.get_var_mapping().get_var_map()
        numbers = [mapping.get("x[%d]" % k) for k in range(case["n"])]
        status = m.run()
        if not any(expected):
            return (AGREE, "") if status == 20 else (DISAGREE, "%s answered %s for unsatisfiable constraints" % (
                algorithm, status))
        if status != want_status:
            return DISAGREE, "%s answered %s, the constraints hold at %s" % (
                algorithm, status, [list(a) for a, w in zip(itertools.product([0, 1], repeat=case["n"]), expected)
                                    if w][:1])
        interpreter = m.get_witness_interpreter()
        if interpreter is None:
            return DISAGREE, "no witness interpreter after a build and a run"
        values = interpreter.get_var_values("x")
        if values is None:
            return DISAGREE, "the interpreter holds no values of x after the run"
        a = [int(v) for v in values.get_ndarray().reshape(-1).tolist()]
        w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
        model = {abs(l): int(l > 0) for l in w.get_witness()}
    finally:
        m.stop()
    if len(a) != case["n"] or any(v not in (0, 1) for v in a):
        return DISAGREE, "the interpreter's values of x are %s" % a
    mapping_says = [model.get(number) for number in numbers]
    if a != mapping_says:
        return DISAGREE, "the interpreter's values of x %s differ from the answer's values %s" % (a, mapping_says)
    if not all(value(t, a) for t in case["constraints"]):
        return DISAGREE, "the answer read back by name, x = %s, breaks a constraint" % a
    return AGREE, ""


def check_rebuild(case, variant, folder):
    """A model built with its first constraint, then given the others and built again on the same manager:
    each build's clauses must mean the constraints added so far."""
    from palvex.fm_encoder import Model
    n = case["n"]
    m = ze.manager()
    if not m.init(quiet_args(folder)):
        raise RuntimeError("init failed")
    builds = []
    try:
        md = Model(m, "fuzz", use_formula_encoder=(variant == "rebuild-encoder"))
        x = md.create_variables("x", k=n)
        for start, upto in ((0, 1), (1, len(case["constraints"]))):
            try:
                for t in case["constraints"][start:upto]:
                    md.add_constraint(build(t, x))
                ok = md.build_cnf()
            except Exception as e:
                ok = "%s: %s" % (type(e).__name__, str(e)[:200])
            given = case["constraints"][:upto]
            want = [all(value(t, a) for t in given) for a in itertools.product([0, 1], repeat=n)]
            if ok is not True:
                if variant == "rebuild-encoder" and any(comparison_below(t) for t in given) and \
                        ENCODER_REFUSAL in str(ok):
                    return REFUSED, "a comparison under ~/^/Equiv/Implication/IfThenElse refused (documented)"
                if not any(want):
                    return REFUSED, "an unsatisfiable model refused: %s" % ok
                return DISAGREE, "build %d failed: %s" % (len(builds) + 1, ok)
            mapping = md.get_var_mapping().get_var_map()
            builds.append((stored_clauses(md.get_cnf_storage()), [mapping.get("x[%d]" % k) for k in range(n)],
                           want))
    finally:
        m.stop()
    for k, (clauses, number, want) in enumerate(builds):
        if None in number:
            return DISAGREE, "build %d: the variable mapping lacks some of x" % (k + 1)
        for a, w in zip(itertools.product([0, 1], repeat=n), want):
            got = dpll(clauses, {number[i]: bool(a[i]) for i in range(n)})
            if got != w:
                return DISAGREE, "build %d (%d constraints): at x = %s the constraints %s but the clauses are %s" % (
                    k + 1, 1 if k == 0 else len(case["constraints"]), list(a), "hold" if w else "fail",
                    "satisfiable" if got else "unsatisfiable")
    return AGREE, ""


def target_holds(target, a):
    terms, border, mini = target
    s = sum(c * a[v] for c, v in terms)
    return s <= border if mini else s >= border


def value(t, a):
    op = t[0]
    if op == "var":
        return a[t[1]]
    if op == "cmp":
        s = sum(c * a[v] for c, v in t[3])
        return {"<=": s <= t[2], ">=": s >= t[2], "==": s == t[2], "r<=": t[2] <= s, "r>=": t[2] >= s}[t[1]]
    args = [value(x, a) for x in t[1:]]
    if op in ("and", "andit"):
        return all(args)
    if op in ("or", "orit"):
        return any(args)
    if op == "not":
        return not args[0]
    if op in ("xor", "xorit"):
        return sum(args) % 2 == 1
    if op == "equiv":
        return len(set(args)) == 1
    if op == "impl":
        return (not args[0]) or args[1]
    if op == "ite":
        return args[1] if args[0] else args[2]
    raise ValueError(op)


def build(t, x, k=None, empty_sum=None):
    """The constraint of the tree t over x; with the index k its weights are written as powers (power_term);
    with empty_sum every comparison's sum also holds that sum over empty variables."""
    from palvex.fm_encoder import Equiv, Implication, IfThenElse, AndIt, OrIt, XorIt
    op = t[0]
    if op == "var":
        return x[t[1]]
    if op == "cmp":
        e = None
        for c, v in t[3]:
            term = x[v] if c == 1 else (c * x[v] if k is None else power_term(c, v, x, k))
            e = term if e is None else e + term
        if empty_sum is not None:
            e = e + empty_sum()
        k = t[2]
        return {"<=": lambda: e <= k, ">=": lambda: e >= k, "==": lambda: e == k, "r<=": lambda: k <= e,
                "r>=": lambda: k >= e}[t[1]]()
    args = [build(s, x, k, empty_sum) for s in t[1:]]
    if op == "and":
        return args[0] & args[1]
    if op == "or":
        return args[0] | args[1]
    if op == "not":
        return ~args[0]
    if op == "xor":
        return args[0] ^ args[1]
    if op == "equiv":
        return Equiv(*args)
    if op == "impl":
        return Implication(*args)
    if op == "ite":
        return IfThenElse(*args)
    return {"andit": AndIt, "orit": OrIt, "xorit": XorIt}[op](list(args))


def power_text(c, v):
    """The text of power_term(c, v, x, k)."""
    a = abs(c)
    if a & (a - 1) == 0:
        power = "pow_expression(2, k + %d)" % (a.bit_length() - 1 - v)
    else:
        power = "pow_expression(k + %d, k - %d)" % (a - v, v - 1)
    return ("" if c > 0 else "-1 * ") + "Sum(%s * x[k], k=[%d])" % (power, v)


def text(t, powers=False, extra=""):
    op = t[0]
    if op == "var":
        return "x[%d]" % t[1]
    if op == "cmp":
        e = " + ".join(("x[%d]" % v) if c == 1 else (power_text(c, v) if powers else "%d * x[%d]" % (c, v))
                       for c, v in t[3]) + extra
        k = t[2]
        return {"<=": "(%s <= %d)", ">=": "(%s >= %d)", "==": "(%s == %d)"}.get(t[1], "%s") % (e, k) \
            if t[1] in ("<=", ">=", "==") else ("(%d <= %s)" % (k, e) if t[1] == "r<=" else "(%d >= %s)" % (k, e))
    a = [text(s, powers, extra) for s in t[1:]]
    return {"and": lambda: "(%s & %s)" % tuple(a), "or": lambda: "(%s | %s)" % tuple(a),
            "not": lambda: "~%s" % a[0], "xor": lambda: "(%s ^ %s)" % tuple(a),
            "equiv": lambda: "Equiv(%s)" % ", ".join(a), "impl": lambda: "Implication(%s)" % ", ".join(a),
            "ite": lambda: "IfThenElse(%s)" % ", ".join(a), "andit": lambda: "AndIt([%s])" % ", ".join(a),
            "orit": lambda: "OrIt([%s])" % ", ".join(a), "xorit": lambda: "XorIt([%s])" % ", ".join(a)}[op]()


# the encoder back end's refusal of such a comparison (any other error is no refusal of it)
ENCODER_REFUSAL = "The formula encoder could not generate the clauses"


def comparison_below(t, bad=False):
    """True when a comparison stands under an operator other than and/or."""
    if t[0] == "cmp":
        return bad
    if t[0] == "var":
        return False
    inner = bad or t[0] not in ("and", "or", "andit", "orit")
    return any(comparison_below(s, inner) for s in t[1:])


def oracle(case, folder):
    n = case["n"]
    return [all(value(t, a) for t in case["constraints"]) for a in itertools.product([0, 1], repeat=n)]


def soft_expr(terms, x):
    e = None
    for c, v in terms:
        t = x[v] if c == 1 else c * x[v]
        e = t if e is None else e + t
    return e


def objective(soft, a):
    """The value the soft terms minimise at the assignment a (a maximised term counts negated)."""
    total = 0
    for w, mini, terms in soft:
        s = sum(c * a[v] for c, v in terms)
        total += w * s if mini else -w * s
    return total


def beyond_double(soft):
    return any(float(abs(w * c)) != abs(w * c) for w, _, terms in soft for c, _ in terms)


def check_soft(case, variant, expected, folder):
    from palvex.fm_encoder import Model
    if variant == "soft-fractional":
        m = ze.manager()
        if not m.init(quiet_args(folder)):
            raise RuntimeError("init failed")
        try:
            md = Model(m, "fuzz")
            x = md.create_variables("x", k=case["n"])
            w, mini, terms = case["soft"][0]
            try:
                md.add_soft_constraint(soft_expr(terms, x), weight=w + 0.5, minimization=mini)
            except TypeError:
                return AGREE, "refused"
            return DISAGREE, "add_soft_constraint took the weight %r" % (w + 0.5)
        finally:
            m.stop()
    if variant.startswith("soft-negative-"):
        # a negative weight is the other direction: -w maximised is w minimised, the same objective
        case = dict(case, soft=[[-w, not mini, terms] for w, mini, terms in case["soft"]])
        variant = "soft-" + variant[len("soft-negative-"):]
    use_encoder = variant == "soft-encoder"
    m = ze.manager()
    if not m.init(quiet_args(folder, **{"msat.algorithm_enable": "true"})):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "fuzz", use_formula_encoder=use_encoder)
        x = md.create_variables("x", k=case["n"])
        try:
            for t in case["constraints"]:
                md.add_constraint(build(t, x))
            for w, mini, terms in case["soft"]:
                md.add_soft_constraint(soft_expr(terms, x), weight=w, minimization=mini)
            ok = md.build_wcnf()
        except Exception as e:
            ok = "%s: %s" % (type(e).__name__, str(e)[:200])
        if ok is not True:
            if use_encoder and any(comparison_below(t) for t in case["constraints"]) and ENCODER_REFUSAL in str(ok):
                return REFUSED, "a comparison under ~/^/Equiv/Implication/IfThenElse refused (documented)"
            if beyond_double(case["soft"]) and "not exact as a double" in str(ok):
                return REFUSED, "a soft weight that a double cannot hold refused: %s" % ok
            if not any(expected):
                return REFUSED, "an unsatisfiable model refused: %s" % ok
            return DISAGREE, "build_wcnf failed: %s" % ok
        if beyond_double(case["soft"]):
            return DISAGREE, "a soft weight that a double cannot hold was taken"
        mapping = md.get_var_mapping().get_var_map()
        number = [mapping.get("x[%d]" % k) for k in range(case["n"])]
        stored = saved_soft(md.get_cnf_storage(), folder)
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        model = set(w.get_witness()) if w is not None else set()
        answered = w.get_optimum_value() if w is not None else None
    finally:
        m.stop()
    if None in number:
        return DISAGREE, "the variable mapping lacks %s" % [k for k in range(case["n"]) if number[k] is None]
    feasible = [a for a, ok in zip(itertools.product([0, 1], repeat=case["n"]), expected) if ok]
    if not feasible:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, the hard constraints have no model" % status)
    best = min(objective(case["soft"], a) for a in feasible)
    if status != 30:
        return DISAGREE, "status %s, brute force: best objective %s" % (status, best)
    a = tuple(int(number[k] in model) for k in range(case["n"]))
    if not all(value(t, a) for t in case["constraints"]):
        return DISAGREE, "the model x = %s breaks a hard constraint" % list(a)
    got = objective(case["soft"], a)
    if got != best:
        return DISAGREE, "the model x = %s has the objective %s, the best is %s" % (list(a), got, best)
    cost = sum(w for w, c in stored if not any(l in model for l in c))
    if answered != cost:
        return DISAGREE, "get_optimum_value %r, the model costs %s of the stored soft clauses" % (answered, cost)
    return AGREE, ""


def saved_soft(storage, folder):
    """The soft clauses [(weight, clause)] of a storage, as its WCNF file holds them."""
    import os
    path = os.path.join(folder, "soft")
    if not storage.save_to_file(path, ze.input_data_format.wcnf, None):
        raise RuntimeError("save_to_file failed")
    out, top = [], None
    with open(path + ".wcnf") as f:
        for line in f:
            parts = line.split()
            if parts[:2] == ["p", "wcnf"] and len(parts) > 4:
                top = int(parts[4])
            if not parts or parts[0] in ("c", "p", "h"):
                continue
            if top is None or int(parts[0]) < top:
                out.append((int(parts[0]), [int(t) for t in parts[1:-1]]))
    return out


def check(case, variant, expected, folder):
    from palvex.fm_encoder import Model
    if variant.startswith("soft-"):
        return check_soft(case, variant, expected, folder)
    if variant.startswith("loops-"):
        return check_loops(case, variant, folder)
    if variant.startswith("rebuild-"):
        return check_rebuild(case, variant, folder)
    if variant.startswith("solve-"):
        return check_solve(case, variant, expected, folder)
    if variant.startswith("empty-"):
        return check_empty(case, variant, expected, folder)
    if variant == "target-own":
        expected = [ok and target_holds(case["target"], a)
                    for ok, a in zip(expected, itertools.product([0, 1], repeat=case["n"]))]
    m = ze.manager()
    if not m.init(quiet_args(folder)):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "fuzz", use_formula_encoder=variant in ("encoder", "powers-encoder"))
        x = md.create_variables("x", k=case["n"])
        k = md.get_indexes(["k"]) if variant.startswith("powers-") else None
        try:
            for t in case["constraints"]:
                md.add_constraint(build(t, x, k))
            if variant == "target-own":
                terms, border, mini = case["target"]
                md.add_target(soft_expr(terms, x))
                ok = md.build_cnf(border, mini)
            else:
                ok = md.build_cnf()
        except Exception as e:
            ok = "%s: %s" % (type(e).__name__, str(e)[:200])
        if ok is not True:
            if variant in ("encoder", "powers-encoder") and any(comparison_below(t) for t in case["constraints"]) \
                    and ENCODER_REFUSAL in str(ok):
                return REFUSED, "a comparison under ~/^/Equiv/Implication/IfThenElse refused (documented)"
            if not any(expected):
                return REFUSED, "an unsatisfiable model refused: %s" % ok
            return DISAGREE, "build_cnf failed: %s" % ok
        clauses = stored_clauses(md.get_cnf_storage())
        mapping = md.get_var_mapping().get_var_map()
        number = [mapping.get("x[%d]" % k) for k in range(case["n"])]
    finally:
        m.stop()
    if None in number:
        return DISAGREE, "the variable mapping lacks %s" % [k for k in range(case["n"]) if number[k] is None]
    for a, want in zip(itertools.product([0, 1], repeat=case["n"]), expected):
        got = dpll(clauses, {number[k]: bool(a[k]) for k in range(case["n"])})
        if got != want:
            return DISAGREE, "at x = %s the constraints %s but the clauses are %s" % (
                list(a), "hold" if want else "fail", "satisfiable" if got else "unsatisfiable")
    return AGREE, ""


# the encoder back end's refusal of a variable with a dimension of size 0
EMPTY_REFUSAL = "the formula encoder back end declares no empty variable"


def empty_constraints(md, case, x, e, f):
    """The case's constraints written over x and the empty variables e (size 0) and f (2 x 0): every
    comparison's sum holds their empty sums, the constraints stand beside an empty disjunction or parity
    or under an empty conjunction, and two constraints run over an empty range."""
    from palvex.fm_encoder import Sum, Or, And, Xor
    i, j = md.get_indexes(["i", "j"])
    empty_sum = lambda: Sum(e[i], i=range(0)) + Sum(f[i, j], i=range(2), j=range(0))
    for q, t in enumerate(case["constraints"]):
        c = build(t, x, None, empty_sum)
        if q % 3 == 0:
            c = c | Or(e[i], i=range(0))
        elif q % 3 == 1:
            c = And(f[i, j], i=range(2), j=range(0)) & c
        else:
            c = Xor(e[i], i=range(0)) | c
        md.add_constraint(c)
    md.add_constraint(e[i] | ~x[0], i=range(0))
    md.add_constraint(f[i, j] & x[0], i=range(2), j=range(0))


def check_empty(case, variant, expected, folder):
    """The case with empty variables beside x (see empty_constraints) on the container back end means what
    the case means; the encoder back end refuses the empty variable with the reason."""
    from palvex.fm_encoder import Model
    n = case["n"]
    m = ze.manager()
    if not m.init(quiet_args(folder)):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "empty", use_formula_encoder=(variant == "empty-encoder"))
        try:
            e = md.create_variables("e", i=0)
        except ValueError as error:
            if variant == "empty-encoder" and EMPTY_REFUSAL in str(error):
                return REFUSED, "an empty variable on the encoder back end refused (documented)"
            return DISAGREE, "create_variables of an empty variable failed: %s" % error
        if variant == "empty-encoder":
            return DISAGREE, "the encoder back end took an empty variable it cannot declare"
        x = md.create_variables("x", k=n)
        f = md.create_variables("f", i=2, j=0)
        if x.st_shift != e.st_shift or e.map or f.map:
            return DISAGREE, "the empty variables own items: e at %d %s, x at %d, f %s" % (
                e.st_shift, e.map, x.st_shift, f.map)
        try:
            empty_constraints(md, case, x, e, f)
            ok = md.build_cnf()
        except Exception as error:
            ok = "%s: %s" % (type(error).__name__, str(error)[:200])
        if ok is not True:
            if not any(expected):
                return REFUSED, "an unsatisfiable model refused: %s" % ok
            return DISAGREE, "build_cnf failed: %s" % ok
        clauses = stored_clauses(md.get_cnf_storage())
        mapping = md.get_var_mapping().get_var_map()
        number = [mapping.get("x[%d]" % q) for q in range(n)]
    finally:
        m.stop()
    owned = sorted(name for name in mapping if name.startswith(("e[", "f[")))
    if None in number or owned:
        return DISAGREE, "the variable mapping lacks x[%s] or holds items of the empty variables %s" % (
            [q for q in range(n) if number[q] is None], owned[:8])
    for a, want in zip(itertools.product([0, 1], repeat=n), expected):
        got = dpll(clauses, {number[q]: bool(a[q]) for q in range(n)})
        if got != want:
            return DISAGREE, "with empty variables, at x = %s the constraints %s but the clauses are %s" % (
                list(a), "hold" if want else "fail", "satisfiable" if got else "unsatisfiable")
    return AGREE, ""


def known(case, variant, detail):
    if any(comparison_below(t) for t in case["constraints"]) and "fail but the clauses are satisfiable" in detail:
        return "fm_encoder comparisons under ~/^/Equiv/Implication/IfThenElse imposing nothing"
    return None


def loops_reproducer(case, variant, detail):
    """A script that builds the loop constraints as build_loops does and prints where the clauses disagree."""
    rows, columns, items = case["loops"]
    lines = ["import itertools, tempfile", "import palvex.zelkor_engine as ze",
             "from palvex.fm_encoder import Model, Sum, Or, Xor, pow_expression",
             "# ours: %s" % detail, "m = ze.manager()",
             "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': tempfile.mkdtemp()})",
             "md = Model(m, 'loops', use_formula_encoder=%r)" % (variant == "loops-encoder"),
             "x = md.create_variables('x', r=%d, c=%d)" % (rows, columns), "i, j = md.get_indexes(['i', 'j'])"]
    for kind, op, k, s, c in items:
        body = {"sum_rows": "Sum(%d * x[i, j], j=range(%d)) %s %d, i=range(%d)" % (c, columns, op, k, rows),
                "sum_columns": "Sum(x[i, j], i=range(%d)) %s %d, j=range(%d)" % (rows, op, k, columns),
                "or_tail": "Or(x[i, j], j=range(%d, %d)) | x[i, 0], i=range(%d)" % (s, columns, rows),
                "chain": ("~x[i, j] | x[i, j + 1]" if s == 0 else "x[i, j] | ~x[i, 1 + j]")
                         + ", i=range(%d), j=range(%d)" % (rows, columns - 1),
                "xor_rows": "Xor(x[i, j], j=range(%d)) | x[i, 0], i=range(%d)" % (columns, rows),
                "power_rows": "Sum(pow_expression(2, j + %d) * x[i, j], j=range(%d)) %s %d, i=range(%d)" % (
                    s, columns, op, k, rows),
                "sum_all": "Sum(x[i, j], i=range(%d), j=range(%d)) - x[0, 0] %s %d" % (rows, columns, op, k)}[kind]
        if kind != "chain" or columns > 1:
            lines.append("md.add_constraint(%s)" % body)
    lines += ["print('build_cnf', md.build_cnf())", "print(md.get_var_mapping().get_var_map())", "m.stop()"]
    return "\n".join(lines) + "\n"


def reproducer(case, variant, expected, detail):
    if variant.startswith("loops-"):
        return loops_reproducer(case, variant, detail)
    if variant.startswith("solve-"):
        return "\n".join([
            "# run from the repository's root: bench/fuzz/route_fm.check_solve on the case",
            "import tempfile", "from bench.fuzz import route_fm", "case = %r" % case,
            "# ours: %s" % detail.replace("\n", " "),
            "print(route_fm.check_solve(case, %r, route_fm.oracle(case, None), tempfile.mkdtemp()))" % variant]) + "\n"
    lines = ["import itertools, tempfile", "import palvex.zelkor_engine as ze",
             "from palvex.fm_encoder import Model, Equiv, Implication, IfThenElse, AndIt, OrIt, XorIt, Sum, "
             "pow_expression, Or, And, Xor",
             "# ours: %s" % detail, "m = ze.manager()",
             "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': tempfile.mkdtemp()})",
             "md = Model(m, 'fuzz', use_formula_encoder=%r)" % (variant in ("encoder", "powers-encoder",
                                                                         "empty-encoder"))]
    if variant.startswith("empty-"):
        # as empty_constraints writes them
        lines += ["e = md.create_variables('e', i=0)", "x = md.create_variables('x', k=%d)" % case["n"],
                  "f = md.create_variables('f', i=2, j=0)", "i, j = md.get_indexes(['i', 'j'])"]
        extra = " + Sum(e[i], i=range(0)) + Sum(f[i, j], i=range(2), j=range(0))"
        for q, t in enumerate(case["constraints"]):
            c = text(t, False, extra)
            c = ["(%s) | Or(e[i], i=range(0))", "And(f[i, j], i=range(2), j=range(0)) & (%s)",
                 "Xor(e[i], i=range(0)) | (%s)"][q % 3] % c
            lines.append("md.add_constraint(%s)" % c)
        lines += ["md.add_constraint(e[i] | ~x[0], i=range(0))", "md.add_constraint(f[i, j] & x[0], i=range(2), "
                  "j=range(0))"]
    else:
        lines += ["x = md.create_variables('x', k=%d)" % case["n"], "k = md.get_indexes(['k'])"]
        lines += ["md.add_constraint(%s)" % text(t, variant.startswith("powers-")) for t in case["constraints"]]
    build_call = "md.build_cnf()"
    if variant == "target-own":
        terms, border, mini = case["target"]
        lines += ["md.add_target(%s)" % " + ".join(("x[%d]" % v) if c == 1 else "%d * x[%d]" % (c, v)
                                                    for c, v in terms)]
        build_call = "md.build_cnf(%d, %r)" % (border, mini)
    lines += ["print('build_cnf', %s)" % build_call, "st = md.get_cnf_storage()",
              "lits = [st.get_input_lit(i) for i in range(st.get_input_lits_count())]",
              "clauses, cur = [], []", "for l in lits:", "    if l == 0: clauses.append(cur); cur = []",
              "    else: cur.append(l)",
              "num = [md.get_var_mapping().get_var_map()['x[%%d]' %% k] for k in range(%d)]" % case["n"],
              "aux = sorted({abs(l) for c in clauses for l in c} - set(num))",
              "def sat(point):",
              "    for bits in itertools.product((1, -1), repeat=len(aux)):",
              "        true = set(point) | {b * v for b, v in zip(bits, aux)}",
              "        if all(any(l in true for l in c) for c in clauses): return True",
              "    return False",
              "for a in itertools.product([0, 1], repeat=%d):" % case["n"],
              "    want = all([%s])" % ", ".join([_py(t) for t in case["constraints"]] + (
                  ["%s %s %d" % (" + ".join("%d * a[%d]" % (c, v) for c, v in case["target"][0]),
                                 "<=" if case["target"][2] else ">=", case["target"][1])]
                  if variant == "target-own" else [])),
              "    got = sat([num[k] if a[k] else -num[k] for k in range(%d)])" % case["n"],
              "    if got != want: print('x =', a, 'constraints', 'hold' if want else 'fail', 'clauses', got)",
              "m.stop()"]
    return "\n".join(lines) + "\n"


def _py(t):
    """A Python expression over a tuple a of 0/1 values stating the tree."""
    op = t[0]
    if op == "var":
        return "a[%d]" % t[1]
    if op == "cmp":
        s = "(" + " + ".join("%d * a[%d]" % (c, v) for c, v in t[3]) + ")"
        return {"<=": "%s <= %d" % (s, t[2]), ">=": "%s >= %d" % (s, t[2]), "==": "%s == %d" % (s, t[2]),
                "r<=": "%d <= %s" % (t[2], s), "r>=": "%d >= %s" % (t[2], s)}[t[1]]
    a = ["(%s)" % _py(s) for s in t[1:]]
    if op in ("and", "andit"):
        return "all([%s])" % ", ".join(a)
    if op in ("or", "orit"):
        return "any([%s])" % ", ".join(a)
    if op == "not":
        return "not %s" % a[0]
    if op in ("xor", "xorit"):
        return "sum([%s]) %% 2 == 1" % ", ".join(a)
    if op == "equiv":
        return "len({%s}) == 1" % ", ".join("bool%s" % x for x in a)
    if op == "impl":
        return "(not %s) or %s" % (a[0], a[1])
    return "(%s if %s else %s)" % (a[1], a[0], a[2])
