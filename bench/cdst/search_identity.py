#!/usr/bin/env python3
"""Compares the search of two cdst builds over a conflict-limited run: each
file is run by both builds' cdst_limit_run (bench/cdst/limit_run.cpp) with
the same conflict limit and options, and the status, conflicts, decisions and
propagations they print must be equal ("same"); beside them the CPU seconds
and propagations per second of each build and their ratio. Any difference
makes the exit code 1. --pair runs the two builds at the same time (one core
each), so that both see the same machine load.

Usage: search_identity.py <base cdst_limit_run> <new cdst_limit_run> <conflicts>
       <dir-or-files...> [--pair] [--opt key=value ...]
Example:
  search_identity.py /tmp/base/cdst_limit_run build/skbuild/bench/omsat/cdst_limit_run 20000 /tmp/ind"""
import os
import re
import subprocess
import sys

LINE = re.compile(r"^s (-?\d+) conflicts (\d+) decisions (\d+) propagations (\d+) seconds ([\d.]+)")


def parse_run(out):
    """(status, conflicts, decisions, propagations) and seconds of a limit run's
    first line; (None, message) when the run printed none (a file it refused)."""
    text, err = out
    m = LINE.match(text)
    if not m:
        return None, (err.strip().splitlines() or ["no output"])[-1]
    return tuple(int(m.group(k)) for k in range(1, 5)), float(m.group(5))


def start(binary, path, conflicts, opts):
    return subprocess.Popen([binary, path, str(conflicts)] + opts, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def main(argv):
    pair = "--pair" in argv
    argv = [a for a in argv if a != "--pair"]
    opts = []
    while "--opt" in argv:
        k = argv.index("--opt")
        opts.append(argv[k + 1])
        del argv[k:k + 2]
    if len(argv) < 4:
        print(__doc__)
        return 2
    base, new, conflicts = argv[0], argv[1], int(argv[2])
    files = []
    for a in argv[3:]:
        if os.path.isdir(a):
            files += sorted(os.path.join(a, f) for f in os.listdir(a) if f.endswith(".cnf"))
        else:
            files.append(a)
    print(f"{conflicts} conflicts, options: {' '.join(opts) or 'defaults'}")
    print(f"{'instance':28} {'conflicts':>9} {'decisions':>9} {'props':>10} "
          f"{'base s':>7} {'new s':>7} {'base p/s':>9} {'new p/s':>9} {'new/base':>8}  search")
    differ = 0
    tb = tn = 0.0
    for path in files:
        if pair:
            pb, pn = start(base, path, conflicts, opts), start(new, path, conflicts, opts)
            ob, on = pb.communicate(), pn.communicate()
        else:
            ob = start(base, path, conflicts, opts).communicate()
            on = start(new, path, conflicts, opts).communicate()
        cb, sb = parse_run(ob)
        cn, sn = parse_run(on)
        if cb is None or cn is None:
            # both refusing the file alike is no difference
            same = cb is None and cn is None and sb == sn
            differ += not same
            print(f"{os.path.basename(path):28} no search: base: {sb if cb is None else 'ran'}; "
                  f"new: {sn if cn is None else 'ran'}" + ("" if same else "  DIFFERS"))
            continue
        same = cb == cn
        differ += not same
        tb += sb
        tn += sn
        rate = lambda c, s: c[3] / s if s > 0 else 0.0
        print(f"{os.path.basename(path):28} {cn[1]:9} {cn[2]:9} {cn[3]:10} {sb:7.2f} {sn:7.2f} "
              f"{rate(cb, sb) / 1e6:8.2f}M {rate(cn, sn) / 1e6:8.2f}M {sn / sb if sb else 0:8.3f}  "
              + ("same" if same else f"DIFFERS base {cb} new {cn}"))
    print(f"total seconds base {tb:.2f} new {tn:.2f} ratio {tn / tb if tb else 0:.3f}; "
          f"{len(files) - differ} of {len(files)} searches the same")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
