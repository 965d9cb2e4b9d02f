"""The pbct encoders name the encoding they use in the engine log when
print_used_encodings is set, and only then; the approximation warns whenever it runs."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text

pb = ze.pbct
A, K, P = pb.AMO_Encoder_type, pb.AMK_Encoder_type, pb.PB_Encoder_type
LEQ = pb.Comparator_type.LEQ

AMO = ([(i, 1) for i in range(1, 6)], 1)             # x1 + ... + x5 <= 1
AMK = ([(i, 1) for i in range(1, 7)], 2)             # x1 + ... + x6 <= 2
PBC = ([(1, 3), (2, 2), (3, 2), (4, 1)], 4)          # 3 x1 + 2 x2 + 2 x3 + x4 <= 4

# (selector field, value, constraint, incremental, line)
CASES = [
    ("amo_encoder", A.PAIRWISE, AMO, False, "c encode with naive amo encoder"),
    ("amo_encoder", A.NESTED, AMO, False, "c encode with nested amo encoder"),
    ("amo_encoder", A.COMMANDER, AMO, False, "c encode with command encoder amo"),
    ("amo_encoder", A.BINARY, AMO, False, "c encode with binary amo"),
    ("amo_encoder", A.KPRODUCT, AMO, False, "c encode with k-product amo"),
    ("amo_encoder", A.BDD, AMO, False, "c encode with BDD Seq Amo"),
    ("amo_encoder", A.BIMANDER, AMO, False, "c encode with bimander amo"),
    ("amk_encoder", K.CARD, AMK, False, "c encode with card"),
    ("amk_encoder", K.BDD, AMK, False, "c encode with BDD encoding"),
    ("pb_encoder", P.ADDER, PBC, False, "c encode with adder"),
    ("pb_encoder", P.SWC, PBC, False, "c encode with SWC"),
    ("pb_encoder", P.SORTINGNETWORKS, PBC, False, "c encode with sorting networks"),
    ("pb_encoder", P.BINARY_MERGE, PBC, False, "c encode with binary merge encoding"),
    ("pb_encoder", P.BDD, PBC, False, "c encode with BDD encoding"),
    ("amk_encoder", K.CARD, AMK, True, "c encode incremental with card"),
    ("pb_encoder", P.ADDER, PBC, True, "c encode incremental with adder"),
    ("pb_encoder", P.SWC, PBC, True, "c encode incremental with SWC"),
]


def encode(field, value, constraint, incremental, printed, tmp_path, **extra):
    """The log text of one encoding, and its clauses, with the log file in tmp_path."""
    m = ze.manager()
    assert m.init({"c": "(no)", "log_console_enable": "false", "log_time": "false",
                   "log_file_output_level": "trace", "log_file_folder": str(tmp_path)})
    try:
        cfg = pb.PBConfig()
        setattr(cfg, field, value)
        cfg.print_used_encodings = printed
        for k, v in extra.items():
            setattr(cfg, k, v)
        terms, bound = constraint
        lits = [pb.WeightedLit(l, w) for l, w in terms]
        db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(20)
        if incremental:
            pb.pb2cnf(cfg).encode_inc_inital(pb.IncPBConstraint(lits, LEQ, bound), db, aux)
        else:
            pb.pb2cnf(cfg).encode2(pb.PBConstraint(lits, LEQ, bound), db, aux)
        clauses = [list(c) for c in db.get_clauses()]
    finally:
        m.stop()
    return log_text(tmp_path), clauses


@pytest.mark.parametrize("field, value, constraint, incremental, line", CASES,
                         ids=[c[4][2:] for c in CASES])
def test_used_encoding_is_logged_only_when_asked(field, value, constraint, incremental, line, tmp_path):
    printed, clauses = encode(field, value, constraint, incremental, True, tmp_path / "on")
    assert printed.count(line) == 1, printed
    silent, again = encode(field, value, constraint, incremental, False, tmp_path / "off")
    assert "c encode" not in silent
    assert again == clauses and clauses  # the switch changes nothing else


def test_approximation_warns_whenever_it_runs(tmp_path):
    line = "c warning, approximation is experimental code"
    text, _ = encode("pb_encoder", P.ADDER, PBC, False, False, tmp_path / "on", just_approximate=True)
    assert text.count(line) == 1
    text, _ = encode("pb_encoder", P.ADDER, PBC, False, False, tmp_path / "off")
    assert line not in text


def test_best_choice_logs_the_trial_of_the_card_estimate(tmp_path):
    # Under BEST the card estimate is a trial encoding, which logs like a real one; the BDD
    # estimate is a counting build without a line. The BDD encoding is smaller here and wins.
    text, _ = encode("amk_encoder", K.BEST, AMK, False, True, tmp_path)
    lines = [l[l.index("c encode"):] for l in text.splitlines() if "c encode" in l]
    assert lines == ["c encode with card", "c encode with BDD encoding"]


HEADER = "* #variable= 2 #constraint= {}\n"
# (file text, ok, constraints read, max_var_id, error lines of the reader in order)
PARSER_CASES = [
    (HEADER.format(3) + "+1 x1 +2 ~x2 >= 2 ;\n+1 x1 = 1 ;\n", True, 2, 2,
     ["c warning: number of constraints header dismatch"]),
    (HEADER.format(1) + "+99999999999999999999 x1 >= 2 ;\n", False, 0, None,
     ["error after reading 64bit value. Bigger coefficients cannot be handled yet.",
      "c error during parsing .. stoped"]),
    (HEADER.format(1) + "+1 x5 >= 1 ;\n", True, 1, 5, ["5"]),
    ("* #variable= 2 #constraint= 1 #product= 1 sizeproduct= 2\n+1 x1 >= 1 ;\n", True, 1, 3, []),
]


@pytest.mark.parametrize("text, ok, count, max_var, lines", PARSER_CASES,
                         ids=["dismatch", "coefficient", "undeclared", "declared-product"])
def test_reader_messages(text, ok, count, max_var, lines, tmp_path):
    good, case = tmp_path / "good.opb", tmp_path / "case.opb"
    good.write_text("* #variable= 4 #constraint= 1\n+1 x4 >= 1 ;\n")
    case.write_text(text)
    m = ze.manager()
    assert m.init({"c": "(no)", "log_console_enable": "false", "log_time": "false",
                   "log_file_output_level": "trace", "log_file_folder": str(tmp_path / "log")})
    try:
        p = pb.PBParser()
        assert len(p.parse_file(str(good))) == 1 and p.get_max_var_id() == 4
        result = p.parse_file(str(case))
        state = (p.is_ok(), len(result), p.get_max_var_id())
    finally:
        m.stop()
    assert state == (ok, count, max_var if ok else 4)  # a failed read keeps the earlier fields
    logged = [l.split("[pbct] ", 1)[1] for l in log_text(tmp_path / "log").splitlines() if "[pbct] " in l]
    # Besides these the reader names the line of a failure ("c error in line N: ...").
    assert [l for l in logged if not l.startswith("c error in line ")] == lines
