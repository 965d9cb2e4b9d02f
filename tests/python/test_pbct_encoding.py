"""Encodings through pbct checked against independent facts: a brute-force semantic check
of every encoder, incremental tightening against fresh encodings, the clause order a
Python database sees, and the shared OPB files solved with minisat beside minisat+."""
import csv
import os
import random
import re
import shutil
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR

pb = ze.pbct
L, G, B = pb.Comparator_type.LEQ, pb.Comparator_type.GEQ, pb.Comparator_type.BOTH


# ---- an independent satisfiability check: DPLL with unit propagation

def satisfiable(clauses, fixed):
    """True when the clauses have a model extending `fixed` (dict var -> bool)."""
    assign = dict(fixed)

    def value(lit):
        v = assign.get(abs(lit))
        return None if v is None else (v if lit > 0 else not v)

    def search():
        trail = []
        while True:
            unit, branch = None, None
            for c in clauses:
                free, sat = [], False
                for lit in c:
                    v = value(lit)
                    if v:
                        sat = True
                        break
                    if v is None:
                        free.append(lit)
                if sat:
                    continue
                if not free:
                    for var in trail:
                        del assign[var]
                    return False
                if len(free) == 1:
                    unit = free[0]
                    break
                if branch is None:
                    branch = free[0]
            if unit is None:
                break
            assign[abs(unit)] = unit > 0
            trail.append(abs(unit))
        if branch is None:
            return True
        for v in (branch > 0, branch < 0):
            assign[abs(branch)] = v
            if search():
                return True
            del assign[abs(branch)]
        for var in trail:
            del assign[var]
        return False

    return search()


def holds(terms, comparator, leq, geq, conditionals, a):
    if not all(a[abs(c)] == (c > 0) for c in conditionals):
        return True
    s = sum(w for lit, w in terms if a[abs(lit)] == (lit > 0))
    return (s <= leq if comparator != G else True) and (s >= geq if comparator != L else True)


def mismatches(clauses, nvars, terms, comparator, leq, geq, conditionals=()):
    bad = 0
    for mask in range(1 << nvars):
        a = {v: bool(mask >> (v - 1) & 1) for v in range(1, nvars + 1)}
        if satisfiable(clauses, a) != holds(terms, comparator, leq, geq, conditionals, a):
            bad += 1
    return bad


def random_constraint(rng, n, unit):
    terms = []
    for v in range(1, rng.randint(1, n) + 1):
        w = 1 if unit else rng.randint(-6, 9) or 1
        terms.append((v if rng.random() < 0.7 else -v, w))
    lo = sum(w for _, w in terms if w < 0)
    hi = sum(w for _, w in terms if w > 0)
    a, b = sorted(rng.randint(lo - 1, hi + 1) for _ in range(2))
    comparator = rng.choice([L, G, B])
    return terms, comparator, b, a


def make(terms, comparator, leq, geq, conditionals=()):
    lits = [pb.WeightedLit(lit, w) for lit, w in terms]
    c = pb.PBConstraint(lits, comparator, leq, geq)
    c.add_conditionals(list(conditionals))
    return c


ENCODERS = [("pb_encoder", pb.PB_Encoder_type, name, False) for name in pb.PB_Encoder_type.__members__] + \
    [("amk_encoder", pb.AMK_Encoder_type, name, True) for name in pb.AMK_Encoder_type.__members__] + \
    [("amo_encoder", pb.AMO_Encoder_type, name, True) for name in pb.AMO_Encoder_type.__members__]


