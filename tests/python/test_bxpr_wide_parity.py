"""A parity node expands into 2^n clauses (Tseitin form, CNF, DNF): an expansion
the machine's memory cannot hold is refused with MemoryError before it starts,
instead of taking every byte there is; a smaller one answers as before. Each
case runs in a child interpreter whose address space is bounded, so a run-away
expansion fails there rather than on the machine."""
import json
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent("""
    import json, resource, sys, time
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
    import palvex.zelkor_engine as ze
    b = ze.bxpr
    n, call = int(sys.argv[1]), sys.argv[2]
    ctx = b.Context()
    xs = [ctx.get_var("x%d" % i) for i in range(n)]
    e = b.xor_(xs)
    calls = {"sat": lambda: e.sat(), "to_cnf": lambda: e.to_cnf(), "to_dnf": lambda: e.to_dnf(),
             "tseytin": lambda: e.tseytin(b.Context(), "a"), "xnor_sat": lambda: b.xnor(xs).sat()}
    start = time.perf_counter()
    try:
        r = calls[call]()
        answer = "ok"
        if call in ("sat", "xnor_sat"):
            ok, point = r
            odd = sum(1 for v in xs if point.get(v) is not None and point[v].kind == b.Kind.ONE) % 2
            answer = "ok" if ok and len(point) == n and odd == (call == "sat") else "wrong %s" % r
    except MemoryError:
        answer = "MemoryError"
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"answer": answer, "seconds": time.perf_counter() - start, "peak_kb": peak_kb}))
""")


def run_child(n, call):
    done = subprocess.run([sys.executable, "-c", CHILD, str(n), call], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("call", ["sat", "to_cnf", "to_dnf", "tseytin", "xnor_sat"])
def test_an_expansion_beyond_memory_is_refused_at_once(call):
    # 2^40 clauses: no machine holds them; the refusal comes before any of them is built.
    got = run_child(40, call)
    assert got["answer"] == "MemoryError"
    assert got["seconds"] < 5
    assert got["peak_kb"] < 400 * 1024


@pytest.mark.parametrize("call", ["sat", "to_cnf", "tseytin", "xnor_sat"])
def test_a_parity_expansion_that_fits_still_answers(call):
    # 2^12 clauses, far inside any machine: the answer stands, its parity checked.
    assert run_child(12, call)["answer"] == "ok"
