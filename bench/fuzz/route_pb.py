"""PB constraints through every pbct encoder (PB, AMK and AMO kinds, encode2 and
the five list forms) against brute force: for every assignment of the
constraint's variables the clauses must be satisfiable exactly when the
constraint holds.

Each case also carries a small OPB formula of its own (several general
constraints: coefficients other than one, both signs, >=, <= and =, a
variable named twice, coefficients up to 2^20, an objective or none), solved
by two of the MaxSAT searches with drawn encodings and SAT solvers; the
status, the witness (every constraint checked) and the objective value are
judged against brute force.

A share of the cases (LARGE_SHARE) holds a constraint of 8 to 24 literals
instead, too many for every assignment: each encoder is judged at drawn
assignments and at assignments whose sum lies at a bound, one below or one
above it, where the clauses with the constraint's literals fixed are decided
by unit propagation and, where that leaves clauses open, the small DPLL."""
import itertools
import os
import random
import subprocess
import tempfile

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, dpll, run_msat_file

pb = ze.pbct
NAME = "pb"
PEERS = ("minisat",)
CMP = {"LEQ": pb.Comparator_type.LEQ, "GEQ": pb.Comparator_type.GEQ, "BOTH": pb.Comparator_type.BOTH}
LIST_FORMS = ("encode_leq", "encode_geq", "encode_both", "encode_at_most_k", "encode_at_least_K")
INT64 = 2 ** 63


def generate(rng):
    n = rng.randint(1, 6)
    unit = rng.random() < 0.35
    big = rng.random() < 0.1
    terms = []
    for v in range(1, n + 1):
        if unit:
            w = 1
        elif big:
            w = rng.choice([2 ** 31, 2 ** 40 + 1, -(2 ** 35), 3, 2 ** 61, -1])
        else:
            w = rng.randint(-6, 9) or 1
        terms.append([v if rng.random() < 0.7 else -v, w])
    if rng.random() < 0.1 and n > 1:
        v = rng.randint(1, n)
        terms.append([rng.choice([v, -v]), rng.randint(1, 4)])    # the same variable twice
    lo = sum(w for _, w in terms if w < 0)
    hi = sum(w for _, w in terms if w > 0)
    geq, leq = sorted(rng.randint(lo - 1, hi + 1) for _ in range(2))
    comparator = rng.choice(list(CMP))
    conditionals = [rng.choice([n + 1, -(n + 1)])] if rng.random() < 0.25 else []
    case = {"n": n, "terms": terms, "cmp": comparator, "leq": leq, "geq": geq, "cond": conditionals,
            "list_form": rng.choice(LIST_FORMS), "list_encoder": rng.choice(list(pb.PB_Encoder_type.__members__)),
            "mismatch": rng.random() < 0.05}
    # the last draw: a share of the cases is drawn at the edges instead, from a generator of its own
    if rng.random() < EDGE_SHARE:
        case = gen_edge(random.Random(rng.getrandbits(64)))
    # after every other draw, so that the cases above stay as they were: the OPB formula
    case["opb"] = gen_opb(random.Random(rng.getrandbits(64)))
    # the last draw: a share of the other cases holds a large constraint instead (the OPB formula stays)
    if not case.get("edge") and rng.random() < LARGE_SHARE:
        opb = case["opb"]
        case = gen_large(random.Random(rng.getrandbits(64)))
        case["opb"] = opb
    return case


LARGE_SHARE = 0.15
LARGE_SAMPLES = 40
LARGE_CLAUSES = 60000       # encodings judged at the drawn points (an SWC of 4097-weights has 300000)


def gen_large(rng):
    """A constraint of 8 to 24 literals: unit, small or widely spread weights, both signs, bounds inside the
    reachable sums (a conditional now and then)."""
    n = rng.randint(8, 24)
    style = rng.choice(["unit", "small", "spread", "signed"])
    terms = []
    for v in range(1, n + 1):
        w = {"unit": lambda: 1, "small": lambda: rng.randint(1, 9), "spread": lambda: rng.choice([1, 2, 3, 50, 1000, 4097]),
             "signed": lambda: rng.randint(-9, 9) or 1}[style]()
        terms.append([v if rng.random() < 0.75 else -v, w])
    lo = sum(w for _, w in terms if w < 0)
    hi = sum(w for _, w in terms if w > 0)
    geq, leq = sorted(rng.randint(lo, hi) for _ in range(2))
    cond = [rng.choice([n + 1, -(n + 1)])] if rng.random() < 0.2 else []
    return {"n": n, "terms": terms, "cmp": rng.choice(list(CMP)), "leq": leq, "geq": geq, "cond": cond,
            "large": style, "list_form": "encode_leq", "list_encoder": "BEST", "mismatch": False}


