"""The SAT algorithms under the manager, from Python: DIMACS files and
storages built in Python, answers checked against minisat and every model
against the clauses."""
import os
import random
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, quiet_args

SOLVERS = [ze.algorithm_type.cdst, ze.algorithm_type.glcs]


def read_dimacs(path):
    nvars, clauses, cur = 0, [], []
    with open(path) as f:
        for line in f:
            s = line.strip()
            if not s or s[0] in "c%":
                if s[:1] == "%":
                    break
                continue
            if s[0] == "p":
                nvars = int(s.split()[2])
                continue
            for tok in s.split():
                v = int(tok)
                if v == 0:
                    clauses.append(cur)
                    cur = []
                else:
                    cur.append(v)
    return nvars, clauses


def minisat_status(path, tmp_path):
    r = subprocess.run(["/usr/bin/minisat", path, str(tmp_path / "minisat.out")], capture_output=True)
    assert r.returncode in (10, 20)
    return r.returncode


def satisfied(witness, clauses):
    true_lits = set(witness)
    return all(any(l in true_lits for l in c) for c in clauses)


def run_one(tmp_path, algorithm, cnf_file=None, storage=None):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"%s.algorithm_enable" % algorithm.name: "true"}))
    if cnf_file:
        m.set_cnf_file(cnf_file)
    if storage is not None:
        m.set_cnf_storage(storage)
    result = m.run()
    w = m.get_witness_data(algorithm)
    status, witness = int(w.get_res_status()), list(w.get_witness())
    m.stop()
    return result, status, witness


FILES = [
    "sat/aim/aim-100-1_6-yes1-1.cnf",
    "unsat/aim/aim-100-1_6-no-1.cnf",
    "sat/jnh/jnh1.cnf",
    "unsat/jnh/jnh8.cnf",
    "unsat/pigeon-hole/hole6.cnf",
    "unsat/dubois/dubois20.cnf",
]


@pytest.mark.parametrize("algorithm", SOLVERS, ids=lambda a: a.name)
@pytest.mark.parametrize("rel", FILES)
def test_file_answers_agree_with_minisat(tmp_path, algorithm, rel):
    path = os.path.join(DATA_DIR, "sat", rel)
    if not os.path.exists(path):
        pytest.skip("benchmark file missing: " + rel)
    nvars, clauses = read_dimacs(path)
    expected = minisat_status(path, tmp_path)
    result, status, witness = run_one(tmp_path, algorithm, cnf_file=path)
    assert result == expected == status
    if expected == 10:
        assert satisfied(witness, clauses)


def random_3sat(rng, n, m):
    return [[rng.choice((-1, 1)) * v for v in rng.sample(range(1, n + 1), 3)] for _ in range(m)]


@pytest.mark.parametrize("algorithm", SOLVERS, ids=lambda a: a.name)
def test_storages_built_in_python(tmp_path, algorithm):
    rng = random.Random(7)
    seen = set()
    for i in range(12):
        n = rng.randint(8, 30)
        clauses = random_3sat(rng, n, int(4.26 * n))
        s = ze.cnf_storage()
        for c in clauses:
            s.add_clause(c)
        s.set_variable_count(n)
        s.set_clause_count(len(clauses))
        base = str(tmp_path / ("f%d" % i))
        assert s.save_to_file(base, ze.input_data_format.cnf, None)
        expected = minisat_status(base + ".cnf", tmp_path)
        result, status, witness = run_one(tmp_path / ("run%d" % i), algorithm, storage=s)
        assert result == expected == status, i
        if expected == 10:
            assert satisfied(witness, clauses), i
        seen.add(expected)
    assert seen == {10, 20}  # the sample holds both answers
