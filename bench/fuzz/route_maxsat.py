"""Weighted MaxSAT through the seven searches, with and without the
preprocessor, from a wcnf_storage and from a WCNF file, against the brute-force
optimum; the cost is recomputed from the returned model with exact fractions.
Two drawn searches also solve a storage twice on one manager: with half of
its soft clauses, then with the rest added after the first run.
Each search also solves the storage with prefatory values (warm values, which
the searches take as phases and CBLIN as assumptions it drops when they do not
fit): they may steer the search, never its optimum. Three drawn searches also
solve the case under a drawn set of the options that no other draw sets (the
preprocessor's reconstruction and minimisation in CBLIN, incremental and
re-initialised varying resolution, the phase and iteration time limits, WBO's
symmetry breaking, PartMSU3's merge strategies and graphs, the encodings)."""
import itertools
import math
import os
import random
import re
from fractions import Fraction

import palvex.zelkor_engine as ze

from bench.fuzz import route_maxsat_edge as edge
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, log_text, model_problem, quiet_args, satisfies

NAME = "maxsat"
PEERS = ()
SEARCHES = range(7)
UNWEIGHTED_ONLY = (3, 4)        # MSU3 and PartMSU3


def _weight(rng, kind):
    if kind == "int":
        return rng.choice([1, 1, 2, 3, 5, 8, 13])
    if kind == "unit":
        return 1
    if kind == "frac":
        return rng.choice([0.5, 1.25, 2.75, 0.1, 3.3, 0.05, round(rng.uniform(0.01, 9.99), 2)])
    if kind == "big31":
        return rng.choice([2 ** 31 - 1, 2 ** 31, 2 ** 31 + 7, 2 ** 31 - 2, 1, 3])
    if kind == "big40":
        return rng.choice([2 ** 40, 2 ** 40 + 3, 2 ** 40 - 1, 2 ** 39, 1, 7])
    if kind == "mixed":
        return rng.choice([2 ** 33 + 1, 0.5, 1, 3.25])
    raise ValueError(kind)


def generate(rng):
    n = rng.randint(1, 7) if rng.random() < 0.9 else rng.randint(8, 11)
    kind = rng.choice(["int", "unit", "frac", "equal", "big31", "big40", "mixed"])
    equal = rng.choice([0.001, 0.3, 0.05, 2.5]) if kind == "equal" else None
    weight = (lambda: equal) if equal is not None else (lambda: _weight(rng, kind))
    lit = lambda: rng.choice((-1, 1)) * rng.randint(1, n)
    hard = []
    if rng.random() < 0.7:
        hard = [[lit() for _ in range(rng.randint(1, 3))] for _ in range(rng.randint(1, 2 * n))]
    soft = []
    for _ in range(rng.randint(1, 8 if n <= 7 else 16)):
        r = rng.random()
        if r < 0.35:
            l = lit()
            soft.append([weight(), [l]])
            if rng.random() < 0.4:
                soft.append([weight(), [-l if rng.random() < 0.5 else l]])   # opposite or repeated unit
        elif r < 0.5 and soft:
            soft.append([weight(), list(rng.choice(soft)[1])])                # a repeated soft clause
        elif r < 0.56:
            soft.append([weight(), []])                                       # an empty soft clause
        else:
            soft.append([weight(), [lit() for _ in range(rng.randint(2, 3))]])
    used = max([abs(l) for c in hard for l in c] + [abs(l) for _, c in soft for l in c] + [1])
    n = max(n, used)
    case = {"n": n, "hard": hard, "soft": soft, "cdst": rng.random() < 0.3, "form": rng.choice(["top", "h", "ph"]),
            "script": _script(rng), "script_searches": rng.sample([0, 1, 2, 5, 6], 2)}
    # the last draw: a share of the cases has its weights at the edges instead
    return edge.maybe_edge(rng, _rest) or case


def _rest(rng):
    """The fields of an edge case beside its clauses and weights."""
    return {"cdst": rng.random() < 0.3, "form": rng.choice(["top", "h", "ph"]), "script": _script(rng),
            "script_searches": rng.sample([0, 1, 2, 5, 6], 2), "digits": rng.choice([None, None, 1, 3, 10])}


