"""Small weighted problems whose weights are fractional or huge, through every
route a user has: a WCNF file (the universal reader and the solver's own), a
wcnf_storage filled from Python, the constraint-language encoder's soft
constraints, an OPB objective, a pbct bound on the weighted sum, and the peers
toulbar2 and minisat+ where they take the input.

The weights of a case come from one family:

- "decimal": short decimals (0.5, 0.25, 2.75, 0.1) beside small whole ones;
- "thirds": weights with no short decimal form (1/3, 2/3, 1/7, 0.1 + 0.2);
- "milli": 1e-3 and its neighbours beside 1;
- "mixed53": fractions beside whole weights near 2^53 (as doubles);
- "beyond53": whole weights no double holds (2^53 + 1, 2^60 + 1) beside small
  ones, given as Python ints and as decimal digits;
- "huge": whole weights whose sum reaches or passes 2^63 - 1;
- "top": a top weight (WCNF header, storage weight limit) equal to a soft
  weight, between two, or fractional;
- "near-top": a top one double above or below a soft weight;
- "ints": small whole weights, where every route and peer takes the input.

A share of the cases (EXTRA_SHARE, decided by the generator's last draw and
drawn from a generator of their own, so that the other cases of a seed stay as
they were) comes from one more family, with up to 14 variables now and then:

- "many-decimals": weights of sixteen or seventeen digits (1/3 as
  0.3333333333333333, 0.1234567890123, 1/sqrt 2) beside 0.1 and 1;
- "nano-giga": 1e-9 beside 1e9 and 1e9 + 1;
- "largest": one weight near the largest a cost holds (2^63 - 1024, the
  largest double below 2^63, and 2^63 - 3072, 2^62; 2^63 - 1 and 2^63 - 2,
  which no double holds) or just past it (2^63, 2^64 - 1), alone or beside ones;
- "zero": weights 0 and 0.0 beside whole and fractional ones;
- "equal-many": ten to sixteen soft clauses of one weight (1, 0.1, 1/3, 1e-9,
  2^40, 2^61);
- "hard-only": hard clauses only, or soft clauses of weight 0 only;
- "taut": soft clauses with a literal twice or with a literal and its
  complement;
- "top-sum": whole weights under a top equal to their sum, one below or above
  it, or equal to the largest weight or one above it.

Besides the routes above, the soft clauses go through fm_encoder's Model on
both back ends (a unit clause as a maximised or minimised variable, a longer
one through an auxiliary variable that implies it), solved by each search.

Every answer is judged against the brute-force optimum, the cost recomputed
from the returned model with exact fractions (a float weight stands for the
value of the double). The WCNF and storage routes are judged by the maxsat
route's check (which also takes a rounding the solver logs into account).
Routes whose weights are integers by their type (the encoder, OPB, pbct) must
refuse a fractional weight with an error and a whole weight beyond what they
hold with a message; otherwise their answer must be the optimum."""
import math
import os
import random
import re
import subprocess
import tempfile
from fractions import Fraction

import palvex.zelkor_engine as ze

from bench.fuzz import route_maxsat as rm
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT, dpll, have, log_text, quiet_args, \
    run_msat_file, satisfies

NAME = "weights"
PEERS = ("toulbar2", "minisat+")
FAMILIES = ["decimal", "thirds", "milli", "mixed53", "beyond53", "huge", "top", "near-top", "ints"]
EXTRA_SHARE = 0.35
EXTRA = ["many-decimals", "nano-giga", "largest", "zero", "equal-many", "hard-only", "taut", "top-sum"]
COST_MAX = 2 ** 63 - 1
pb = ze.pbct


def _msat_answer(m):
    """The MaxSAT witness of a run as {variable: value} and its optimum value (empty and None without one)."""
    w = m.get_witness_data(ze.algorithm_type.msat)
    if w is None:
        return {}, None
    return {abs(l): l > 0 for l in w.get_witness()}, w.get_optimum_value()


def _weight_fn(rng, family):
    if family == "decimal":
        return lambda: rng.choice([0.5, 0.25, 2.75, 0.1, 1.5, 1, 2, 3])
    if family == "thirds":
        return lambda: rng.choice([1 / 3, 2 / 3, 1 / 7, 0.1 + 0.2, 1, 10 / 3])
    if family == "milli":
        return lambda: rng.choice([1e-3, 2e-3, 5e-4, 1.5e-3, 1, 0.01])
    if family == "mixed53":
        return lambda: rng.choice([0.5, 2.0 ** 53, 2.0 ** 53 - 1, 2.0 ** 53 + 2, 0.25, 3])
    if family == "beyond53":
        return lambda: rng.choice([2 ** 53 + 1, 2 ** 60 + 1, 2 ** 53 - 1, 5, 1, 2 ** 53 + 3])
    if family == "huge":
        return lambda: rng.choice([2 ** 62, 3 * 2 ** 60, 2 ** 61, 4 * 10 ** 18, 7, 1])
    if family == "top":
        return lambda: rng.choice([1, 2, 3, 2.5, 0.5, 4])
    if family == "near-top":
        return lambda: rng.choice([0.123456789, 0.0740740734, 0.987654321, 7.77e-5, 3.3, 1.1, 0.3, 12.5, 3,
                                   2.0 ** 53, 1e15 + 0.5, 2.0 ** 60, 7])
    if family == "ints":
        return lambda: rng.choice([1, 2, 3, 5, 8, 13, 100])
    raise ValueError(family)


