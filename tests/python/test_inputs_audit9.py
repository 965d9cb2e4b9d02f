"""Inputs of the tarvos binding that were refused with the wrong kind of error."""
import pytest

from palvex.zelkor_engine import tarvos


def test_pass_options_with_none_is_the_reference_cast_error():
    # Taken by reference, None turned into "no overload matches" (TypeError);
    # it is the cast error of a missing record, and no option changes.
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.setOptionValue("time_limit", 7.0) == tarvos.TarvosStatus.kOk
    with pytest.raises(RuntimeError, match="passOptions"):
        s.passOptions(None)
    assert s.getOptionValue("time_limit") == (tarvos.TarvosStatus.kOk, 7.0)
    # A record of another class still matches no overload.
    with pytest.raises(TypeError):
        s.passOptions(tarvos.TarvosInfo())
    options = s.getOptions()
    options.time_limit = 9.0
    assert s.passOptions(options) == tarvos.TarvosStatus.kOk
    assert s.getOptionValue("time_limit") == (tarvos.TarvosStatus.kOk, 9.0)