SECOND = "buvsrilceagphtmGSQTVdDMLHUR"      # P passes the check but has no technique: 101 by design


def _script(rng):
    """A technique script for the preprocessor: 'first#second' with bracketed groups."""
    first = "".join(rng.sample("busU", rng.randint(1, 3)))
    parts = []
    for _ in range(rng.randint(1, 3)):
        letters = "".join(rng.choice(SECOND) for _ in range(rng.randint(1, 5)))
        parts.append("[%s]" % letters if rng.random() < 0.6 else letters)
    return "[%s]#%s" % (first, "".join(parts)) if rng.random() < 0.5 else "%s#%s" % (first, "".join(parts))


def variants(case):
    out = ["alg%d/%s/%s" % (a, "pre" if p else "plain", r) for a in SEARCHES for p in (False, True)
           for r in ("storage", "file")]
    out += ["alg%d/script/file" % a for a in case.get("script_searches", [])]
    if edge.is_edge(case):
        out += ["alg0/own/file", "alg2/own/file"]     # the solver's own WCNF reader
    out += ["alg%d/warm/storage" % a for a in SEARCHES]
    out += ["alg%d/opts/%s" % (a, r) for a, r in option_searches(case)]
    if not edge.is_edge(case) and len(case["soft"]) >= 2:
        out += ["alg%d/grow/storage" % a for a in case["script_searches"]]
    return out


# Search options that no other draw of the fuzz sets (route_weights draws CBLIN's strategies, the weight
# strategy and the encodings): the preprocessor's reconstruction and minimisation in CBLIN, incremental and
# re-initialised varying resolution, the core-guided phase's time limit, the iteration time factor and the
# timer restart, WBO's symmetry breaking and its limit, PartMSU3's merge strategies and graphs, and the
# cardinality and PB encodings. None of them may change an optimum; an option set is drawn per case and
# search from a generator seeded by the case's clauses, so the other draws of every seed stay as they were.
OPTION_TABLE = {"msat.preprocess_use": ["true", "false"], "msat.preprocess_reconstruct": ["true", "false"],
                "msat.preprocess_minimize": ["true", "false"], "msat.preprocess_min_strategy": [0, 1, 2],
                "msat.core_g_inc_var_resolut": ["true", "false"], "msat.core_g_reinit_solver": ["true", "false"],
                "msat.core_g_var_resolution": ["true", "false"], "msat.core_g_var_resolution_cg": ["true", "false"],
                "msat.core_g_relax_stratific": ["true", "false"], "msat.core_g_linear_strategy": [0, 1, 2, 3],
                "msat.core_g_phase_limit": [-1, 0, 0.001], "msat.iter_exp_time_factor": [0.0, 1.0, 5.0],
                "msat.reset_timer_init_search": ["true", "false"], "msat.wbo_symmetry": ["true", "false"],
                "msat.wbo_symmetry_limit": [0, 1, 3], "msat.wbo_weight_strategy": [0, 1, 2],
                "msat.partition_strategy": [0, 1, 2], "msat.graph_type": [0, 1, 2],
                "msat.linear_search_bmo": ["true", "false"], "msat.pb_encoding": [0, 1, 2],
                "msat.cardinality_encoding": [0, 1, 2]}


def _option_rng(case, tag):
    return random.Random("%s|%d|%r|%r" % (tag, case["n"], case["hard"], case["soft"]))


def option_searches(case):
    """[(search, route)] of the option-set checks: three searches, each from a storage or a file."""
    rng = _option_rng(case, "searches")
    return [(a, rng.choice(["storage", "file"])) for a in rng.sample(list(SEARCHES), 3)]


def option_set(case, search):
    rng = _option_rng(case, "options%d" % search)
    out = {k: v[rng.randrange(len(v))] for k, v in sorted(OPTION_TABLE.items()) if rng.random() < 0.5}
    if search in (3, 4, 5, 6):
        # MSU3, PartMSU3 and OLL encode incrementally, which only the totalizer does (refused otherwise)
        out.pop("msat.cardinality_encoding", None)
    return out


