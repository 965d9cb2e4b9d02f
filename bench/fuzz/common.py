"""Pieces every route uses: verdicts, quiet managers, a small DPLL, peers on PATH, the MIP
tolerance-answer rule."""
import math
import pathlib
import shutil
import subprocess

AGREE, DISAGREE, REFUSED, SPLIT = "agree", "disagree", "refused", "peer-split"
VERDICTS = (AGREE, DISAGREE, REFUSED, SPLIT)


def have(*binaries):
    """The binaries of the list that are missing from PATH."""
    return [b for b in binaries if shutil.which(b) is None]


QUIET = (("c", "(no)"), ("log_console_enable", "false"), ("log_time", "false"))


def quiet_args(folder, **extra):
    """Manager arguments: no .cfg file, no console output, the log in the folder."""
    return dict(QUIET, log_file_folder=str(folder), **{k: str(v) for k, v in extra.items()})


def stored_clauses(storage):
    """The clauses of a storage's literal stream (each closed by 0)."""
    lits = [storage.get_input_lit(i) for i in range(storage.get_input_lits_count())]
    ends = [k for k, l in enumerate(lits) if l == 0]
    return [lits[a + 1:b] for a, b in zip([-1] + ends, ends)]


def log_text(folder):
    """The text of the manager's log files in the folder."""
    return "".join(p.read_text(encoding="utf-8", errors="replace") for p in sorted(pathlib.Path(folder).glob("*.log")))


def run_msat_file(path, folder, params):
    """Solve the formula file at path with msat under a quiet manager (params as
    quiet_args' extra): (status, witness literals, optimum value or None, log text)."""
    import palvex.zelkor_engine as ze
    m = ze.manager()
    if not m.init(quiet_args(folder, **params)):
        raise RuntimeError("init failed")
    try:
        m.set_cnf_file(path)
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        witness = list(w.get_witness()) if w is not None else []
        value = w.get_optimum_value() if w is not None else None
    finally:
        m.stop()
    return status, witness, value, log_text(folder)


def satisfies(model, clauses):
    true = set(model)
    return all(any(l in true for l in c) for c in clauses)


def model_problem(model, nvars):
    """A text naming what is wrong with a model's shape (a value for each of 1..nvars), or None."""
    seen = {}
    for l in model:
        if l == 0 or abs(l) > nvars:
            return "the model holds the literal %d outside 1..%d" % (l, nvars)
        if abs(l) in seen and seen[abs(l)] != l:
            return "the model gives variable %d both values" % abs(l)
        seen[abs(l)] = l
    missing = [v for v in range(1, nvars + 1) if v not in seen]
    if missing:
        return "the model gives no value to the declared variables %s" % missing[:8]
    return None


def dpll(clauses, fixed):
    """True when the clauses have a model that extends `fixed` (dict var -> bool).

    Plain recursive DPLL with unit propagation: it is used on the small
    encodings of the PB, expression and constraint-text routes only."""
    assign = dict(fixed)

    def search():
        trail = []
        while True:
            unit = branch = None
            for c in clauses:
                free, sat = None, False
                nfree = 0
                for lit in c:
                    v = assign.get(abs(lit))
                    if v is None:
                        nfree += 1
                        free = lit
                    elif v == (lit > 0):
                        sat = True
                        break
                if sat:
                    continue
                if nfree == 0:
                    for var in trail:
                        del assign[var]
                    return False
                if nfree == 1:
                    unit = free
                    break
                if branch is None:
                    branch = free
            if unit is None:
                break
            assign[abs(unit)] = unit > 0
            trail.append(abs(unit))
        if branch is None:
            ok = True
        else:
            ok = False
            for value in (branch > 0, branch < 0):
                assign[abs(branch)] = value
                if search():
                    ok = True
                    break
                del assign[abs(branch)]
        if not ok:
            for var in trail:
                del assign[var]
        return ok

    return search()


def run_peer(cmd, timeout=60, **kw):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return None


def close(a, b, rel=1e-6, abs_tol=1e-6):
    return abs(a - b) <= max(abs_tol, rel * max(abs(a), abs(b)))