def generate(rng):
    family = rng.choice(FAMILIES)
    wide = rng.random() < 0.25          # a larger case now and then: stratification has levels to go through
    n = rng.randint(6, 9) if wide else rng.randint(2, 5)
    weight = _weight_fn(rng, family)
    lit = lambda: rng.choice((-1, 1)) * rng.randint(1, n)
    hard = [[lit() for _ in range(rng.randint(1, 3))] for _ in range(rng.randint(0, n))]
    soft = []
    for _ in range(rng.randint(8, 16) if wide else rng.randint(2, 7)):
        r = rng.random()
        if r < 0.4:
            soft.append([weight(), [lit()]])
        elif r < 0.5 and soft:
            soft.append([weight(), list(rng.choice(soft)[1])])       # the same clause with another weight
        elif r < 0.55:
            soft.append([weight(), []])                             # a soft clause without literals
        else:
            soft.append([weight(), [lit() for _ in range(rng.randint(2, 3))]])
    case = {"n": n, "hard": hard, "soft": soft, "edge": "weights-" + family, "family": family, "top": None,
            "hard_w": None, "cdst": rng.random() < 0.3, "form": rng.choice(["top", "h", "ph"]),
            "script": rm._script(rng), "script_searches": [], "digits": rng.choice([None, None, None, 3, 10]),
            "search": rng.choice([0, 1, 1, 2, 5, 6]), "pb_encoder": rng.choice(sorted(pb.PB_Encoder_type.__members__)),
            "min_flag": rng.random() < 0.3, "opts": _options(rng)}
    if family == "top":
        ws = sorted({_exact(w) for w, _ in soft})
        pick = rng.choice(["equal", "between", "frac"])
        if pick == "equal" or len(ws) < 2:
            top = rng.choice(ws)
        elif pick == "between":
            k = rng.randrange(len(ws) - 1)
            top = (ws[k] + ws[k + 1]) / 2
        else:
            top = Fraction(rng.choice([5, 7, 3])) / 2
        if top <= 1:
            top = Fraction(3, 2)     # a limit of 1 over all-ones weights keeps them soft: not this family
        case["top"] = float(top) if top.denominator != 1 else int(top)
        case["form"] = "top"
        case["hard_w"] = [rng.choice([case["top"], case["top"] * 2, case["top"] + 0.5]) for _ in hard]
    if family == "near-top":
        # the top one double above or below a soft weight: that weight is soft, or hard, by a hair
        w = rng.choice([w for w, _ in soft])
        case["top"] = math.nextafter(float(w), math.inf if rng.random() < 0.5 else -math.inf)
        case["form"] = "top"
        case["hard_w"] = [case["top"] * 2 for _ in hard]
    # the last draw: a share of the cases comes from the families at the edges instead
    if rng.random() < EXTRA_SHARE:
        return _extra(random.Random(rng.getrandbits(64)))
    return case


def _extra_weight_fn(rng, family):
    if family == "many-decimals":
        return lambda: rng.choice([0.3333333333333333, 0.1, 0.1234567890123, 2 / 3, 0.7071067811865476, 1, 0.2])
    if family == "nano-giga":
        return lambda: rng.choice([1e-9, 1e9, 2e-9, 1e9 + 1, 0.5, 3, 1e-9])
    if family == "zero":
        return lambda: rng.choice([0, 0.0, 1, 2, 0.5, 0, 3])
    if family in ("taut", "largest", "hard-only"):
        return lambda: rng.choice([1, 2, 3, 0.5, 1.25])
    if family == "equal-many":
        w = rng.choice([1, 0.1, 1 / 3, 1e-9, 2 ** 40, 2 ** 61, 7])
        return lambda: w
    if family == "top-sum":
        return lambda: rng.choice([1, 2, 3, 5, 8])
    raise ValueError(family)


def _extra(rng):
    family = rng.choice(EXTRA)
    n = rng.randint(11, 14) if rng.random() < 0.1 else rng.randint(2, 8)
    weight = _extra_weight_fn(rng, family)
    lit = lambda: rng.choice((-1, 1)) * rng.randint(1, n)
    hard = [[lit() for _ in range(rng.randint(1, 3))] for _ in range(rng.randint(0, n))]
    soft = []
    count = rng.randint(10, 16) if family == "equal-many" else rng.randint(1, 8)
    for _ in range(count):
        r = rng.random()
        if family == "taut" and r < 0.5:
            l = lit()
            c = [l, l] if rng.random() < 0.4 else [l, -l]
            if rng.random() < 0.4:
                c.append(lit())
            rng.shuffle(c)
            soft.append([weight(), c])
        elif r < 0.4:
            soft.append([weight(), [lit()]])
        elif r < 0.5 and soft:
            soft.append([weight(), list(rng.choice(soft)[1])])
        elif r < 0.55:
            soft.append([weight(), []])
        else:
            soft.append([weight(), [lit() for _ in range(rng.randint(2, 3))]])
    if family == "hard-only":
        soft = [] if rng.random() < 0.6 else [[rng.choice([0, 0.0]), c] for _, c in soft]
        if not hard:
            hard = [[lit()]]
    if family == "largest":
        big = rng.choice([2 ** 63 - 1, 2 ** 63 - 2, 2.0 ** 63 - 1024, 2 ** 63 - 1024, 2 ** 63 - 3072, 2 ** 62,
                          2 ** 62 + 1, 2 ** 63, 2 ** 64 - 1])
        c = [lit() for _ in range(rng.randint(1, 2))]
        soft = [[big, c]] if rng.random() < 0.4 else [[big, c]] + [[1, s[1]] for s in soft[:3]]
    case = {"n": n, "hard": hard, "soft": soft, "edge": "weights-" + family, "family": family, "top": None,
            "hard_w": None, "cdst": rng.random() < 0.3, "form": rng.choice(["top", "h", "ph"]),
            "script": rm._script(rng), "script_searches": [], "digits": rng.choice([None, None, None, 3, 10]),
            "search": rng.choice([0, 1, 2, 3, 4, 5, 6]),
            "pb_encoder": rng.choice(sorted(pb.PB_Encoder_type.__members__)),
            "min_flag": rng.random() < 0.3, "opts": _options(rng), "fm_search": rng.choice(range(7))}
    if family == "top-sum" and soft:
        ws = [w for w, _ in soft]
        total = sum(ws)
        top = rng.choice([total, total - 1, total + 1, max(ws), max(ws) + 1])
        if top <= 1:
            top = 2
        case["top"] = top
        case["form"] = "top"
        case["hard_w"] = [top for _ in hard]
    return case