def solve_grown(case, search, folder):
    """[(soft clauses solved, status, model)] of two runs on one manager: the storage with the first half of
    the soft clauses, then with the rest added to it."""
    half = len(case["soft"]) // 2
    m = ze.manager()
    if not m.init(quiet_args(folder, **params(case, search, None))):
        raise RuntimeError("init failed")
    out = []
    try:
        first = dict(case, soft=case["soft"][:half])
        s = storage_of(first)
        m.set_cnf_storage(s)
        for k in range(2):
            if k:
                for w, c in case["soft"][half:]:
                    s.add_soft_clause(list(c), float(w))
                s.set_clause_count(len(case["hard"]) + sum(1 for w, _ in case["soft"] if w > 0))
            status = m.run()
            w = m.get_witness_data(ze.algorithm_type.msat)
            out.append((case["soft"][:half] if k == 0 else case["soft"], status,
                        list(w.get_witness()) if w is not None else []))
        return out
    finally:
        m.stop()


def check_grown(case, search, folder):
    for k, (soft, status, model) in enumerate(solve_grown(case, search, folder)):
        soft = [(w, c) for w, c in soft if w > 0]
        what = "run %d (%d soft clauses)" % (k + 1, len(soft))
        if search in UNWEIGHTED_ONLY and any(exact(w) != 1 for w, _ in soft):
            if status == 101:
                continue                # weighted input refused by MSU3/PartMSU3
        best = optimum(case["n"], case["hard"], soft)
        if best is None:
            if status != 20:
                return DISAGREE, "%s: status %s, brute force: the hard clauses are unsatisfiable" % (what, status)
            continue
        if status != 30:
            return DISAGREE, "%s: status %s, brute force: optimum %s" % (what, status, _dec(best))
        problem = model_problem(model, case["n"])
        if problem:
            return DISAGREE, "%s: %s" % (what, problem)
        if not satisfies(model, case["hard"]):
            return DISAGREE, "%s: the model %s falsifies a hard clause" % (what, model)
        cost = cost_of(soft, model)
        if cost != best:
            return DISAGREE, "%s: the model costs %s, the optimum is %s" % (what, _dec(cost), _dec(best))
    return AGREE, ""


def prefatory_set(case):
    """Warm values for some declared variables (from a generator seeded by the case's clauses)."""
    rng = random.Random("prefatory|%d|%r|%r" % (case["n"], case["hard"], case["soft"]))
    vs = rng.sample(range(1, case["n"] + 1), rng.randint(1, case["n"]))
    return [rng.choice((-1, 1)) * v for v in vs]


def exact(w):
    """The weight the solver takes: a fractional float stands for its shortest decimal text (0.1 is 1/10),
    a whole one for its value (2.0 ** 60 is 2^60, not the 1152921504606847000 of its shortest text)."""
    if isinstance(w, float):
        return Fraction(int(w)) if w.is_integer() else Fraction(repr(w))
    return Fraction(w)


def cost_of(soft, model):
    true = set(model)
    return sum((exact(w) for w, c in soft if not any(l in true for l in c)), Fraction(0))


def optimum(n, hard, soft):
    best = None
    for bits in itertools.product((1, -1), repeat=n):
        model = [b * (v + 1) for v, b in enumerate(bits)]
        if satisfies(model, hard):
            c = cost_of(soft, model)
            best = c if best is None or c < best else best
    return best


def stated(case, route):
    """(hard clauses, soft [weight, clause]) as the route's input states them."""
    # a file's reader leaves a line of weight 0 out (with a warning), a
    # storage's count takes positive weights only: neither is a soft clause
    if edge.is_edge(case):
        hard, soft = edge.effective(case, route == "storage" or case["form"] == "top")
        return hard, [(w, c) for w, c in soft if w > 0]
    return case["hard"], [(w, c) for w, c in case["soft"] if w > 0]


def oracle(case, folder):
    # an empty soft clause costs its weight on both routes
    out = {}
    for route in ("file", "storage"):
        hard, soft = stated(case, route)
        best = optimum(case["n"], hard, soft)
        out[route] = None if best is None else str(best)
    return out


def _num(w):
    return repr(w) if isinstance(w, float) else str(w)


