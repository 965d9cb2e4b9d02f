"""Semi-continuous and semi-integer columns: every way in keeps their kind and
the optimum respects "0 or within the bounds" (and integrality for
semi-integer columns)."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = math.inf
OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
SC, SI = 2, 3


def solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def pass_model(s, cost, lower, upper, kinds, rows=(), sense=1):
    """Rows as (lower, upper, {column: value})."""
    n = len(cost)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    st = s.passModel(n, len(rows), len(index), 1, sense, 0.0, np.array(cost, float), np.array(lower, float),
                     np.array(upper, float), np.array([r[0] for r in rows], float),
                     np.array([r[1] for r in rows], float), np.array(start, dtype=np.int32),
                     np.array(index, dtype=np.int32), np.array(value, float), np.array(kinds, dtype=np.int32))
    assert st == OK


def optimum(s):
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    return s.getInfo().objective_function_value, list(s.getSolution().col_value)


# (kind, lower, upper, cost, optimum): with equal bounds the column may still be 0
WRITTEN = [(SC, 4.0, 4.0, 1.0, 0.0), (SI, 3.0, 3.0, 1.0, 0.0), (SI, 2.5, 2.5, 1.0, 0.0),
           (SC, 4.0, 4.0, -1.0, -4.0), (SI, 1.5, 7.5, -1.0, -7.0), (SC, 2.0, INF, 1.0, 0.0)]


@pytest.mark.parametrize("ext,free", [("mps", True), ("mps", False), ("lp", True)])
@pytest.mark.parametrize("kind,lower,upper,cost,best", WRITTEN)
def test_written_semi_variable_reads_back_with_its_kind(tmp_path, ext, free, kind, lower, upper, cost, best):
    w = solver()
    pass_model(w, [cost, 1.0], [lower, 0.0], [upper, 5.0], [kind, 0])
    w.setOptionValue("mps_parser_type_free", free)
    path = str(tmp_path / ("m." + ext))
    assert w.writeModel(path) in (OK, WARN)
    r = solver()
    r.setOptionValue("mps_parser_type_free", free)
    assert r.readModel(path) in (OK, WARN)
    lp = r.getLp()
    names = list(lp.col_names_)
    k = names.index("c0" if ext == "mps" else "x1")
    assert int(lp.integrality_[k]) == kind
    assert lp.col_lower_[k] == lower
    assert lp.col_upper_[k] == upper or (upper == INF and lp.col_upper_[k] >= 1e30)
    obj, x = optimum(r)
    assert obj == pytest.approx(best, abs=1e-9)
    assert x[k] == pytest.approx(best / cost if best else 0.0, abs=1e-9)
