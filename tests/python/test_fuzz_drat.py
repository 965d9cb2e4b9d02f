"""The fuzz's forward checker of clausal proofs (bench/fuzz/drat.py), which judges ksat's proof files on
the sat route: it accepts a proof ksat writes, and refuses lemmas that are neither RUP nor RAT, a proof
that stops before the empty clause and a proof of a satisfiable formula."""
import os
import sys

import palvex.zelkor_engine as ze
from conftest import quiet_args

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import drat  # noqa: E402

# three pigeons in two holes
PIGEONS = [[1, 2], [3, 4], [5, 6], [-1, -3], [-1, -5], [-3, -5], [-2, -4], [-2, -6], [-4, -6]]


def ksat_proof(folder, clauses, n):
    proof = os.path.join(str(folder), "p.drat")
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"ksat.algorithm_enable": "true", "cdst.algorithm_enable": "false",
                                        "ksat.proof_use": "true", "ksat.proof_file": proof}))
    s = ze.cnf_storage()
    for c in clauses:
        s.add_clause(c)
    s.set_variable_count(n)
    s.set_clause_count(len(clauses))
    m.set_cnf_storage(s)
    assert m.run() == 20
    m.stop()
    with open(proof, "rb") as f:
        return f.read()


def test_a_proof_ksat_writes_refutes_the_formula(tmp_path):
    steps = drat.read_proof(ksat_proof(tmp_path, PIGEONS, 6))
    assert steps and drat.check(PIGEONS, steps) is None


def test_text_and_binary_forms_read_alike():
    text = b"1 -2 0\nd 3 4 0\n0\n"
    binary = bytes([ord("a"), 2, 5, 0, ord("d"), 6, 8, 0, ord("a"), 0])
    assert drat.read_proof(text) == drat.read_proof(binary) == [("a", [1, -2]), ("d", [3, 4]), ("a", [])]


def test_bad_proofs_are_refused():
    # a lemma the clauses do not imply, though the empty clause follows from it
    assert "neither RUP nor RAT" in drat.check([[1, 2], [-1, 2]], [("a", [-2]), ("a", [])])
    # the formula is unsatisfiable, but the proof ends before unit propagation reaches a conflict
    assert "without the empty clause" in drat.check(PIGEONS, [("d", [1, 2])])
    # a satisfiable formula has no refutation
    assert drat.check([[1, 2], [-1]], [("a", [])]) is not None
    # a blocked (RAT) lemma on a fresh variable passes
    assert drat.check([[1], [-1]], [("a", [7]), ("a", [])]) is None
