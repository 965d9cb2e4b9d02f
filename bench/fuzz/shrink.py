"""Greedy shrinking of a linear-model case (routes lp, mip, iis, writers):

    python -m bench.fuzz.shrink --route lp --seed 7 --case 2833 --check file-lp/default --prefix "ours: status"

Rows, entries, bounds, costs, integrality and unused columns are dropped and
coefficients simplified one at a time while the check still disagrees with a
detail that starts with the prefix; the smallest case is printed with its
reproducer."""
import argparse
import copy
import math
import tempfile

from bench.fuzz import routes
from bench.fuzz.worker import make_case

INF = math.inf


def candidates(case):
    for k in range(len(case["rows"])):
        c = copy.deepcopy(case)
        del c["rows"][k]
        yield c
    for k, row in enumerate(case["rows"]):
        for j in list(row[2]):
            c = copy.deepcopy(case)
            del c["rows"][k][2][j]
            if c["rows"][k][2]:
                yield c
    for k, row in enumerate(case["rows"]):
        for j, v in row[2].items():
            simpler = ([1.0 if v > 0 else -1.0] if abs(v) != 1 else []) + ([float(round(v))] if v != round(v) else [])
            for w in simpler:
                if w not in (v, 0):
                    c = copy.deepcopy(case)
                    c["rows"][k][2][j] = w
                    yield c
    for j in range(case["n"]):
        for side, inf in (("lower", -INF), ("upper", INF)):
            if case[side][j] != inf:
                c = copy.deepcopy(case)
                c[side][j] = inf
                yield c
        if case["cost"][j]:
            c = copy.deepcopy(case)
            c["cost"][j] = 0.0
            yield c
        if case["integer"][j] and not (case.get("semi") and case["semi"][j]):
            c = copy.deepcopy(case)
            c["integer"][j] = False
            yield c
    if case.get("offset"):
        c = copy.deepcopy(case)
        c["offset"] = 0.0
        yield c
    for j in range(case["n"]):
        if case["n"] > 1 and not case["cost"][j] and all(str(j) not in r[2] for r in case["rows"]):
            c = copy.deepcopy(case)
            for key in ("cost", "lower", "upper", "integer", "semi"):
                if key in c:
                    del c[key][j]
            c["n"] -= 1
            for r in c["rows"]:
                r[2] = {str(int(k) - 1 if int(k) > j else int(k)): v for k, v in r[2].items()}
            yield c


def shrink(route, case, variant, prefix, folder, limit=2000):
    mod = routes.get(route)

    def bad(c):
        try:
            verdict, detail = mod.check(c, variant, mod.oracle(c, folder), folder)
        except Exception:
            return False
        return verdict == "disagree" and detail.startswith(prefix)

    if not bad(case):
        raise SystemExit("the case does not disagree with that prefix")
    tries, changed = 0, True
    while changed and tries < limit:
        changed = False
        for c in getattr(mod, "candidates", candidates)(case):
            tries += 1
            if bad(c):
                case, changed = c, True
                break
    return case


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--route", required=True, choices=["lp", "mip", "iis", "writers", "qp"])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--case", type=int, required=True)
    ap.add_argument("--check", required=True, help="the variant, e.g. passModel/default")
    ap.add_argument("--prefix", default="", help="the start of the disagreement's detail to keep")
    a = ap.parse_args(argv)
    folder = tempfile.mkdtemp(prefix="palvex-shrink-")
    mod = routes.get(a.route)
    case = shrink(a.route, make_case(a.route, a.seed, a.case), a.check, a.prefix, folder)
    expected = mod.oracle(case, folder)
    verdict, detail = mod.check(case, a.check, expected, folder)
    print(case)
    print(verdict, detail)
    print(mod.reproducer(case, a.check, expected, detail))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
