"""Constraint texts through `formula_encoder.add_constraint`/`generate_cnf`
(Tseitin on and off) against brute force: the texts are printed from random
trees, which are evaluated here for every assignment of the arrays x[4] and
y[2, 2] and every value of the forall index. Each storage is also solved by a
drawn algorithm with the encoder's mapping in a witness interpreter, and the
arrays read back by name in their shapes must meet the constraint."""
import itertools
import random

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, dpll, stored_clauses, log_text, quiet_args

NAME = "encoder"
PEERS = ()
ARRAYS = [("x", [4]), ("y", [2, 2])]
NVARS = 8


def _leaf(rng, forall):
    if rng.random() < 0.6:
        if forall and rng.random() < 0.6:
            lo, hi = forall
            c = rng.randint(-lo, 3 - (hi - 1))
            return ["x", ["i", c]]
        return ["x", rng.randrange(4)]
    return ["y", rng.randrange(2), rng.randrange(2), rng.choice(["[]", "()"])]


def gen(rng, depth, forall, operand=False):
    """A tree the language states: & and | only as operands of a bx call, over
    literals and bx calls (the language takes no parentheses and no <=, >=)."""
    if depth == 0 or rng.random() < 0.25:
        if rng.random() < 0.3:
            leaves = [_leaf(rng, forall) for _ in range(rng.randint(1, 4))]
            terms = [[rng.choice([1, 1, 2, 3, -1]), l] for l in leaves]
            lo = sum(c for c, _ in terms if c < 0)
            hi = sum(c for c, _ in terms if c > 0)
            style = rng.choice(["pb", "pb", "rel"])
            op = rng.choice(["LEQ", "GEQ", "BOTH"]) if style == "pb" else rng.choice([">", "<", "=="])
            return ["cmp", style, op, rng.randint(lo - 1, hi + 1), terms]
        leaf = _leaf(rng, forall)
        return ["not", leaf] if rng.random() < 0.3 else leaf
    ops = ["and_s", "or_s", "xor_s", "eq_s", "impl_s", "ite_s", "not"] + (["&", "|"] if operand else [])
    op = rng.choice(ops)
    if op in ("&", "|"):
        sides = []
        for _ in range(2):
            side = gen(rng, depth - 1, forall, False)
            while side[0] in ("cmp", "&", "|") or (side[0] == "not" and side[1][0] not in ("x", "y")):
                side = _leaf(rng, forall)
            sides.append(side)
        return [op] + sides
    arity = {"impl_s": 2, "ite_s": 3, "not": 1}.get(op, rng.choice([1, 2, 3]))
    return [op] + [gen(rng, depth - 1, forall, op != "not") for _ in range(arity)]


def generate(rng):
    forall = None
    if rng.random() < 0.3:
        lo = rng.randint(0, 1)
        forall = (lo, rng.randint(lo + 1, 3))
    tree = gen(rng, rng.randint(1, 3), forall)
    extra = rng.choice([None] * 18 + ["two-statements", "index-2d-on-1d"])
    return {"tree": tree, "forall": forall, "extra": extra}


def variants(case):
    out = ["tseitin", "no-tseitin"]
    if case["extra"]:
        out.append(case["extra"])
    out.append("solve/" + random.Random("solve|%r|%r" % (case["tree"], case["forall"])).choice(SOLVERS))
    return out


SOLVERS = ("cdst", "glcs", "ksat", "msat")