def _options(rng):
    """Search options beside the defaults: CBLIN's strategies and resolution, the weight
    strategy of the stratified searches, the PB and cardinality encodings."""
    alg = rng.choice([0, 1, 1, 2, 5, 6])
    out = {"alg": alg,
           "params": {"msat.core_g_linear_strategy": rng.choice([0, 1, 2, 3]),
                       "msat.core_g_var_resolution": rng.choice(["true", "false"]),
                       "msat.core_g_var_resolution_cg": rng.choice(["true", "false"]),
                       "msat.core_g_relax_stratific": rng.choice(["true", "false"]),
                       "msat.wbo_weight_strategy": rng.choice([0, 1, 2]),
                       "msat.linear_search_bmo": rng.choice(["true", "false"]),
                       "msat.pb_encoding": rng.choice([0, 1, 2]),
                       "msat.cardinality_encoding": rng.choice([0, 1, 2])}}
    if alg in (5, 6):
        del out["params"]["msat.cardinality_encoding"]     # OLL takes the totalizer only (refused otherwise)
    return out


def _whole(w):
    return isinstance(w, int) or float(w).is_integer()


def _as_int(w):
    """A whole float as the int a user would pass where the weight is an int; others as they are."""
    return int(w) if isinstance(w, float) and w.is_integer() else w


def _double_exact(w):
    return not isinstance(w, int) or abs(w) < 2 ** 53 or int(float(w)) == w


def variants(case):
    fam = case["family"]
    s = case["search"]
    out = ["alg%d/plain/file" % s, "alg%d/pre/file" % s, "alg1/plain/file"]
    if all(_double_exact(w) for w, _ in case["soft"]):
        out += ["alg%d/plain/storage" % s, "alg5/plain/storage"]
    else:
        out += ["storage-refuses"]
    o = case["opts"]["alg"]
    out += ["opts/alg%d/plain/file" % o, "opts/alg%d/pre/file" % o]
    if all(_double_exact(w) for w, _ in case["soft"]):
        out.append("opts/alg%d/plain/storage" % o)
    out += ["alg2/own/file", "opb/alg1", "opb/alg%d" % s, "encoder/alg%d" % s, "pbct"]
    if not all(_whole(w) for w, _ in case["soft"]):
        # the weights in whole units of their last decimal, as a user of an integer route writes them
        out += ["scaled/opb/alg%d" % s, "scaled/encoder/alg%d" % s, "scaled/pbct", "scaled/alg%d/plain/file" % s]
        if case["top"] is None:
            out += ["scaled/peer/toulbar2", "scaled/peer/minisat+"]
    if all(_whole(w) for w, _ in case["soft"]) and case["top"] is None:
        out += ["peer/toulbar2", "peer/minisat+"]
    if "fm_search" in case:
        out += ["fm/own/alg%d" % case["fm_search"], "fm/encoder/alg%d" % s]
    return sorted(set(out), key=out.index)


def oracle(case, folder):
    out = rm.oracle(case, folder)
    soft = [(w, c) for w, c in case["soft"] if c]
    best = rm.optimum(case["n"], case["hard"], soft)
    out["nonempty"] = None if best is None else str(best)
    best = rm.optimum(case["n"], case["hard"], case["soft"])
    out["all"] = None if best is None else str(best)     # no top: every soft clause soft
    return out


def _exact(w):
    return rm.exact(w)


def _all_whole(case):
    return all(_exact(w).denominator == 1 for w, _ in case["soft"])


def _sum(case, nonempty=False):
    return sum((_exact(w) for w, c in case["soft"] if c or not nonempty), Fraction(0))


def scaled(case):
    """The case with its weights times the power of ten that makes each of
    them whole (a fractional float stands for its shortest decimal text)."""
    ws = [_exact(w) for w, _ in case["soft"]]
    d = 0
    while any((x * 10 ** d).denominator != 1 for x in ws):
        d += 1
    out = dict(case)
    out["soft"] = [[int(x * 10 ** d), list(c)] for x, (_, c) in zip(ws, case["soft"])]
    if case.get("top") is not None:
        out["top"] = int(_exact(case["top"]) * 10 ** d) if (_exact(case["top"]) * 10 ** d).denominator == 1 else \
            float(_exact(case["top"]) * 10 ** d)
        out["hard_w"] = [int(_exact(h) * 10 ** d) + 1 for h in case["hard_w"]] if case.get("hard_w") else None
    out["scale_exponent"] = d
    return out


def check(case, variant, expected, folder):
    folder = tempfile.mkdtemp(dir=folder)
    if variant.startswith("scaled/"):
        case = scaled(case)
        expected = oracle(case, folder)
        variant = variant[len("scaled/"):]
    if variant.startswith("opts/"):
        case = dict(case, extra_params=case["opts"]["params"])
        verdict, detail = _dispatch(case, variant[len("opts/"):], expected, folder)
        if verdict == DISAGREE and case["opts"]["params"]["msat.pb_encoding"] == 0:
            if "Overflow in the Encoding" in detail:
                return REFUSED, "weights beyond the sequential weight counter's 2^31 - 1 refused"
            if "The sequential weight counter would hold" in detail:
                # n * k counter literals past 2^25: refused with a message naming the size
                return REFUSED, "a sequential weight counter too large to build refused"
        return verdict, detail
    return _dispatch(case, variant, expected, folder)


