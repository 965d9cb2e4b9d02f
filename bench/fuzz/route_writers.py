"""The model writers: a random LP or MIP passed to Tarvos is written as free
MPS, fixed MPS and LP, and each file is read by glpsol, clp, cbc and our own
readModel; every reader must reach the optimum of the model (recomputed here
from the reader's point, which is checked against the original model)."""
import os
import re

from palvex.zelkor_engine import tarvos

from bench.fuzz import peers, route_lp, route_semi
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT

INF = float("inf")
from bench.fuzz.route_lp import OPTION_SETS, PeerTimeout, by_pass_model, generate_model, new_solver, peer_budget, \
    peer_oracle, run_solver, tolerance_only_feasibility

NAME = "writers"
PEERS = ("clp", "cbc", "glpsol")
OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
FORMATS = {"mps-free": ("mps", True), "mps-fixed": ("mps", False), "lp": ("lp", True)}


def generate(rng):
    model = generate_model(rng, rng.random() < 0.4)
    # drawn after the model: the other cases of a seed stay as they were
    if any(model["integer"]) and rng.random() < route_semi.SHARE:
        route_semi.add_semi(rng, model)
    return model


def _plain_oracle(model, folder):
    return peer_oracle(model, folder, True)


def variants(case):
    if route_semi.is_semi(case):
        return route_semi.writers_variants(case)
    mip = any(case["integer"])
    out = []
    for fmt in FORMATS:
        readers = ["ours", "glpsol", "cbc"] + ([] if mip else ["clp"])
        out += ["%s/%s" % (fmt, r) for r in readers]
    return out


def oracle(case, folder):
    try:
        if route_semi.is_semi(case):
            return route_semi.oracle(case, folder, _plain_oracle)
        return peer_oracle(case, folder, any(case["integer"]))
    except PeerTimeout as e:     # a peer searching for ever (as on the lp route) leaves no oracle
        return {"peers": {}, "consensus": None, "refused": str(e)}


def write(case, fmt, folder):
    ext, free = FORMATS[fmt]
    s, st = by_pass_model(case, {})
    s.setOptionValue("mps_parser_type_free", free)
    path = os.path.join(folder, "written-%s.%s" % (fmt, ext))
    st = s.writeModel(path)
    return path, st


def mps_layout_flag(path):
    """glpsol's option for the layout our writer chose: its first line names it
    (the fixed layout only where every name and number fits its field)."""
    with open(path) as f:
        first = f.readline()
    return "--freemps" if "free" in first.lower() else "--mps"


def read_with(reader, fmt, path, case):
    n = case["n"]
    colmap = peers.x_names if fmt == "lp" else peers.c_names
    if reader == "ours":
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.setOptionValue("time_limit", 20.0)
        s.setOptionValue("mps_parser_type_free", FORMATS[fmt][1])
        st = s.readModel(path)
        if st not in (OK, WARN):
            return "readModel %s" % st.name, None
        word, obj, x = run_solver(s)
        if x is None:
            return word, x
        names = list(s.getLp().col_names_)
        point = [0.0] * n
        for k, name in enumerate(names):      # a reader orders columns as it meets them
            j = colmap(name)
            if j is None or not 0 <= j < n:
                return "readModel gave a column named %r" % name, None
            point[j] = x[k]
        if len(names) != len(x):
            return "readModel gave %d names for %d columns" % (len(names), len(x)), None
        return word, point
    if reader == "glpsol":
        flag = "--lp" if fmt == "lp" else mps_layout_flag(path)
        return peers.glpsol(path, n, flag, ["--nopresol"], colmap=colmap)
    return peers.coin(reader, path, n, colmap=colmap)


def without_lp_constant(path):
    """The path of a copy of an LP file without its objective constant, which glpsol
    does not read (it moves no status and no point), or the path itself when the
    objective holds none."""
    with open(path) as f:
        lines = f.read().split("\n")
    k = next((i for i, l in enumerate(lines) if l.strip().lower() in ("st", "s.t.", "subject to", "such that")),
             None)
    if k is not None and k > 0:
        # the constant ends the objective: the last term before the rows, a number with no name
        m = re.match(r"^(.*\S)\s+([+-]\s*[0-9][0-9.eE+-]*)\s*$", lines[k - 1])
        if m:
            lines[k - 1] = m.group(1)
            path = path + ".noconst.lp"
            with open(path, "w") as f:
                f.write("\n".join(lines))
    return path


