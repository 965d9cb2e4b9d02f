"""Model-file lines that were taken without a word while the model read
differs from what the file's writer most likely meant:

- an MPS BOUNDS line on a column that COLUMNS never named appends a column
  without entries (a misspelt name loses its bound);
- "OBJSENSE MAX" on one line after the first section sets nothing (only the
  lines after it count there), and a line in an OBJSENSE section that is
  neither MAX nor MIN is dropped;
- data lines after a NAME line inside a section belong to no section and are
  dropped (a file's lines before its first keyword stay silent);
- an LP file's bounds, general, binary or semi section naming a variable that
  no objective or constraint holds appends a column without entries;
- an LP file that gives two rows one name (getRowByName then fails on it);
- MaxSAT's OPB reader takes "~x1" as a variable of its own (names are taken
  as written), where other OPB readers read the negation of x1;
- a ".cfg" line without "=" ("name value", "name: value") sets nothing.

Each now reads with a warning and the same model as before; the read ends
with kWarning where the file's text was dropped (the OBJSENSE and stray
lines) and stays kOk where the model holds what the file says (the appended
columns; the LP handler never answers kWarning). Lines the readers
keep silent on purpose (a second N row's entries, the sense on the OBJSENSE
line before the first section) read as they did, without a warning; words
after the second pair of a COLUMNS line or after a bound's value are named in
a warning (the read ends with kWarning).
"""
import math

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args, tarvos_logged
from palvex.zelkor_engine import tarvos as T

INF = math.inf
OK, WARNING = T.TarvosStatus.kOk, T.TarvosStatus.kWarning

# max x + y over x + y <= 10 unless a case says otherwise; x, y >= 0.
ROWS = "ROWS\n N obj\n L c1\n"
COLUMNS = "COLUMNS\n x obj 1 c1 1\n y obj 1 c1 1\n"
RHS = "RHS\n rhs c1 10\n"
MAX = "NAME t\nOBJSENSE\n    MAX\n"

# name: (file text, warning or None, read status, objective value, column upper bounds)
MPS = {
    "a bound on a column COLUMNS does not name": (
        MAX + ROWS + COLUMNS + RHS + "BOUNDS\n UP bnd X 4\n UP bnd y 3\nENDATA\n",
        'Column name "X" in BOUNDS section is not defined in COLUMNS: appended as a column without entries',
        OK, 10.0, [INF, 3.0, 4.0]),
    "two bounds on one column COLUMNS does not name warn once": (
        MAX + ROWS + COLUMNS + RHS + "BOUNDS\n LO bnd z 1\n UP bnd z 2\nENDATA\n",
        'Column name "z" in BOUNDS section is not defined in COLUMNS: appended as a column without entries',
        OK, 10.0, [INF, INF, 2.0]),
    "the sense on the OBJSENSE line after ROWS": (
        "NAME t\n" + ROWS + "OBJSENSE MAX\n" + COLUMNS + RHS + "ENDATA\n",
        'MPS file: "MAX" after OBJSENSE on its line is read only before the first section and is ignored here; '
        "write the sense on a line of its own",
        WARNING, 0.0, [INF, INF]),
    "a line in the OBJSENSE section that is neither MAX nor MIN": (
        "NAME t\nOBJSENSE\n    MAX SENSE\n" + ROWS + COLUMNS + RHS + "ENDATA\n",
        'MPS file: line "MAX SENSE" in OBJSENSE section is neither MAX nor MIN and is ignored',
        WARNING, 0.0, [INF, INF]),
    "data lines after a NAME line inside COLUMNS": (
        MAX + ROWS + "COLUMNS\n x obj 1 c1 1\nNAME again\n y obj 1 c1 1\n" + RHS + "BOUNDS\n UP bnd x 4\nENDATA\n",
        'MPS file: line "y obj 1 c1 1" stands in no section and is ignored', WARNING, 4.0, [4.0]),
    "words after the second pair of a COLUMNS line": (
        MAX + ROWS + "COLUMNS\n x obj 1 c1 1 obj 7\n y obj 1 c1 1\n" + RHS + "ENDATA\n",
        "A line of the COLUMNS section holds at most two pairs: <obj 7> after the second pair is not read (line 8)",
        WARNING, 10.0, [INF, INF]),
    "words after a bound's value": (
        MAX + ROWS + COLUMNS + RHS + "BOUNDS\n UP bnd x 4 9\nENDATA\n",
        "A line of the BOUNDS section holds one bound: <9> after it is not read (line 13)", WARNING, 10.0, [4.0, INF]),
    # kept silent
    "lines before the first keyword": (
        "some words\n" + MAX + ROWS + COLUMNS + RHS + "ENDATA\n", None, OK, 10.0, [INF, INF]),
    "the sense on the OBJSENSE line before the first section": (
        "NAME t\nOBJSENSE MAX\n" + ROWS + COLUMNS + RHS + "ENDATA\n", None, OK, 10.0, [INF, INF]),
    "MAXIMIZE alone in the OBJSENSE section": (
        "NAME t\nOBJSENSE\n  MAXIMIZE\n" + ROWS + COLUMNS + RHS + "ENDATA\n", None, OK, 10.0, [INF, INF]),
    "entries of a second N row": (
        MAX + "ROWS\n N obj\n N cost2\n L c1\n" + "COLUMNS\n x obj 1 c1 1\n x cost2 5\n y obj 1 c1 1\n" + RHS
        + "ENDATA\n", None, OK, 10.0, [INF, INF]),
    "a bound on a column COLUMNS names": (
        MAX + ROWS + COLUMNS + RHS + "BOUNDS\n UP bnd x 4\n UP bnd y 3\nENDATA\n", None, OK, 7.0, [4.0, 3.0]),
}