def _dispatch(case, variant, expected, folder):
    if variant.startswith("fm/"):
        _, back, alg = variant.split("/")
        return check_fm(case, back == "encoder", int(alg[3:]), expected, folder)
    if variant == "storage-refuses":
        return check_storage_refuses(case)
    if variant.startswith("opb/"):
        return check_opb(case, int(variant.split("/")[1][3:]), expected, folder)
    if variant.startswith("encoder/"):
        return check_encoder(case, int(variant.split("/")[1][3:]), expected, folder)
    if variant == "pbct":
        return check_pbct(case, expected, folder)
    if variant.startswith("peer/"):
        return check_peer(case, variant.split("/")[1], expected, folder)
    alg, pre, route = variant.split("/")
    if route == "storage" and any(_exact(w) > COST_MAX for w, _ in case["soft"]):
        return check_storage_beyond(case)
    if route == "file" and any(w == 0 for w, _ in case["soft"]):
        return check_file_zero(case, variant, expected, folder)
    if route == "file" and (not all(_double_exact(w) and _exact(w) <= COST_MAX for w, _ in case["soft"]) or
                            isinstance(case.get("top"), int) and case["top"] >= 2 ** 64):
        return check_file_big(case, variant, folder)
    return rm.check(case, variant, expected, folder)


def check_file_zero(case, variant, expected, folder):
    """A WCNF file with lines of weight 0: the reader warns and leaves each out, so a header counting
    them disagrees with the clauses read and the read fails; without a header the rest is the formula."""
    alg, pre, route = variant.split("/")
    if pre == "own":
        return REFUSED, "the solver's own reader reads the rest of a weight-0 line as a line of its own"
    kept = dict(case, soft=[[w, c] for w, c in case["soft"] if w != 0])
    if case["form"] == "h" and (kept["hard"] or kept["soft"]):
        # the file as written, weight-0 lines and all, against the formula without them
        return rm.check(case, variant, rm.oracle(kept, folder), folder)
    status, model, value = rm.solve(case, int(alg[3:]), pre == "pre", route, folder)
    text = log_text(folder)
    if case["form"] == "h":
        if status == 101 and "is incorrect!" in text and "Parsing WCNF storage failed" in text:
            return REFUSED, "no clause but weight-0 lines, which are left out: an empty file is refused"
        return DISAGREE, "status %s for a file of weight-0 lines only (expected the read to fail)%s" % (
            status, rm._errors(folder))
    if status == 101 and "is incorrect!" in text and "wrong number of clauses" in text:
        return REFUSED, "weight-0 lines left out: the header's clause count disagrees and the read fails"
    return DISAGREE, "status %s for a file whose header counts lines of weight 0 (expected the read to fail " \
        "with the weight warning)%s" % (status, rm._errors(folder))


def check_storage_beyond(case):
    """A storage is given a soft weight beyond 2^63 - 1 (a double): add_soft_clause refuses it with a
    message (a clause meant hard goes in with add_hard_clause)."""
    s = ze.wcnf_storage()
    for w, c in case["soft"]:
        try:
            s.add_soft_clause(list(c), float(w))
        except ValueError as e:
            if _exact(w) > COST_MAX and "beyond 2^63 - 1" in str(e):
                return REFUSED, "a soft weight beyond 2^63 - 1 refused by the storage"
            return DISAGREE, "add_soft_clause(%r, %r) raised %s" % (c, w, e)
        if _exact(w) > COST_MAX:
            return DISAGREE, "add_soft_clause took the weight %r, beyond 2^63 - 1" % w
    return DISAGREE, "no weight beyond 2^63 - 1 refused"


def check_storage_refuses(case):
    s = ze.wcnf_storage()
    for w, c in case["soft"]:
        if not c:
            continue
        try:
            s.add_soft_clause(list(c), w)
        except (ValueError, TypeError) as e:
            if not _double_exact(w) and "not exact as a double" in str(e):
                continue
            if _exact(w) > COST_MAX and "beyond 2^63 - 1" in str(e):
                continue
            return DISAGREE, "add_soft_clause(%r, %r) raised %s" % (c, w, e)
        if not _double_exact(w):
            return DISAGREE, "add_soft_clause took the weight %d, which no double holds" % w
    return AGREE, "weights beyond the doubles refused"


def _file_top(case):
    """The top the case's WCNF text writes (None: no top)."""
    if case["form"] != "top":
        return None
    if case.get("top") is not None:
        return _exact(case["top"])
    return Fraction(math.floor(sum(_exact(w) for w, _ in case["soft"])) + 1)