def exact_file_status(path, n, flag, colmap):
    """(status, point) of glpsol's exact (rational) simplex on a file as it stands
    (an LP file's objective constant dropped)."""
    if flag == "--lp":
        path = without_lp_constant(path)
    try:
        with peer_budget():
            return peers.glpsol(path, n, flag, ["--exact"], colmap=colmap)
    except PeerTimeout:
        return "timeout", None


def printed_digits_explain(case, x, got, best):
    """A peer's solution file prints about eight significant digits: at a point far out on an
    optimal face (values like 1e10 whose objective terms cancel) the objective recomputed from it
    carries their rounding. True when that rounding can account for the gap to the optimum."""
    magnitude = sum(abs(c * v) for c, v in zip(case["cost"], x))
    return abs(got - best) <= 1e-7 * magnitude


def semi_unbounded_exactly(case, folder):
    """Whether a model with semi-variables is unbounded in exact arithmetic. Our solver's
    point of the model with a zero objective picks a piece (each semi-variable 0 or within
    its bounds): a plain MIP of rational data. When glpsol --exact finds that piece's LP
    with its integers fixed at the point feasible and its relaxation unbounded, the piece
    is unbounded (its integer points' hull has the relaxation's recession cone), and so is
    the model, of which the piece is a part."""
    s, st = route_semi.pass_model(dict(case, cost=[0.0] * case["n"], offset=0.0), {}, new_solver)
    if st != OK:
        return False
    word, _, x = run_solver(s)
    if word != "optimal" or route_semi.semi_violation(case, x):
        return False
    piece = dict(case, lower=list(case["lower"]), upper=list(case["upper"]),
                 integer=[k in (1, 3) for k in route_semi.integrality(case)])   # 2: semi-continuous
    piece.pop("semi", None)
    for j, kind in enumerate(case["semi"]):
        if kind and abs(x[j]) <= 1e-6 * (1 + abs(x[j])):
            piece["lower"][j] = piece["upper"][j] = 0.0
    try:
        status = route_lp.exact_lp_with_integers_fixed(piece, x, folder, "semi-piece")[0]
        if status not in ("optimal", "unbounded"):
            return False
        return route_lp.exact_status(dict(piece, integer=[False] * piece["n"]), folder) == "unbounded"
    except PeerTimeout:
        return False


def exact_settles_ours(case, fmt, path, status, x, folder):
    """Our reader's answer (status, x) on our own file of an LP where the peers'
    consensus is another: glpsol's exact simplex on the model (the oracle's own
    LP file) and on our file must both find our status, and for an optimum our
    point must meet the model with the exact optimum's objective. (Peers with a
    dual tolerance take a ray of slope 1e-3 along a column scaled by 1e5 as no
    descent.) The text of that finding, or None."""
    if any(case["integer"]) or status not in ("optimal", "infeasible", "unbounded"):
        return None
    if status == "optimal" and (x is None or peers.violation(case, x, 1e-6)):
        return None
    try:
        with peer_budget():
            on_model, value = route_lp.exact_optimum(case, folder, "exact-model.lp")
    except PeerTimeout:
        return None
    if on_model != status:
        return None
    if status == "optimal" and abs(peers.objective(case, x) - value) > 1e-6 * max(1.0, abs(value)) + 1e-7:
        return None
    flag = "--lp" if fmt == "lp" else mps_layout_flag(path)
    on_file, fx = exact_file_status(path, case["n"], flag, peers.x_names if fmt == "lp" else peers.c_names)
    if on_file != status:
        return None
    if status == "optimal" and (fx is None or abs(peers.objective(case, fx) - value) >
                                1e-6 * max(1.0, abs(value)) + 1e-7):
        return None
    return "glpsol --exact on the model and on our file: %s%s, as ours" % (
        status, "" if status != "optimal" else " %r" % value)