def wcnf_text(case):
    n, hard, soft = case["n"], case["hard"], case["soft"]
    total = sum(exact(w) for w, _ in soft)
    if case["form"] == "top":
        top = math.floor(total) + 1 if case.get("top") is None else case["top"]
        lines = ["p wcnf %d %d %s" % (n, len(hard) + len(soft), _num(top))]
        hard_w = case.get("hard_w") or [top] * len(hard)
        lines += ["%s %s" % (_num(w), " ".join(map(str, c + [0]))) for w, c in zip(hard_w, hard)]
    else:
        lines = ["p wcnf %d %d" % (n, len(hard) + len(soft))] if case["form"] == "ph" else []
        lines += ["h %s" % " ".join(map(str, c + [0])) for c in hard]
    lines += ["%s %s" % (_num(w), " ".join(map(str, c + [0]))) for w, c in soft]
    return "\n".join(lines) + "\n"


def storage_of(case):
    s = ze.wcnf_storage()
    count = 0
    for c in case["hard"]:
        s.add_hard_clause(list(c))
        count += 1
    for w, c in case["soft"]:
        s.add_soft_clause(list(c), float(w))
        count += 1 if w > 0 else 0
    s.set_variable_count(case["n"])
    s.set_clause_count(count)
    if case.get("top") is not None:
        s.set_weight_limit(case["top"])
    return s


TIME_LIMIT = 10     # seconds a search may take


def params(case, search, pre):
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search,
         "msat.use_c_solver": "true" if case["cdst"] else "false", "msat.global_time_limit": TIME_LIMIT}
    if pre == "warm":
        p["msat.prefatory_use"] = p["cdst.prefatory_use"] = "true"
    elif pre and pre != "own":
        p["msat.preprocess_use"] = "true"
    if pre == "own":
        p["msat.univ_wcnf_parser_use"] = "false"
    if case.get("digits"):
        p["msat.weight_scale_level"] = case["digits"]
    if pre == "script":
        p["msat.preprocess_techniques"] = case["script"]
    p.update(case.get("extra_params") or {})     # search options a route draws for some checks
    return p


def solve(case, search, pre, route, folder):
    m = ze.manager()
    if not m.init(quiet_args(folder, **params(case, search, pre))):
        raise RuntimeError("init failed")
    try:
        if route == "file":
            path = os.path.join(folder, "case.wcnf")
            with open(path, "w") as f:
                f.write(wcnf_text(case))
            m.set_cnf_file(path)
        else:
            s = storage_of(case)
            if pre == "warm":
                s.add_prefatory_values(prefatory_set(case))
            m.set_cnf_storage(s)
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        if w is None:
            return status, [], None
        return status, list(w.get_witness()), w.get_optimum_value()
    finally:
        m.stop()


def all_integral(soft):
    return all(exact(w).denominator == 1 for w, _ in soft)


