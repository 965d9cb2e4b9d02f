"""Differential fuzz of palvex's Python routes.

    python -m bench.fuzz --route lp --seed 1 --cases 500 [--out DIR] [--jobs 4]
    python bench/fuzz/run_fuzz.py --route all --cases 50

Cases are drawn from a generator seeded by (route, seed, case index), so a
case is named by those three and redrawn exactly.  Each route runs in worker
processes of `--chunk` cases; a worker that crashes or stays silent for
`--timeout` seconds is recorded as a disagreement of the check it had begun,
and a new worker goes on after that check.  The summary gives per route the
cases, the checks and how many agreed, disagreed (faults already known marked),
were refused as documented or split the peers; every disagreement becomes a
standalone script in the output folder (a fresh temporary folder by default).
"""
import argparse
import collections
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import routes  # noqa: E402
from bench.fuzz.common import have  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402


def _reader(stream, q):
    for line in stream:
        q.put(line)
    q.put(None)


def run_chunk(route, seed, start, count, scratch, timeout, python=sys.executable):
    """Result records of cases start..start+count-1; crashes and hangs included."""
    results = []
    index, skip = start, 0
    end = start + count
    while index < end:
        err_path = os.path.join(scratch, "worker-%s-%d-%d.err" % (route, seed, index))
        with open(err_path, "w") as err:
            proc = subprocess.Popen([python, "-m", "bench.fuzz.worker", "--route", route, "--seed", str(seed),
                                     "--start", str(index), "--count", str(end - index), "--skip-variants",
                                     str(skip), "--scratch", scratch], stdout=subprocess.PIPE, stderr=err,
                                    text=True, cwd=ROOT, start_new_session=True)
        q = queue.Queue()
        threading.Thread(target=_reader, args=(proc.stdout, q), daemon=True).start()
        begun, last_index, done, hung = None, index - 1, False, False
        while True:
            try:
                line = q.get(timeout=timeout)
            except queue.Empty:
                hung = True
                os.killpg(proc.pid, signal.SIGKILL)
                break
            if line is None:
                break
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            kind = rec.get("kind")
            if kind == "begin":
                begun = rec
            elif kind == "result":
                rec["route"], rec["seed"] = route, seed
                results.append(rec)
                begun, last_index = None, rec["index"]
            elif kind == "oracle-error":
                results.append({"route": route, "seed": seed, "index": rec["index"], "variant": "oracle",
                                "verdict": "refused", "detail": "oracle failed: " + rec["detail"][-300:],
                                "known": None, "expected": None})
                last_index = rec["index"]
            elif kind == "done":
                done = True
        proc.wait()
        if done:
            break
        with open(err_path, errors="replace") as f:
            tail = f.read()[-600:]
        what = "hang: no answer within %g s" % timeout if hung else "crash: exit %s" % proc.returncode
        if begun is not None:
            results.append({"route": route, "seed": seed, "index": begun["index"], "variant": begun["variant"],
                            "verdict": "disagree", "detail": what + "\n" + tail, "known": None, "expected": None})
            index, skip = begun["index"], begun["position"] + 1
        else:
            bad = last_index + 1
            results.append({"route": route, "seed": seed, "index": bad, "variant": "oracle", "verdict": "disagree",
                            "detail": what + " outside a check\n" + tail, "known": None, "expected": None})
            index, skip = bad + 1, 0
    return results


def reproducer_path(out, rec):
    variant = re.sub(r"[^A-Za-z0-9_.-]+", "_", rec["variant"])
    return os.path.join(out, rec["route"], "%s-s%d-c%d-%s.py" % (rec["route"], rec["seed"], rec["index"], variant))


def write_reproducer(out, rec):
    mod = routes.get(rec["route"])
    case = make_case(rec["route"], rec["seed"], rec["index"])
    expected = rec.get("expected")
    try:
        expected = json.loads(expected) if expected is not None else None
    except ValueError:
        pass
    path = reproducer_path(out, rec)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    head = ('"""Fuzz disagreement: route %s, seed %d, case %d, check %s%s.\n\n%s\n"""\n'
            % (rec["route"], rec["seed"], rec["index"], rec["variant"],
               " (known: %s)" % rec["known"] if rec.get("known") else "", rec["detail"].replace('"""', "'''")))
    try:
        body = mod.reproducer(case, rec["variant"], expected, rec["detail"]) if rec["variant"] != "oracle" else \
            "case = %r\n" % (case,)
    except Exception as e:  # the case is still written
        body = "case = %r\n# no reproducer: %s\n" % (case, e)
    with open(path, "w") as f:
        f.write(head + body)
    return path


