"""PB constraints through every pbct encoder (PB, AMK and AMO kinds, encode2 and
the five list forms) against brute force: for every assignment of the
constraint's variables the clauses must be satisfiable exactly when the
constraint holds."""
import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, dpll

pb = ze.pbct
NAME = "pb"
PEERS = ()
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
    return {"n": n, "terms": terms, "cmp": comparator, "leq": leq, "geq": geq, "cond": conditionals,
            "list_form": rng.choice(LIST_FORMS), "list_encoder": rng.choice(list(pb.PB_Encoder_type.__members__)),
            "mismatch": rng.random() < 0.05}


def variants(case):
    out = ["pb_encoder/" + e for e in pb.PB_Encoder_type.__members__]
    if all(w == 1 for _, w in case["terms"]):
        out += ["amk_encoder/" + e for e in pb.AMK_Encoder_type.__members__]
        if case["leq"] == 1 or case["cmp"] == "GEQ":
            out += ["amo_encoder/" + e for e in pb.AMO_Encoder_type.__members__]
    out.append("list/%s/%s" % (case["list_form"], case["list_encoder"]))
    if case["mismatch"]:
        out.append("list/length-mismatch")
    return out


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
    if variant.startswith("amo_encoder"):
        return t, "LEQ" if cmp == "GEQ" else cmp, 1, geq if cmp != "GEQ" else 0, cond
    if variant.startswith("list/"):
        form = variant.split("/")[1]
        ones = [[l, 1] for l, _ in t]
        return {"encode_leq": (t, "LEQ", leq, 0, []), "encode_geq": (t, "GEQ", 0, geq, []),
                "encode_both": (t, "BOTH", leq, geq, []), "encode_at_most_k": (ones, "LEQ", leq, 0, []),
                "encode_at_least_K": (ones, "GEQ", 0, geq, [])}[form]
    return t, cmp, leq, geq, cond


def encode(case, variant):
    """The clauses of the variant's encoding, the variable count they may use beside the aux ones."""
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
    field, name = variant.split("/")
    enum = {"pb_encoder": pb.PB_Encoder_type, "amk_encoder": pb.AMK_Encoder_type,
            "amo_encoder": pb.AMO_Encoder_type}[field]
    setattr(cfg, field, getattr(enum, name))
    enc = pb.pb2cnf(cfg)
    c = pb.PBConstraint([pb.WeightedLit(l, w) for l, w in terms], CMP[cmp], leq, geq)
    c.add_conditionals(list(cond))
    db = pb.VectorClauseDatabase(cfg)
    enc.encode2(c, db, pb.AuxVarManager(n + 1))
    return db.get_clauses()


def overflow(terms, leq, geq):
    return sum(abs(w) for _, w in terms) >= INT64 // 2 or max(abs(leq), abs(geq)) >= INT64 // 2


def check(case, variant, expected, folder):
    if variant == "list/length-mismatch":
        lits = [l for l, _ in case["terms"]]
        ws = [w for _, w in case["terms"]] + [1]
        try:
            pb.pb2cnf().encode_leq(ws, lits, case["leq"], [], case["n"] + 2)
        except (ValueError, TypeError):
            return AGREE, "refused"
        return DISAGREE, "encode_leq took %d weights for %d literals" % (len(ws), len(lits))
    terms, cmp, leq, geq, cond = _semantics(case, variant)
    try:
        clauses = encode(case, variant)
    except (ValueError, TypeError) as e:       # a bound beyond int64 is a TypeError of the binding
        if overflow(terms, leq, geq) or "limit" in str(e):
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
    if variant == "list/length-mismatch":
        return "pbct list forms with length mismatch"
    return None


def reproducer(case, variant, expected, detail):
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
        field, name = variant.split("/")
        enum = {"pb_encoder": "PB_Encoder_type", "amk_encoder": "AMK_Encoder_type",
                "amo_encoder": "AMO_Encoder_type"}[field]
        lines += ["cfg.%s = pb.%s.%s" % (field, enum, name), "enc = pb.pb2cnf(cfg)",
                  "c = pb.PBConstraint([pb.WeightedLit(l, w) for l, w in terms], pb.Comparator_type.%s, leq, geq)"
                  % cmp, "c.add_conditionals(cond)", "db = pb.VectorClauseDatabase(cfg)",
                  "enc.encode2(c, db, pb.AuxVarManager(n + 1))", "clauses = db.get_clauses()"]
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
