"""Malformed input files at the solvers' own readers.

- MaxSAT's own WCNF reader (`msat.univ_wcnf_parser_use` false) read a top
  weight only when it began with a digit: "p wcnf 1 2 nan" (or "inf", or a
  word) was skipped without a word, so the formula had no top and its hard
  clauses were read as soft ones; a negative top was dropped silently too.
  Such a top is now refused as the universal reader refuses it, and a top
  that is not positive is warned about as the universal reader warns. The
  universal reader read a decimal top or weight with a leading '+' ("+5.0",
  "+2.5") as 0: the top was lost with a warning that called it not positive,
  the weighted line was left out. The '+' is now stepped over.
- The readers that name the character they stopped at copied that byte into
  the log as it was: the end of the text as the byte 0xFF, a byte of a
  multi-byte character on its own, and in cdst's reader the end of the text
  as a NUL that cut the message off. The log is read as UTF-8 by its callers.
  Such a byte is now shown as "0x" and two hex digits, and input text quoted
  in a message (the first bytes of a file, the current line) shows every byte
  that is not valid UTF-8 as "\\xNN".
- MaxSAT's OPB reader read a bound run into other text as its digits alone
  (">= 2e1" was the bound 2, ">= 2x" too): such a bound is now an error; a
  second constraint after the ';' of a line is still not read, now with a
  warning.
- MaxSAT's OPB reader looped without end at a byte that starts no term (a
  byte of a multi-byte character in a name, a control byte): the term loops
  read empty terms at it for ever. Such a byte is now an error naming it. A
  NUL byte at the start of a line still ends the input, now with a warning
  that says how much is left unread.
- cdst with internal checking and a solution file checks the clauses against
  the file and solves nothing; its answer 10 carried the empty model, which
  the witness completed as all false and which falsified the clauses. The
  model is now the file's assignment.
- ksat's own reader dropped the character after a lone carriage return in
  the clause lines ("4 \r3 0" lost the literal 3), so it read another formula
  than the other readers; a lone carriage return is now a line end there, as
  for every reader (the warning stays).
"""
import glob
import os
import subprocess
import sys
import textwrap

import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import pbct
from conftest import quiet_args


def raw_log(folder):
    data = b""
    for name in sorted(glob.glob(os.path.join(str(folder), "*.log"))):
        with open(name, "rb") as f:
            data += f.read()
    return data


def run_file(folder, data, name, **params):
    """(status, the witness of the one algorithm enabled, optimum, the log as bytes)."""
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / name
    path.write_bytes(data)
    logs = folder / "logs"
    m = ze.manager()
    assert m.init(quiet_args(logs, **{k: str(v) for k, v in params.items()}))
    m.set_cnf_file(str(path))
    status = m.run()
    kind = next(k.split(".")[0] for k, v in params.items() if k.endswith(".algorithm_enable"))
    w = m.get_witness_data(getattr(ze.algorithm_type, kind))
    witness = list(w.get_witness()) if w is not None else []
    optimum = w.get_optimum_value() if w is not None else None
    m.stop()
    return status, witness, optimum, raw_log(logs)


def old_wcnf(univ):
    return {"msat.algorithm_enable": "true", "msat.univ_wcnf_parser_use": univ}


# x1 false costs 5, x1 true costs 3 + 4. With the top 5 the clause "5 1 0" is
# hard, so x1 is true and the optimum is 7; without a top every clause is soft
# and the optimum is 5.
TOP_FORMULA = "p wcnf 1 3 {top}\n5 1 0\n3 -1 0\n4 -1 0\n"


@pytest.mark.parametrize("univ", ["false", "true"])
@pytest.mark.parametrize("top", ["nan", "inf", "-inf", "+nan", "x", "5x", "0x5", "1e400", "+5"])
def test_a_top_weight_that_is_no_number_is_refused(tmp_path, univ, top):
    status, _, _, log = run_file(tmp_path, TOP_FORMULA.format(top=top).encode(), "f.wcnf", **old_wcnf(univ))
    assert status == int(ze.result_status.error)
    text = log.decode("utf-8")
    if univ == "false":
        assert "Parse error (MaxSAT): invalid top weight" in text
    else:
        assert "the top weight is incorrect!" in text


