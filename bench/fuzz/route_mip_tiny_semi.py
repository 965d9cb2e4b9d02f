"""Semi-continuous and semi-integer columns in route_mip_tiny's models: rows
with entries of 1e-8 .. 1e-12 beside ordinary ones, free columns, tiny-only
rows, and one to three columns made semi-variables as the mip route makes
them (route_semi.add_semi). Judged as the mip route judges its semi cases
(route_semi: every way in, the peers on the binary reformulation, our point
held to the semi-variables' own semantics).

Entries at or below small_matrix_value (1e-9), which a model passed or read
drops with a warning (taken by the semi judge for a refusal), are drawn as
1.5e-9 of their sign instead, so the peers and we solve the same model. A row
of tiny entries holds within the absolute MIP feasibility tolerance 1e-6 far
from where it holds exactly, so one class is told apart:

- "tolerance-only feasible": an optimum of ours where the peers find none,
  whose point meets the model within the tolerance while glpsol's exact
  simplex, our integers and semi-variable choices fixed, finds no point
  (reported, not a fault); where it finds one, our answer stands against the
  peers ("peers refuted");
- "worse within the tolerance only": an optimum of ours worse than the
  peers' that is as good as the exact optimum, by the rational branch and
  bound over every choice of the semi-variables (zero, or within their
  bounds; reported, not a fault: the peers' point holds the rows by the
  tolerance only); "tolerance-only better": one better than that exact
  optimum (or on a model without an exact point) whose point meets the
  model within the tolerance (reported, not a fault);
- "peers within the tolerance only": Infeasible where the peers find an
  optimum, on a model exactly infeasible by that branch and bound;
- "tolerance-only unbounded": Unbounded where the peers find no point, on a
  model exactly infeasible that is unbounded with every row side moved out by
  the tolerance (both reported, not faults).

    python -m bench.fuzz.route_mip_tiny_semi --seed 11320 --cases 200 [--jobs 2] [--out FILE]
"""
import itertools
import random
import shutil
import sys
import tempfile
import traceback

from bench.fuzz import common, route_lp, route_mip_tiny, route_semi

INF = float("inf")
TOL = common.MIP_FEASTOL


def generate(rng):
    case = route_mip_tiny.generate(rng)
    for row in case["rows"]:
        for j, a in row[2].items():
            if abs(a) <= 1e-9:
                row[2][j] = 1.5e-9 if a > 0 else -1.5e-9
    route_semi.add_semi(rng, case)
    case["nan"], case["change"] = None, None
    return case


def exact_semi_optimum(case):
    """(status, optimum) of the model, exactly: the best over the semi-variables'
    choices (0, or within their bounds) of exact_mip's rational branch and
    bound; status None when one choice stays undecided."""
    semi = [j for j in range(case["n"]) if case["semi"][j]]
    best, decided, unbounded = None, True, False
    for choice in itertools.product([False, True], repeat=len(semi)):
        lower, upper = list(case["lower"]), list(case["upper"])
        for j, on in zip(semi, choice):
            if not on:
                lower[j] = upper[j] = 0.0
            elif lower[j] > upper[j]:
                break
        else:
            status, value = common.exact_mip_optimum(case["sense"], case["cost"], lower, upper, case["integer"],
                                                     case["rows"])
            if status is None:
                decided = False
            elif status == "unbounded":
                unbounded = True
            elif status == "optimal" and (best is None or case["sense"] * (value - best) < 0):
                best = value
    if unbounded:
        return "unbounded", None
    if not decided:
        return None, None
    return ("optimal", best) if best is not None else ("infeasible", None)


def run_case(args):
    seed, k = args
    route = route_lp.Route("mip")
    case = generate(random.Random("mip-tiny-semi:%d:%d" % (seed, k)))
    folder = tempfile.mkdtemp(prefix="miptinysemi-case-")
    out = []
    try:
        try:
            expected = route.oracle(case, folder)
        except Exception as e:
            return k, case, [("oracle", "oracle-error", "%s: %s" % (type(e).__name__, str(e)[:200]))]
        for variant in route.variants(case):
            try:
                verdict, detail = route.check(case, variant, expected, folder)
            except Exception as e:
                verdict, detail = "disagree", "raised %s: %s" % (type(e).__name__, traceback.format_exc(limit=2)[-300:])
            if verdict == "disagree" and route.known(case, variant, detail):
                verdict = "known"
            if verdict == "disagree" and detail.startswith("ours: optimal (our objective") and \
                    detail.endswith(": infeasible"):
                word, obj, x = route_semi.solve(case, variant, folder, route_lp.new_solver, route_lp.run_solver,
                                                route_lp.OPTION_SETS)
                if word == "optimal" and x is not None and route_semi.semi_violation(case, x) is None:
                    exact = route_semi.exact_with_our_choices(case, x, folder)
                    verdict, detail = ("tolerance-only feasible", detail + " [no exact point at our integers and "
                                       "semi-variable choices]") if exact is None else \
                        ("peers refuted", detail + " [glpsol --exact at our choices: %r]" % exact)
            if verdict == "disagree" and detail.startswith("ours: infeasible;"):
                if exact_semi_optimum(case)[0] == "infeasible":
                    verdict, detail = "peers within the tolerance only", detail + " [exactly infeasible]"
            if verdict == "disagree" and detail.startswith("ours: unbounded;") and detail.endswith(": infeasible"):
                wide = dict(case, rows=[[lo - TOL, up + TOL, co] for lo, up, co in case["rows"]])
                if exact_semi_optimum(case)[0] == "infeasible" and exact_semi_optimum(wide)[0] == "unbounded":
                    verdict, detail = "tolerance-only unbounded", detail + " [exactly infeasible; unbounded with " \
                                                                           "every side moved out by 1e-6]"
            if verdict == "disagree" and detail.startswith("ours: optimal ") and \
                    ("peers: optimal" in detail or "enumeration: optimal" in detail):
                obj = float(detail.split()[2].rstrip(";"))
                status, best = exact_semi_optimum(case)
                if status in ("optimal", "infeasible") and \
                        common.within_gap_of_exact(case["sense"], obj, status, best):
                    better = status == "infeasible" or case["sense"] * (obj - best) < 0
                    word, _, x = route_semi.solve(case, variant, folder, route_lp.new_solver, route_lp.run_solver,
                                                  route_lp.OPTION_SETS)
                    if not better:
                        verdict, detail = "worse within the tolerance only", detail + " [exact optimum %r]" % best
                    elif word == "optimal" and x is not None and route_semi.semi_violation(case, x) is None:
                        verdict, detail = "tolerance-only better", detail + " [exact: %s %r; our point meets the " \
                                                                             "model within the tolerance]" % (
                                                                                 status, best)
            if verdict != "agree":
                out.append((variant, verdict, detail))
        return k, case, out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv=None):
    kinds, a = {}, None
    for a, (k, case, found) in common.run_standalone_route(argv, __doc__, run_case):
        common.write_findings(a, kinds, k, case, found)
    cases = a.cases if a else 0
    print("%d cases, findings: %s; disagreements: %d" % (cases, kinds or "none", kinds.get("disagree", 0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
