"""LINR on two small LPs where the doubles of the standard form lose what decides the
answer; it must then give no answer (101) rather than a wrong one.

- Bounds of 1e30 on x0: the standard form shifts the right-hand sides by 2e30,
  whose rounding swallows the sides -3 and -1e12, and the dual simplex ended
  Optimal at a point that misses a row by 7e12 (objective -1e12 for the exact
  optimum -416666666676.17).
- Entries of 3e-7 beside 7e6 and 1e7: the one pivot entry that moves an
  equation back is -4.3e-14, below every pivot tolerance, and the feasibility
  pass took the row for a proof: a feasible, unbounded LP was answered
  infeasible (20).

Each model's facts are checked here in exact arithmetic (the optimum's point
and its dual, the feasible point and the improving ray)."""
from fractions import Fraction as F
import re

import pytest

import palvex.zelkor_engine as ze

from bench.fuzz import route_linr
from bench.fuzz.common import log_text, quiet_args

# route linr seed 11284 case 256 and case 248
FAR_BOUNDS = {"n": 4, "m": 3, "a": [[-2.0, 5.0, -2.0, 0.0], [0.0, -1.0, 0.0, 1.0], [-2.0, -1.0, -2.0, 5.0]],
              "c": [-1.0, 0.0, 2.0, -1.0], "rows": [("G", -3.0), ("L", 1e+20), ("G", -1000000000000.0)],
              "bounds": [(-1e+30, 1e+30), (-1000000000000.0, 1000000000000.0), (0.0, None), (-3.0, 3.0)]}
TINY_PIVOT = {"n": 5, "m": 5,
              "a": [[-2.0, 2.0, 0.0, 0.0, 0.0], [3e-07, -1.0, 0.0, -7000000.0, 3e-07],
                    [0.0, -10000000.0, -7000000.0, -3e-07, 0.0], [10000000.0, -3e-07, 0.0, -3e-07, 3e-07],
                    [1e-07, -7000000.0, 0.0, 0.0, 1.0]],
              "c": [1e-07, 0.0, -1e-07, 3e-07, 0.0],
              "rows": [("L", -5.0), ("G", -3.0), ("E", 7.0), ("G", -9.0), ("E", -1.0)],
              "bounds": [(None, 4.0), (0.0, None), (0.0, None), (None, 9.0), (None, None)]}


def exact(case):
    a = [[F(v) for v in row] for row in case["a"]]
    c = [F(v) for v in case["c"]]
    return a, c


def holds(case, x):
    """x (fractions) meets every bound and row of the case exactly."""
    a, _ = exact(case)
    for (lo, up), v in zip(case["bounds"], x):
        if (lo is not None and v < F(lo)) or (up is not None and v > F(up)):
            return False
    for (t, r), row in zip(case["rows"], a):
        act = sum(e * v for e, v in zip(row, x))
        if (t == "L" and act > F(r)) or (t == "G" and act < F(r)) or (t == "E" and act != F(r)):
            return False
    return True


def far_bounds_optimum():
    """The optimum of FAR_BOUNDS with its proof: a point that meets the model and row duals
    y (y0, y2 >= 0 on the G rows, y1 = 0) whose reduced costs fit the point's bounds."""
    x1 = (F(10) ** 12 + 12) / 6              # rows 0 and 2 both tight with x2 = 0, x3 = 3
    x0 = F(3, 2) + F(5, 2) * x1
    x = [x0, x1, F(0), F(3)]
    assert holds(FAR_BOUNDS, x)
    a, c = exact(FAR_BOUNDS)
    y = [F(1, 12), F(0), F(5, 12)]           # c - A'y: 0 for the basic x0, x1; >= 0 for x2 at 0; <= 0 for x3 at 3
    d = [c[j] - sum(y[i] * a[i][j] for i in range(3)) for j in range(4)]
    assert d[0] == 0 and d[1] == 0 and d[2] >= 0 and d[3] <= 0
    return sum(cj * xj for cj, xj in zip(c, x))


def test_the_far_bounds_facts():
    assert float(far_bounds_optimum()) == pytest.approx(-416666666676.1667, rel=1e-15)


def test_the_tiny_pivot_model_is_feasible_and_unbounded():
    x = [F(3), F(0), F(0), F(-7) / F(3e-07), F(-1) - F(1e-07) * 3]
    assert holds(TINY_PIVOT, x)
    ray = [F(0), F(0), F(3e-07) / F(7000000.0), F(-1), F(0)]
    a, c = exact(TINY_PIVOT)
    for (t, _), row in zip(TINY_PIVOT["rows"], a):
        act = sum(e * v for e, v in zip(row, ray))
        assert (t == "E" and act == 0) or (t == "G" and act >= 0) or (t == "L" and act <= 0)
    assert ray[2] >= 0 and sum(cj * dj for cj, dj in zip(c, ray)) < 0
    assert holds(TINY_PIVOT, [xj + 10 ** 9 * dj for xj, dj in zip(x, ray)])


def run(tmp_path, case, fmt):
    path = tmp_path / ("model." + fmt)
    path.write_text(route_linr.mps_text(case) if fmt == "mps" else route_linr.linr_lp_text(case))
    logs = tmp_path / ("logs-" + fmt)
    m = ze.manager()
    assert m.init(quiet_args(logs, **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1", "lp": str(path)}))
    status = m.run()
    m.stop()
    text = log_text(logs)
    values = re.findall(r"LINR objective value = (\S+)", text)
    return status, float(values[-1]) if values else None, text


@pytest.mark.parametrize("fmt", ["mps", "lp"])
def test_far_bounds_give_the_optimum_or_no_answer(tmp_path, fmt):
    status, value, log = run(tmp_path, FAR_BOUNDS, fmt)
    assert status in (10, 101), status
    if status == 10:
        assert value == pytest.approx(float(far_bounds_optimum()), rel=1e-9)
    else:
        assert "optimality is not proven" in log


@pytest.mark.parametrize("fmt", ["mps", "lp"])
def test_a_tiny_pivot_entry_is_no_proof_of_infeasibility(tmp_path, fmt):
    status, _, log = run(tmp_path, TINY_PIVOT, fmt)
    assert status in (0, 101), status       # unbounded, or no answer; never infeasible or optimal
    if status == 101:
        assert "infeasibility is not proven" in log
