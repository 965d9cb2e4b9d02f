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


# ksat's own DIMACS reader dropped a character glued to a literal and read on:
# "1-2 0" became the clause 1 2 (the text's formula is unsatisfiable, ksat
# answered 10), "2%0" the literal 2 and a clause end. (text, answer of a
# well-formed reading or None for a text that must be refused)
GLUED = {
    "minus inside": (b"p cnf 2 3\n1-2 0\n-1 0\n2 0\n", None),
    "letter after a literal": (b"p cnf 2 3\n1 2x 0\n-1 0\n-2 0\n", None),
    "percent before the zero": (b"p cnf 2 2\n1 2%0\n-1 0\n", None),
    "index too long": (b"p cnf 3 1\n99999999999 0\n", None),
    "comment glued to a literal": (b"p cnf 2 3\n1 2c note\n0\n-1 0\n-2 0\n", 20),
    "tab and CRLF": (b"p cnf 2 2\r\n1\t-2 0\r\n2 0\r\n", 10),
}


@pytest.mark.parametrize("name", list(GLUED))
def test_ksat_own_reader_refuses_a_character_glued_to_a_literal(tmp_path, name):
    import palvex.zelkor_engine as ze
    from conftest import log_text, quiet_args
    text, answer = GLUED[name]
    path = tmp_path / "f.cnf"
    path.write_bytes(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"ksat.algorithm_enable": "true", "ksat.univ_cnf_parser_use": "false"}))
    m.set_cnf_file(str(path))
    status = m.run()
    witness = m.get_witness_data(ze.algorithm_type.ksat)
    model = list(witness.get_witness()) if witness is not None and status == 10 else []
    m.stop()
    log = log_text(tmp_path)
    if answer is None:
        assert status == 101
        assert "expected white space after literal. Line: 2" in log
        assert "expected white space after literal instead of character" in log
    else:
        assert status == answer
        assert "expected white space after literal" not in log
        if answer == 10:
            assert 1 in model and 2 in model     # the clauses (1 -2) and (2)
