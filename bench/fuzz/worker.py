"""One worker process: runs cases start..start+count-1 of a route and writes a
JSON line per event to standard output ("begin" before each check, "result"
after it), so the parent names the check that crashed or hung the process."""
import argparse
import json
import random
import shutil
import sys
import tempfile
import traceback

from bench.fuzz import routes


def case_rng(route, seed, index):
    return random.Random("%s:%d:%d" % (route, seed, index))


def make_case(route, seed, index):
    return routes.get(route).generate(case_rng(route, seed, index))


def emit(**record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--route", required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--start", type=int, required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--skip-variants", type=int, default=0, help="variants of the first case already done")
    ap.add_argument("--scratch", required=True)
    a = ap.parse_args(argv)
    mod = routes.get(a.route)
    for index in range(a.start, a.start + a.count):
        case = make_case(a.route, a.seed, index)
        folder = tempfile.mkdtemp(dir=a.scratch)
        try:
            try:
                expected = mod.oracle(case, folder)
            except Exception:
                emit(kind="oracle-error", index=index, detail=traceback.format_exc(limit=3))
                continue
            names = mod.variants(case)
            first = a.skip_variants if index == a.start else 0
            for k, variant in enumerate(names):
                if k < first:
                    continue
                emit(kind="begin", index=index, variant=variant, position=k)
                try:
                    verdict, detail = mod.check(case, variant, expected, folder)
                except Exception as e:   # an exception our route did not document is a finding
                    verdict, detail = "disagree", "raised %s: %s" % (type(e).__name__, str(e)[:300])
                label = mod.known(case, variant, detail) if verdict == "disagree" else None
                family = getattr(mod, "family", None)
                family = family(case, variant, detail) if family and verdict == "disagree" and not label else None
                emit(kind="result", index=index, variant=variant, position=k, verdict=verdict,
                     detail=detail[:2000], known=label, family=family, expected=_text(expected))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    emit(kind="done")
    return 0


def _text(expected):
    try:
        s = json.dumps(expected)
    except TypeError:
        s = repr(expected)
    return s[:2000]


if __name__ == "__main__":
    raise SystemExit(main())