def check(case, variant, expected, folder):
    import tempfile
    folder = tempfile.mkdtemp(dir=folder)       # a log of this check alone
    alg, pre, route = variant.split("/")
    search = int(alg[3:])
    if pre == "grow":
        return check_grown(case, search, folder)
    if pre == "opts":
        options = option_set(case, search)
        verdict, detail = check(dict(case, extra_params=options), "%s/optset/%s" % (alg, route), expected, folder)
        if verdict == DISAGREE and options.get("msat.pb_encoding") == 0:
            # the documented refusals of the sequential weight counter
            if "Overflow in the Encoding" in detail:
                return REFUSED, "weights beyond the sequential weight counter's 2^31 - 1 refused"
            if "The sequential weight counter would hold" in detail:
                return REFUSED, "a sequential weight counter too large to build refused"
        return verdict, detail
    if pre == "optset":
        pre = False
    hard, soft = stated(case, route)
    best = expected[route]
    status, model, value = solve(case, search, pre if pre in ("script", "own", "warm") else pre == "pre", route,
                                  folder)
    if pre == "own" and status == 101 and _decimal_weights(case) and "takes whole weights only" in log_text(folder):
        return REFUSED, "fractional weights refused by the solver's own reader (whole weights only)"
    if route == "storage" and not hard and not soft and status == 101:
        return REFUSED, "a storage without clauses is refused (its soft clauses are all empty)"
    if status == 101 and sum(exact(w) for w, _ in soft) > COST_MAX and any(
            m in log_text(folder) for m in BEYOND_COST):
        return REFUSED, "soft weights summing beyond 2^63 - 1 refused"
    # A storage's weights are scaled (and weighted or not) over all its soft clauses, also those at or
    # above its weight limit, which are hard; a file's hard lines are no soft clauses.
    weighed = [(w, c) for w, c in case["soft"] if w > 0] if route == "storage" else soft
    if search in UNWEIGHTED_ONLY and any(exact(w) != 1 for w, _ in weighed):
        if status == 101 and "does not support weighted" in log_text(folder):
            return REFUSED, "weighted input refused by MSU3/PartMSU3"
        if status == 101:
            return DISAGREE, "status 101 for weighted input, but not the documented refusal: " + \
                _errors(folder)
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, brute force: the hard clauses are "
                                                 "unsatisfiable" % status)
    best = Fraction(best)
    if status != 30:
        return DISAGREE, "status %s, brute force: optimum %s%s%s" % (status, _dec(best), _errors(folder),
                                                                   _script_used_the_limit(status, pre, folder))
    # A file in the newer form has no header: it declares only the variables of the clauses it reads (not
    # those of lines of weight 0, which the reader leaves out).
    declared = case["n"]
    if route == "file" and case["form"] not in ("top", "ph"):
        declared = max([abs(l) for _, c in soft for l in c] + [abs(l) for c in hard for l in c] + [0])
    problem = model_problem(model, declared)
    if problem:
        return DISAGREE, problem
    if not satisfies(model, hard):
        return DISAGREE, "the model %s falsifies a hard clause" % model
    cost = cost_of(soft, model)
    scale = ROUNDED.search(log_text(folder))
    if scale:
        return _check_rounded(case["n"], hard, soft, model, value, float(scale.group(1)), cost, best)
    if cost != best:
        return DISAGREE, "the model costs %s, the optimum is %s (get_optimum_value %r)" % (_dec(cost), _dec(best),
                                                                                         value)
    if all_integral(weighed):
        if value != cost:
            return DISAGREE, "get_optimum_value %r, the model costs %s" % (value, cost)
    elif cost == 0:
        if value != 0:
            return DISAGREE, "get_optimum_value %r, the model costs 0" % value
    else:
        k = math.log10(float(Fraction(value) / cost)) if value and value > 0 else None
        if k is None or abs(k - round(k)) > 1e-9:
            return DISAGREE, "get_optimum_value %r is no power-of-ten scaling of the cost %s" % (value, _dec(cost))
    return AGREE, ""


COST_MAX = 2 ** 63 - 1
# the refusals of weights whose sum no signed 64-bit cost holds (a top above it, beyond 2^64, is no number)
BEYOND_COST = ("does not fit the signed 64-bit cost", "the top weight is incorrect", "invalid top weight",
               "the weight does not fit 64 bits")
ROUNDED = re.compile(r"no exact integer scaling: scaled by ([-+0-9.e]+) and rounded")


def _check_rounded(n, hard, soft, model, value, g, cost, best):
    """The answer to weights the solver rounded at the scale g (as its log says):
    optimal for the rounded weights, and their cost as the value."""
    whole = [(edge.rounded(w, g), c) for w, c in soft]
    rbest = optimum(n, hard, whole)
    rcost = cost_of(whole, model)
    if rcost != rbest:
        return DISAGREE, "weights rounded at the scale %g: the model costs %s of them, their optimum is %s " \
            "(exact: the model costs %s, the optimum is %s)" % (g, rcost, rbest, _dec(cost), _dec(best))
    if value != rcost:
        return DISAGREE, "weights rounded at the scale %g: get_optimum_value %r, the model costs %s of them" % (
            g, value, rcost)
    return AGREE, "weights rounded at the scale %g (exact: the model costs %s, the optimum is %s)" % (
        g, _dec(cost), _dec(best))


def _decimal_weights(case):
    """True when the WCNF text writes a weight in decimal form (2.0, 0.5, 1e-06), which the solver's own
    reader, taking whole weights only, refuses."""
    lines = wcnf_text(case).splitlines()
    return any(("." in l.split()[0] or "e" in l.split()[0]) for l in lines if l and l[0] not in "ph")


def _dec(f):
    return str(f) if f.denominator == 1 else "%s (%.10g)" % (f, float(f))


