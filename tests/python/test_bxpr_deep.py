"""Deeply nested bxpr expressions: every walk a Python caller can start either
answers or raises RecursionError, and building and dropping a million levels
works. Each case runs in a child interpreter, which a stack overflow would kill."""
import json
import subprocess
import sys
import textwrap

import pytest

PRELUDE = textwrap.dedent("""
    import json, sys, threading
    import palvex.zelkor_engine as ze
    b = ze.bxpr
    ctx = b.Context()
    xs = [ctx.get_var("x%d" % i) for i in range(4)]

    def chain(n):
        e = xs[0]
        for i in range(n):
            e = (e | xs[1 + i % 3]) if i % 2 == 0 else (e & xs[1 + i % 3])
        return e

    def attempt(f):
        try:
            f()
            return "ok"
        except RecursionError as error:
            return "RecursionError" if "nested" in str(error) else "other RecursionError"
        except Exception as error:
            return type(error).__name__
""")

# The walks on a million-level expression: the iterative ones answer, the
# recursive ones are refused before they start.
WALKS = {
    "str": "str(e)", "repr": "repr(e)", "bytes": "bytes(e)", "to_string": "e.to_string('')",
    "to_dot": "e.to_dot('g')", "depth": "e.depth()", "size": "e.size()", "is_cnf": "e.is_cnf()",
    "simplify": "e.simplify()", "to_cnf": "e.to_cnf()", "to_dnf": "e.to_dnf()", "to_nnf": "e.to_nnf()",
    "to_binop": "e.to_binop()", "to_latop": "e.to_latop()", "to_posop": "e.to_posop()",
    "tseytin": "e.tseytin(ctx, 'a')", "compose": "e.compose({xs[0]: xs[1]})",
    "restrict": "e.restrict({xs[0]: b.one()})", "restrict2": "e.restrict2([xs[0]], [b.one()])",
    "sat": "e.sat()", "equiv": "xs[0].equiv(e)", "expand": "e.expand([xs[1]])",
    "sat_iter": "b.sat_iter(e)", "cf_iter": "b.cf_iter(e, [xs[1]])", "and_s": "b.and_s([e, xs[1]])",
    "ite_s": "b.ite_s(xs[1], e, xs[2])", "Array.simplify": "b.Array([e]).simplify()",
    "Array.str": "str(b.Array([e]))",
    "dfs_iter": "b.dfs_iter(e).next()",
}
ANSWERING = {"dfs_iter"}


def run(body, timeout=240):
    done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_a_million_levels_are_built_dropped_and_walked_or_refused():
    got = run("""
        e = chain(10 ** 6)
        out = {name: attempt(lambda code=code: eval(code)) for name, code in %r.items()}
        out["support value"] = sorted(str(v) for v in e.support()) == ["x0", "x1", "x2", "x3"]
        del e
        e = chain(10 ** 4)   # built again after the first was dropped
        out["again"] = e.depth() == 10 ** 4
        e = None
        print(json.dumps(out))
    """ % WALKS)
    want = {name: "ok" if name in ANSWERING else "RecursionError" for name in WALKS}
    want["support value"] = want["again"] = True
    assert got == want


def test_the_limit_follows_the_stack_of_the_calling_thread():
    # A thread with a small stack is refused a walk the main thread performs,
    # and still performs a shallower one; the text is the library's.
    got = run("""
        e = chain(3000)
        small = chain(300)
        out = {"main": attempt(lambda: str(e)), "main tseytin": attempt(lambda: e.tseytin(ctx, "a"))}
        def worker():
            out["thread"] = attempt(lambda: str(e))
            out["thread small"] = str(small)
        threading.stack_size(512 * 1024)
        t = threading.Thread(target=worker)
        t.start()
        t.join()
        out["text"] = out["thread small"] == str(small) and str(small).startswith("And(Or(And(Or(")
        del out["thread small"]
        print(json.dumps(out))
    """)
    assert got == {"main": "ok", "main tseytin": "ok", "thread": "RecursionError", "text": True}