def check_solve(case, algorithm, expected, folder):
    """The encoder's storage solved by the manager with the encoder's mapping in a witness interpreter
    (`witness_interpreter_use` on), and the arrays read back by name: x[4] and y[2, 2] in their shapes must
    meet the constraint, agree with the answer's literals, and unsatisfiable constraints be answered 20."""
    params = {"witness_interpreter_use": "true", algorithm + ".algorithm_enable": "true"}
    if algorithm != "cdst":
        params["cdst.algorithm_enable"] = "false"
    m = ze.manager()
    if not m.init(quiet_args(folder, **params)):
        raise RuntimeError("init failed")
    try:
        e = m.create_formula_encoder("fuzz")
        for name, shape in ARRAYS:
            e.create_variables(name, shape)
        e.add_constraint(text(case["tree"]), foralls(case))
        if not e.generate_cnf():
            if comparison_below(case["tree"]):
                return REFUSED, "a comparison under another operator refused (documented)"
            return DISAGREE, "generate_cnf failed"
        mapping = e.get_var_mapping()
        names = mapping.get_var_map()
        interpreter = ze.witness_interpreter()
        interpreter.set_var_mapping(mapping)
        if not interpreter.build_mapping_tables(True):
            return DISAGREE, "the interpreter's tables were not built from the encoder's mapping"
        m.set_witness_interpreter(interpreter)
        m.set_cnf_storage(e.get_cnf_storage())
        status = m.run()
        if not any(expected):
            return (AGREE, "") if status == 20 else (DISAGREE, "%s answered %s for an unsatisfiable constraint" % (
                algorithm, status))
        if status != (30 if algorithm == "msat" else 10):
            return DISAGREE, "%s answered %s for a satisfiable constraint" % (algorithm, status)
        xs = interpreter.get_var_values("x").get_ndarray()
        ys = interpreter.get_var_values("y").get_ndarray()
        model = {abs(l): int(l > 0) for l in m.get_witness_data(getattr(ze.algorithm_type, algorithm)).get_witness()}
    finally:
        m.stop()
    if list(xs.shape) != [4] or list(ys.shape) != [2, 2]:
        return DISAGREE, "the interpreter's arrays have the shapes %s and %s" % (list(xs.shape), list(ys.shape))
    v = [int(xs[k]) for k in range(4)] + [int(ys[a, b]) for a in range(2) for b in range(2)]
    by_literal = [model.get(names.get(n)) for n in ["x[%d]" % k for k in range(4)] +
                  ["y[%d,%d]" % (a, b) for a in range(2) for b in range(2)]]
    if v != by_literal:
        return DISAGREE, "the values read back by name %s differ from the answer's literals %s" % (v, by_literal)
    space = range(*case["forall"]) if case["forall"] else [None]
    if not all(value(case["tree"], v, i) for i in space):
        return DISAGREE, "the answer read back by name (x = %s, y = %s) breaks the constraint" % (v[:4], v[4:])
    return AGREE, ""


def leaf_text(l):
    if l[0] == "x":
        i = l[1]
        if isinstance(i, list):
            return "x[i%s]" % ("" if i[1] == 0 else " + %d" % i[1] if i[1] > 0 else " - %d" % -i[1])
        return "x[%d]" % i
    return ("y[%d, %d]" if l[3] == "[]" else "y(%d, %d)") % (l[1], l[2])


def text(t):
    op = t[0]
    if op in ("x", "y"):
        return leaf_text(t)
    if op == "cmp":
        _, style, rel, k, terms = t
        s = " + ".join(leaf_text(l) if c == 1 else "%d * %s" % (c, leaf_text(l)) for c, l in terms)
        s = s.replace("+ -1 * ", "- ")
        if style == "pb":
            return "FormulaPB(%s, pb.%s, %d)" % (s, rel, k)
        return "bx.and_s(%s %s %d)" % (s, rel, k)
    a = [text(s) for s in t[1:]]
    if op == "not":
        return "~%s" % a[0] if t[1][0] in ("x", "y") else "~(%s)" % a[0]
    if op in ("&", "|"):
        return "%s %s %s" % (a[0], op, a[1])
    if op in ("impl_s", "ite_s"):
        return "bx.%s(%s)" % (op, ", ".join(a))
    return "bx.%s([%s])" % (op, ", ".join(a))


def foralls(case):
    if not case["forall"]:
        return "Foralls: {}"
    return "Foralls: {i: range(%d, %d)}" % tuple(case["forall"])


def value(t, v, i):
    op = t[0]
    if op == "x":
        k = t[1]
        k = i + k[1] if isinstance(k, list) else k
        return v[k]
    if op == "y":
        return v[4 + 2 * t[1] + t[2]]
    if op == "cmp":
        _, style, rel, k, terms = t
        s = sum(c * value(l, v, i) for c, l in terms)
        return {"LEQ": s <= k, "GEQ": s >= k, "BOTH": s == k, ">": s > k, "<": s < k, "==": s == k, ">=": s >= k,
                "<=": s <= k}[rel]
    a = [value(s, v, i) for s in t[1:]]
    if op in ("and_s", "&"):
        return all(a)
    if op in ("or_s", "|"):
        return any(a)
    if op == "xor_s":
        return sum(a) % 2 == 1
    if op == "eq_s":
        return len(set(map(bool, a))) <= 1
    if op == "impl_s":
        return (not a[0]) or a[1]
    if op == "ite_s":
        return a[1] if a[0] else a[2]
    if op == "not":
        return not a[0]
    raise ValueError(op)


def comparison_below(t, bad=False):
    if t[0] == "cmp":
        return bad
    if t[0] in ("x", "y"):
        return False
    inner = bad or t[0] not in ("and_s", "or_s")
    return any(comparison_below(s, inner) for s in t[1:])


def oracle(case, folder):
    space = range(*case["forall"]) if case["forall"] else [None]
    return [all(value(case["tree"], v, i) for i in space) for v in itertools.product([0, 1], repeat=NVARS)]


def encode(case, statements, tseitin, folder):
    m = ze.manager()
    if not m.init(quiet_args(folder, **{"encd.enable_tseytin": "true" if tseitin else "false"})):
        raise RuntimeError("init failed")
    try:
        e = m.create_formula_encoder("fuzz")
        for name, shape in ARRAYS:
            e.create_variables(name, shape)
        for t, f in statements:
            e.add_constraint(t, f)
        if not e.generate_cnf():
            return None, e.get_var_mapping()
        return stored_clauses(e.get_cnf_storage()), e.get_var_mapping().get_var_map()
    finally:
        m.stop()