def check_file_big(case, variant, folder):
    """A WCNF file with whole weights that no double holds or beyond 2^63 - 1:
    a weight at or above the top is hard (without a top, one of 2^64 or more
    is), a soft one beyond 2^63 - 1 or not exact as a double fails the read."""
    alg, pre, route = variant.split("/")
    status, model, value = rm.solve(case, int(alg[3:]), pre if pre == "own" else pre == "pre", route, folder)
    text = log_text(folder)
    top = _file_top(case)
    if top is not None and top.denominator == 1 and top >= 2 ** 64:
        if status == 101 and ("the top weight is incorrect" in text or
                              pre == "own" and "the weight does not fit 64 bits" in text):
            return REFUSED, "a whole top beyond 64 bits refused"
        return DISAGREE, "status %s for the top %d beyond 64 bits (expected a refusal)" % (status, top)
    hard, soft, bad = [list(c) for c in case["hard"]], [], []
    for w, c in case["soft"]:
        x = _exact(w)
        # without a top the limit is 2^64, which a weight reaches as a double (2^64 - 1 is 2^64)
        if (top is not None and x >= top) or (top is None and float(x) >= 2.0 ** 64):
            hard.append(list(c))
        elif x > COST_MAX or not _double_exact(w):
            bad.append(w)
        else:
            soft.append((w, c))
    if bad:
        if status == 101 and ("exact range" in text or "not exact as a double" in text or "beyond 2^63 - 1" in text):
            return REFUSED, "a soft whole weight no double holds or beyond 2^63 - 1 (%d) refused" % bad[0]
        return DISAGREE, "status %s for the soft weight %d, which no double holds or is beyond 2^63 - 1 " \
            "(expected a refusal)" % (status, bad[0])
    if status == 101 and pre == "own" and "takes whole weights only" in text:
        return REFUSED, "fractional weights refused by the solver's own reader (whole weights only)"
    if pre == "own" and status == 101 and "does not fit" in text:
        return REFUSED, "the solver's own reader takes weights of 64 bits"
    best = rm.optimum(case["n"], hard, soft)
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, the hard clauses (weights at or above the "
                                                 "top among them) are unsatisfiable" % status)
    if status != 30:
        return DISAGREE, "status %s, brute force: optimum %s%s" % (status, best, rm._errors(folder))
    if not satisfies(model, hard):
        return DISAGREE, "the model %s falsifies a hard clause (weights at or above the top among them)" % model
    cost = rm.cost_of(soft, model)
    if cost != best:
        return DISAGREE, "the model costs %s, the optimum is %s" % (cost, best)
    return AGREE, ""


# ---------------------------------------------------------------- OPB objective

def opb_text(case, objective_first=False, objective=True):
    """The case as OPB: x1..xn, one relaxation variable r_j per soft clause
    with two or more literals (x_j or r_j hard, r_j in the objective), a unit
    soft clause as a term of the objective (l = x: w - w x, l = ~x: w x).
    Soft clauses without literals are left out (an OPB objective has no
    constant term). Returns (text, constant of the objective)."""
    n = case["n"]
    lines = ["* weights route", " ".join("+1 x%d" % v for v in range(1, n + 1)) + " >= 0 ;"]

    def clause(lits):
        neg = sum(1 for l in lits if l < 0)
        return " ".join(("+1 %s" if l > 0 else "-1 %s") % _opbvar(l) for l in lits) + " >= %d ;" % (1 - neg)

    for c in case["hard"]:
        lines.append(clause(c))
    terms, constant, r = [], 0, n
    for w, c in case["soft"]:
        if not c:
            continue
        ww = _num_opb(w)
        if len(c) == 1:
            l = c[0]
            if l > 0:
                terms.append("-%s x%d" % (ww, l))
                constant += _exact(w)
            else:
                terms.append("+%s x%d" % (ww, -l))
        else:
            r += 1
            lines.append(clause(list(c) + [r]))
            terms.append("+%s x%d" % (ww, r))
    # after the line that names x1..xn in order (minisat+ takes the objective first only)
    if objective or terms:
        # ("min: ;" is read as one term on a variable without a name, of coefficient 0)
        lines.insert(1 if objective_first else 2, "min: " + " ".join(terms) + " ;")
    return "\n".join(lines) + "\n", constant


def _opbvar(l):
    return "x%d" % abs(l)


def _num_opb(w):
    if isinstance(w, int):
        return str(w)
    return str(int(w)) if float(w).is_integer() and abs(w) < 2 ** 63 else repr(float(w))


def check_opb(case, search, expected, folder):
    # the unweighted-only searches get a file without an objective line where there is no term: an
    # objective term of coefficient 0 is weighted
    text, constant = opb_text(case, objective=search not in rm.UNWEIGHTED_ONLY)
    path = os.path.join(folder, "case.opb")
    with open(path, "w") as f:
        f.write(text)
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search, "msat.wbo_formula_type": "1",
         "msat.use_c_solver": "true" if case["cdst"] else "false", "msat.global_time_limit": rm.TIME_LIMIT}
    status, model, value, log = run_msat_file(path, folder, p)
    soft = [(w, c) for w, c in case["soft"] if c]
    if not all(_exact(w).denominator == 1 for w, _ in soft):
        if status == 101 and "is not an integer" in log:
            return REFUSED, "a fractional objective coefficient refused"
        return DISAGREE, "status %s for an OPB objective with fractional coefficients (expected a refusal)%s" % (
            status, rm._errors(folder))
    coeffs = [_exact(w) for w, _ in soft]
    if search in rm.UNWEIGHTED_ONLY and any(c != 1 for c in coeffs) and status == 101 and \
            "does not support weighted" in log:
        return REFUSED, "weighted input refused by MSU3/PartMSU3"
    if any(c > COST_MAX for c in coeffs):
        if status == 101 and "does not fit 64 bits" in log:
            return REFUSED, "a coefficient beyond 2^63 - 1 refused"
        return DISAGREE, "status %s for a coefficient beyond 2^63 - 1 (expected a refusal)" % status
    if sum(coeffs) > COST_MAX:
        if status == 101 and ("does not fit the signed 64-bit cost" in log or "offset does not fit 64 bits" in log):
            return REFUSED, "an objective whose coefficients sum beyond 2^63 - 1 refused"
        return DISAGREE, "status %s, value %r for an objective whose coefficients sum to %d > 2^63 - 1 " \
            "(expected a refusal)" % (status, value, sum(coeffs))
    best = expected["nonempty"]
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, the hard clauses are unsatisfiable" % status)
    best = Fraction(best)
    if status != 30:
        return DISAGREE, "status %s, brute force: optimum %s%s" % (status, best, rm._errors(folder))
    x = [l for l in model if abs(l) <= case["n"]]
    if len(x) != case["n"]:
        return DISAGREE, "the model %s lacks values of x1..x%d" % (model, case["n"])
    if not satisfies(x, case["hard"]):
        return DISAGREE, "the model %s falsifies a hard clause" % x
    cost = rm.cost_of(soft, x)
    if cost != best:
        return DISAGREE, "the model costs %s, the optimum is %s" % (cost, best)
    # the value is the objective's: the cost less the constant of the unit terms on positive literals
    if value != cost - constant:
        return DISAGREE, "get_optimum_value %r, the objective of the model is %s" % (value, cost - constant)
    return AGREE, ""


