"""Independent checks for the modelling-package tests: DIMACS reading, picosat, brute force."""
import itertools
import os
import subprocess
import tempfile


def read_dimacs(path):
    """(header variables, header clauses, hard clauses, soft (weight, lits) pairs) of a CNF or WCNF file."""
    nvars = ncls = None
    hard, soft = [], []
    weighted = False
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0] == "c":
                continue
            if parts[0] == "p":
                weighted = parts[1] == "wcnf"
                nvars, ncls = int(parts[2]), int(parts[3])
                continue
            if weighted and parts[0] == "h":
                hard.append([int(t) for t in parts[1:-1]])
            elif weighted:
                soft.append((float(parts[0]), [int(t) for t in parts[1:-1]]))
            else:
                hard.append([int(t) for t in parts[:-1]])
    return nvars, ncls, hard, soft


def picosat(clauses, nvars, units=()):
    """True when the clauses together with the unit literals are satisfiable (picosat decides)."""
    fd, path = tempfile.mkstemp(suffix=".cnf")
    with os.fdopen(fd, "w") as f:
        f.write(f"p cnf {max(nvars, 1)} {len(clauses) + len(units)}\n")
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")
        for u in units:
            f.write(f"{u} 0\n")
    try:
        out = subprocess.run(["picosat", path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    assert out.returncode in (10, 20), out.stdout + out.stderr
    return out.returncode == 10


def assignments(numbers):
    """Every 0/1 assignment of the given variable numbers, as dicts."""
    for bits in itertools.product((0, 1), repeat=len(numbers)):
        yield dict(zip(numbers, bits))


def units_of(assignment):
    return [v if b else -v for v, b in assignment.items()]


def feasible_assignments(hard, nvars, numbers):
    """The assignments of `numbers` under which the hard clauses are satisfiable."""
    return [a for a in assignments(numbers) if picosat(hard, nvars, units_of(a))]


def soft_cost(soft, assignment):
    """Weight of the soft clauses falsified; every literal of a soft clause must be assigned."""
    return sum(w for w, lits in soft
               if not any(assignment[abs(l)] == (l > 0) for l in lits))


def test_oracle_reads_both_formats_and_decides(tmp_path):
    (tmp_path / "a.wcnf").write_text("c x\np wcnf 2 3\nh 1 -2 0\n3 2 0\n1 -1 2 0\n")
    assert read_dimacs(tmp_path / "a.wcnf") == (2, 3, [[1, -2]], [(3.0, [2]), (1.0, [-1, 2])])
    (tmp_path / "b.cnf").write_text("p cnf 2 2\n1 -2 0\n2 0\n")
    assert read_dimacs(tmp_path / "b.cnf") == (2, 2, [[1, -2], [2]], [])
    assert picosat([[1, -2], [2]], 2) and not picosat([[1, -2], [2]], 2, [-1])
    assert feasible_assignments([[1, 2]], 2, [1, 2]) == [{1: 0, 2: 1}, {1: 1, 2: 0}, {1: 1, 2: 1}]
    assert soft_cost([(3.0, [2]), (1.0, [-1, 2])], {1: 1, 2: 0}) == 4