# top, optimum, warning of the reader (old, universal) or None
SIGNED_TOPS = [
    ("5", 7, None),
    ("+5.0", 7, None),
    ("5e0", 7, None),
    ("-5", 5, ("the top weight <-5> of header <p wcnf> is not a positive number",
               "the top weight of header <p wcnf> is not a positive number")),
    ("0", 5, ("the top weight <0> of header <p wcnf> is not a positive number",
              "the top weight of header <p wcnf> is not a positive number")),
]


@pytest.mark.parametrize("univ", ["false", "true"])
@pytest.mark.parametrize("top, optimum, warning", SIGNED_TOPS)
def test_a_signed_or_non_positive_top_reads_as_the_universal_reader_reads_it(tmp_path, univ, top, optimum, warning):
    status, witness, value, log = run_file(tmp_path, TOP_FORMULA.format(top=top).encode(), "f.wcnf",
                                           **old_wcnf(univ))
    assert status == int(ze.result_status.optimum)
    x1 = 1 in witness
    assert value == (7 if x1 else 5) == optimum
    if warning is not None:
        assert warning[0 if univ == "false" else 1] in log.decode("utf-8")


@pytest.mark.parametrize("weight", ["+2.5", "+2.5e0"])
def test_a_decimal_weight_with_a_plus_sign_is_the_weight_without_it(tmp_path, weight):
    # The universal reader read "+2.5" as 0 and left its line out with a warning.
    text = "p wcnf 1 2 10\n{w} 1 0\n3 -1 0\n"
    plain = run_file(tmp_path / "plain", text.format(w="2.5").encode(), "f.wcnf", **{"msat.algorithm_enable": "true"})
    signed = run_file(tmp_path / "signed", text.format(w=weight).encode(), "f.wcnf", **{"msat.algorithm_enable": "true"})
    assert plain[0] == signed[0] == int(ze.result_status.optimum)
    assert plain[1] == signed[1] == [-1]
    assert plain[2] == signed[2] > 0
    assert b"is incorrect" not in signed[3]


OWN = {"cdst": {"cdst.algorithm_enable": "true", "cdst.univ_cnf_parser_use": "false"},
       "glcs": {"glcs.algorithm_enable": "true", "glcs.univ_cnf_parser_use": "false"},
       "ksat": {"ksat.algorithm_enable": "true", "ksat.univ_cnf_parser_use": "false"},
       "cdst universal": {"cdst.algorithm_enable": "true"},
       "msat": {"msat.algorithm_enable": "true", "msat.univ_wcnf_parser_use": "false"}}

# reader, file name, bytes, status, message (as the log shows it)
BYTE_CASES = {
    "glcs: a last clause cut off by the end": (
        "glcs", "f.cnf", b"p cnf 2 2\n1 2 0\n-1", 10, "Parse error (parseInt)! {1..9} Unexpected char: 0xFF"),
    "glcs: a byte of a multi-byte character": (
        "glcs", "f.cnf", b"p cnf 2 1\n1 \xc3\xa9 0\n", 101, "Parsing DIMACS: unexpected char <0xC3> at line 2"),
    "glcs: the header": (
        "glcs", "f.cnf", b"p \xe9nf 2 1\n1 0\n", 101, "instead of <p cnf> there is unexpected char <0xE9>"),
    "cdst: a sign at the end": (
        "cdst", "f.cnf", b"p cnf 2 1\n1 -", 101, "{0x00} - expected digit after '-'"),
    "cdst: a stray byte": (
        "cdst", "f.cnf", b"p cnf 2 1\n1 \xe9 0\n", 101, "{0xE9} - expected digit or '-'"),
    "cdst: a byte after a literal": (
        "cdst", "f.cnf", b"p cnf 2 1\n1\xff 0\n", 101, "expected white space after <1>. Symbol: <0xFF>"),
    "ksat: a stray byte": (
        "ksat", "f.cnf", b"p cnf 2 1\n1 \xe9 0\n", 101, "expected digit or '-' ! Char<0xE9>"),
    "universal: the file's first bytes": (
        "cdst universal", "f.cnf", b"p cnf 2 1\n1 \xe9 0\n", 101, "1 \\xE9 0"),
    "msat: a weight": (
        "msat", "f.wcnf", b"p wcnf 2 1 10\n\xe9 1 0\n", 101, "Parse error (weight): {1..9} Unexpected char: 0xE9."),
    "msat: the header": (
        "msat", "f.wcnf", b"p wc\xe9nf 2 1 10\n5 1 0\n", 101, "Parse error (MaxSAT)! {p cnf} Unexpected char: <0xE9>"),
    "msat: a top": (
        "msat", "f.wcnf", b"p wcnf 2 1 \xe9\n5 1 0\n", 101, "Parse error (MaxSAT): invalid top weight <\\xE9>"),
}