# ---------------------------------------------------------------- formula encoder

def _lit_text(l):
    return "x[%d]" % (l - 1) if l > 0 else "~x[%d]" % (-l - 1)


def _clause_text(c):
    return "bx.zero()" if not c else "bx.or_s([%s])" % ", ".join(_lit_text(l) for l in c)


def _judge_answer(case, expected, status, folder, index, model, value):
    """The answer against brute force: the status, the witness of every variable x[i] (found through
    index, name -> witness variable), the hard clauses, the recomputed cost and get_optimum_value."""
    best = expected["all"]
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, the hard clauses are unsatisfiable" % status)
    best = Fraction(best)
    if status != 30:
        return DISAGREE, "status %s, brute force: optimum %s%s" % (status, best, rm._errors(folder))
    x = []
    for v in range(1, case["n"] + 1):
        k = index.get("x[%d]" % (v - 1))
        if k is None or k not in model:
            return DISAGREE, "no value of x[%d] in the witness" % (v - 1)
        x.append(v if model[k] else -v)
    if not satisfies(x, case["hard"]):
        return DISAGREE, "the model %s falsifies a hard clause" % x
    cost = rm.cost_of(case["soft"], x)
    if cost != best:
        return DISAGREE, "the model costs %s, the optimum is %s (get_optimum_value %r)" % (cost, best, value)
    if value != cost:
        return DISAGREE, "get_optimum_value %r, the model costs %s" % (value, cost)
    return AGREE, ""


def check_encoder(case, search, expected, folder):
    m = ze.manager()
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search, "cdst.algorithm_enable": "false",
         "msat.use_c_solver": "true" if case["cdst"] else "false", "msat.global_time_limit": rm.TIME_LIMIT}
    if not m.init(quiet_args(folder, **p)):
        raise RuntimeError("init failed")
    try:
        e = m.create_formula_encoder("weights")
        e.create_variables("x", [case["n"]])
        for c in case["hard"]:
            e.add_constraint(_clause_text(c), "Foralls: {}")
        refused = []
        for w, c in case["soft"]:
            # the min flag minimises the constraint's truth: its negation is the soft clause
            # (the min flag takes element references only: a unit soft clause ~x, minimising x)
            minimise = case["min_flag"] and len(c) == 1 and c[0] < 0
            text = _lit_text(-c[0]) if minimise else _clause_text(c)
            try:
                e.add_soft_constraint(text, "Foralls: {}", _as_int(w), minimise)
            except TypeError as err:
                if not isinstance(w, int) and not float(w).is_integer():
                    refused.append("fractional %r (%s)" % (w, str(err)[:80]))
                    continue
                if _as_int(w) >= 2 ** 64:      # beyond the unsigned 64-bit weight of the call
                    refused.append("%r beyond 64 bits" % w)
                    continue
                return DISAGREE, "add_soft_constraint(%r) raised TypeError: %s" % (w, err)
            except ValueError as err:
                if w > COST_MAX or not _double_exact(w):
                    refused.append("%r (%s)" % (w, str(err)[:80]))
                    continue
                return DISAGREE, "add_soft_constraint(%r) raised ValueError: %s" % (w, err)
            if not _whole(w):
                return DISAGREE, "add_soft_constraint took the fractional weight %r" % w
            if w > COST_MAX or not _double_exact(w):
                return DISAGREE, "add_soft_constraint took the weight %d (beyond 2^63 - 1 or no double)" % w
        if refused:
            return REFUSED, "weights refused: " + "; ".join(refused[:3])
        if not e.generate_cnf():
            return DISAGREE, "generate_cnf failed%s" % rm._errors(folder)
        index = e.get_var_mapping().get_var_map()
        m.set_cnf_storage(e.get_cnf_storage())
        status = m.run()
        model, value = _msat_answer(m)
    finally:
        m.stop()
    log = log_text(folder)
    # a tautology gives no clause: it never costs, and its weight is nowhere
    stored = sum((_exact(w) for w, c in case["soft"] if not any(-l in c for l in c)), Fraction(0))
    if stored > COST_MAX:
        if status == 101 and "does not fit the signed 64-bit cost" in log:
            return REFUSED, "soft weights summing beyond 2^63 - 1 refused"
        return DISAGREE, "status %s for soft weights summing beyond 2^63 - 1 (expected a refusal)" % status
    if search in rm.UNWEIGHTED_ONLY and any(_exact(w) != 1 for w, _ in case["soft"]) and status == 101 and \
            "does not support weighted" in log:
        return REFUSED, "weighted input refused by MSU3/PartMSU3"
    return _judge_answer(case, expected, status, folder, index, model, value)


# ---------------------------------------------------------------- fm_encoder Model