def check(case, variant, expected, folder):
    fmt, reader = variant.split("/")
    if expected.get("refused"):
        return REFUSED, "oracle failed: %s" % expected["refused"]
    if route_semi.is_semi(case):
        try:
            verdict, detail = route_semi.writers_check(case, variant, expected, folder, new_solver, run_solver,
                                                       OPTION_SETS, _plain_oracle)
            if verdict == DISAGREE and detail.startswith("ours: unbounded;") and semi_unbounded_exactly(case, folder):
                return SPLIT, detail + "; glpsol --exact: our feasible point's piece is exactly feasible and its " \
                                       "relaxation unbounded, so the model is unbounded"
            return verdict, detail
        except PeerTimeout as e:
            return REFUSED, "oracle failed: %s" % e
    own_file = expected["peers"]    # each peer's answer on the oracle's own LP file
    cons = expected["consensus"]
    if cons is None:
        # the peers apart on the oracle's own file: the exact simplex (an LP) or the rational
        # branch and bound (a MIP) decides where it can, once per model
        if "exact" not in expected:
            if any(case["integer"]):
                status, value = route_lp.exact_mip_optimum(case["sense"], case["cost"], case["lower"],
                                                           case["upper"], case["integer"], case["rows"],
                                                           case["offset"], budget=route_lp.SPLIT_EXACT_BUDGET)
                expected["exact"] = None if status is None else (status, value)
            else:
                expected["exact"] = route_lp.exact_lp_answer(case, folder)
        if expected["exact"] is None:
            return SPLIT, "peers on our own LP file: %s" % expected["peers"]
        expected = dict(expected, peers={"exact (peers %s)" % expected["peers"]: list(expected["exact"])},
                        consensus=expected["exact"])
        cons = expected["consensus"]
    want, best = cons
    path, st = write(case, fmt, folder)
    if st not in (OK, WARN):
        return DISAGREE, "writeModel answered %s" % st.name
    status, x = read_with(reader, fmt, path, case)
    if reader == "glpsol" and fmt == "lp" and status == "error" and case["offset"]:
        # glpsol reads no LP objective constant: it reads the file without it (the
        # objective is recomputed from its point with the model's offset below)
        stripped = without_lp_constant(path)
        if stripped == path:
            return DISAGREE, "glpsol refuses our LP file, and its objective holds no constant"
        status, x = read_with(reader, fmt, stripped, case)
    if reader == "glpsol" and fmt == "lp" and status == "error":
        if all(r[0] == -INF and r[1] == INF for r in case["rows"]):
            return REFUSED, "glpsol reads no LP file without rows"
    if reader != "ours" and status == "crash":
        return SPLIT, "%s failed an assertion of its own" % reader
    if reader != "ours" and status != "optimal" and status != want and \
            own_file.get(reader, ("",))[0] == status:
        # the peer reads our file as it reads the oracle's own: the files agree, the peers do not
        return SPLIT, "%s answers %s on the oracle's own LP file as well" % (reader, status)
    if reader == "glpsol" and status.startswith("integer undefined") and want != "optimal":
        return SPLIT, "glpsol leaves a MIP without a bounded relaxation undecided"
    if reader != "ours" and status in ("unbounded", "infeasible") and want in ("unbounded", "infeasible"):
        # the peers do not always tell the two apart on a file; settle by feasibility as for the oracle
        if status == want or status == "infeasible" or any(case["integer"]):
            return AGREE, ""
        # a peer calling an infeasible LP unbounded: the exact simplex on the same file tells whether
        # the file holds the infeasible LP
        flag = "--lp" if fmt == "lp" else mps_layout_flag(path)
        exact, _ = exact_file_status(path, case["n"], flag, peers.x_names if fmt == "lp" else peers.c_names)
        if exact == want:
            return SPLIT, "%s on our %s file: %s; glpsol --exact on that file: %s, as expected" % (
                reader, fmt, status, exact)
        return DISAGREE, "%s on our %s file: %s; expected %s" % (reader, fmt, status, want)
    if reader == "ours" and status == "inf-or-unb" and want in ("unbounded", "infeasible"):
        return AGREE, ""
    if reader == "ours" and status == "infeasible" and want == "unbounded" and any(case["integer"]) and \
            tolerance_only_feasibility(case, folder):
        return SPLIT, "peers: unbounded on points that are only tolerance-feasible (glpsol --exact, integers fixed)"
    broken = peers.violation(case, x, 1e-5) if reader != "ours" and status == "optimal" else None
    if broken and want != "optimal":
        return SPLIT, "%s on our %s file: optimal at a point that breaks the model (%s); expected %s" % (
            reader, fmt, broken, want)
    if status != want and reader != "ours" and not any(case["integer"]):
        # the exact simplex reads the same file: when it finds what the oracle found, the file holds the model
        flag = "--lp" if fmt == "lp" else mps_layout_flag(path)
        exact, ex = exact_file_status(path, case["n"], flag, peers.x_names if fmt == "lp" else peers.c_names)
        if exact == want and (want != "optimal" or (
                not peers.violation(case, ex, 1e-5) and
                abs(peers.objective(case, ex) - best) <= 1e-6 * max(1.0, abs(best)) + 1e-7)):
            return SPLIT, "%s on our %s file: %s; glpsol --exact on that file: %s, as expected" % (
                reader, fmt, status, exact)
    if status != want and reader != "ours" and any(case["integer"]):
        # no exact MIP solver reads the file: when the other peer finds on it what the oracle
        # found, at a point that meets the model, the file holds the model
        other = "glpsol" if reader != "glpsol" else "cbc"
        try:
            with peer_budget():
                found, ox = read_with(other, fmt, path, case)
        except PeerTimeout:
            found, ox = "timeout", None
        if found == want and (want != "optimal" or (
                not peers.violation(case, ox, 1e-5) and
                abs(peers.objective(case, ox) - best) <= 1e-4 * max(1.0, abs(best)) + 1e-7)):
            return SPLIT, "%s on our %s file: %s; %s on that file: %s, as expected" % (reader, fmt, status, other,
                                                                                      found)
    if status != want and reader == "ours":
        settled = exact_settles_ours(case, fmt, path, status, x, folder)
        if settled:
            return SPLIT, "ours on our %s file: %s; peers: %s%s; %s" % (
                fmt, status, want, "" if best is None else " %r" % best, settled)
    if status != want:
        return DISAGREE, "%s on our %s file: %s; expected %s%s" % (reader, fmt, status, want,
                                                                   "" if best is None else " %r" % best)
    if want != "optimal":
        return AGREE, ""
    bad = peers.violation(case, x, 1e-5)
    if bad and reader != "ours" and expected["peers"].get(reader, ("",))[0] == "bad-point":
        # the same peer gives a point that breaks the model on the oracle's own LP file too
        return SPLIT, "%s breaks the model on the oracle's own file as well: %s" % (reader, bad)
    if bad:
        return DISAGREE, "%s on our %s file: its point breaks the model: %s" % (reader, fmt, bad)
    got = peers.objective(case, x)
    values = [v[1] for v in expected["peers"].values() if v[0] == "optimal"]
    tol = 1e-4 if any(case["integer"]) else 1e-6 if reader == "ours" else 1e-5
    if all(abs(got - b) > tol * max(1.0, abs(b)) + 1e-7 for b in values) and not min(values) <= got <= max(values):
        own = own_file.get(reader)
        if reader != "ours" and own and own[0] == "optimal" and own[1] is not None and \
                abs(got - own[1]) <= tol * max(1.0, abs(own[1])) + 1e-7:
            # the peer reaches the same optimum on the oracle's own LP file: the files agree, the peers do not
            return SPLIT, "%s on our %s file: optimum %r, as on the oracle's own LP file; expected %s" % (
                reader, fmt, got, values)
        if reader != "ours" and not any(case["integer"]) and printed_digits_explain(case, x, got, best):
            flag = "--lp" if fmt == "lp" else mps_layout_flag(path)
            exact, ex = exact_file_status(path, case["n"], flag, peers.x_names if fmt == "lp" else peers.c_names)
            if exact == "optimal" and abs(peers.objective(case, ex) - best) <= 1e-6 * max(1.0, abs(best)) + 1e-7:
                return SPLIT, "%s on our %s file: its printed point of huge values gives %r; glpsol --exact on " \
                              "that file: %r, as expected" % (reader, fmt, got, peers.objective(case, ex))
        if reader != "ours" and any(case["integer"]):
            # no exact MIP solver reads the file: when the other peer reaches the oracle's
            # optimum on it, at a point that meets the model, the file holds the model
            other = "glpsol" if reader != "glpsol" else "cbc"
            try:
                with peer_budget():
                    found, ox = read_with(other, fmt, path, case)
            except PeerTimeout:
                found, ox = "timeout", None
            if found == "optimal" and not peers.violation(case, ox, 1e-5) and \
                    abs(peers.objective(case, ox) - best) <= tol * max(1.0, abs(best)) + 1e-7:
                return SPLIT, "%s on our %s file: optimum %r (its point); %s on that file: %r, as expected" % (
                    reader, fmt, got, other, peers.objective(case, ox))
        return DISAGREE, "%s on our %s file: optimum %r (its point); expected %s" % (reader, fmt, got, values)
    return AGREE, ""


