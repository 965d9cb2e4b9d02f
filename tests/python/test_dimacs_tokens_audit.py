"""DIMACS literal tokens that are no integers: a '-' inside a token or alone,
and a hard prefix without its blank. The framework's reader took them as
other literals ("12-3" as -3, "--1" as -1), as a clause end ("-" as 0) or
lost a literal ("h1 2 0" as the clause 2), and the solvers answered for
another formula. Every route now refuses such a file (101). MaxSAT's own
WCNF reader reads "h1 2 0" as the hard clause 1 2, which it still does."""
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

REFUSED, SAT, UNSAT, OPTIMUM = 101, 10, 20, 30

# (text, whether minisat refuses it too: it reads "1-2" as the two literals 1 and -2)
CNF = {
    "double minus": ("p cnf 2 3\n--1 2 0\n-1 0\n-2 0\n", True),   # was (-1 2): satisfiable
    "minus inside": ("p cnf 2 2\n1-2 0\n2 0\n", False),            # was (-2) beside (2): unsatisfiable
    "lone minus": ("p cnf 2 2\n1 - 2 0\n-1 0\n", True),
    "trailing minus": ("p cnf 2 2\n1 2- 0\n-1 0\n", True),
}

# (text, answer of MaxSAT's own reader)
WCNF = {
    "hard prefix without its blank": ("p wcnf 2 2 10\nh1 2 0\n5 -1 0\n", OPTIMUM),
    "minus inside a soft clause": ("p wcnf 2 2 10\nh 1 2 0\n5 3-1 0\n", REFUSED),
}


def run(tmp_path, path, **params):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{k: str(v) for k, v in params.items()}))
    m.set_cnf_file(str(path))
    status = m.run()
    m.stop()
    return status


def minisat_refuses(path):
    return subprocess.run(["minisat", str(path)], capture_output=True, text=True).returncode not in (10, 20)


@pytest.mark.parametrize("algorithm", ["cdst", "glcs", "ksat"])
@pytest.mark.parametrize("name", list(CNF))
def test_a_malformed_literal_fails_the_read(tmp_path, algorithm, name):
    text, minisat_too = CNF[name]
    path = tmp_path / "f.cnf"
    path.write_text(text)
    assert minisat_refuses(path) == minisat_too
    assert run(tmp_path, path, **{algorithm + ".algorithm_enable": "true"}) == REFUSED


@pytest.mark.parametrize("universal", ["true", "false"])
@pytest.mark.parametrize("name", list(WCNF))
def test_a_malformed_weighted_line_fails_the_read(tmp_path, universal, name):
    text, own = WCNF[name]
    path = tmp_path / "f.wcnf"
    path.write_text(text)
    expected = REFUSED if universal == "true" else own
    assert run(tmp_path, path, **{"msat.algorithm_enable": "true", "msat.univ_wcnf_parser_use": universal}) == expected


@pytest.mark.parametrize("algorithm", ["cdst", "glcs", "ksat"])
def test_well_formed_negative_literals_still_read(tmp_path, algorithm):
    path = tmp_path / "f.cnf"
    path.write_text("p cnf 2 3\n-1 2 0\n1 0\n-2\t-1 0\n")
    assert run(tmp_path, path, **{algorithm + ".algorithm_enable": "true"}) == UNSAT
