"""Indexed models of the modelling interface against their own meaning: random constraints over a 2-axis
variable, written with loop indexes and index arithmetic (2 * k + 1, i - 1), foralls over ranges and
lists, sums over an inner index with int and power-of-two weights, the loop forms Or / And / Xor and
comparisons under every connective. For every assignment of the business items the clauses must be
satisfiable exactly when every constraint holds at every forall value, evaluated here from the generated
tree; both back ends are judged."""
import itertools
import random

import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import (Model, Sum, And, Or, Xor, Equiv, Implication, IfThenElse, pow_expression)

HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")

A, B = 2, 3        # the variable x over the axes a (A) and b (B)


def satisfiable(clauses, units):
    """DPLL with unit propagation on small formulas: an oracle of its own, independent of the engine."""
    assignment = {}

    def value(lit):
        v = assignment.get(abs(lit))
        return None if v is None else v == (lit > 0)

    def propagate(trail):
        changed = True
        while changed:
            changed = False
            for c in clauses:
                free, sat = None, False
                count = 0
                for lit in c:
                    v = value(lit)
                    if v is True:
                        sat = True
                        break
                    if v is None:
                        count += 1
                        free = lit
                if sat:
                    continue
                if count == 0:
                    return False
                if count == 1:
                    assignment[abs(free)] = free > 0
                    trail.append(abs(free))
                    changed = True
        return True

    def search():
        trail = []
        if not propagate(trail):
            for v in trail:
                del assignment[v]
            return False
        unassigned = next((abs(l) for c in clauses for l in c if abs(l) not in assignment), None)
        if unassigned is None:
            return True
        for phase in (True, False):
            assignment[unassigned] = phase
            if search():
                return True
            del assignment[unassigned]
        for v in trail:
            del assignment[v]
        return False

    for u in units:
        assignment[abs(u)] = u > 0
    return search()


# ---- random trees ---------------------------------------------------------------------------------
# An index term is (name, factor, shift) standing for factor * name + shift, or ("", 0, c), the constant c.
# Nodes: ("x", ta, tb); ("not", n); (op, n, m) for and/or/xor/impl/equiv; ("ite", n, m, p);
# ("cmp", op, border, [(coefficient, ("x", ta, tb))]); ("sum", op, border, ta, power_weights);
# ("loop", "or"/"and"/"xor", ta).

def term(rng, names, size):
    if not names or rng.random() < 0.3:
        return ("", 0, rng.randrange(size))
    return (rng.choice(names), rng.choice([1, 1, 1, 2]), rng.choice([0, 0, 1, -1]))


def leaf(rng, a_names, b_names):
    return ("x", term(rng, a_names, A), term(rng, b_names, B))


def tree(rng, a_names, b_names, depth, for_encoder, comparisons=True):
    """comparisons False: no comparison below this node. The engine's formula encoder refuses a
    comparison under a negation, xor, equivalence, implication or choice, with its reason, so its
    trees hold comparisons under and / or only."""
    if depth == 0 or rng.random() < 0.3:
        kind = rng.random() if comparisons else rng.choice([0.0, 0.9])
        if kind < 0.45:
            return leaf(rng, a_names, b_names)
        if kind < 0.7:
            terms = [(rng.choice([1, 1, 2, 3, -1, -2]), leaf(rng, a_names, b_names)) for _ in range(rng.randint(1, 3))]
            lo = sum(c for c, _ in terms if c < 0)
            hi = sum(c for c, _ in terms if c > 0)
            return ("cmp", rng.choice(["<=", ">=", "=="]), rng.randint(lo - 1, hi + 1), terms)
        if kind < 0.87:
            power = rng.random() < 0.5
            top = (2 ** B - 1) if power else B
            return ("sum", rng.choice(["<=", ">=", "=="]), rng.randint(-1, top + 1), term(rng, a_names, A), power)
        return ("loop", rng.choice(["or", "and", "xor"]), term(rng, a_names, A))
    op = rng.choice(["not", "and", "or", "xor", "impl", "equiv", "ite"])
    arity = {"not": 1, "ite": 3}.get(op, 2)
    below = comparisons and (op in ("and", "or") or not for_encoder)
    return (op,) + tuple(tree(rng, a_names, b_names, depth - 1, for_encoder, below) for _ in range(arity))


def terms_of(node):
    """The index terms of a node with the axis size each must stay inside."""
    kind = node[0]
    if kind == "x":
        return [(node[1], A), (node[2], B)]
    if kind == "cmp":
        return [t for _, x in node[3] for t in terms_of(x)]
    if kind in ("sum", "loop"):
        return [(node[-2] if kind == "sum" else node[2], A)] if kind == "loop" else [(node[3], A)]
    return [t for child in node[1:] for t in terms_of(child)]


def value_of(t, env):
    name, factor, shift = t
    return shift if not name else factor * env[name] + shift


# ---- the tree as a model expression and as a Python predicate --------------------------------------

def index_expr(t, idx):
    name, factor, shift = t
    if not name:
        return shift
    e = idx[name] if factor == 1 else factor * idx[name]
    return e + shift if shift > 0 else (e - (-shift) if shift < 0 else e)