def check_fm(case, use_encoder, search, expected, folder):
    """The soft clauses through fm_encoder's Model: a unit clause l as x maximised (l = x) or minimised
    (l = ~x), a longer or empty one (and a unit one whose variable has a soft term already) as an
    auxiliary y maximised, with the hard y -> clause."""
    from palvex.fm_encoder import Implication, Model, OrIt
    m = ze.manager()
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search,
         "msat.use_c_solver": "true" if case["cdst"] else "false", "msat.global_time_limit": rm.TIME_LIMIT}
    if not m.init(quiet_args(folder, **p)):
        raise RuntimeError("init failed")
    refused = []
    try:
        md = Model(m, "weights", use_formula_encoder=use_encoder)
        x = md.create_variables("x", k=case["n"])
        # a soft term once only (the Model refuses a second soft constraint on one term): a unit clause
        # on its own variable, and each later clause, or each longer one, through an auxiliary variable
        units, longer = set(), []
        for k, (_, c) in enumerate(case["soft"]):
            if len(c) == 1 and abs(c[0]) not in units:
                units.add(abs(c[0]))
            else:
                longer.append(k)
        y = md.create_variables("y", k=len(longer)) if longer else None
        aux = {k: j for j, k in enumerate(longer)}
        lit = lambda l: x[l - 1] if l > 0 else ~x[-l - 1]
        # every hard constraint before the first soft one (the Model takes them in that order only)
        for c in case["hard"]:
            md.add_constraint(lit(c[0]) if len(c) == 1 else OrIt([lit(l) for l in c]))
        for k, j in aux.items():
            c = case["soft"][k][1]
            md.add_constraint(~y[j] if not c else Implication(y[j], lit(c[0]) if len(c) == 1 else
                                                               OrIt([lit(l) for l in c])))
        for k, (w, c) in enumerate(case["soft"]):
            if k in aux:
                term, mini = y[aux[k]], False
            else:
                term, mini = x[abs(c[0]) - 1], c[0] < 0
            try:
                md.add_soft_constraint(term, weight=_as_int(w), minimization=mini)
            except (TypeError, ValueError) as err:
                if not _whole(w) or _as_int(w) >= 2 ** 64 or not _double_exact(w) or \
                        _exact(w) > COST_MAX and "beyond 2^63 - 1" in str(err):
                    refused.append("%r (%s: %s)" % (w, type(err).__name__, str(err)[:80]))
                    continue
                return DISAGREE, "add_soft_constraint(weight=%r) raised %s: %s" % (w, type(err).__name__, err)
            if not _whole(w):
                return DISAGREE, "add_soft_constraint took the fractional weight %r" % w
        if refused:
            return REFUSED, "weights refused: " + "; ".join(refused[:3])
        try:
            ok = md.build_wcnf()
        except Exception as err:
            ok = "%s: %s" % (type(err).__name__, str(err)[:200])
        if ok is not True:
            if any(not _double_exact(w) for w, _ in case["soft"]) and "not exact as a double" in str(ok):
                return REFUSED, "a soft weight that a double cannot hold refused: %s" % ok
            if any(_exact(w) >= 2 ** 64 for w, _ in case["soft"]):
                return REFUSED, "a soft weight beyond 64 bits refused: %s" % ok
            return DISAGREE, "build_wcnf failed: %s" % ok
        if any(not _double_exact(w) for w, _ in case["soft"]):
            return DISAGREE, "a soft weight that a double cannot hold was taken"
        mapping = md.get_var_mapping().get_var_map()
        status = m.run()
        model, value = _msat_answer(m)
    finally:
        m.stop()
    log = log_text(folder)
    if _sum(case) > COST_MAX:
        if status == 101 and "does not fit the signed 64-bit cost" in log:
            return REFUSED, "soft weights summing beyond 2^63 - 1 refused"
        return DISAGREE, "status %s for soft weights summing to %s > 2^63 - 1 (expected a refusal)" % (
            status, _sum(case))
    if search in rm.UNWEIGHTED_ONLY and any(_exact(w) not in (0, 1) for w, _ in case["soft"]) and status == 101:
        if "does not support weighted" in log:
            return REFUSED, "weighted input refused by MSU3/PartMSU3"
    return _judge_answer(case, expected, status, folder, mapping, model, value)


# ---------------------------------------------------------------- pbct bound

def check_pbct(case, expected, folder):
    """sum w_j r_j <= K over relaxation literals r_j (clause j or r_j hard), for
    K the optimum (satisfiable) and one less (unsatisfiable)."""
    soft = [(w, c) for w, c in case["soft"] if c]
    n = case["n"]
    lits = list(range(n + 1, n + 1 + len(soft)))
    cfg = pb.PBConfig()
    cfg.pb_encoder = getattr(pb.PB_Encoder_type, case["pb_encoder"])
    best = expected["nonempty"]
    fractional = any(not _whole(w) for w, _ in soft)
    beyond = any(_exact(w) > COST_MAX for w, _ in soft)
    bound = int(Fraction(best)) if best is not None and Fraction(best).denominator == 1 else 0
    try:
        wls = [pb.WeightedLit(l, _as_int(w)) for l, (w, _) in zip(lits, soft)]
    except TypeError as e:
        if fractional or beyond:
            return REFUSED, "pbct refused the coefficients: %s" % str(e)[:120]
        return DISAGREE, "WeightedLit refused a whole weight: %s" % e
    if fractional:
        return DISAGREE, "WeightedLit took a fractional weight %r" % [w for w, _ in soft if not _whole(w)][0]
    if beyond:
        return DISAGREE, "WeightedLit took a weight beyond 2^63 - 1"
    if best is None or not soft:
        return AGREE, "nothing to bound"
    base = [list(c) for c in case["hard"]] + [list(c) + [r] for r, (_, c) in zip(lits, soft)]
    for k, want in ((bound, True), (bound - 1, False)):
        try:
            enc = pb.pb2cnf(cfg)
            con = pb.PBConstraint(wls, pb.Comparator_type.LEQ, k)
            db = pb.VectorClauseDatabase(cfg)
            enc.encode2(con, db, pb.AuxVarManager(n + len(soft) + 1))
        except (ValueError, TypeError) as e:
            if "more than the limit" in str(e):
                return REFUSED, "an encoding beyond the clause limit refused: %s" % str(e)[:120]
            if sum(_exact(w) for w, _ in soft) > COST_MAX:
                return REFUSED, "weights summing beyond 2^63 - 1 refused: %s" % str(e)[:120]
            return DISAGREE, "encoding sum <= %d refused: %s" % (k, str(e)[:200])
        clauses = base + [list(c) for c in db.get_clauses()]
        got = dpll(clauses, {}) if len(soft) <= 6 and len(clauses) <= 400 else _minisat(clauses, folder)
        if got is None:
            return REFUSED, "%d clauses: minisat is missing or gave no answer" % len(clauses)
        if got != want:
            return DISAGREE, "%s encoder: cost <= %d is %s by the encoding, the optimum is %s" % (
                case["pb_encoder"], k, "satisfiable" if got else "unsatisfiable", best)
    return AGREE, ""