def _errors(folder):
    lines = [l for l in log_text(folder).splitlines() if "ERROR" in l or "rror" in l]
    return ("; log: " + " | ".join(l[-160:] for l in lines[:3])) if lines else ""


def _script_used_the_limit(status, pre, folder):
    """A note when a time-out came from the preprocessor spending the whole limit."""
    m = re.search(r"Preprocessing duration = ([0-9.]+) \(sec\)", log_text(folder))
    if status == 102 and pre == "script" and m and float(m.group(1)) >= 0.9 * TIME_LIMIT:
        return "; the preprocessor's script took the whole time limit"
    return ""


def known(case, variant, detail):
    # Models lacking declared variables, WCNF files with an empty soft clause refused and MSU3 refusing
    # repeated unit-weight soft clauses were once known here; each is mended, and any status 101 of
    # MSU3/PartMSU3 beside the documented refusal of weighted input is a disagreement of check.
    return None


def family(case, variant, detail):
    if variant.endswith("/file") and any(not c for _, c in case["soft"]) and "get_optimum_value" in detail:
        return "get_optimum_value leaves out the weight of empty soft clauses (WCNF file)"
    return None


def reproducer(case, variant, expected, detail):
    alg, pre, route = variant.split("/")
    search = int(alg[3:])
    if pre == "opts":
        case, pre = dict(case, extra_params=option_set(case, search)), "plain"
    if pre == "grow":
        return "\n".join([
            "# run from the repository's root: the two runs of bench/fuzz/route_maxsat.solve_grown",
            "import tempfile", "from bench.fuzz import route_maxsat", "case = %r" % case,
            "# ours: %s" % detail.replace("\n", " "),
            "for soft, status, model in route_maxsat.solve_grown(case, %d, tempfile.mkdtemp()):" % search,
            "    soft = [(w, c) for w, c in soft if w > 0]",
            "    print(len(soft), 'soft clauses: status', status, 'cost', route_maxsat.cost_of(soft, model),",
            "          'optimum', route_maxsat.optimum(case['n'], case['hard'], soft))"]) + "\n"
    p = {k: str(v) for k, v in params(case, search, pre if pre in ("script", "own", "warm") else
                                       pre == "pre").items()}
    lines = ["import os, tempfile", "import palvex.zelkor_engine as ze", "",
             "n = %d" % case["n"], "hard = %r" % case["hard"], "soft = %r   # [weight, clause]" % case["soft"],
             "# brute-force optimum (%s route): %s" % (route, expected[route] if expected else None),
             "# as the input states them (weights at or above a top are hard): hard %r, soft %r"
             % stated(case, route),
             "# ours: %s" % detail.replace("\n", " "), "folder = tempfile.mkdtemp()",
             "args = {'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder}",
             "args.update(%r)" % p, "m = ze.manager()", "m.init(args)"]
    if route == "file":
        lines += ["text = %r" % wcnf_text(case), "path = os.path.join(folder, 'case.wcnf')",
                  "open(path, 'w').write(text)", "m.set_cnf_file(path)"]
    else:
        lines += ["s = ze.wcnf_storage()", "for c in hard:", "    s.add_hard_clause(c)", "for w, c in soft:",
                  "    s.add_soft_clause(c, float(w))", "s.set_variable_count(n)",
                  "s.set_clause_count(len(hard) + sum(1 for w, c in soft if w > 0))"]
        if case.get("top") is not None:
            lines += ["s.set_weight_limit(%r)   # soft weights at or above it are hard" % case["top"]]
        if pre == "warm":
            lines += ["s.add_prefatory_values(%r)" % prefatory_set(case)]
        lines += ["m.set_cnf_storage(s)"]
    lines += ["status = m.run()", "w = m.get_witness_data(ze.algorithm_type.msat)",
              "model = list(w.get_witness())", "true = set(model)",
              "cost = sum(w for w, c in soft if %snot any(l in true for l in c))" % ("" if route == "file" else
                                                                                     "c and w > 0 and "),
              "print('status', status, 'model', model, 'value', w.get_optimum_value(), 'model cost', cost)",
              "print('hard clauses hold:', all(any(l in true for l in c) for c in hard))", "m.stop()"]
    return "\n".join(lines) + "\n"