@pytest.mark.parametrize("field, enum, name, unit", ENCODERS, ids=lambda x: x if isinstance(x, str) else "")
def test_every_encoder_is_exact_on_small_constraints(field, enum, name, unit):
    rng = random.Random(f"{field}{name}")
    cfg = pb.PBConfig()
    setattr(cfg, field, getattr(enum, name))
    stats = pb.Statistic()
    enc = pb.pb2cnf(cfg, stats)
    n, rounds = 5, 40
    for _ in range(rounds):
        terms, comparator, leq, geq = random_constraint(rng, n, unit)
        if field == "amo_encoder":
            leq, geq = 1, rng.choice([0, 1])
            comparator = rng.choice([L, B])
        elif field == "amk_encoder":
            terms = [(v if rng.random() < 0.7 else -v, 1) for v in range(1, rng.randint(4, n) + 1)]
            geq, leq = sorted(rng.randint(1, len(terms) - 2) for _ in range(2))
        conditionals = [rng.choice([n + 1, -(n + 1)])] if rng.random() < 0.3 else []
        db = pb.VectorClauseDatabase(cfg)
        enc.encode2(make(terms, comparator, leq, geq, conditionals), db, pb.AuxVarManager(n + 2))
        assert mismatches(db.get_clauses(), n + 1, terms, comparator, leq, geq, conditionals) == 0, \
            (name, terms, comparator, leq, geq, conditionals)
    reached = {"pb_encoder": stats.pb, "amk_encoder": stats.amk, "amo_encoder": stats.amo}[field]
    assert reached >= rounds // 8


# Weights and bounds beyond 2^53, where a double no longer holds every integer.
@pytest.mark.parametrize("terms, comparator, leq, geq", [
    ([(1, 1), (2, 1), (3, 2 ** 53)], G, 0, 2),
    ([(1, 1), (2, 1), (3, 2 ** 59)], G, 0, 2),
    ([(-1, 1), (-2, -1), (3, 2 ** 56)], B, 2 ** 62, 0),
    ([(1, 1), (2, 1), (3, 2 ** 57), (4, 2 ** 57)], L, 2 ** 57 + 1, 0),
    ([(1, 3), (2, 2 ** 54 - 1), (3, 2 ** 54 - 1)], L, 2 ** 54 + 1, 0),
])
@pytest.mark.parametrize("name", list(pb.PB_Encoder_type.__members__))
def test_pb_encoders_are_exact_beyond_double_precision(terms, comparator, leq, geq, name):
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, name)
    db = pb.VectorClauseDatabase(cfg)
    try:
        pb.pb2cnf(cfg, pb.Statistic()).encode2(make(terms, comparator, leq, geq), db, pb.AuxVarManager(5))
    except ValueError as e:            # an encoder may refuse such weights, but must say so
        assert "not encoded" in str(e)
        return
    assert mismatches(db.get_clauses(), 4, terms, comparator, leq, geq) == 0


# Weights whose sum, merged per variable, lies between 2^62 and 2^63 - 1: such a
# constraint fits 64 bits and is encoded (it was refused as exceeding 64 bits,
# since the normalisation's sums were kept below 2^62). Bounds anywhere in 64
# bits are taken. x1 given three times merges to 2^62.
M = 2 ** 63 - 1
WIDE_SUMS = [
    ([(1, 2 ** 62), (2, 2 ** 61 + 1), (3, 5)], L, 2 ** 62 + 3, 0),
    ([(1, 3 * 2 ** 61), (2, 2 ** 60), (-3, 7)], G, 0, 2 ** 62),
    ([(1, 2 ** 62), (2, 2 ** 62 - 2), (3, 1)], B, M, 2 ** 62),      # the sum is 2^63 - 1
    ([(1, 2 ** 62), (1, 2 ** 62), (-1, 2 ** 62), (2, 3)], L, 2 ** 62, 0),
    ([(1, 2 ** 62), (-2, 2 ** 62 - 6), (3, -5)], B, M, -M),
    ([(1, M)], L, M - 1, 0),
    ([(1, 2 ** 61 + 7), (2, 2 ** 62 - 9), (-3, 2 ** 61)], B, 2 ** 62 + 2 ** 61, 2 ** 62 - 2),
]


