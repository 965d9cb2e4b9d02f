"""pb2cnf's clauses, in order and with their auxiliary numbering, against reference encodings
written from the encoders' descriptions (pbct_reference.py). Each family runs in a fresh
process: the cost tables of the cardinality networks and the formula node counter are
process-wide, and the references start from their initial state."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

# (family, seed, cases)
FAMILIES = [
    ("pre", 11212, 300),               # normalisation, trivial cases and single-clause shortcuts
    ("amo", 11213, 150),               # the seven at-most-one encoders, plain and exactly-one
    ("adder", 11214, 150),             # adder network and comparator clauses, one and two bounds
    ("bdd", 11215, 150),               # decision diagram, with and without merged equal nodes
    ("card", 11216, 80),               # cardinality networks: upward, downward and both ways
    ("binary_merge", 11217, 120),      # buckets, tare and carries; GAC and totalizer variants
    ("sorting_networks", 11218, 120),  # base search, digit networks and the formula clauses
    ("incremental", 11219, 200),       # adder and counter encoded for tightening, then tighter bounds
]


@pytest.mark.parametrize("family, seed, cases", FAMILIES, ids=[f[0] for f in FAMILIES])
def test_clauses_match_the_reference(family, seed, cases):
    run = subprocess.run([sys.executable, os.path.join(HERE, "pbct_reference.py"), family, str(seed), str(cases)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("tested %d bad 0" % cases), run.stdout[:2000]
