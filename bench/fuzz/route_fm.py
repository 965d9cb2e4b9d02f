"""fm_encoder's pseudo-Boolean `Model` on both back ends: random constraints
with comparisons in every position (under ~, ^, Equiv, Implication,
IfThenElse, and/or) against brute force: for every assignment of the
business variables the hard clauses must be satisfiable exactly when every
constraint holds, evaluated here from the generated tree."""
import itertools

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


def generate(rng):
    n = rng.randint(1, 6)
    return {"n": n, "constraints": [gen(rng, n, rng.randint(1, 3)) for _ in range(rng.randint(1, 3))]}


def variants(case):
    return ["own", "encoder"]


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


def build(t, x):
    from palvex.fm_encoder import Equiv, Implication, IfThenElse, AndIt, OrIt, XorIt
    op = t[0]
    if op == "var":
        return x[t[1]]
    if op == "cmp":
        e = None
        for c, v in t[3]:
            term = x[v] if c == 1 else c * x[v]
            e = term if e is None else e + term
        k = t[2]
        return {"<=": lambda: e <= k, ">=": lambda: e >= k, "==": lambda: e == k, "r<=": lambda: k <= e,
                "r>=": lambda: k >= e}[t[1]]()
    args = [build(s, x) for s in t[1:]]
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


def text(t):
    op = t[0]
    if op == "var":
        return "x[%d]" % t[1]
    if op == "cmp":
        e = " + ".join(("x[%d]" % v) if c == 1 else "%d * x[%d]" % (c, v) for c, v in t[3])
        k = t[2]
        return {"<=": "(%s <= %d)", ">=": "(%s >= %d)", "==": "(%s == %d)"}.get(t[1], "%s") % (e, k) \
            if t[1] in ("<=", ">=", "==") else ("(%d <= %s)" % (k, e) if t[1] == "r<=" else "(%d >= %s)" % (k, e))
    a = [text(s) for s in t[1:]]
    return {"and": lambda: "(%s & %s)" % tuple(a), "or": lambda: "(%s | %s)" % tuple(a),
            "not": lambda: "~%s" % a[0], "xor": lambda: "(%s ^ %s)" % tuple(a),
            "equiv": lambda: "Equiv(%s)" % ", ".join(a), "impl": lambda: "Implication(%s)" % ", ".join(a),
            "ite": lambda: "IfThenElse(%s)" % ", ".join(a), "andit": lambda: "AndIt([%s])" % ", ".join(a),
            "orit": lambda: "OrIt([%s])" % ", ".join(a), "xorit": lambda: "XorIt([%s])" % ", ".join(a)}[op]()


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


def check(case, variant, expected, folder):
    from palvex.fm_encoder import Model
    m = ze.manager()
    if not m.init(quiet_args(folder)):
        raise RuntimeError("init failed")
    try:
        md = Model(m, "fuzz", use_formula_encoder=(variant == "encoder"))
        x = md.create_variables("x", k=case["n"])
        try:
            for t in case["constraints"]:
                md.add_constraint(build(t, x))
            ok = md.build_cnf()
        except Exception as e:
            ok = "%s: %s" % (type(e).__name__, str(e)[:200])
        if ok is not True:
            if variant == "encoder" and any(comparison_below(t) for t in case["constraints"]):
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


def known(case, variant, detail):
    if any(comparison_below(t) for t in case["constraints"]) and "fail but the clauses are satisfiable" in detail:
        return "fm_encoder comparisons under ~/^/Equiv/Implication/IfThenElse imposing nothing"
    return None


def reproducer(case, variant, expected, detail):
    lines = ["import itertools, tempfile", "import palvex.zelkor_engine as ze",
             "from palvex.fm_encoder import Model, Equiv, Implication, IfThenElse, AndIt, OrIt, XorIt",
             "# ours: %s" % detail, "m = ze.manager()",
             "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': tempfile.mkdtemp()})",
             "md = Model(m, 'fuzz', use_formula_encoder=%r)" % (variant == "encoder"),
             "x = md.create_variables('x', k=%d)" % case["n"]]
    lines += ["md.add_constraint(%s)" % text(t) for t in case["constraints"]]
    lines += ["print('build_cnf', md.build_cnf())", "st = md.get_cnf_storage()",
              "lits = [st.get_input_lit(i) for i in range(st.get_input_lits_count())]",
              "clauses, cur = [], []", "for l in lits:", "    if l == 0: clauses.append(cur); cur = []",
              "    else: cur.append(l)",
              "num = [md.get_var_mapping().get_var_map()['x[%d]' % k] for k in range(%d)]" % case["n"],
              "aux = sorted({abs(l) for c in clauses for l in c} - set(num))",
              "def sat(point):",
              "    for bits in itertools.product((1, -1), repeat=len(aux)):",
              "        true = set(point) | {b * v for b, v in zip(bits, aux)}",
              "        if all(any(l in true for l in c) for c in clauses): return True",
              "    return False",
              "for a in itertools.product([0, 1], repeat=%d):" % case["n"],
              "    want = all([%s])" % ", ".join(_py(t) for t in case["constraints"]),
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