@pytest.mark.parametrize("terms, comparator, leq, geq", WIDE_SUMS)
@pytest.mark.parametrize("name", list(pb.PB_Encoder_type.__members__))
def test_sums_up_to_2_63_are_encoded(terms, comparator, leq, geq, name):
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, name)
    db = pb.VectorClauseDatabase(cfg)
    try:
        pb.pb2cnf(cfg, pb.Statistic()).encode2(make(terms, comparator, leq, geq), db, pb.AuxVarManager(5))
    except ValueError as e:            # an encoder's size limit may refuse, never the 64 bits
        assert "not encoded" in str(e) and "64 bits" not in str(e)
        return
    assert mismatches(db.get_clauses(), 4, terms, comparator, leq, geq) == 0


@pytest.mark.parametrize("terms, comparator, leq, geq", [c for c in WIDE_SUMS if c[1] != B])
@pytest.mark.parametrize("name", list(pb.PB_Encoder_type.__members__))
def test_incremental_sums_up_to_2_63_are_encoded_and_tightened(terms, comparator, leq, geq, name):
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, name)
    c = pb.IncPBConstraint([pb.WeightedLit(l, w) for l, w in terms], comparator, leq if comparator == L else geq)
    db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(5)
    try:
        pb.pb2cnf(cfg, pb.Statistic()).encode_inc_inital(c, db, aux)
    except ValueError as e:
        assert "not encoded" in str(e) and "64 bits" not in str(e)
        return
    assert mismatches(db.get_clauses(), 4, terms, comparator, leq, geq) == 0
    if comparator == L:
        leq = leq - 2 ** 61
        c.encode_new_leq(leq, db, aux)
    else:
        geq = geq + 2 ** 60
        c.encode_new_geq(geq, db, aux)
    assert mismatches(db.get_clauses(), 4, terms, comparator, leq, geq) == 0


def test_fixed_forms_return_the_last_auxiliary_variable():
    enc = pb.pb2cnf(pb.PBConfig(), None)
    assert enc.encode_at_most_k([1, 2, 3], 3, [], 10) == 9  # implied: no variable
    last = enc.encode_leq([3, 2, 2, 1], [1, 2, 3, 4], 4, [[1]], 10)
    assert last >= 10
    with pytest.raises(ValueError, match="encode_at_least_K.*literal 0"):
        enc.encode_at_least_K([1, 0], 1, [], 10)
    with pytest.raises(ValueError, match="exceed 64 bits"):
        enc.encode_geq([2 ** 62, 2 ** 62, 2 ** 62], [1, 2, 3], 1, [], 10)
    for bad in [([1], [2 ** 31], 1, [], 10), ([2 ** 63], [1], 1, [], 10), ([1], [1], 1, [[1.0]], 10)]:
        with pytest.raises(TypeError):
            enc.encode_leq(*bad)


# Weights and literals of different lengths were encoded as nothing with the
# answer 0, and a first auxiliary variable among the constraint's own
# variables was taken, tying the encoding's variables to them (0 or below
# crashed the process).
@pytest.mark.parametrize("method, args, first, message", [
    ("encode_leq", ([1, 2], [5], 3), 10, "encode_leq: 2 weights for 1 literals"),
    ("encode_geq", ([1], [5, 6], 1), 10, "encode_geq: 1 weights for 2 literals"),
    ("encode_both", ([], [5], 1, 0), 10, "encode_both: 0 weights for 1 literals"),
    ("encode_leq", ([3, 2, 2, 1], [1, 2, 3, -4], 4), 3, "encode_leq: first auxiliary variable 3 is not a new "
                                                         "variable .*up to 4; it must be at least 5"),
    ("encode_geq", ([3, 2, 2, 1], [1, -2, 3, 4], 4), 4, "encode_geq: first auxiliary variable 4"),
    ("encode_both", ([3, 2, 2, 1], [1, 2, -3, 4], 5, 2), 0, "encode_both: first auxiliary variable 0"),
    ("encode_at_most_k", ([1, -2, 3, 4], 2), -1, "encode_at_most_k: first auxiliary variable -1"),
    ("encode_at_least_K", ([1, 2, -3, 4], 2), 2, "encode_at_least_K: first auxiliary variable 2"),
    ("encode_leq", ([3, 2, 1], [1, -9, 3], 4), 7, "encode_leq: first auxiliary variable 7 .*up to 9"),
], ids=["leq_lengths", "geq_lengths", "both_lengths", "leq_overlap", "geq_at_last", "both_zero", "amk_negative",
        "alk_overlap", "leq_inside"])
