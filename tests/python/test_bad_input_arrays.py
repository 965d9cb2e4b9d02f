"""Index, count and code arrays given to tarvos.LinearSolver.

The binding converted an index array with a forced cast: a float array
[0.7] became the index 0, an int64 array [2**33] the index 0 (its low 32
bits), and the integrality code 256 of changeColsIntegrality the code 0
(continuous); a value array of texts was parsed ("1.5" read as 1.5) and a
complex one lost its imaginary part. The entry then went to another row or column, or the column
lost its type, and the call answered kOk. Such an array now does not
convert: the call raises the binding layer's TypeError for incompatible
arguments and the model is unchanged. Arrays whose every entry converts
exactly (int64, float arrays of whole numbers, lists, bools) are taken as
before.
"""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos as T

inf = math.inf


def solver():
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(3, np.zeros(3), np.full(3, 10.0))
    return s


def model_of(s):
    lp = s.getLp()
    integrality = list(lp.integrality_) if len(lp.integrality_) else []
    return (s.getNumRow(), list(lp.col_cost_), list(lp.a_matrix_.index_), list(lp.a_matrix_.value_),
            [int(v) for v in integrality])


# name: (call on a solver with 3 columns and no rows, indices given, expected effect or None when refused)
ROW = lambda idx: (lambda s: s.addRow(0.0, 1.0, len(idx), idx, np.ones(len(idx))))
COST = lambda idx: (lambda s: s.changeColsCost(len(idx), idx, np.full(len(idx), 7.0)))
KIND = lambda codes: (lambda s: s.changeColsIntegrality(len(codes), np.array([0, 1, 2][:len(codes)], np.int32),
                                                         codes))
CASES = {
    "addRow float index 0.7": (ROW(np.array([0.7])), None),
    "addRow float index 1.5 beside 2": (ROW(np.array([2.0, 1.5])), None),
    "addRow int64 index 2**33": (ROW(np.array([2 ** 33], np.int64)), None),
    "addRow int64 index -2**31 - 1": (ROW(np.array([-2 ** 31 - 1], np.int64)), None),
    "addRow uint64 index 2**32 + 1": (ROW(np.array([2 ** 32 + 1], np.uint64)), None),
    "addRow NaN index": (ROW(np.array([math.nan])), None),
    "addRow infinite index": (ROW(np.array([inf])), None),
    "addRow complex index": (ROW(np.array([1 + 1j])), None),
    "addRow text index": (ROW(np.array(["1"])), None),
    "addRow list with a float": (ROW([1, 2.5]), None),
    "changeColsCost float index": (COST(np.array([1.25])), None),
    "changeColsIntegrality code 256": (KIND(np.array([256], np.int64)), None),
    "changeColsIntegrality code -1": (KIND(np.array([-1], np.int64)), None),
    "changeColsIntegrality code 1.5": (KIND(np.array([1.5])), None),
    "addRow text values": (lambda s: s.addRow(0.0, 1.0, 1, np.array([0]), np.array(["1.5"])), None),
    "addRow complex values": (lambda s: s.addRow(0.0, 1.0, 1, np.array([0]), np.array([1 + 2j])), None),
    "changeColsCost text costs": (lambda s: s.changeColsCost(1, np.array([0]), np.array(["7"])), None),
    "changeColsCost None cost": (lambda s: s.changeColsCost(1, np.array([0]), [None]), None),
    # taken as before
    "changeColsCost int64 costs": (lambda s: s.changeColsCost(1, np.array([0]), np.array([7])),
                                   (0, [7.0, 0.0, 0.0], [], [], [])),
    "changeColsCost list of floats": (lambda s: s.changeColsCost(1, [1], [7.0]), (0, [0.0, 7.0, 0.0], [], [], [])),
    "addRow int32 indices": (ROW(np.array([0, 2], np.int32)), (1, [0.0] * 3, [0, 2], [1.0, 1.0], [])),
    "addRow int64 indices": (ROW(np.array([0, 2], np.int64)), (1, [0.0] * 3, [0, 2], [1.0, 1.0], [])),
    "addRow whole float indices": (ROW(np.array([1.0, 2.0])), (1, [0.0] * 3, [1, 2], [1.0, 1.0], [])),
    "addRow list of ints": (ROW([2]), (1, [0.0] * 3, [2], [1.0], [])),
    "addRow uint8 indices": (ROW(np.array([1], np.uint8)), (1, [0.0] * 3, [1], [1.0], [])),
    "addRow no indices": (lambda s: s.addRow(0.0, 1.0, 0, np.array([]), np.array([])),
                          (1, [0.0] * 3, [], [], [])),
    "changeColsCost int64 indices": (COST(np.array([0, 1], np.int64)), (0, [7.0, 7.0, 0.0], [], [], [])),
    "changeColsIntegrality int64 code 1": (KIND(np.array([1], np.int64)), (0, [0.0] * 3, [], [], [1, 0, 0])),
    "changeColsIntegrality bool codes": (KIND(np.array([True, False])), (0, [0.0] * 3, [], [], [1, 0, 0])),
}


@pytest.mark.parametrize("case", CASES)
def test_index_arrays_convert_exactly_or_not_at_all(case):
    call, expected = CASES[case]
    s = solver()
    before = model_of(s)
    if expected is None:
        with pytest.raises(TypeError, match="incompatible function arguments"):
            call(s)
        assert model_of(s) == before
    else:
        assert call(s) == T.TarvosStatus.kOk
        assert model_of(s) == expected


def test_pass_model_with_a_fractional_start_is_refused():
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    args = [2, 1, 2, 1, 1, 0.0, np.ones(2), np.zeros(2), np.ones(2), np.zeros(1), np.ones(1)]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        s.passModel(*args, np.array([0, 0.5, 2]), np.array([0, 0], np.int32), np.ones(2), np.zeros(2, np.int32))
    assert s.getNumCol() == 0
    assert s.passModel(*args, np.array([0, 1, 2]), np.array([0, 0]), np.ones(2), [0, 0]) == T.TarvosStatus.kOk
    assert list(s.getLp().a_matrix_.start_) == [0, 1, 2]
