"""An independent check of linear models held by a tarvos LinearSolver.

The model data are read back from the solver (`getModel`), written as a CPLEX
LP file by this module's own writer and solved with Debian's `cbc` and
`glpsol`; their column values are checked against every row, bound and
integrality in Python and the objective is recomputed from the data.
"""
import math
import os
import re
import shutil
import subprocess
from dataclasses import dataclass

import numpy as np

from palvex.zelkor_engine import tarvos

TOL = 1e-6


@dataclass
class ModelData:
    sense: int            # 1 minimise, -1 maximise
    offset: float
    cost: np.ndarray
    col_lower: np.ndarray
    col_upper: np.ndarray
    row_lower: np.ndarray
    row_upper: np.ndarray
    matrix: np.ndarray    # dense, num_row x num_col
    integer: np.ndarray   # bool per column
    hessian: np.ndarray   # dense symmetric H of the objective term 1/2 x'Hx

    def objective(self, x) -> float:
        x = np.asarray(x, dtype=float)
        return float(self.cost @ x + self.offset + 0.5 * x @ self.hessian @ x)


def model_data(solver) -> ModelData:
    model = solver.getModel()
    lp = model.lp_
    n, m = lp.num_col_, lp.num_row_
    dense = np.zeros((m, n))
    a = lp.a_matrix_
    colwise = a.format_ == tarvos.MatrixFormat.kColwise
    for k in range(n if colwise else m):
        for el in range(a.start_[k], a.start_[k + 1]):
            if colwise:
                dense[a.index_[el], k] += a.value_[el]
            else:
                dense[k, a.index_[el]] += a.value_[el]
    h = model.hessian_
    hessian = np.zeros((n, n))
    if h.dim_ > 0:
        for col in range(h.dim_):
            for el in range(h.start_[col], h.start_[col + 1]):
                hessian[h.index_[el], col] += h.value_[el]
        if h.format_ == tarvos.HessianFormat.kTriangular:
            hessian = hessian + np.tril(hessian, -1).T
    integer = np.array([v == tarvos.TarvosVarType.kInteger for v in lp.integrality_] or [False] * n, dtype=bool)
    if integer.size != n:
        integer = np.zeros(n, dtype=bool)
    return ModelData(sense=int(lp.sense_.value) if hasattr(lp.sense_, "value") else int(lp.sense_),
                     offset=float(lp.offset_), cost=np.array(lp.col_cost_, dtype=float),
                     col_lower=np.array(lp.col_lower_, dtype=float), col_upper=np.array(lp.col_upper_, dtype=float),
                     row_lower=np.array(lp.row_lower_, dtype=float), row_upper=np.array(lp.row_upper_, dtype=float),
                     matrix=dense, integer=integer, hessian=hessian)


def _num(v: float) -> str:
    return repr(float(v))


def _terms(coefficients) -> str:
    parts = [("+ " if c >= 0 else "- ") + _num(abs(c)) + " c" + str(j) for j, c in enumerate(coefficients) if c != 0]
    return " ".join(parts) if parts else "0 c0"


def write_lp(data: ModelData, path: str) -> None:
    """A CPLEX LP file of the linear part (the offset is left out: glpsol reads no constants)."""
    n = data.cost.size
    lines = ["Maximize" if data.sense == -1 else "Minimize", " obj: " + _terms(data.cost), "Subject To"]
    for r in range(data.matrix.shape[0]):
        lo, up, expr = data.row_lower[r], data.row_upper[r], _terms(data.matrix[r])
        if lo == up:
            lines.append(" r%d: %s = %s" % (r, expr, _num(lo)))
            continue
        if lo > -math.inf:
            lines.append(" r%d_lo: %s >= %s" % (r, expr, _num(lo)))
        if up < math.inf:
            lines.append(" r%d_up: %s <= %s" % (r, expr, _num(up)))
    if lines[-1] == "Subject To" and n:
        lines.append(" r_none: + 0.0 c0 >= -1.0")    # glpsol needs at least one row (free rows are left out)
    lines.append("Bounds")
    for j in range(n):
        lo, up = data.col_lower[j], data.col_upper[j]
        if data.integer[j]:
            # glpsol refuses fractional bounds on integer columns; these are the same bounds
            lo, up = math.ceil(lo - 1e-9) if lo > -math.inf else lo, math.floor(up + 1e-9) if up < math.inf else up
        if lo == -math.inf and up == math.inf:
            lines.append(" c%d free" % j)
        elif lo == -math.inf:
            lines.append(" -inf <= c%d <= %s" % (j, _num(up)))
        elif up == math.inf:
            lines.append(" c%d >= %s" % (j, _num(lo)))
        else:
            lines.append(" %s <= c%d <= %s" % (_num(lo), j, _num(up)))
    if data.integer.any():
        lines.append("General")
        lines.append(" " + " ".join("c%d" % j for j in np.flatnonzero(data.integer)))
    lines.append("End")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


@dataclass
class Answer:
    status: str           # "optimal", "infeasible", "unbounded" or the solver's own word
    x: np.ndarray = None


def cbc(path: str, n: int) -> Answer:
    out = path + ".cbc.sol"
    if os.path.exists(out):
        os.remove(out)
    with open(path) as f:
        maximize = re.search(r"^OBJSENSE\s*\n\s*MAX", f.read(), re.M) is not None
    subprocess.run(["cbc", path] + (["max"] if maximize else []) + ["solve", "solu", out], check=True,
                   capture_output=True, timeout=60)
    with open(out) as f:
        text = f.read().splitlines()
    head = text[0].lower()
    if head.startswith("optimal"):
        x = np.zeros(n)
        for line in text[1:]:
            fields = line.split()
            j = _column_of(fields[1]) if len(fields) >= 3 else None
            if j is not None:
                x[j] = float(fields[2])
        return Answer("optimal", x)
    if "infeasible" in head:
        return Answer("infeasible")
    if "unbounded" in head:
        return Answer("unbounded")
    return Answer(head)