def test_list_forms_refuse_what_they_cannot_encode(method, args, first, message):
    # In a child interpreter: a first auxiliary variable of 0 or below crashed the encoder.
    import json
    import sys
    code = (
        "import json, sys\n"
        "import palvex.zelkor_engine as ze\n"
        "method, args, first = json.loads(sys.argv[1])\n"
        "formula = [[7, 8]]\n"
        "try:\n"
        "    getattr(ze.pbct.pb2cnf(ze.pbct.PBConfig()), method)(*args, formula, first)\n"
        "    print(json.dumps(['no error', formula]))\n"
        "except ValueError as e:\n"
        "    print(json.dumps([str(e), formula]))\n")
    r = subprocess.run([sys.executable, "-c", code, json.dumps([method, list(args), first])], capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 0, r.stderr[-2000:]
    text, formula = json.loads(r.stdout.strip().splitlines()[-1])
    assert re.search(message, text), text
    assert formula == [[7, 8]]      # nothing was added


# Auxiliary variable managers that would hand out a variable of the constraint x1 + ... + x5 <= 2
# (under the conditional -7, into a database under the conditional 8): (first variable, freed
# variables, what the refusal names).
OVERLAPPING_MANAGERS = [
    (3, [], "would hand out 3, which is not a new variable .*up to 8; build the AuxVarManager with at least 9"),
    (7, [], "would hand out 7"),
    (8, [], "would hand out 8"),
    (10, [4], "holds the freed variable 4, which is a variable of the constraint"),
    (10, [-7], "holds the freed variable -7"),
    (10, [8], "holds the freed variable 8"),
]


@pytest.mark.parametrize("first, freed, message", OVERLAPPING_MANAGERS,
                         ids=["below", "at_conditional", "at_database_conditional", "freed", "freed_conditional",
                              "freed_database_conditional"])
def test_object_forms_refuse_a_manager_that_would_reuse_a_constraint_variable(first, freed, message):
    """Auxiliary variables equal to the constraint's own would change its meaning (with the manager
    built with 3, the all-false assignment, which holds, was excluded)."""
    terms = [(v, 1) for v in range(1, 6)]
    cfg = pb.PBConfig()
    for encode in ("encode2", "encode_inc_inital"):
        aux = pb.AuxVarManager(first)
        aux.free_variables2(freed)
        db = pb.VectorClauseDatabase(cfg)
        db.add_conditional(8)
        if encode == "encode2":
            c = make(terms, L, 2, 0, [-7])
        else:
            c = pb.IncPBConstraint([pb.WeightedLit(lit, w) for lit, w in terms], L, 2)
            c.add_conditional(-7)
        with pytest.raises(ValueError, match=encode + ": the auxiliary variable manager " + message):
            getattr(pb.pb2cnf(cfg), encode)(c, db, aux)
        assert db.get_clauses() == [] and aux.get_biggest_returned_aux_var() == first - 1
    # tightening an encoded constraint draws from the manager as well
    c = pb.IncPBConstraint([pb.WeightedLit(lit, w) for lit, w in terms], L, 4)
    db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(8)
    pb.pb2cnf(cfg).encode_inc_inital(c, db, aux)
    with pytest.raises(ValueError, match="IncPBConstraint.encode_new_leq: the auxiliary variable manager would "
                                         "hand out 2"):
        c.encode_new_leq(2, db, pb.AuxVarManager(2))
    c.encode_new_leq(2, db, aux)
    assert mismatches(db.get_clauses(), 5, terms, L, 2, 0) == 0


# The five list methods: (method, arguments before the formula, the constraint as terms, comparator, bounds).
LIST_FORMS = [
    ("encode_at_most_k", ([1, -2, 3, 4], 2), [(1, 1), (-2, 1), (3, 1), (4, 1)], L, 2, 0),
    ("encode_at_least_K", ([1, 2, -3, 4], 2), [(1, 1), (2, 1), (-3, 1), (4, 1)], G, 0, 2),
    ("encode_leq", ([3, 2, 2, 1], [1, 2, 3, -4], 4), [(1, 3), (2, 2), (3, 2), (-4, 1)], L, 4, 0),
    ("encode_geq", ([3, 2, 2, 1], [1, -2, 3, 4], 4), [(1, 3), (-2, 2), (3, 2), (4, 1)], G, 0, 4),
    ("encode_both", ([3, 2, 2, 1], [1, 2, -3, 4], 5, 2), [(1, 3), (2, 2), (-3, 2), (4, 1)], B, 5, 2),
]


@pytest.mark.parametrize("method, args, terms, comparator, leq, geq", LIST_FORMS, ids=[f[0] for f in LIST_FORMS])
def test_list_forms_append_their_clauses_to_the_formula(method, args, terms, comparator, leq, geq):
    first = 10
    formula = [[7, 8]]
    last = getattr(pb.pb2cnf(pb.PBConfig()), method)(*args, formula, first)
    assert formula[0] == [7, 8]  # what the caller had stays first
    added = formula[1:]
    assert added and all(isinstance(c, list) and c for c in added)
    aux = {abs(l) for c in added for l in c if abs(l) > 4}
    assert aux <= set(range(first, last + 1))
    assert last == (max(aux) if aux else first - 1)
    assert mismatches(added, 4, terms, comparator, leq, geq) == 0
    # A second call starts afresh from the given first auxiliary variable and appends again.
    again = getattr(pb.pb2cnf(pb.PBConfig()), method)(*args, formula, first)
    assert again == last and formula[1 + len(added):] == added


def test_encoder_front_shares_configuration_and_statistic():
    cfg = pb.PBConfig()
    stats = pb.Statistic()
    enc = pb.pb2cnf(cfg, stats)
    del stats  # the encoder keeps its Statistic alive
    c = make([(1, 3), (2, 2), (3, 2), (4, 1)], L, 4, 0)
    enc.encode2(c, pb.VectorClauseDatabase(cfg), pb.AuxVarManager(5))
    cfg.pb_encoder = pb.PB_Encoder_type.ADDER
    enc.encode2(c, pb.VectorClauseDatabase(cfg), pb.AuxVarManager(5))
    aux = pb.AuxVarManager(5)
    enc.encode2(make([(1, 1), (2, 1)], L, 2, 0), pb.VectorClauseDatabase(cfg), aux)
    assert aux.get_biggest_returned_aux_var() == 4
    for args in [(None,), (None, None)]:
        with pytest.raises(TypeError):
            pb.pb2cnf(*args)
    for args in [(None, pb.VectorClauseDatabase(cfg), aux), (c, None, aux), (c, pb.VectorClauseDatabase(cfg), None)]:
        with pytest.raises(TypeError):
            enc.encode2(*args)
    with pytest.raises(TypeError):
        enc.encode(c, None, aux, 10)


def test_adder_count_and_refusals_reach_python():
    cfg = pb.PBConfig()
    cfg.pb_encoder = pb.PB_Encoder_type.ADDER
    stats = pb.Statistic()
    enc = pb.pb2cnf(cfg, stats)
    enc.encode2(make([(1, 3), (2, 2), (3, 2)], L, 4, 0), pb.VectorClauseDatabase(cfg), pb.AuxVarManager(4))
    assert stats.adder_encodings == 1 and stats.pb == 1
    cfg.pb_encoder = pb.PB_Encoder_type.SWC
    db = pb.VectorClauseDatabase(cfg)
    big = make([(v, 900000 + v) for v in range(1, 8)], L, 2300000, 0)
    with pytest.raises(ValueError, match="SWC encoding .* more than the limit"):
        enc.encode2(big, db, pb.AuxVarManager(8))
    assert db.get_clauses() == []


# ---- Python databases see every clause, in order, with the conditionals

def test_python_database_receives_the_clauses_in_order():
    class Recorder(pb.ClauseDatabase):
        def __init__(self, cfg):
            super().__init__(cfg)
            self.got = []

        def addClauseIntern(self, clause):
            self.got.append(clause)

    for encoder in pb.PB_Encoder_type.__members__.values():
        cfg = pb.PBConfig()
        cfg.pb_encoder = encoder
        c = make([(1, 3), (-2, 2), (3, 2), (4, 1)], B, 6, 2, conditionals=[9, -8])
        rec, vec = Recorder(cfg), pb.VectorClauseDatabase(cfg)
        pb.pb2cnf(cfg).encode2(c, rec, pb.AuxVarManager(10))
        pb.pb2cnf(cfg).encode2(c, vec, pb.AuxVarManager(10))
        assert rec.got == vec.get_clauses() and rec.got
        # Every clause that asserts the bound carries the negated conditionals at its end.
        guarded = [cl for cl in rec.got if cl[-2:] == [-9, 8]]
        assert guarded, encoder
        assert mismatches(rec.got, 9, [(1, 3), (-2, 2), (3, 2), (4, 1)], B, 6, 2, [9, -8]) == 0


# ---- incremental tightening against fresh encodings

@pytest.mark.parametrize("encoder, unit", [("BEST", True), ("BEST", False), ("ADDER", False), ("SWC", False),
                                           ("ADDER", True)])
def test_incremental_tightening_agrees_with_fresh_encodings(encoder, unit):
    rng = random.Random(f"inc{encoder}{unit}")
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, encoder)
    if encoder == "ADDER" and unit:
        cfg.max_clauses_per_constraint = 10  # at-most-k parts go to the adder
    enc = pb.pb2cnf(cfg)
    n = 5
    for _ in range(25):
        terms, comparator, leq, geq = random_constraint(rng, n, unit)
        lits = [pb.WeightedLit(lit, w) for lit, w in terms]
        inc = pb.IncPBConstraint(lits, comparator, leq, geq)
        conds = [n + 1] if rng.random() < 0.3 else []
        inc.add_conditionals(conds)
        db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(n + 2)
        enc.encode_inc_inital(inc, db, aux)
        up = leq if comparator != G else 10 ** 9
        down = geq if comparator != L else -10 ** 9
        lo = sum(w for _, w in terms if w < 0)
        hi = sum(w for _, w in terms if w > 0)
        for _ in range(3):
            v = rng.randint(lo - 1, hi + 1)
            if rng.random() < 0.5 and v > down:
                inc.encode_new_geq(v, db, aux)
                down = v
            elif v < up:
                inc.encode_new_leq(v, db, aux)
                up = v
        fresh = pb.VectorClauseDatabase(cfg)
        enc.encode2(make(terms, B, up, down, conds), fresh, pb.AuxVarManager(n + 2))
        for clauses in (db.get_clauses(), fresh.get_clauses()):
            assert mismatches(clauses, n + 1, terms, B, up, down, conds) == 0, (terms, comparator, leq, geq, up, down)