# ---- MIP answers that stand on the feasibility tolerance alone ---------------------------------------
#
# A MIP solver holds bounds and rows within an absolute tolerance (option
# mip_feasibility_tolerance, 1e-6), so an optimum of ours may differ from the
# peers' and still be right: a peer's point that holds a row of tiny entries by
# the tolerance only may beat it, or our own point may gain through its
# tolerance violations (1.7e-7 below a bound, through an entry of 1e5, is worth
# 0.017 of a row's activity). Such an answer is a tolerance answer, not a fault,
# when its point meets the model within the tolerance and it is not worse,
# beyond the gap, than the model's exact optimum (or the model has no exact
# point at all). Everything else stays a finding: a point off the model, an
# objective that is not its point's, an optimum worse than the exact one.

MIP_FEASTOL = 1e-6
MIP_GAP_REL, MIP_GAP_ABS = 1e-4, 1e-6
EXACT_BUDGET = 20.0  # seconds for one exact optimum: free integer columns can keep the rational search going


def exact_mip_optimum(sense, cost, lower, upper, integer, rows, offset=0.0, budget=EXACT_BUDGET):
    """(status, optimum) of a MIP by the rational branch and bound of exact_mip:
    rows are (lower, upper, {column: entry}) with integer or text column keys;
    the optimum (offset included) is in the model's own sense (+1 minimise,
    -1 maximise), None
    unless optimal; the status is None when the search does not decide."""
    from bench.fuzz import exact_mip
    model = {"cost": [sense * float(c) for c in cost], "lower": [float(v) for v in lower],
             "upper": [float(v) for v in upper], "integer": [bool(v) for v in integer],
             "rows": [[float(lo), float(up), {int(j): float(a) for j, a in co.items() if a}] for lo, up, co in rows]}
    try:
        answer = exact_mip.solve(model, time_limit=budget)
    except Exception:
        return None, None
    if answer.status == "optimal":
        return "optimal", sense * float(answer.value) + offset
    return (answer.status if answer.status in ("infeasible", "unbounded") else None), None


def within_gap_of_exact(sense, obj, status, best):
    """Whether an optimum obj is a tolerance answer by the exact decision (status,
    best) of the same model: not worse than the exact optimum beyond the gap
    (better is what the tolerance allows), or the model has no exact point."""
    if status == "infeasible":
        return True
    return status == "optimal" and best is not None and \
        sense * (obj - best) <= MIP_GAP_REL * max(1.0, abs(best)) + MIP_GAP_ABS


def mip_tolerance_excess(model, x):
    """(largest excess of x over a bound or row side, largest distance of an
    integer column from an integer) on a model of the routes' form (lower,
    upper, integer, rows of (lower, upper, {column: entry})); row activities
    summed exactly (math.fsum). Both within MIP_FEASTOL: the point holds."""
    if any(v != v for v in x):
        return math.inf, math.inf
    worst = 0.0
    for j, v in enumerate(x):
        worst = max(worst, model["lower"][j] - v, v - model["upper"][j])
    for lo, up, co in model["rows"]:
        act = math.fsum(a * x[int(j)] for j, a in co.items())
        worst = max(worst, lo - act, act - up)
    frac = max([abs(x[j] - round(x[j])) for j in range(len(x)) if model["integer"][j]] or [0.0])
    return float(worst), float(frac)


def run_standalone_route(argv, doc, run_case):
    """The command line of a standalone route: --seed, --cases, --first, --jobs
    and --out. Runs run_case on each (seed, case index), in a pool when --jobs
    is above 1, and yields its results in case order; each finding goes to
    stdout and, with --out, as a JSON line with its case (write_finding).
    Yields (args, result) pairs."""
    import argparse
    import multiprocessing
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--out", help="a JSON line per finding (with the case)")
    a = ap.parse_args(argv)
    a.out_file = open(a.out, "w") if a.out else None
    work = [(a.seed, k) for k in range(a.first, a.first + a.cases)]
    pool = multiprocessing.Pool(a.jobs) if a.jobs > 1 else None
    try:
        for result in (pool.imap(run_case, work, chunksize=2) if pool else map(run_case, work)):
            yield a, result
    finally:
        if pool:
            pool.close()
        if a.out_file:
            a.out_file.close()


def write_findings(a, kinds, k, case, found):
    """Prints a case's findings, counts them by verdict in kinds and writes them
    to the --out file of run_standalone_route."""
    import json
    import sys
    for variant, verdict, detail in found:
        kinds[verdict] = kinds.get(verdict, 0) + 1
        print("case %d %s: %s: %s" % (k, variant, verdict, detail))
        if a.out_file:
            a.out_file.write(json.dumps({"seed": a.seed, "case_index": k, "variant": variant, "verdict": verdict,
                                         "detail": detail, "case": case}) + "\n")
    sys.stdout.flush()