# ---------------------------------------------------------------- peers

def check_peer(case, peer, expected, folder):
    if have(peer):
        return REFUSED, "%s is not installed" % peer
    soft = [(w, c) for w, c in case["soft"] if c]
    if not soft or _sum(case, True) > 2 ** 40:     # toulbar2 answers no solution to costs near 2^60
        return REFUSED, "nothing the peer takes"
    best = expected["nonempty"]
    if peer == "toulbar2":
        top = int(_sum(case, True)) + 1
        lines = ["p wcnf %d %d %d" % (case["n"], len(case["hard"]) + len(soft), top)]
        lines += ["%d %s 0" % (top, " ".join(map(str, c))) for c in case["hard"]]
        lines += ["%d %s 0" % (int(w), " ".join(map(str, c))) for w, c in soft]
        path = os.path.join(folder, "case.wcnf")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        out = _run([peer, path, "-s"])
        if out is None:
            return REFUSED, "toulbar2 gave no answer"
        if "No solution" in out:
            return (AGREE, "") if best is None else (SPLIT, "toulbar2: no solution, brute force %s" % best)
        m = re.search(r"Optimum: (\d+)", out)
        if not m:
            return REFUSED, "toulbar2: no optimum line"
        got = int(m.group(1))
    else:
        text, constant = opb_text(case, objective_first=True)
        path = os.path.join(folder, "case.opb")
        with open(path, "w") as f:
            f.write(text)
        out = _run([peer, path])
        if out is None:
            return REFUSED, "minisat+ gave no answer"
        if "UNSATISFIABLE" in out:
            return (AGREE, "") if best is None else (SPLIT, "minisat+: unsatisfiable, brute force %s" % best)
        v = [l for l in out.splitlines() if l.startswith("v ")]
        if "OPTIMUM" not in out or not v:
            return REFUSED, "minisat+: no optimum"
        true = {int(t[1:]) for t in " ".join(l[2:] for l in v).split() if t.startswith("x")}
        x = [k if k in true else -k for k in range(1, case["n"] + 1)]
        got = rm.cost_of(soft, x)
    if best is None or Fraction(got) != Fraction(best):
        return SPLIT, "%s: optimum %s, brute force %s" % (peer, got, best)
    return AGREE, ""


def _minisat(clauses, folder):
    """True / False as minisat finds the clauses satisfiable; None without an answer."""
    if have("minisat"):
        return None
    nv = max([abs(l) for c in clauses for l in c] + [1])
    with tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False, dir=folder) as f:
        f.write("p cnf %d %d\n" % (nv, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses))
        path = f.name
    try:
        r = subprocess.run(["minisat", "-verb=0", path], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    finally:
        os.unlink(path)
    if r.returncode == 10:
        return True
    if r.returncode == 20:
        return False
    return None


def _run(cmd):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout + r.stderr


def known(case, variant, detail):
    if variant.startswith("opts/") and detail.startswith("status 10,") and \
            case["opts"]["params"].get("msat.pb_encoding") == 0:
        # the sequential weight counter grows with the bound: fractional weights scaled by 10^6 make it
        # too large to finish in the time limit (the best model found is answered, 10)
        return "time limit: sequential weight counter over weights scaled to whole numbers"
    for prefix in ("scaled/", "opts/"):
        if variant.startswith(prefix):
            variant = variant[len(prefix):]
    if not variant.startswith(("opb/", "encoder/", "pbct", "peer/", "storage-refuses", "fm/")):
        return rm.known(case, variant, detail)
    return None


def reproducer(case, variant, expected, detail):
    if variant.startswith("scaled/"):
        case = scaled(case)
        expected = oracle(case, None)
        variant = variant[len("scaled/"):]
    if variant.startswith("opts/"):
        case = dict(case, extra_params=case["opts"]["params"])
        variant = variant[len("opts/"):]
    if variant.startswith("opb/"):
        text, _ = opb_text(case)
        return "\n".join(["import os, tempfile", "import palvex.zelkor_engine as ze", "text = %r" % text,
                          "# ours: %s" % detail.replace("\n", " "), "folder = tempfile.mkdtemp()",
                          "path = os.path.join(folder, 'case.opb'); open(path, 'w').write(text)",
                          "m = ze.manager()",
                          "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder, "
                          "'msat.algorithm_enable': 'true', 'msat.wbo_formula_type': '1', "
                          "'msat.msat_algorithm_type': '%s'})" % variant.split("/")[1][3:],
                          "m.set_cnf_file(path)", "print(m.run())",
                          "w = m.get_witness_data(ze.algorithm_type.msat)",
                          "print(list(w.get_witness()), w.get_optimum_value())", "m.stop()"]) + "\n"
    if variant.startswith(("encoder/", "pbct", "peer/", "storage-refuses", "fm/")):
        return "# case %r\n# variant %s\n# ours: %s\n" % (case, variant, detail)
    return rm.reproducer(case, variant, expected, detail)