def test_incremental_parts_are_shared_and_tightening_needs_an_encoding():
    cfg = pb.PBConfig()
    lits = [pb.WeightedLit(v, 1) for v in range(1, 7)]
    c1 = pb.IncPBConstraint(lits, L, 4)
    assert c1.get_inc_simple_pb_constraint() is None
    with pytest.raises(RuntimeError, match="encode_inc_inital"):
        c1.encode_new_leq(2, pb.VectorClauseDatabase(cfg), pb.AuxVarManager(7))
    db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(7)
    pb.pb2cnf(cfg).encode_inc_inital(c1, db, aux)
    part = c1.get_inc_simple_pb_constraint()
    assert part is c1.get_inc_simple_pb_constraint() and isinstance(part, pb.IncSimplePBConstraint)
    c2 = pb.IncPBConstraint(c1)
    c2.encode_new_leq(3, db, aux)
    assert part.get_leq() == 3 and c1.get_leq() == 4 and c2.get_leq() == 3
    c2.encode_new_geq(2, db, aux)
    assert mismatches(db.get_clauses(), 6, [(v, 1) for v in range(1, 7)], B, 3, 2) == 0
    c2.set_inc_simple_pb_constraint(None)
    assert c2.get_inc_simple_pb_constraint() is None
    with pytest.raises(TypeError):
        part.set_incremental_data(None)
    own = pb.IncSimplePBConstraint(0, 0, 0, pb.PBTYPE.DONTCARE, lits, B, 5)
    assert (own.get_leq(), own.get_geq()) == (5, 5)
    f = pb.VectorClauseDatabase(cfg)
    own.encode_new_geq(6, f, aux)  # above the upper bound: unsatisfiable, no data needed
    assert f.is_set_to_unsat()
    with pytest.raises(RuntimeError):
        pb.IncSimplePBConstraint(0, 0, 0, pb.PBTYPE.PB, lits, L, 5).encode_new_leq(2, f, aux)
    e = pb.IncPBConstraint()
    assert (e.get_comparator(), e.get_leq(), e.get_n(), str(e), repr(e)) == (B, 0, 0, "", "TRUE")
    t = pb.IncPBConstraint([pb.WeightedLit(1, 3), pb.WeightedLit(-2, 5)], B, 4, 1)
    t.add_conditional(7)
    assert repr(t) == "[7,] => 3 x1, +5 -x2, >= 1  =< 4," and str(t) == "[1, 3]  [-2, 5]  "
    assert "] => " not in repr(t.get_leq_constraint()) and t.to_string("x") is None
    assert repr(t.get_non_inc_constraint()) == "1 <= +3x1+5x-2 <= 4"