def large_points(case, terms, cmp, leq, geq, cond):
    """Assignments of the constraint's variables (dicts var -> bool) at which a large constraint is judged:
    drawn ones, and greedy walks to sums at each bound, one below and one above (a generator seeded by the
    constraint)."""
    n = case["n"] + 1
    rng = random.Random("large|%r|%s|%r|%r|%r" % (terms, cmp, leq, geq, cond))
    points = []
    value_of = lambda a: sum(w for l, w in terms if a[abs(l)] == (l > 0))
    targets = [b + d for b in ((leq,) if cmp == "LEQ" else (geq,) if cmp == "GEQ" else (leq, geq))
               for d in (-1, 0, 1)]
    for k in range(LARGE_SAMPLES):
        a = {v: rng.random() < 0.5 for v in range(1, n + 1)}
        if cond and rng.random() < 0.8:
            a[abs(cond[0])] = cond[0] > 0          # mostly with the conditional on
        if k % 2 == 0 and targets:
            want = targets[(k // 2) % len(targets)]
            order = list(range(1, case["n"] + 1))
            for _ in range(3):                     # flips that bring the sum nearer, in a drawn order
                rng.shuffle(order)
                for v in order:
                    now = value_of(a)
                    if now == want:
                        break
                    a[v] = not a[v]
                    if abs(value_of(a) - want) >= abs(now - want):
                        a[v] = not a[v]
        points.append(a)
    return points


def propagated_sat(clauses, fixed):
    """True when the clauses have a model extending `fixed`: unit propagation over occurrence lists, the
    small DPLL for what it leaves open."""
    assign = dict(fixed)
    occurs = {}
    for i, c in enumerate(clauses):
        for l in c:
            occurs.setdefault(-l, []).append(i)      # clauses that lose a literal when l is set true
    queue = [v if val else -v for v, val in assign.items()]
    def true_in(c):
        return any(assign.get(abs(l)) == (l > 0) for l in c)
    # every clause once, then those that lost a literal
    pending = list(range(len(clauses)))
    while pending or queue:
        while queue:
            lit = queue.pop()
            pending.extend(occurs.get(lit, ()))
        if not pending:
            break
        i = pending.pop()
        c = clauses[i]
        if true_in(c):
            continue
        free = [l for l in c if abs(l) not in assign]
        if not free:
            return False
        if len(free) == 1:
            assign[abs(free[0])] = free[0] > 0
            queue.append(free[0])
    open_clauses = [[l for l in c if abs(l) not in assign] for c in clauses if not true_in(c)]
    if not open_clauses:
        return True
    return minisat_sat(open_clauses)


def minisat_sat(clauses):
    """minisat's verdict on the clauses (renumbered densely)."""
    names = {}
    for c in clauses:
        for l in c:
            names.setdefault(abs(l), len(names) + 1)
    text = "p cnf %d %d\n" % (len(names), len(clauses)) + "".join(
        " ".join(str(names[abs(l)] if l > 0 else -names[abs(l)]) for l in c) + " 0\n" for c in clauses)
    with tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False) as f:
        f.write(text)
    try:
        r = subprocess.run(["minisat", "-verb=0", f.name], capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(f.name)
    if r.returncode not in (10, 20):
        raise RuntimeError("minisat gave no answer (exit %s)" % r.returncode)
    return r.returncode == 10


def check_large(case, variant):
    terms, cmp, leq, geq, cond = _semantics(case, variant)
    try:
        clauses = encode(case, variant)
    except (ValueError, TypeError) as e:
        if "more than the limit" in str(e):
            return REFUSED, str(e)[:200]
        return DISAGREE, "refused: %s" % str(e)[:300]
    if len(clauses) > LARGE_CLAUSES:
        return REFUSED, "%d clauses: more than this judge propagates in time" % len(clauses)
    for a in large_points(case, terms, cmp, leq, geq, cond):
        want = holds(terms, cmp, leq, geq, cond, a)
        if propagated_sat(clauses, a) != want:
            point = [v if a[v] else -v for v in sorted(a)]
            s = sum(w for l, w in terms if a[abs(l)] == (l > 0))
            return DISAGREE, "at %s (sum %d) the constraint %s but the clauses are %s (%d clauses)" % (
                point, s, "holds" if want else "fails", "unsatisfiable" if want else "satisfiable", len(clauses))
    return AGREE, ""


EDGE_SHARE = 0.25
EDGE_KINDS = ("huge", "repeat", "zero", "bounds", "empty", "cond")
HUGE = [2 ** 62, 2 ** 62 - 1, -(2 ** 62), 2 ** 61 + 1, 3, 2 ** 63 - 1, -(2 ** 63 - 1), 2 ** 53 + 1, 1]


def gen_edge(rng):
    """A constraint at the edges: coefficients up to 2^63 - 1 (sums beyond 64 bits are refused), the
    same literal or its negation again, zero coefficients, bounds outside the reachable sums, no terms,
    several conditionals (also on the constraint's own variables); with tighter bounds for the
    incremental constraint and a fractional coefficient that must be refused."""
    kind = rng.choice(EDGE_KINDS)
    n = rng.randint(1, 5)
    terms = []
    for v in range(1, n + 1):
        w = rng.choice(HUGE) if kind == "huge" else rng.randint(-5, 7)
        if kind != "zero" and w == 0:
            w = 1
        terms.append([v if rng.random() < 0.7 else -v, w])
    if kind == "repeat":
        for _ in range(rng.randint(1, 3)):
            l, _w = rng.choice(terms)
            terms.append([rng.choice([l, -l]), rng.randint(-3, 5) or 2])
    if kind == "empty":
        terms = []
    lo = sum(w for _, w in terms if w < 0)
    hi = sum(w for _, w in terms if w > 0)
    if kind == "bounds":
        geq, leq = sorted(rng.choice([lo - 5, lo - 1, lo, 0, hi, hi + 1, hi + 7]) for _ in range(2))
    elif kind == "huge" and rng.random() < 0.5:
        geq, leq = sorted(rng.choice([lo, hi, hi // 2, lo // 2, 2 ** 62, -(2 ** 62), 0]) for _ in range(2))
    else:
        geq, leq = sorted(rng.randint(lo - 1, hi + 1) for _ in range(2))
    cond = []
    if kind == "cond" or rng.random() < 0.2:
        cond = [rng.choice([n + 1, -(n + 1)])]
        if rng.random() < 0.6 and terms:
            cond.append(rng.choice([1, -1]) * abs(rng.choice(terms)[0]))
    comparator = rng.choice(list(CMP))
    tighter = sorted({rng.randint(lo - 1, hi + 1) for _ in range(3)})
    return {"n": n, "terms": terms, "cmp": comparator, "leq": leq, "geq": geq, "cond": cond,
            "list_form": rng.choice(LIST_FORMS), "list_encoder": rng.choice(list(pb.PB_Encoder_type.__members__)),
            "mismatch": rng.random() < 0.1, "edge": kind, "tighter": tighter,
            "inc_encoder": rng.choice(list(pb.PB_Encoder_type.__members__))}


# PBConfig fields beside the encoder choice -> values; a drawn set takes each with probability 0.5
KNOBS = {"bimander_m": [1, 2, 4, 7], "bimander_m_is": ["N_HALF", "N_SQRT", "FIXED"],
         "binary_merge_no_support_for_single_bits": [False], "check_for_dup_literals": [True],
         "commander_encoding_k": [2, 4, 6], "k_product_k": [3, 4], "k_product_minimum_lit_count_for_splitting": [1, 2, 3],
         "use_formula_cache": [True], "use_gac_binary_merge": [True], "use_real_robdds": [False],
         "use_recursive_bdd_test": [True], "use_watch_dog_encoding_in_binary_merger": [True],
         "max_clauses_per_constraint": [1, 5, 30]}


def knob_settings(case, variant):
    """The configuration fields drawn for a knobs variant (a generator seeded by the case's constraint)."""
    rng = random.Random("%s|%r|%s|%r|%r" % (variant, case["terms"], case["cmp"], case["leq"], case["geq"]))
    out = {}
    for k, vals in sorted(KNOBS.items()):
        if rng.random() < 0.5:
            v = rng.choice(vals)
            out[k] = getattr(pb.Bimander_m_is, v) if k == "bimander_m_is" else v
    return out


def variants(case):
    if case.get("large"):
        out = ["pb_encoder/" + e for e in pb.PB_Encoder_type.__members__]
        out += ["knobs/pb_encoder/" + e for e in ("BEST", "BDD", "SWC", "SORTINGNETWORKS", "ADDER", "BINARY_MERGE")]
        if all(w == 1 for _, w in case["terms"]):
            out += ["amk_encoder/" + e for e in pb.AMK_Encoder_type.__members__]
        return out + ["opb/alg%d" % a for a in case["opb"]["searches"]]
    out = ["pb_encoder/" + e for e in pb.PB_Encoder_type.__members__]
    # the encoders once more under drawn configuration fields (the at-most-one ones where they apply)
    out += ["knobs/pb_encoder/" + e for e in ("BEST", "BDD", "SWC", "SORTINGNETWORKS", "ADDER", "BINARY_MERGE")]
    if all(w == 1 for _, w in case["terms"]):
        out += ["amk_encoder/" + e for e in pb.AMK_Encoder_type.__members__]
        if case["leq"] == 1 or case["cmp"] == "GEQ":
            out += ["amo_encoder/" + e for e in pb.AMO_Encoder_type.__members__]
            out += ["knobs/amo_encoder/" + e for e in ("BIMANDER", "COMMANDER", "KPRODUCT", "NESTED", "BDD")]
    out.append("list/%s/%s" % (case["list_form"], case["list_encoder"]))
    # one encoding once more into a Python subclass of ClauseDatabase (drawn from a generator seeded by the
    # case, so that the other draws of every seed stay as they were)
    out.append("pydb/" + random.Random("pydb|%r" % sorted(case.items())).choice(
        [v for v in out if v.startswith(("pb_encoder/", "knobs/", "amk_encoder/", "amo_encoder/"))]))
    if case["mismatch"]:
        out.append("list/length-mismatch")
    if case.get("edge"):
        out += ["inc/" + case["inc_encoder"], "fractional"]
    if case.get("opb"):
        out += ["opb/alg%d" % a for a in case["opb"]["searches"]]
    return out


# ---------------------------------------------------------------- OPB formulas through the MaxSAT searches

OPB_SEARCHES = [0, 1, 2, 3, 4, 5, 6]
UNWEIGHTED_ONLY = (3, 4)    # MSU3 and PartMSU3


def gen_opb(rng):
    n = rng.randint(1, 7)
    cons = []
    for _ in range(rng.randint(0, 5)):
        vs = rng.sample(range(1, n + 1), rng.randint(1, n))
        big = rng.random() < 0.15
        terms = [[rng.choice([-1, 1]) * (rng.randint(1, 2 ** 20) if big else rng.randint(1, 9)), v] for v in vs]
        if rng.random() < 0.15:
            terms.append([rng.randint(-5, 5) or 1, rng.choice(vs)])        # a variable named twice
        lo = sum(c for c, _ in terms if c < 0)
        hi = sum(c for c, _ in terms if c > 0)
        cons.append([terms, rng.choice([">=", "<=", "="]), rng.randint(lo - 1, hi + 1)])
    objective = None
    if rng.random() < 0.85:
        objective = [[rng.choice([-1, 1, 1]) * rng.choice([1, 1, 2, 3, 7, 100, 2 ** 31 + 1]), v]
                     for v in rng.sample(range(1, n + 1), rng.randint(1, n))]
    searches = rng.sample(OPB_SEARCHES, 2)
    return {"n": n, "cons": cons, "obj": objective, "searches": searches,
            "params": {a: {"msat.use_c_solver": rng.choice(["true", "false"]), "msat.pb_encoding": rng.choice([0, 1, 2]),
                           # MSU3, PartMSU3 and OLL take the totalizer only (refused otherwise)
                           "msat.cardinality_encoding": 1 if a in (3, 4, 5, 6) else rng.choice([0, 1, 2])}
                       for a in searches}}


def opb_text(o):
    """The OPB text; its first line names x1..xn, so that the witness lists them in that order."""
    lines = [" ".join("+1 x%d" % v for v in range(1, o["n"] + 1)) + " >= 0 ;"]
    if o["obj"] is not None:
        lines.append("min: " + " ".join("%+d x%d" % (c, v) for c, v in o["obj"]) + " ;")
    for terms, rel, rhs in o["cons"]:
        lines.append(" ".join("%+d x%d" % (c, v) for c, v in terms) + " %s %d ;" % (rel, rhs))
    return "\n".join(lines) + "\n"


def opb_holds(o, a):
    for terms, rel, rhs in o["cons"]:
        s = sum(c for c, v in terms if a[v])
        if (rel == ">=" and s < rhs) or (rel == "<=" and s > rhs) or (rel == "=" and s != rhs):
            return False
    return True


def opb_value(o, a):
    return sum(c for c, v in o["obj"] or [] if a[v])


def opb_optimum(o):
    best = None
    for bits in itertools.product((False, True), repeat=o["n"]):
        a = dict(zip(range(1, o["n"] + 1), bits))
        if opb_holds(o, a):
            v = opb_value(o, a)
            best = v if best is None or v < best else best
    return best


def check_opb(o, search, folder):
    folder = tempfile.mkdtemp(dir=folder)
    path = os.path.join(folder, "case.opb")
    with open(path, "w") as f:
        f.write(opb_text(o))
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search, "msat.wbo_formula_type": "1",
         "msat.global_time_limit": 10}
    p.update(o["params"][search])
    status, witness, value, log = run_msat_file(path, folder, p)
    # weighted: an objective coefficient other than 1 or -1, or no objective (the type a formula is made with)
    weighted = o["obj"] is None or any(abs(c) != 1 for c, _ in o["obj"])
    if status == 101 and search in UNWEIGHTED_ONLY and weighted and "does not support weighted" in log:
        return REFUSED, "weighted input refused by MSU3/PartMSU3"
    if status == 101 and "Overflow in the Encoding" in log and o["params"][search]["msat.pb_encoding"] == 0:
        return REFUSED, "coefficients beyond the sequential weight counter's 2^31 - 1 refused"
    if status == 101 and "The sequential weight counter would hold" in log and \
            o["params"][search]["msat.pb_encoding"] == 0:
        return REFUSED, "a sequential weight counter too large to build refused"
    best = opb_optimum(o)
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, brute force: no assignment meets the "
                                                 "constraints" % status)
    if status not in ((30,) if o["obj"] is not None else (10, 30)):
        return DISAGREE, "status %s, brute force: optimum %s" % (status, best)
    a = {abs(l): l > 0 for l in witness if abs(l) <= o["n"]}
    if sorted(a) != list(range(1, o["n"] + 1)):
        return DISAGREE, "the witness %s lacks values of x1..x%d" % (witness, o["n"])
    if not opb_holds(o, a):
        return DISAGREE, "the witness %s falsifies a constraint" % witness
    if opb_value(o, a) != best:
        return DISAGREE, "the witness's objective is %s, the optimum is %s" % (opb_value(o, a), best)
    if o["obj"] is not None and value != best:
        return DISAGREE, "get_optimum_value %r, the optimum is %s" % (value, best)
    return AGREE, ""


def holds(terms, cmp, leq, geq, cond, value):
    if not all(value[abs(c)] == (c > 0) for c in cond):
        return True
    s = sum(w for l, w in terms if value[abs(l)] == (l > 0))
    return (cmp == "GEQ" or s <= leq) and (cmp == "LEQ" or s >= geq)


def oracle(case, folder):
    return None


def _semantics(case, variant):
    """(terms, cmp, leq, geq, conditionals) that the variant states."""
    t, cmp, leq, geq, cond = case["terms"], case["cmp"], case["leq"], case["geq"], case["cond"]
    if variant.startswith("knobs/"):
        variant = variant[len("knobs/"):]
    if variant.startswith("amo_encoder"):
        return t, "LEQ" if cmp == "GEQ" else cmp, 1, geq if cmp != "GEQ" else 0, cond
    if variant.startswith("list/"):
        form = variant.split("/")[1]
        ones = [[l, 1] for l, _ in t]
        return {"encode_leq": (t, "LEQ", leq, 0, []), "encode_geq": (t, "GEQ", 0, geq, []),
                "encode_both": (t, "BOTH", leq, geq, []), "encode_at_most_k": (ones, "LEQ", leq, 0, []),
                "encode_at_least_K": (ones, "GEQ", 0, geq, [])}[form]
    return t, cmp, leq, geq, cond


class PythonDatabase(pb.ClauseDatabase):
    """A clause database of Python's own: the library hands it every clause through addClauseIntern."""

    def __init__(self, cfg):
        super().__init__(cfg)
        self.clauses = []

    def addClauseIntern(self, clause):
        self.clauses.append(list(clause))


def encode(case, variant, python_db=False):
    """The clauses of the variant's encoding, the variable count they may use beside the aux ones; with
    python_db they reach a Python subclass of ClauseDatabase instead of the vector database."""
    n = case["n"] + 1
    terms, cmp, leq, geq, cond = _semantics(case, variant)
    cfg = pb.PBConfig()
    if variant.startswith("list/"):
        form, name = variant.split("/")[1:]
        cfg.pb_encoder = getattr(pb.PB_Encoder_type, name)
        enc = pb.pb2cnf(cfg)
        formula = [[n + 1000]]              # a clause given before: it must stay first, untouched
        lits = [l for l, _ in terms]
        ws = [w for _, w in terms]
        first = n + 1
        if form == "encode_leq":
            last = enc.encode_leq(ws, lits, leq, formula, first)
        elif form == "encode_geq":
            last = enc.encode_geq(ws, lits, geq, formula, first)
        elif form == "encode_both":
            last = enc.encode_both(ws, lits, leq, geq, formula, first)
        elif form == "encode_at_most_k":
            last = enc.encode_at_most_k(lits, leq, formula, first)
        else:
            last = enc.encode_at_least_K(lits, geq, formula, first)
        if formula[:1] != [[n + 1000]]:
            raise AssertionError("the formula given before lost its first clause: %r" % formula[:3])
        clauses = formula[1:]
        top = max([abs(l) for c in clauses for l in c] + [0])
        if top > max(last, n) and top != n + 1000:
            raise AssertionError("a clause uses variable %d beyond the returned last %d" % (top, last))
        return clauses
    if variant.startswith("knobs/"):
        for k, v in knob_settings(case, variant).items():
            setattr(cfg, k, v)
        variant = variant[len("knobs/"):]
    field, name = variant.split("/")
    enum = {"pb_encoder": pb.PB_Encoder_type, "amk_encoder": pb.AMK_Encoder_type,
            "amo_encoder": pb.AMO_Encoder_type}[field]
    setattr(cfg, field, getattr(enum, name))
    enc = pb.pb2cnf(cfg)
    c = pb.PBConstraint([pb.WeightedLit(l, w) for l, w in terms], CMP[cmp], leq, geq)
    c.add_conditionals(list(cond))
    db = PythonDatabase(cfg) if python_db else pb.VectorClauseDatabase(cfg)
    enc.encode2(c, db, pb.AuxVarManager(n + 1))
    return db.clauses if python_db else db.get_clauses()


def overflow(terms, cmp, incremental=False):
    """True when the encoders may refuse the constraint: its weights, merged per variable (x and -x
    as one term), sum beyond 2^63 - 1; an incremental one also when the constant that the merging
    moves to its bounds (later bounds are shifted by it) leaves 64 bits. Bounds are never a reason."""
    per = {}
    for lit, w in terms:
        p, q = per.get(abs(lit), (0, 0))
        per[abs(lit)] = (p + w, q) if lit > 0 else (p, q + w)
    if sum(abs(p - q) for p, q in per.values()) > INT64 - 1:
        return True
    if not incremental:
        return False
    offset = sum(max(p, q) for p, q in per.values()) if cmp == "GEQ" else -sum(min(p, q) for p, q in per.values())
    return not -INT64 <= offset <= INT64 - 1


def _inc_steps(case):
    """(comparator, leq, geq) after each step of the incremental constraint: its bounds, then each
    tighter bound in turn (an upper bound that falls, a lower bound that rises)."""
    cmp, leq, geq = case["cmp"], case["leq"], case["geq"]
    steps = [(cmp, leq, geq)]
    for k in case["tighter"]:
        if cmp in ("LEQ", "BOTH") and k < leq:
            leq = k
            steps.append((cmp, leq, geq))
        if cmp == "GEQ" and k > geq:
            geq = k
            steps.append((cmp, leq, geq))
    return steps


def check_inc(case, variant):
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, variant.split("/")[1])
    terms, cond = case["terms"], case["cond"]
    steps = _inc_steps(case)
    cmp, leq, geq = steps[0]
    wls = [pb.WeightedLit(l, w) for l, w in terms]
    try:
        if cmp == "BOTH":
            c = pb.IncPBConstraint(wls, CMP[cmp], leq, geq)
        else:
            c = pb.IncPBConstraint(wls, CMP[cmp], leq if cmp == "LEQ" else geq)
        c.add_conditionals(list(cond))
        db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(case["n"] + 2)
        pb.pb2cnf(cfg).encode_inc_inital(c, db, aux)
    except (ValueError, TypeError) as e:
        if overflow(terms, cmp, incremental=True) or "limit" in str(e):
            return REFUSED, str(e)[:200]
        return DISAGREE, "refused: %s" % str(e)[:300]
    for k, (cmp, leq, geq) in enumerate(steps):
        if k:
            try:
                if cmp == "GEQ":
                    c.encode_new_geq(geq, db, aux)
                else:
                    c.encode_new_leq(leq, db, aux)
            except (ValueError, TypeError) as e:
                return DISAGREE, "tightening to %s refused: %s" % ((leq, geq), str(e)[:300])
        bad = _mismatch(db.get_clauses(), case["n"] + 1, terms, cmp, leq, geq, cond)
        if bad:
            return DISAGREE, "after tightening to %s: %s" % ((cmp, leq, geq), bad)
    return AGREE, ""


def _mismatch(clauses, n, terms, cmp, leq, geq, cond):
    """A text naming an assignment where the clauses and the constraint disagree, or None."""
    for mask in range(1 << n):
        value = {v: bool(mask >> (v - 1) & 1) for v in range(1, n + 1)}
        want = holds(terms, cmp, leq, geq, cond, value)
        if dpll(clauses, value) != want:
            point = [v if mask >> (v - 1) & 1 else -v for v in range(1, n + 1)]
            return "at %s the constraint %s but the clauses are %s (%d clauses)" % (
                point, "holds" if want else "fails", "unsatisfiable" if want else "satisfiable", len(clauses))
    return None


def check(case, variant, expected, folder):
    if variant.startswith("opb/"):
        return check_opb(case["opb"], int(variant[len("opb/alg"):]), folder)
    if variant.startswith("inc/"):
        return check_inc(case, variant)
    if case.get("large"):
        return check_large(case, variant)
    if variant == "fractional":
        lit = case["terms"][0][0] if case["terms"] else 1
        for make in (lambda: pb.WeightedLit(lit, 2.5), lambda: pb.pb2cnf().encode_leq([2.5], [lit], 1, [], 9),
                     lambda: pb.PBConstraint([pb.WeightedLit(lit, 2)], CMP["LEQ"], 1.5)):
            try:
                make()
            except TypeError:
                continue
            return DISAGREE, "a fractional coefficient or bound was taken"
        return AGREE, "refused"
    if variant == "list/length-mismatch":
        lits = [l for l, _ in case["terms"]]
        ws = [w for _, w in case["terms"]] + [1]
        try:
            pb.pb2cnf().encode_leq(ws, lits, case["leq"], [], case["n"] + 2)
        except (ValueError, TypeError):
            return AGREE, "refused"
        return DISAGREE, "encode_leq took %d weights for %d literals" % (len(ws), len(lits))
    python_db = variant.startswith("pydb/")
    if python_db:
        variant = variant[len("pydb/"):]
    terms, cmp, leq, geq, cond = _semantics(case, variant)
    try:
        clauses = encode(case, variant, python_db)
    except (ValueError, TypeError) as e:       # a bound beyond int64 is a TypeError of the binding
        if overflow(terms, cmp) or "limit" in str(e) or not all(-INT64 <= b < INT64 for b in (leq, geq)):
            return REFUSED, str(e)[:200]
        return DISAGREE, "refused: %s" % str(e)[:300]
    n = case["n"] + 1
    bad = []
    for mask in range(1 << n):
        value = {v: bool(mask >> (v - 1) & 1) for v in range(1, n + 1)}
        want = holds(terms, cmp, leq, geq, cond, value)
        got = dpll(clauses, value)
        if got != want:
            bad.append((mask, want))
            if len(bad) >= 3:
                break
    if bad:
        mask, want = bad[0]
        point = [v if mask >> (v - 1) & 1 else -v for v in range(1, n + 1)]
        return DISAGREE, "at %s the constraint %s but the clauses are %s (%d clauses)" % (
            point, "holds" if want else "fails", "unsatisfiable" if want else "satisfiable", len(clauses))
    return AGREE, ""


def known(case, variant, detail):
    # the list forms taking weights and literals of different lengths were once known here: mended
    return None


def reproducer(case, variant, expected, detail):
    if variant.startswith("opb/"):
        o, search = case["opb"], int(variant[len("opb/alg"):])
        p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search), "msat.wbo_formula_type": "1",
             "c": "(no)", "log_console_enable": "false"}
        p.update({k: str(v) for k, v in o["params"][search].items()})
        return "\n".join(["import os, tempfile", "import palvex.zelkor_engine as ze", "text = %r" % opb_text(o),
                          "# ours: %s" % detail.replace("\n", " "), "# brute force: optimum %s" % opb_optimum(o),
                          "folder = tempfile.mkdtemp()",
                          "path = os.path.join(folder, 'case.opb'); open(path, 'w').write(text)",
                          "m = ze.manager()", "m.init(dict(%r, log_file_folder=folder))" % p,
                          "m.set_cnf_file(path)", "print(m.run())",
                          "w = m.get_witness_data(ze.algorithm_type.msat)",
                          "print(list(w.get_witness()), w.get_optimum_value())", "m.stop()"]) + "\n"
    python_db = variant.startswith("pydb/")
    if python_db:
        variant = variant[len("pydb/"):]
    terms, cmp, leq, geq, cond = _semantics(case, variant)
    lines = ["import itertools", "import palvex.zelkor_engine as ze", "pb = ze.pbct", "",
             "terms, cmp, leq, geq, cond = %r, %r, %r, %r, %r" % (terms, cmp, leq, geq, cond),
             "# ours: %s" % detail]
    if variant == "list/length-mismatch":
        lits = [l for l, _ in case["terms"]]
        ws = [w for _, w in case["terms"]] + [1]
        lines += ["f = []", "print(pb.pb2cnf().encode_leq(%r, %r, %d, f, %d), f)   # expected: an error"
                  % (ws, lits, case["leq"], case["n"] + 2)]
        return "\n".join(lines) + "\n"
    n = case["n"] + 1
    lines += ["n = %d   # the constraint's variables (a conditional is variable n)" % n, "cfg = pb.PBConfig()"]
    if variant.startswith("list/"):
        form, name = variant.split("/")[1:]
        call = {"encode_leq": "enc.encode_leq([w for _, w in terms], [l for l, _ in terms], leq, f, n + 1)",
                "encode_geq": "enc.encode_geq([w for _, w in terms], [l for l, _ in terms], geq, f, n + 1)",
                "encode_both": "enc.encode_both([w for _, w in terms], [l for l, _ in terms], leq, geq, f, n + 1)",
                "encode_at_most_k": "enc.encode_at_most_k([l for l, _ in terms], leq, f, n + 1)",
                "encode_at_least_K": "enc.encode_at_least_K([l for l, _ in terms], geq, f, n + 1)"}[form]
        lines += ["cfg.pb_encoder = pb.PB_Encoder_type.%s" % name, "enc = pb.pb2cnf(cfg)", "f = []",
                  "print('last aux', %s)" % call, "clauses = f"]
    else:
        if variant.startswith("knobs/"):
            for k, v in knob_settings(case, variant).items():
                lines.append("cfg.%s = %s" % (k, "pb.Bimander_m_is.%s" % v.name if k == "bimander_m_is" else repr(v)))
            variant = variant[len("knobs/"):]
        field, name = variant.split("/")
        enum = {"pb_encoder": "PB_Encoder_type", "amk_encoder": "AMK_Encoder_type",
                "amo_encoder": "AMO_Encoder_type"}[field]
        lines += ["cfg.%s = pb.%s.%s" % (field, enum, name), "enc = pb.pb2cnf(cfg)",
                  "c = pb.PBConstraint([pb.WeightedLit(l, w) for l, w in terms], pb.Comparator_type.%s, leq, geq)"
                  % cmp, "c.add_conditionals(cond)"]
        if python_db:
            lines += ["class Db(pb.ClauseDatabase):", "    def __init__(self, cfg):", "        super().__init__(cfg)",
                      "        self.clauses = []", "    def addClauseIntern(self, clause):",
                      "        self.clauses.append(list(clause))", "db = Db(cfg)",
                      "enc.encode2(c, db, pb.AuxVarManager(n + 1))", "clauses = db.clauses"]
        else:
            lines += ["db = pb.VectorClauseDatabase(cfg)", "enc.encode2(c, db, pb.AuxVarManager(n + 1))",
                      "clauses = db.get_clauses()"]
    lines += ["print(clauses)",
              "aux = sorted({abs(l) for c in clauses for l in c if abs(l) > n})",
              "def sat(point):   # brute force over the auxiliary variables too",
              "    for bits in itertools.product((1, -1), repeat=len(aux)):",
              "        true = set(point) | {b * a for b, a in zip(bits, aux)}",
              "        if all(any(l in true for l in c) for c in clauses):",
              "            return True",
              "    return False",
              "for bits in itertools.product((1, -1), repeat=n):",
              "    point = [b * (v + 1) for v, b in enumerate(bits)]",
              "    s = sum(w for l, w in terms if l in point)",
              "    want = not all(c in point for c in cond) or ((cmp == 'GEQ' or s <= leq) and (cmp == 'LEQ' or s >= geq))",
              "    if sat(point) != want:",
              "        print('at', point, 'the constraint', 'holds' if want else 'fails', 'but the clauses disagree')"]
    return "\n".join(lines) + "\n"