def glpsol_mps(path: str, n: int) -> Answer:
    """glpsol on a free MPS file; an OBJSENSE section (which glpsol lacks) becomes its --max switch."""
    with open(path) as f:
        lines = f.read().splitlines()
    maximize = False
    if "OBJSENSE" in lines:
        k = lines.index("OBJSENSE")
        maximize = lines[k + 1].strip() in ("MAX", "MAXIMIZE")
        del lines[k:k + 2]
    plain = path + ".plain.mps"
    with open(plain, "w") as f:
        f.write("\n".join(lines) + "\n")
    return glpsol(plain, n, "--freemps", ["--max"] if maximize else [])


def glpsol_lp(path: str, n: int) -> Answer:
    """glpsol on an engine LP file, whose objective constant (which glpsol cannot read) is dropped first."""
    with open(path) as f:
        lines = f.read().splitlines()
    k = next(i for i, l in enumerate(lines) if l.strip().lower() in ("st", "subject to", "s.t."))
    for i in range(k):
        lines[i] = re.sub(r"\s+[+-]\s*[0-9.]+(?:[eE][+-]?\d+)?\s*$", "", lines[i]) if ":" in lines[i] else lines[i]
    plain = path + ".plain.lp"
    with open(plain, "w") as f:
        f.write("\n".join(lines) + "\n")
    return glpsol(plain, n)


def glpsol(path: str, n: int, fmt: str = "--lp", extra=()) -> Answer:
    """Solves a file with glpsol; column values by column name c<j>."""
    out = path + ".glp.sol"
    names = path + ".glp.txt"
    for p in (out, names):
        if os.path.exists(p):
            os.remove(p)
    subprocess.run(["glpsol", fmt, path, "-w", out, "-o", names] + list(extra), capture_output=True, timeout=60)
    if not os.path.exists(out):
        return Answer("error")
    with open(out) as f:
        lines = f.read().splitlines()
    sol = next(l.split() for l in lines if l.startswith("s "))
    is_mip = sol[1] == "mip"
    status = sol[4] if is_mip else sol[4]
    if is_mip:
        if status not in ("o",):
            return Answer("infeasible" if status == "n" else status)
    else:
        primal, dual = sol[4], sol[5]
        if primal == "n":
            return Answer("infeasible")
        if dual == "n":
            return Answer("unbounded")
        if primal != "f" or dual != "f":
            return Answer(primal + dual)
    values = {}
    for l in lines:
        if l.startswith("j "):
            fields = l.split()
            values[int(fields[1])] = float(fields[2] if is_mip else fields[3])
    # glpsol numbers columns in the order they first appear; map them back by name
    order = _glpsol_column_names(names)
    x = np.zeros(n)
    for k, v in values.items():
        j = _column_of(order.get(k, "c%d" % (k - 1)))
        if j is not None:
            x[j] = v
    return Answer("optimal", x)


def _column_of(name: str):
    """Column number of a name: c<j> from our writer and the engine's MPS, x<j+1> from the engine's LP."""
    if re.fullmatch(r"c\d+", name):
        return int(name[1:])
    if re.fullmatch(r"x\d+", name):
        return int(name[1:]) - 1
    return None


def _glpsol_column_names(report: str):
    order = {}
    if not os.path.exists(report):
        return order
    with open(report) as f:
        text = f.read()
    part = text.split("Column name", 1)[-1]
    for line in part.splitlines():
        m = re.match(r"\s*(\d+)\s+(\S+)", line)
        if m:
            order.setdefault(int(m.group(1)), m.group(2))
    return order


def check_point(data: ModelData, x, tol: float = TOL) -> None:
    """Every bound, row and integrality holds at x (relative tolerance on large values)."""
    x = np.asarray(x, dtype=float)
    assert x.size == data.cost.size
    scale = 1 + np.abs(x)
    assert np.all(x >= data.col_lower - tol * scale), (x, data.col_lower)
    assert np.all(x <= data.col_upper + tol * scale), (x, data.col_upper)
    ax = data.matrix @ x
    rscale = 1 + np.abs(ax)
    assert np.all(ax >= data.row_lower - tol * rscale), (ax, data.row_lower)
    assert np.all(ax <= data.row_upper + tol * rscale), (ax, data.row_upper)
    frac = np.abs(x[data.integer] - np.rint(x[data.integer]))
    assert np.all(frac <= tol), x


def oracle(solver, folder, name="model"):
    """Solves the model of a solver with cbc and glpsol on our own LP file.

    Both must agree; the answer's point is checked against the model data.
    Returns (status, objective with offset, x from cbc).
    """
    data = model_data(solver)
    path = os.path.join(str(folder), name + ".lp")
    write_lp(data, path)
    n = data.cost.size
    a, b = cbc(path, n), glpsol(path, n)
    if b.status == "uu":    # glpsol's presolve leaves an infeasible LP undecided
        b = glpsol(path, n, extra=["--nopresol"])
    assert a.status == b.status, (a.status, b.status)
    if a.status != "optimal":
        return a.status, None, None, data
    check_point(data, a.x)
    check_point(data, b.x)
    fa, fb = data.objective(a.x), data.objective(b.x)
    assert abs(fa - fb) <= TOL * (1 + abs(fa)), (fa, fb)
    return "optimal", fa, a.x, data


def have_peers() -> bool:
    return shutil.which("cbc") is not None and shutil.which("glpsol") is not None