# ---- the shared OPB files, encoded and solved with minisat, beside minisat+

def opb_check(path, model):
    """True when the minisat model satisfies every constraint of the OPB text (products as
    conjunctions, big coefficients as Python ints): a reading independent of PBParser."""
    true = {v for v in model if v > 0}

    def lit_value(tok):
        neg = tok.startswith("~")
        v = int(tok.lstrip("~x"))
        return (v in true) != neg

    with open(path) as f:
        text = "\n".join(line for line in f if not line.lstrip().startswith("*"))
    for stmt in text.split(";"):
        stmt = stmt.strip()
        if not stmt or stmt.startswith("min:"):
            continue
        m = re.match(r"(.*?)(>=|=)\s*([-+]?\d+)\s*$", stmt, re.S)
        lhs, rel, rhs = m.group(1), m.group(2), int(m.group(3))
        total, coef, prod = 0, None, True
        for tok in lhs.split() + ["+0"]:
            if re.fullmatch(r"[-+]?\d+", tok):
                if coef is not None:
                    total += coef * prod
                coef, prod = int(tok), True
            else:
                prod = prod and lit_value(tok)
        if not (total >= rhs if rel == ">=" else total == rhs):
            return False
    return True


def run_minisat(tmp_path, clauses, nvars):
    cnf, out = tmp_path / "f.cnf", tmp_path / "f.out"
    with open(cnf, "w") as f:
        f.write(f"p cnf {nvars} {len(clauses)}\n")
        f.writelines(" ".join(map(str, c)) + " 0\n" for c in clauses)
    try:
        r = subprocess.run(["minisat", "-verb=0", str(cnf), str(out)], capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return None, None
    if r.returncode == 20:
        return False, None
    model = [int(x) for x in out.read_text().split()[1:] if x != "0"]
    return True, model


def run_minisat_plus(tmp_path, path):
    """minisat+ on the constraints alone (objective removed): True, False or None."""
    plain = tmp_path / "plain.opb"
    with open(path) as f:
        plain.write_text("".join(line for line in f if not line.startswith("min:")))
    try:
        r = subprocess.run(["minisat+", str(plain)], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.skip("minisat+ gave no verdict within 60 s")
    status = [line for line in r.stdout.splitlines() if line.startswith("s ")]
    return {"s SATISFIABLE": True, "s OPTIMUM FOUND": True, "s UNSATISFIABLE": False}.get(status[-1] if status else "")


def encode_file(cs, max_var, encoder="BEST"):
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, encoder)
    enc, db, aux = pb.pb2cnf(cfg), pb.VectorClauseDatabase(cfg), pb.AuxVarManager(max_var + 1)
    for c in cs:
        enc.encode2(c, db, aux)
    return enc, db, aux


KNOWN = {}
with open(os.path.join(DATA_DIR, "pb", "optima.csv")) as f:
    for row in csv.DictReader(f):
        KNOWN[row["file"]] = row

# Beyond both solvers in seconds (UNSAT by the listed answer); minisat+ without products.
TOO_HARD = {"pbs/pigeonhole_15_14.opb"}
BEYOND_MINISAT_PLUS = {"pbo/normalized-aries-da_network_50_2__8_45__128.opb"}
OPB_FILES = sorted(f"{d}/{n}" for d in ("pbs", "pbo") for n in os.listdir(os.path.join(DATA_DIR, "pb", d)))


@pytest.mark.skipif(not (shutil.which("minisat") and shutil.which("minisat+")), reason="minisat and minisat+ needed")
@pytest.mark.parametrize("name", OPB_FILES)
def test_opb_files_agree_with_minisat_plus(tmp_path, name):
    path = os.path.join(DATA_DIR, "pb", name)
    parser = pb.PBParser()
    cs = parser.parse_file(path)
    with open(path) as f:
        wide = any(len(tok.lstrip("+-")) > 18 and tok.lstrip("+-").isdigit() for tok in f.read().split())
    if wide:  # a coefficient beyond 64 bits is refused, not wrapped
        assert cs == [] and not parser.is_ok()
        return
    assert parser.is_ok() and cs
    if name in TOO_HARD:
        pytest.skip("neither solver decides it within seconds")
    _, db, aux = encode_file(cs, parser.get_max_var_id())
    sat, model = run_minisat(tmp_path, db.get_clauses(), max(aux.get_biggest_returned_aux_var(), 1))
    assert sat is not None
    if sat:
        assert opb_check(path, model)
    if name in KNOWN:
        assert sat == (KNOWN[name]["status"] != "UNSAT")
    if name in BEYOND_MINISAT_PLUS:
        return
    verdict = run_minisat_plus(tmp_path, path)
    with open(path) as f:
        has_products = any(re.search(r"x\d+\s+~?x\d+", line) for line in f if not line.startswith("*"))
    if has_products:
        assert verdict is None  # minisat+ reads linear files only
    else:
        assert verdict is not None and verdict == sat


def test_opb_objective_reaches_the_known_optimum(tmp_path):
    name = "pbo/normalized-aries-da_network_20_2__17_12.opb"
    optimum = int(KNOWN[name]["optimum"])
    parser = pb.PBParser()
    cs = parser.parse_file(os.path.join(DATA_DIR, "pb", name))
    assert parser.has_objective_function()
    objective = parser.get_obj_constraint().get_weighted_literals()
    for bound, expected in [(optimum, True), (optimum - 1, False)]:
        enc, db, aux = encode_file(cs, parser.get_max_var_id())
        enc.encode2(pb.PBConstraint(objective, L, bound), db, aux)
        sat, model = run_minisat(tmp_path, db.get_clauses(), aux.get_biggest_returned_aux_var())
        assert sat is expected
        if sat:
            true = set(model)
            assert sum(w.weight for w in objective if w.lit in true) <= optimum