@pytest.mark.parametrize("case", BYTE_CASES)
def test_a_reader_names_the_byte_it_stopped_at_in_valid_utf8(tmp_path, case):
    reader, name, data, expected, message = BYTE_CASES[case]
    status, _, _, log = run_file(tmp_path, data, name, **OWN[reader])
    assert status == expected
    text = log.decode("utf-8")  # strict: no byte that is not valid UTF-8
    assert message in text


# The OPB cases run in a child process: the fault they show was a reader that never returned.
OPB_CHILD = textwrap.dedent("""
    import sys
    import palvex.zelkor_engine as ze
    path, folder = sys.argv[1], sys.argv[2]
    m = ze.manager()
    assert m.init({"c": "(no)", "log_console_enable": "false", "log_time": "false", "log_file_folder": folder,
                   "msat.algorithm_enable": "true", "msat.msat_algorithm_type": "1", "msat.wbo_formula_type": "1"})
    m.set_cnf_file(path)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    print("RESULT", status, w.get_optimum_value() if w is not None else None)
    m.stop()
    """)

OPB_HEAD = b"* #variable= 2 #constraint= 1\n"
# name: (bytes, status, optimum, message)
OPB_CASES = {
    "a multi-byte name in a constraint": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x\xc3\xa9 >= 1 ;\n", 101, None,
        "Error: unexpected character <0xC3> at line 3"),
    "a multi-byte name in the objective": (
        OPB_HEAD + b"min: +1 x1 \xe9 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", 101, None,
        "Error: unexpected character <0xE9> at line 2"),
    "a control byte between terms": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 \x01 +1 x2 >= 1 ;\n", 101, None,
        "Error: unexpected character <\x01> at line 3"),
    "the byte 0xFF between terms": (
        OPB_HEAD + b"min: +1 x1 \xff +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", 101, None,
        "Error: unexpected character <0xFF> at line 2"),
    "the same file without the bytes": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", 30, 1, None),
    # >= 2e1 was read as >= 2 (and the rest of the line dropped): optimum 1 where no point is left
    "a bound with an exponent": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 2e1 ;\n", 101, None,
        "Error: bound <2e1> at line 3 is not an integer (OPB bounds are whole numbers)."),
    "a bound run into a name": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 2x ;\n", 101, None,
        "Error: bound <2x> at line 3 is not an integer"),
    # a second constraint after the ';' is not read (as before), now with a word
    "two constraints on a line": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ; +1 x2 >= 1 ;\n", 30, 1,
        "Text after the constraint at line 3 is not read: <+1 x2 >= 1 ;>."),
    "a NUL at a line start": (
        OPB_HEAD + b"min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n\x00+1 x2 >= 1 ;\n", 30, 1,
        "A NUL byte at line 4 (file offset 68) ends the input: the 13 bytes after it are not read."),
}