def summarise(records, cases):
    table = collections.OrderedDict()
    for route, n in cases.items():
        table[route] = {"cases": n, "checks": 0, "agree": 0, "disagree": 0, "known": 0, "new": 0, "refused": 0,
                        "peer-split": 0, "bad_cases": set(), "labels": collections.Counter(),
                        "families": collections.Counter()}
    for r in records:
        t = table[r["route"]]
        t["checks"] += 1
        t[r["verdict"]] = t.get(r["verdict"], 0) + 1
        if r["verdict"] == "disagree":
            t["bad_cases"].add(r["index"])
            if r.get("known"):
                t["known"] += 1
                t["labels"][r["known"]] += 1
            else:
                t["new"] += 1
                t["families"][r.get("family") or "unsorted"] += 1
    return table


def print_summary(table, out, file=sys.stdout):
    print("%-8s %6s %7s %7s %9s %6s %6s %8s %6s" % ("route", "cases", "checks", "agreed", "disagreed", "known",
                                                   "new", "refused", "split"), file=file)
    for route, t in table.items():
        print("%-8s %6d %7d %7d %9d %6d %6d %8d %6d" % (route, t["cases"], t["checks"], t["agree"], t["disagree"],
                                                       t["known"], t["new"], t["refused"], t["peer-split"]),
              file=file)
    for route, t in table.items():
        for label, n in t["labels"].most_common():
            print("  %s: known fault %r: %d checks" % (route, label, n), file=file)
        for label, n in t["families"].most_common():
            print("  %s: NEW %r: %d checks" % (route, label, n), file=file)
    print("reproducers in", out, file=file)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--route", action="append", help="a route (repeatable) or 'all': " + ", ".join(routes.NAMES))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100, help="cases per route")
    ap.add_argument("--first", type=int, default=0, help="index of the first case")
    ap.add_argument("--out", help="folder for the reproducers (default: a fresh temporary folder)")
    ap.add_argument("--jobs", type=int, default=2, help="worker processes at once (at most 4)")
    ap.add_argument("--chunk", type=int, default=50, help="cases per worker process")
    ap.add_argument("--timeout", type=float, default=90.0, help="seconds a check may stay silent")
    ap.add_argument("--json", help="write every result record to this file")
    a = ap.parse_args(argv)
    names = routes.NAMES if not a.route or "all" in a.route else a.route
    for n in names:
        if n not in routes.MODULES:
            ap.error("unknown route %s" % n)
    jobs = max(1, min(4, a.jobs))
    out = a.out or tempfile.mkdtemp(prefix="palvex-fuzz-")
    os.makedirs(out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="palvex-fuzz-scratch-")
    tasks, cases = [], collections.OrderedDict()
    for n in names:
        missing = have(*routes.get(n).PEERS)
        if missing:
            print("route %s skipped: %s not installed" % (n, ", ".join(missing)))
            continue
        count = a.cases
        if len(names) > 1:
            # a route of many runs per case (a chain of solves) takes a smaller share of a mixed run
            count = max(1, int(round(a.cases * getattr(routes.get(n), "ALL_SHARE", 1.0))))
        cases[n] = count
        for s in range(a.first, a.first + count, a.chunk):
            tasks.append((n, a.seed, s, min(a.chunk, a.first + count - s)))
    t0 = time.time()
    records = []
    with ThreadPoolExecutor(jobs) as pool:
        for res in pool.map(lambda t: run_chunk(t[0], t[1], t[2], t[3], scratch, a.timeout), tasks):
            records += res
    for r in records:
        if r["verdict"] == "disagree":
            r["reproducer"] = write_reproducer(out, r)
    if a.json:
        with open(a.json, "w") as f:
            json.dump(records, f, indent=1)
    table = summarise(records, cases)
    print_summary(table, out)
    print("%.1f s" % (time.time() - t0))
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