LP_BODY = "max\n obj: x + y\nst\n c1: x + y <= 10\n"
UNHELD = "LP file: the {} section names variable {}, which no objective or constraint holds: " \
         "it is read as a column without entries"

# name: (file text, warnings, objective value, column upper bounds)
LP = {
    "a bound on a variable nothing else holds": (
        LP_BODY + "bounds\n X <= 4\n y <= 3\nend\n", [UNHELD.format("bounds", "X")], 10.0, [INF, 3.0, 4.0]),
    "a free bound on a variable nothing else holds": (
        LP_BODY + "bounds\n z free\nend\n", [UNHELD.format("bounds", "z")], 10.0, [INF, INF, INF]),
    "a general variable nothing else holds": (
        LP_BODY + "general\n q\nend\n", [UNHELD.format("general", "q")], 10.0, [INF, INF, INF]),
    "a binary variable nothing else holds": (
        LP_BODY + "binary\n b\nend\n", [UNHELD.format("binary", "b")], 10.0, [INF, INF, 1.0]),
    "a variable named in bounds and binary warns once, for bounds": (
        LP_BODY + "bounds\n w <= 1\nbinary\n w\nend\n", [UNHELD.format("bounds", "w")], 10.0, [INF, INF, 1.0]),
    "seven such variables: five by name and a count": (
        LP_BODY + "bounds\n" + "".join(f" v{k} <= 1\n" for k in range(7)) + "end\n",
        [UNHELD.format("bounds", f"v{k}") for k in range(5)]
        + ["LP file: 2 more variables named only in the bounds, general, binary or semi sections are read as "
           "columns without entries"], 10.0, [INF, INF] + [1.0] * 7),
    "a row name given twice": (
        LP_BODY + " c1: x - y <= 2\n c1: y <= 7\nend\n", ["LP file: rows 0 and 1 have the same name c1"], 10.0,
        [INF, INF]),
    # kept silent
    "bounds and types on variables the constraints hold": (
        LP_BODY + "bounds\n x <= 4\n y <= 3\ngeneral\n x\nend\n", [], 7.0, [4.0, 3.0]),
    "a variable only the objective holds": (
        "max\n obj: x + y + u\nst\n c1: x + y <= 10\nbounds\n u <= 2\nend\n", [], 12.0, [INF, INF, 2.0]),
}


def read_and_solve(path):
    def action(s):
        status = s.readModel(str(path))
        assert s.run() == OK
        return status
    return action


