"""Solution and options files that give one item two values: the later value
is read, and the log names the item and both values, so that a file which
meant the other value is not taken silently."""
import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T

OK = T.TarvosStatus.kOk
HEAD = "Model_name = \nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 1\n"


def read_point(tmp_path, text):
    model = tmp_path / "model.lp"
    model.write_text("minimize\n obj: x + y\nsubject to\n c: x + y >= 1\nbounds\n x <= 10\n y <= 10\nend\n")
    path = tmp_path / "point.sol"
    path.write_text(text)

    def read(s):
        assert s.readModel(str(model)) == OK
        return s.readSolution(str(path), 0)
    status, s, lines = tarvos_logged(tmp_path, read)
    return status, list(s.getSolution().col_value), lines


@pytest.mark.parametrize("text, values, warnings", [
    ("=obj= 1\nx 0.25\ny 0.75\nx 0.5\n", [0.5, 0.75], ["x is given two values: 0.5 replaces 0.25"]),
    ("=obj= 1\nx 0.5\ny 0.5\nx 0.5\n", [0.5, 0.5], []),
    (HEAD + "# Columns -3\nx 0.25 0\ny 1 1\nx 2 0\n", [2.0, 1.0], ["x is given two values: 2 replaces 0.25"]),
    (HEAD + "# Columns -2\nx 0.25 0\ny 1 1\n", [0.25, 1.0], []),
], ids=["miplib-twice", "miplib-same-twice", "sparse-twice", "sparse-once"])
def test_a_column_given_two_values_keeps_the_later_and_is_named(tmp_path, text, values, warnings):
    status, read, logged = read_point(tmp_path, text)
    assert status == OK and read == values
    assert logged == ["WARNING: readSolutionFile: Column " + w for w in warnings]


@pytest.mark.parametrize("text, time_limit, warnings", [
    ("time_limit = 10\ntime_limit = 100\n", 100.0,
     ['Option "time_limit" is set again on line 2 of options file: "100" replaces "10"']),
    ("time_limit = 10\n# time_limit = 5\nmip_rel_gap = 0.5\ntime_limit = 10\n", 10.0, []),
], ids=["set-twice", "same-value-twice"])
def test_an_option_set_twice_keeps_the_later_value_and_is_named(tmp_path, text, time_limit, warnings):
    path = tmp_path / "options.txt"
    path.write_text(text)
    status, s, lines = tarvos_logged(tmp_path, lambda s: s.readOptions(str(path)))
    assert status == OK and s.getOptionValue("time_limit") == (OK, time_limit)
    assert lines == ["WARNING: " + w for w in warnings]
