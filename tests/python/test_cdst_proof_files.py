"""Proof files of cdst, written through cdst.proof_file as a user sets it, on
unsatisfiable instances of the shared data: the run's own checkers accept the
proof (the answer stays unsat), and checkers written here from the formats'
definitions accept the text DRAT and LRAT files and refuse a damaged copy."""
import os

import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, quiet_args

UNSAT = os.path.join(DATA_DIR, "sat", "unsat")
FILES = ["aim/aim-50-1_6-no-3.cnf", "dubois/dubois20.cnf", "jnh/jnh216.cnf", "pigeon-hole/hole6.cnf"]


def read_cnf(path):
    clauses = []
    with open(path) as f:
        for line in f:
            t = line.split()
            if not t or t[0] in ("c", "p", "%"):
                continue
            lits = [int(x) for x in t]
            if lits and lits[-1] == 0:
                lits.pop()
            if lits:
                clauses.append(lits)
    return clauses


def propagate(clauses, assigned):
    """Unit propagation over the clause list from the literal set `assigned`
    (extended in place); True when some clause becomes false."""
    changed = True
    while changed:
        changed = False
        for c in clauses:
            unit = None
            open_lits = 0
            for l in c:
                if l in assigned:
                    break
                if -l not in assigned:
                    open_lits += 1
                    unit = l
                    if open_lits > 1:
                        break
            else:
                if open_lits == 0:
                    return True
                assigned.add(unit)
                changed = True
    return False


def check_drat(formula, proof_text):
    """Every lemma follows by reverse unit propagation from the live clauses,
    deletions remove a live clause, and the empty clause is derived."""
    live = [list(c) for c in formula]
    for n, line in enumerate(proof_text.splitlines(), 1):
        t = line.split()
        if not t:
            continue
        delete = t[0] == "d"
        lits = [int(x) for x in (t[1:] if delete else t)]
        if not lits or lits[-1] != 0:
            return "line %d: unterminated" % n
        lits.pop()
        if delete:
            key = sorted(lits)
            for i, c in enumerate(live):
                if sorted(c) == key:
                    del live[i]
                    break
            else:
                return "line %d: deletes a clause that is not live" % n
            continue
        if not propagate(live, {-l for l in lits}):
            return "line %d: lemma %s does not follow" % (n, lits)
        if not lits:
            return ""
        live.append(lits)
    return "no empty clause"


def check_lrat(formula, proof_text):
    """Each addition's hints, in order, are unit under the negated clause and
    the units found so far until one is false; ids are fresh and live."""
    live = {i + 1: list(c) for i, c in enumerate(formula)}
    for n, line in enumerate(proof_text.splitlines(), 1):
        t = line.split()
        if not t:
            continue
        cid = int(t[0])
        if t[1] == "d":
            for x in map(int, t[2:]):
                if x == 0:
                    break
                if live.pop(x, None) is None:
                    return "line %d: deletes unknown id %d" % (n, x)
            continue
        nums = [int(x) for x in t[1:]]
        if nums.count(0) != 2 or nums[-1] != 0:
            return "line %d: malformed" % n
        cut = nums.index(0)
        lits, hints = nums[:cut], nums[cut + 1:-1]
        if cid in live:
            return "line %d: id %d reused" % (n, cid)
        assigned = {-l for l in lits}
        conflict = False
        for h in hints:
            c = live.get(h)
            if c is None:
                return "line %d: hint %d not live" % (n, h)
            rest = {l for l in c if -l not in assigned}
            if not rest:
                conflict = True
                break
            if len(rest) > 1:
                return "line %d: hint %d not unit" % (n, h)
            assigned.add(rest.pop())
        if not conflict:
            return "line %d: hints end without conflict" % n
        if not lits:
            return ""
        live[cid] = lits
    return "no empty clause"


def run_with_proof(tmp_path, cnf, lrat):
    proof = tmp_path / ("proof.lrat" if lrat else "proof.drat")
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{
        "cdst.algorithm_enable": "true", "cdst.proof_file": str(proof), "cdst.binary_mode": "false",
        "cdst.lrat_use": "true" if lrat else "false",
        "cdst.check_internal": "true", "cdst.check_proof": "true"}))
    m.set_cnf_file(cnf)
    status = m.run()
    m.stop()
    return status, proof.read_text()


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("lrat", [False, True], ids=["drat", "lrat"])
def test_proof_files_check_and_damage_is_refused(tmp_path, name, lrat):
    path = os.path.join(UNSAT, name)
    if not os.path.exists(path):
        pytest.skip("no data")
    formula = read_cnf(path)
    status, text = run_with_proof(tmp_path, path, lrat)
    assert status == int(ze.result_status.unsat)  # the run's own checkers found no fault
    check = check_lrat if lrat else check_drat
    assert check(formula, text) == ""
    lines = text.splitlines()
    additions = [i for i, l in enumerate(lines) if l.split()[1 if lrat else 0] != "d"]
    if lrat:
        # the empty clause's step cut to its first hint ends without conflict
        last = additions[-1]
        t = lines[last].split()
        first_hint = t[2]
        damaged = lines[:last] + [" ".join([t[0], "0", first_hint, "0"])]
        assert "without conflict" in check(formula, "\n".join(damaged))
        # the step that added the empty clause's first hint dropped: that hint is unknown
        if int(first_hint) > len(formula):
            step = next(i for i in additions if lines[i].split()[0] == first_hint)
            assert "not live" in check(formula, "\n".join(lines[:step] + lines[step + 1:]))
    else:
        # unit propagation alone does not refute the formula, so the empty clause
        # without the lemmas before it is refused
        assert not propagate(formula, set())
        empty_only = [l for l in lines if l.split() == ["0"]]
        assert check(formula, "\n".join(empty_only)).startswith("line 1: lemma")
        # a lemma whose literals are all negated is rarely implied; the first one that
        # is not makes the damaged proof fail exactly there
        for i in additions[:-1]:
            lits = [int(x) for x in lines[i].split()[:-1]]
            negated = " ".join(str(-l) for l in lits) + " 0"
            if check(formula, "\n".join(lines[:i] + [negated] + lines[i + 1:])).startswith("line %d:" % (i + 1)):
                break
        else:
            pytest.fail("no negated lemma was refused")
