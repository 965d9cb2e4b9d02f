"""Pieces every route uses: verdicts, quiet managers, a small DPLL, peers on PATH."""
import pathlib
import shutil
import subprocess

AGREE, DISAGREE, REFUSED, SPLIT = "agree", "disagree", "refused", "peer-split"
VERDICTS = (AGREE, DISAGREE, REFUSED, SPLIT)


def have(*binaries):
    """The binaries of the list that are missing from PATH."""
    return [b for b in binaries if shutil.which(b) is None]


QUIET = (("c", "(no)"), ("log_console_enable", "false"), ("log_time", "false"))


def quiet_args(folder, **extra):
    """Manager arguments: no .cfg file, no console output, the log in the folder."""
    return dict(QUIET, log_file_folder=str(folder), **{k: str(v) for k, v in extra.items()})


def stored_clauses(storage):
    """The clauses of a storage's literal stream (each closed by 0)."""
    lits = [storage.get_input_lit(i) for i in range(storage.get_input_lits_count())]
    ends = [k for k, l in enumerate(lits) if l == 0]
    return [lits[a + 1:b] for a, b in zip([-1] + ends, ends)]


def log_text(folder):
    """The text of the manager's log files in the folder."""
    return "".join(p.read_text(encoding="utf-8", errors="replace") for p in sorted(pathlib.Path(folder).glob("*.log")))


def satisfies(model, clauses):
    true = set(model)
    return all(any(l in true for l in c) for c in clauses)


def model_problem(model, nvars):
    """A text naming what is wrong with a model's shape (a value for each of 1..nvars), or None."""
    seen = {}
    for l in model:
        if l == 0 or abs(l) > nvars:
            return "the model holds the literal %d outside 1..%d" % (l, nvars)
        if abs(l) in seen and seen[abs(l)] != l:
            return "the model gives variable %d both values" % abs(l)
        seen[abs(l)] = l
    missing = [v for v in range(1, nvars + 1) if v not in seen]
    if missing:
        return "the model gives no value to the declared variables %s" % missing[:8]
    return None


def dpll(clauses, fixed):
    """True when the clauses have a model that extends `fixed` (dict var -> bool).

    Plain recursive DPLL with unit propagation: it is used on the small
    encodings of the PB, expression and constraint-text routes only."""
    assign = dict(fixed)

    def search():
        trail = []
        while True:
            unit = branch = None
            for c in clauses:
                free, sat = None, False
                nfree = 0
                for lit in c:
                    v = assign.get(abs(lit))
                    if v is None:
                        nfree += 1
                        free = lit
                    elif v == (lit > 0):
                        sat = True
                        break
                if sat:
                    continue
                if nfree == 0:
                    for var in trail:
                        del assign[var]
                    return False
                if nfree == 1:
                    unit = free
                    break
                if branch is None:
                    branch = free
            if unit is None:
                break
            assign[abs(unit)] = unit > 0
            trail.append(abs(unit))
        if branch is None:
            ok = True
        else:
            ok = False
            for value in (branch > 0, branch < 0):
                assign[abs(branch)] = value
                if search():
                    ok = True
                    break
                del assign[abs(branch)]
        if not ok:
            for var in trail:
                del assign[var]
        return ok

    return search()


def run_peer(cmd, timeout=60, **kw):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return None


def close(a, b, rel=1e-6, abs_tol=1e-6):
    return abs(a - b) <= max(abs_tol, rel * max(abs(a), abs(b)))