def known(case, variant, detail):
    if variant.startswith("mps-fixed/glpsol") and ("error" in detail or "positions" in detail):
        return "MPS fixed files glpsol refuses"
    if route_semi.is_semi(case) and variant.endswith("/ours") and \
            "the rest is our point's tolerance violation" in detail:
        # the file is read back as the model; the search on it may gain through a bound
        # held within the feasibility tolerance, as the other routes' semi-variable checks allow
        return "MIP optimum better than the exact one by the tolerance violation of our point"
    return None


def family(case, variant, detail):
    if route_semi.is_semi(case):
        return route_semi.family(case, variant, detail)
    fmt, reader = variant.split("/")
    if fmt == "mps-fixed" and reader == "ours" and "readModel kError" in detail:
        return "fixed MPS reader refuses COLUMNS entries of a second N row (our writer's free rows)"
    if fmt == "lp" and reader == "glpsol" and "error" in detail and not any(case["cost"]):
        return "LP writer: an all-zero objective written as an empty 'obj:' line glpsol refuses"
    if "optimal" in detail and "unbounded" in detail and any(case["integer"]):
        return "an unbounded MIP answered optimal"
    return None


def reproducer(case, variant, expected, detail):
    if route_semi.is_semi(case):
        return route_semi.reproducer(case, variant, expected, detail)
    from bench.fuzz.route_lp import lp_reproducer
    fmt, reader = variant.split("/")
    ext, free = FORMATS[fmt]
    text = lp_reproducer(case, "passModel/default", expected, detail, any(case["integer"]))
    text = text.split("print('run'")[0]
    lines = ["s.setOptionValue('mps_parser_type_free', %r)" % free,
             "path = os.path.join(tempfile.mkdtemp(), 'written.%s')" % ext,
             "print('writeModel', s.writeModel(path))", "print(open(path).read())"]
    if reader == "ours":
        lines += ["r = tarvos.LinearSolver(); r.setOptionValue('output_flag', False)",
                  "r.setOptionValue('mps_parser_type_free', %r)" % free, "print('readModel', r.readModel(path))",
                  "r.run(); print(r.modelStatusToString(r.getModelStatus()), r.getInfo().objective_function_value)"]
    elif reader == "glpsol":
        flag = "'--lp'" if fmt == "lp" else "'--freemps' if 'free' in open(path).readline().lower() else '--mps'"
        lines += ["import subprocess", "print(subprocess.run(['glpsol', %s, path], capture_output=True, text=True)"
                  ".stdout)" % flag]
    else:
        lines += ["import subprocess", "print(subprocess.run([%r, path, '-solve'], capture_output=True, "
                  "text=True).stdout)" % reader]
    lines.append("# a maximisation is written to MPS as the minimisation of the negated objective")
    return text + "\n".join(lines) + "\n"