def numbers(mapping):
    names = ["x[%d]" % k for k in range(4)] + ["y[%d,%d]" % (a, b) for a in range(2) for b in range(2)]
    return [mapping.get(n) for n in names]


def compare(clauses, mapping, expected):
    num = numbers(mapping)
    if None in num:
        return "the variable mapping lacks some of x[0..3], y[0..1,0..1]: %s" % sorted(mapping)[:12]
    for v, want in zip(itertools.product([0, 1], repeat=NVARS), expected):
        got = dpll(clauses, {num[k]: bool(v[k]) for k in range(NVARS)})
        if got != want:
            return "at x=%s y=%s the constraint %s but the clauses are %s" % (
                list(v[:4]), list(v[4:]), "holds" if want else "fails", "satisfiable" if got else "unsatisfiable")
    return None


def check(case, variant, expected, folder):
    if variant.startswith("solve/"):
        return check_solve(case, variant[len("solve/"):], expected, folder)
    t, f = text(case["tree"]), foralls(case)
    if variant == "two-statements":
        # two statements in one text: both must hold, or the text is refused
        clauses, mapping = encode(case, [(t + "; ~(" + t + ")", f)], True, folder)
        if clauses is None:
            return AGREE, "refused"
        if not any(expected):
            return AGREE, ""
        problem = compare(clauses, mapping, [False] * len(expected))
        return (AGREE, "") if problem is None else (DISAGREE, "'%s; ~(%s)' accepted: %s" % (t, t, problem))
    if variant == "index-2d-on-1d":
        clauses, mapping = encode(case, [("x[2, 0]", "Foralls: {}")], True, folder)
        return (AGREE, "refused") if clauses is None else (DISAGREE, "'x[2, 0]' on the 1-d array x accepted")
    clauses, mapping = encode(case, [(t, f)], variant == "tseitin", folder)
    if clauses is None:
        if comparison_below(case["tree"]):
            return REFUSED, "a comparison under another operator refused (documented): " + " | ".join(
                l[-120:] for l in log_text(folder).splitlines() if "ERROR" in l)[:300]
        return DISAGREE, "generate_cnf failed: %s" % " | ".join(
            l[-200:] for l in log_text(folder).splitlines() if "ERROR" in l or "rror" in l)[:600]
    if comparison_below(case["tree"]):
        problem = compare(clauses, mapping, expected)
        return (AGREE, "a comparison under another operator accepted with its meaning") if problem is None else \
            (DISAGREE, "a comparison under another operator was accepted: " + problem)
    problem = compare(clauses, mapping, expected)
    return (AGREE, "") if problem is None else (DISAGREE, problem)


def known(case, variant, detail):
    # add_constraint("x[0]; ~x[0]") dropping the second statement and x[2, 0] on a 1-d array accepted
    # were once known here: both mended
    return None


def reproducer(case, variant, expected, detail):
    if variant.startswith("solve/"):
        return "\n".join([
            "# run from the repository's root: bench/fuzz/route_encoder.check_solve on the case",
            "import tempfile", "from bench.fuzz import route_encoder as r", "case = %r" % case,
            "# ours: %s" % detail.replace("\n", " "),
            "print(r.check_solve(case, %r, r.oracle(case, None), tempfile.mkdtemp()))" % variant[len("solve/"):]]) + "\n"
    t, f = text(case["tree"]), foralls(case)
    statements = {"two-statements": [(t + "; ~(" + t + ")", f)], "index-2d-on-1d": [("x[2, 0]", "Foralls: {}")]}.get(
        variant, [(t, f)])
    lines = ["import itertools, tempfile", "import palvex.zelkor_engine as ze", "# ours: %s" % detail,
             "m = ze.manager()",
             "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': tempfile.mkdtemp(), "
             "'encd.enable_tseytin': %r})" % ("false" if variant == "no-tseitin" else "true"),
             "e = m.create_formula_encoder('fuzz')", "e.create_variables('x', [4])", "e.create_variables('y', [2, 2])"]
    lines += ["e.add_constraint(%r, %r)" % s for s in statements]
    lines += ["print('generate_cnf', e.generate_cnf())", "st = e.get_cnf_storage()",
              "lits = [st.get_input_lit(i) for i in range(st.get_input_lits_count())] if st else []",
              "clauses, cur = [], []", "for l in lits:", "    if l == 0: clauses.append(cur); cur = []",
              "    else: cur.append(l)", "print(clauses)",
              "print(e.get_var_mapping().get_var_map() if st else None)", "m.stop()"]
    return "\n".join(lines) + "\n"
