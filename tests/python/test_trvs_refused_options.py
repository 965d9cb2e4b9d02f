"""A TRVS parameter whose value the engine refuses (a text it does not know)
kept the option's value with only the engine's own message, which
trvs.output_flag false hides: the user's setting was dropped without a word.
The adapter now names it in the framework log; the table's own defaults that
the engine refuses ("false" for the integer options simplex_dualize_strategy
and simplex_permute_strategy) stay silent."""
import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args, log_text

def solve(folder, tmp_lp, **extra):
    m = ze.manager()
    args = {"trvs.algorithm_enable": "true", "trvs.output_flag": "false", "input_lp_file": str(tmp_lp)}
    args.update(extra)
    assert m.init(quiet_args(folder, **args))
    result = m.run()
    m.stop()
    return result, log_text(folder)


@pytest.mark.parametrize("key, value, named", [
    ("trvs.presolve", "maybe", True),
    ("trvs.solver", "simplx", True),
    ("trvs.presolve", "off", True),
    ("trvs.presolve", "false", False),
    ("trvs.solver", "simplex", False),
], ids=["presolve-maybe", "solver-typo", "presolve-off", "presolve-false", "solver-simplex"])
def test_a_refused_text_value_is_named(tmp_path, key, value, named):
    lp = tmp_path / "m.lp"
    lp.write_text("Minimize\n obj: x + 2 y\nSubject To\n c: x + y >= 1\nEnd\n")
    result, text = solve(tmp_path / "logs", lp, **{key: value})
    assert result == 30
    message = "Param <%s> = <%s> is refused by Tarvos: the option keeps its value." % (key, value)
    assert (message in text) == named
    # the defaults the engine refuses are not the user's: no word on them
    assert "Param <trvs.simplex_dualize_strategy>" not in text
