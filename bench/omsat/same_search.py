#!/usr/bin/env python3
"""Two builds of msat_run on the same MaxSAT files: the same search, and its cost.

  python3 bench/omsat/same_search.py --old OLD_BINARY --new NEW_BINARY [--rounds 2] FILE...

Runs the default search (CBLIN on cdst) of both builds on every file, the two
builds alternated in each round so that both see the same load, and checks
that the log (with its timing and memory lines removed and the clock prefix
of each line cut), the result line and the model are byte-identical. Prints
per file and build the least user+system CPU seconds over the rounds and,
when a build prints "LUCKYTRACE ... tot=SECONDS" lines on its error stream,
the least seconds of the lucky-phase tries. Exits 1 when a file's search
differs between the builds.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402  (as_soft: plain CNF files as all-soft WCNF)

CLOCK = re.compile(r"^\(\d+:\d+:[0-9.]+\)")
# Lines whose numbers are measured, not computed.
MEASURED = re.compile(r"\((ms|mks)\)|RAM|Total time|search time =|parsing time|duration")
LUCKY = re.compile(r"^LUCKYTRACE .*tot=([0-9.]+)", re.M)


def one_run(binary, path, timeout):
    """(normalised log, result and model text, CPU seconds, lucky seconds or None)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen([binary, path, "1", "1", str(timeout)], stdout=out, stderr=err)
        _, _, usage = os.wait4(p.pid, 0)
        out.seek(0)
        err.seek(0)
        log = out.read().decode(errors="replace")
        tail = err.read().decode(errors="replace")
    lines = [CLOCK.sub("", l) for l in log.splitlines()]
    lines = [l for l in lines if not MEASURED.search(l)]
    answer = [l for l in tail.splitlines() if l.startswith("MODEL")]
    result = re.search(r"RESULT (\d+) (-?\d+)", tail)
    answer.insert(0, result.group(0) if result else "RESULT none")
    lucky = [float(x) for x in LUCKY.findall(tail)]
    return "\n".join(lines), "\n".join(answer), usage.ru_utime + usage.ru_stime, max(lucky) if lucky else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--old", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    scratch = tempfile.TemporaryDirectory(prefix="same_search_")
    differ = 0
    print("%-48s %9s %9s %9s %9s %6s" % ("file", "cpu old", "cpu new", "lucky old", "lucky new", "same"))
    for f in args.files:
        path = run_bench.as_soft(f, scratch.name)
        best = {"old": [None, None], "new": [None, None]}
        seen = {}
        for r in range(args.rounds):
            order = ["old", "new"] if r % 2 == 0 else ["new", "old"]
            for tag in order:
                log, answer, cpu, lucky = one_run(getattr(args, tag), path, args.timeout)
                seen.setdefault(tag, (log, answer))
                if (log, answer) != seen[tag]:
                    print("  %s: %s gives a different search from one round to the next" % (f, tag))
                b = best[tag]
                b[0] = cpu if b[0] is None else min(b[0], cpu)
                if lucky is not None:
                    b[1] = lucky if b[1] is None else min(b[1], lucky)
        same = seen["old"] == seen["new"]
        differ += not same
        fmt = lambda x: "%9.2f" % x if x is not None else "%9s" % "-"
        print("%-48s %s %s %s %s %6s" % (os.path.basename(f)[:48], fmt(best["old"][0]), fmt(best["new"][0]),
                                         fmt(best["old"][1]), fmt(best["new"][1]), "yes" if same else "NO"),
              flush=True)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