def to_expr(node, x, idx):
    kind = node[0]
    if kind == "x":
        return x[index_expr(node[1], idx), index_expr(node[2], idx)]
    if kind == "not":
        return ~to_expr(node[1], x, idx)
    if kind in ("and", "or", "xor"):
        a, b = to_expr(node[1], x, idx), to_expr(node[2], x, idx)
        return a & b if kind == "and" else (a | b if kind == "or" else a ^ b)
    if kind == "impl":
        return Implication(to_expr(node[1], x, idx), to_expr(node[2], x, idx))
    if kind == "equiv":
        return Equiv(to_expr(node[1], x, idx), to_expr(node[2], x, idx))
    if kind == "ite":
        return IfThenElse(*(to_expr(n, x, idx) for n in node[1:]))
    if kind == "cmp":
        total = None
        for c, leaf_node in node[3]:
            t = c * to_expr(leaf_node, x, idx)
            total = t if total is None else total + t
        return compare(total, node[1], node[2])
    if kind == "sum":
        a = index_expr(node[3], idx)
        body = pow_expression(2, idx["j"]) * x[a, idx["j"]] if node[4] else x[a, idx["j"]]
        return compare(Sum(body, j=range(B)), node[1], node[2])
    loop = {"or": Or, "and": And, "xor": Xor}[node[1]]
    return loop(x[index_expr(node[2], idx), idx["j"]], j=range(B))


def compare(e, op, border):
    return e <= border if op == "<=" else (e >= border if op == ">=" else e == border)


def holds(node, v, env):
    kind = node[0]
    if kind == "x":
        return v[(value_of(node[1], env), value_of(node[2], env))]
    if kind == "not":
        return not holds(node[1], v, env)
    if kind in ("and", "or", "xor", "impl", "equiv"):
        a, b = holds(node[1], v, env), holds(node[2], v, env)
        return {"and": a and b, "or": a or b, "xor": a != b, "impl": (not a) or b, "equiv": a == b}[kind]
    if kind == "ite":
        return holds(node[2], v, env) if holds(node[1], v, env) else holds(node[3], v, env)
    if kind == "cmp":
        total = sum(c * holds(x, v, env) for c, x in node[3])
    elif kind == "sum":
        a = value_of(node[3], env)
        total = sum((2 ** j if node[4] else 1) * v[(a, j)] for j in range(B))
    else:
        a = value_of(node[2], env)
        items = [v[(a, j)] for j in range(B)]
        return {"or": any(items), "and": all(items), "xor": sum(items) % 2 == 1}[node[1]]
    op, border = node[1], node[2]
    return total <= border if op == "<=" else (total >= border if op == ">=" else total == border)


def generate(seed, for_encoder):
    """[(tree, foralls as {name: values})]: every forall value keeps every index term inside its axis."""
    rng = random.Random(seed)
    constraints = []
    while len(constraints) < rng.randint(1, 3):
        a_names = rng.sample(["i"], rng.randint(0, 1))
        b_names = rng.sample(["k"], rng.randint(0, 1))
        node = tree(rng, a_names, b_names, rng.randint(0, 2), for_encoder)
        foralls = {}
        for name, size in (("i", A), ("k", B)):
            used = [(t, s) for t, s in terms_of(node) if t[0] == name]
            if not used:
                continue
            ok = [a for a in range(max(A, B)) if all(0 <= t[1] * a + t[2] < s for t, s in used)]
            if not ok:
                break
            values = ok if rng.random() < 0.5 else sorted(rng.sample(ok, rng.randint(1, len(ok))))
            foralls[name] = range(values[0], values[-1] + 1) if values == list(range(values[0], values[-1] + 1)) \
                and rng.random() < 0.6 else values
        else:
            constraints.append((node, foralls))
    return constraints


def build(seed, use_encoder):
    model = Model(ze.manager(), "idx", use_formula_encoder=use_encoder)
    x = model.create_variables("x", a=A, b=B)
    idx = dict(zip("ijk", model.get_indexes(["i", "j", "k"])))
    constraints = generate(seed, use_encoder)
    for node, foralls in constraints:
        model.add_constraint(to_expr(node, x, idx), **foralls)
    return model, constraints


def expected(constraints, v):
    for node, foralls in constraints:
        names = list(foralls)
        for values in itertools.product(*(list(foralls[n]) for n in names)):
            if not holds(node, v, dict(zip(names, values))):
                return False
    return True


BACK_ENDS = [False, True] if HAS_ENCODER else [False]


@pytest.mark.parametrize("use_encoder", BACK_ENDS, ids=lambda e: "encoder" if e else "container")
@pytest.mark.parametrize("seed", range(24))
def test_indexed_constraints_mean_what_they_say(seed, use_encoder):
    try:
        model, constraints = build(seed, use_encoder)
    except Exception as e:          # only the documented refusal of an always-false constraint
        assert type(e).__name__ == "FormulaError" and "Contradiction" in str(e), repr(e)
        return
    assert model.build_cnf()
    stor = model.get_cnf_storage()
    lits = [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())]
    clauses, current = [], []
    for lit in lits:
        if lit == 0:
            clauses.append(current)
            current = []
        else:
            current.append(lit)
    mapping = model.get_var_mapping().get_var_map()
    items = {(a, b): mapping[f"x[{a},{b}]"] for a in range(A) for b in range(B)}
    for bits in itertools.product((False, True), repeat=A * B):
        v = dict(zip(sorted(items), bits))
        units = [items[key] if v[key] else -items[key] for key in items]
        assert satisfiable(clauses, units) == expected(constraints, v), (seed, constraints, v)