@pytest.mark.parametrize("case", OPB_CASES)
def test_an_opb_byte_that_starts_no_term_is_an_error(tmp_path, case):
    data, status, optimum, message = OPB_CASES[case]
    path = tmp_path / "f.opb"
    path.write_bytes(data)
    logs = tmp_path / "logs"
    logs.mkdir()
    child = subprocess.run([sys.executable, "-c", OPB_CHILD, str(path), str(logs)], capture_output=True, text=True,
                           timeout=120)
    assert child.returncode == 0, child.stderr[-2000:]
    got = child.stdout.split("RESULT", 1)[1].split()
    assert int(got[0]) == status
    if optimum is not None:
        # min x1 + 2 x2 with x1 + x2 >= 1: x1 alone
        assert int(got[1]) == optimum
    text = raw_log(logs).decode("utf-8")
    if message is not None:
        assert message in text


@pytest.mark.parametrize("text, message", [
    ("* #variable= 2 #constraint= 0\nmin: +1 x1 +2 x2", "objective not ended by ;"),
    ("* #variable= 2 #constraint= 1\nmin: +1 x1 \xe9 ;\n", "unexpected character in objective: 0xC3"),
    ("* #variable= 2 #constraint= 1\n+1 x1 \xe9 >= 1 ;\n", "unexpected character in constraint: 0xC3"),
], ids=["objective at the end", "objective", "constraint"])
def test_the_pbct_parser_names_a_bad_byte_in_valid_utf8(tmp_path, text, message):
    path = tmp_path / "f.opb"
    path.write_text(text, encoding="utf-8")
    logs = tmp_path / "logs"
    m = ze.manager()
    assert m.init(quiet_args(logs))
    p = pbct.PBParser()
    assert p.parse_file(str(path)) == []
    assert not p.is_ok()
    m.stop()
    assert message in raw_log(logs).decode("utf-8")


CHECKED_CLAUSES = [[1, 2], [-1, 2]]


@pytest.mark.parametrize("solution, status", [
    (b"s SATISFIABLE\nv 1 2 0\n", 10),
    (b"s SATISFIABLE\nv -1 2 0\n", 10),
    (b"s SATISFIABLE\nv -1\nv 2 0\n", 10),
    (b"s SATISFIABLE\nv 1 -2 0\n", 101),
    (b"s SATISFIABLE\nv 1 \xe9 0\n", 101),
], ids=["all true", "x2 true", "two value lines", "falsifying", "a stray byte"])
def test_a_checked_solution_file_is_the_answers_model(tmp_path, solution, status):
    # With internal checking, cdst checks the clauses against a solution file and
    # solves nothing. The answer 10 came with the empty model completed as all
    # false, which falsified the clauses; it is now the solution's assignment.
    sol = tmp_path / "w.sol"
    sol.write_bytes(solution)
    text = "p cnf 2 2\n" + "".join(" ".join(map(str, c)) + " 0\n" for c in CHECKED_CLAUSES)
    got, witness, _, log = run_file(tmp_path, text.encode(), "f.cnf", **{
        "cdst.algorithm_enable": "true", "cdst.check_internal": "true", "input_solut_file": str(sol)})
    assert got == status
    log.decode("utf-8")
    if status == 10:
        assert sorted(map(abs, witness)) == [1, 2]
        assert all(any(lit in witness for lit in c) for c in CHECKED_CLAUSES)


LONE_CR_CLAUSES = [[1, -2, 3], [-1, 2], [4, 3], [-4], [2, 3]]


@pytest.mark.parametrize("line", [b"4 \r3 0\n", b"4\r3 0\n", b"4 3\r0\n"], ids=["after a blank", "after a literal",
                                                                                 "before the 0"])
def test_ksat_reads_a_lone_carriage_return_as_a_line_end(tmp_path, line):
    # ksat's own reader dropped the character after a lone carriage return: "4 \r3 0" became
    # the unit clause 4, which with the unit -4 made a satisfiable formula unsatisfiable.
    text = b"p cnf 4 5\n1 -2 3 0\n-1 2 0\n" + line + b"-4 0\n2 3 0\n"
    status, witness, _, log = run_file(tmp_path, text, "f.cnf", **OWN["ksat"])
    assert status == 10
    assert all(any(lit in witness for lit in c) for c in LONE_CR_CLAUSES)
    log.decode("utf-8")