@pytest.mark.parametrize("case", list(MPS))
def test_mps_lines_that_change_the_model_say_so(tmp_path, case):
    text, warning, read_status, optimum, uppers = MPS[case]
    path = tmp_path / "m.mps"
    path.write_text(text)
    status, s, lines = tarvos_logged(tmp_path, read_and_solve(path))
    said = [line for line in lines if line.startswith("WARNING:")]
    if warning is None:
        assert said == []
    else:
        assert said.count("WARNING: " + warning) == 1, said
    assert status == read_status
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(optimum)
    assert list(s.getLp().col_upper_) == uppers


@pytest.mark.parametrize("case", list(LP))
def test_lp_names_that_tell_nothing_apart_are_reported(tmp_path, case):
    text, warnings, optimum, uppers = LP[case]
    path = tmp_path / "m.lp"
    path.write_text(text)
    status, s, lines = tarvos_logged(tmp_path, read_and_solve(path))
    assert [line for line in lines if line.startswith("WARNING:")] == ["WARNING: " + w for w in warnings]
    assert status == OK
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(optimum)
    assert list(s.getLp().col_upper_) == uppers


TILDE = "Variable name <~x1> at line {} begins with '~': it is read as a variable of its own, not as the " \
        "negation of <x1>."
OPTIMUM, UNSAT = 30, 20

# name: (file text, warning or None, answer: x1 and not x1 cannot both hold, the name ~x1 can)
OPB = {
    "a name beginning with ~": (
        "* #variable= 1 #constraint= 2\nmin: +1 x1 ;\n+1 x1 >= 1 ;\n+1 ~x1 >= 1 ;\n", TILDE.format(4), OPTIMUM),
    "the name ~x1 in the objective": (
        "* #variable= 1 #constraint= 1\nmin: +1 ~x1 ;\n+1 x1 >= 1 ;\n", TILDE.format(2), OPTIMUM),
    # kept silent
    "a negative coefficient instead": (
        "* #variable= 1 #constraint= 2\nmin: +1 x1 ;\n+1 x1 >= 1 ;\n-1 x1 >= 0 ;\n", None, UNSAT),
}


@pytest.mark.parametrize("case", list(OPB))
def test_maxsat_opb_names_that_look_negated_are_reported(tmp_path, case):
    text, warning, answer = OPB[case]
    path = tmp_path / "f.opb"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "msat.wbo_formula_type": "1"}))
    m.set_cnf_file(str(path))
    status = m.run()
    m.stop()
    said = [line for line in log_text(tmp_path).splitlines() if "begins with '~'" in line]
    assert said == ([] if warning is None else [line for line in said if line.endswith(warning)])
    assert len(said) == (0 if warning is None else 1)
    assert status == answer


NO_EQUALS = "line <{}> sets no parameter (a setting reads: name = value)."

# name: (cfg line, warning or None, cdst.arena_type afterwards; its default is 3)
CFG = {
    "a blank instead of =": ("cdst.arena_type 1", NO_EQUALS.format("cdst.arena_type 1"), 3),
    "a colon instead of =": ("cdst.arena_type: 1", NO_EQUALS.format("cdst.arena_type: 1"), 3),
    # kept silent
    "name = value": ("cdst.arena_type = 1", None, 1),
    "no blanks": ("cdst.arena_type=2", None, 2),
    "a comment": ("# cdst.arena_type 1", None, 3),
    "a section header": ("[cdst]", None, 3),
    "an empty value": ("cdst.arena_type = ", None, 3),
}


@pytest.mark.parametrize("case", list(CFG))
def test_cfg_lines_that_set_nothing_are_named(tmp_path, case):
    line, warning, value = CFG[case]
    cfg = tmp_path / "a.cfg"
    cfg.write_text("cdst.verbose_level = 0\n" + line + "\n")
    m = ze.manager()
    args = quiet_args(tmp_path)
    args["c"] = str(cfg)
    assert m.init(args)
    assert m.save_config_file(str(tmp_path / "out.cfg"), False)
    m.stop()
    said = [x for x in log_text(tmp_path).splitlines() if "sets no parameter" in x]
    assert [x.endswith(warning) for x in said] == ([] if warning is None else [True])
    assert "cdst.arena_type = {}\n".format(value) in (tmp_path / "out.cfg").read_text()
