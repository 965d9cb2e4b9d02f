"""The pbct submodule: enumerations, configuration and statistics, weighted literals,
constraints, clause databases, auxiliary variables and the OPB parser."""
import os
import subprocess
import sys
import textwrap

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text

pb = ze.pbct
L, G, B = pb.Comparator_type.LEQ, pb.Comparator_type.GEQ, pb.Comparator_type.BOTH


def wl(*pairs):
    return [pb.WeightedLit(lit, w) for lit, w in pairs]


# ---- submodule and enumerations

def test_submodule_version_and_names():
    assert pb.__doc__ == "submodule <zelkor_engine.pbct>"
    assert pb.__version__ == "1.2.6" and pb.get_version() == "1.2.6"
    for name in ("ADDER", "LEQ", "BOTH"):
        assert not hasattr(pb, name)
    assert issubclass(pb.VectorClauseDatabase, pb.ClauseDatabase)
    assert issubclass(pb.IncSimplePBConstraint, pb.SimplePBConstraint)
    assert issubclass(pb.SimplePBConstraint, pb.PBConstraint)
    assert not issubclass(pb.IncPBConstraint, (pb.PBConstraint, pb.ClauseDatabase))


ENUMS = [
    (pb.Bimander_m_is, ["N_HALF", "N_SQRT", "FIXED"]),
    (pb.AMO_Encoder_type, ["BEST", "NESTED", "BDD", "BIMANDER", "COMMANDER", "KPRODUCT", "BINARY", "PAIRWISE"]),
    (pb.AMK_Encoder_type, ["BEST", "BDD", "CARD"]),
    (pb.PB_Encoder_type, ["BEST", "BDD", "SWC", "SORTINGNETWORKS", "ADDER", "BINARY_MERGE"]),
    (pb.PBTYPE, ["DONTCARE", "AMO", "AMK", "PB"]),
    (pb.Comparator_type, ["LEQ", "GEQ", "BOTH"]),
    (pb.Sorting_Impl_Dir, ["INPUT_TO_OUTPUT", "OUTPUT_TO_INPUT", "BOTH"]),
]


@pytest.mark.parametrize("enum, names", ENUMS, ids=lambda e: getattr(e, "__name__", ""))
def test_enumerations_are_scoped_and_strict(enum, names):
    assert list(enum.__members__) == names
    for value, name in enumerate(names):
        member = getattr(enum, name)
        assert int(member) == value and member.value == value and member.name == name
        assert enum(value) == member and hash(member) == hash(value)
        assert member != value and not (member == value)
    with pytest.raises(TypeError):
        enum.__members__[names[0]] < enum.__members__[names[-1]]


def test_enumerations_of_different_types_never_meet():
    assert pb.Comparator_type.BOTH != pb.Sorting_Impl_Dir.BOTH
    assert pb.PB_Encoder_type.ADDER != 4 and int(pb.PB_Encoder_type.ADDER) == 4
    odd = pb.AMO_Encoder_type(9)
    assert int(odd) == 9 and odd not in pb.AMO_Encoder_type.__members__.values()


# ---- PBConfig and Statistic

DEFAULTS = {
    "pb_encoder": pb.PB_Encoder_type.BEST, "amk_encoder": pb.AMK_Encoder_type.BEST,
    "amo_encoder": pb.AMO_Encoder_type.BEST, "bimander_m_is": pb.Bimander_m_is.N_HALF,
    "bimander_m": 3, "k_product_minimum_lit_count_for_splitting": 10, "k_product_k": 2,
    "commander_encoding_k": 3, "use_formula_cache": False, "print_used_encodings": False,
    "check_for_dup_literals": False, "use_gac_binary_merge": False,
    "binary_merge_no_support_for_single_bits": True, "use_recursive_bdd_test": False,
    "use_real_robdds": True, "use_watch_dog_encoding_in_binary_merger": False,
    "just_approximate": False, "debug_value": "", "cmd_line_options": set(), "config_name": "",
    "approximate_max_value": 1000, "max_clauses_per_constraint": 1000000,
}


def test_config_defaults_and_conversions():
    c = pb.PBConfig()
    assert {k: getattr(c, k) for k in DEFAULTS} == DEFAULTS
    for field, bad in [("bimander_m", 2 ** 31), ("bimander_m", 1.5), ("pb_encoder", 4), ("pb_encoder", None),
                       ("cmd_line_options", ["a"]), ("max_clauses_per_constraint", 2 ** 63)]:
        before = getattr(c, field)
        with pytest.raises(TypeError):
            setattr(c, field, bad)
        assert getattr(c, field) == before
    c.max_clauses_per_constraint = 2 ** 31
    c.k_product_k = -1
    assert (c.max_clauses_per_constraint, c.k_product_k) == (2 ** 31, -1)
    seen = c.pb_encoder
    c.pb_encoder = pb.PB_Encoder_type.ADDER
    assert int(c.pb_encoder) == 4 and seen == pb.PB_Encoder_type.ADDER  # refers to the field
    opts = c.cmd_line_options
    opts.add("x")
    assert c.cmd_line_options == set()
    c.cmd_line_options = {"x", "y"}
    assert c.cmd_line_options == {"x", "y"}
    c.config_name = b"\xff\xfe"
    with pytest.raises(UnicodeDecodeError):
        c.config_name


def test_statistic_is_read_only_and_prints_to_the_log(manager, tmp_path):
    s = pb.Statistic()
    names = ["bdd_gates_encodings", "bdd_clause_encodings", "card_encodings", "adder_encodings",
             "amo_encodings", "clause", "trivial", "amo", "amk", "pb"]
    assert [getattr(s, n) for n in names] == [0] * 10
    with pytest.raises(AttributeError):
        s.amo = 1
    s.print_statistic()
    s.print_statistic_relative()
    manager.stop()
    text = log_text(tmp_path)
    assert "c PBL statistic: " in text
    assert "c amo: 0 amk: 0 pb: 0 clause: 0 trivial: 0" in text
    assert text.count("c PBL statistic") == 2 and text.count("c amo: ") == 2


# ---- WeightedLit

def test_weighted_literal_fields_order_and_text():
    w = pb.WeightedLit()
    assert (w.lit, w.weight, str(w), repr(w)) == (0, 0, "0 0", "0 0")
    assert str(pb.WeightedLit(-7, 4)) == "4 -7" and str(pb.WeightedLit(7, -4)) == "-4 ~7"
    assert str(pb.WeightedLit(-2 ** 31, -2 ** 63)) == "-9223372036854775808 ~-2147"
    assert pb.WeightedLit(3, 1) == pb.WeightedLit(3, 9) and pb.WeightedLit(3, 1) != pb.WeightedLit(-3, 1)
    assert pb.WeightedLit(2, 5) < pb.WeightedLit(3, 1) and pb.WeightedLit(3, 1) > pb.WeightedLit(2, 5)
    assert [x.lit for x in sorted(wl((3, 1), (-5, 2), (1, 7)))] == [-5, 1, 3]
    assert pb.WeightedLit(1, 1) != 1 and not (pb.WeightedLit(1, 1) == 1)
    with pytest.raises(TypeError):
        hash(pb.WeightedLit(1, 1))
    with pytest.raises(TypeError):
        pb.WeightedLit(1, 1) < 1
    with pytest.raises(TypeError):
        pb.WeightedLit(1, 1) <= pb.WeightedLit(2, 1)
    a, b = pb.WeightedLit(1, 2), pb.WeightedLit(5, 2)
    assert not pb.WeightedLit.comp_variable_asc(a, b) and not pb.WeightedLit.comp_variable_asc(b, a)
    assert pb.WeightedLit.comp_variable_des_var(pb.WeightedLit(-9, 1), pb.WeightedLit(4, 1))
    assert not pb.WeightedLit.comp_variable_des_var(pb.WeightedLit(4, 1), pb.WeightedLit(-4, 1))
    assert pb.WeightedLit.comp_variable_des(pb.WeightedLit(1, 3), pb.WeightedLit(1, 2))
    for args in [(2 ** 31, 1), (1, 2 ** 63)]:
        with pytest.raises(TypeError):
            pb.WeightedLit(*args)
    with pytest.raises(TypeError):
        w.lit = 2 ** 31
    copy = pb.WeightedLit(a)
    copy.weight = 99
    assert a.weight == 2
    assert a.to_string("x") is None


# ---- PBConstraint and SimplePBConstraint

def test_constraint_texts_sums_and_halves(manager, tmp_path):
    c = pb.PBConstraint(wl((1, 3), (-2, 1), (4, -2)), B, 5, 1)
    c.add_conditionals([7, -8])
    assert str(c) == "[1, 3]  [-2, 1]  [4, -2]  "
    assert repr(c) == "1 <= +3x1+x-2-2x4 <= 5"
    assert (c.get_min_sum(), c.get_max_sum(), c.get_n()) == (-2, 4, 3)
    lo, hi = c.get_geq_constraint(), c.get_leq_constraint()
    assert repr(hi) == "+3x1+x-2-2x4 <= 5" and repr(lo) == "+3x1+x-2-2x4 >= 1"
    assert hi.get_conditionals() == [7, -8] == lo.get_conditionals()
    c.print(False)
    c.print_nonl(True)
    c.print_geq(True)
    pb.PBConstraint(wl((1, 3), (4, -2)), L, 5).print_geq(False)
    pb.PBConstraint().print(False)
    manager.stop()
    text = log_text(tmp_path)
    for line in ["[7,-8,] => 3 x1 +1 -x2 +-2 x4 >= 1 =< 5", "3 x1 +1 -x2 +-2 x4 >= 1 =< 5 ",
                 "-3 x1 --2 x4 >= -5 ;", "TRUE"]:
        assert line in text


def test_constraint_constructors_and_copies():
    e = pb.PBConstraint()
    assert (e.get_n(), e.get_comparator(), e.get_leq(), e.get_geq(), str(e), repr(e)) == (0, L, 0, 0, "", " <= 0")
    g = pb.PBConstraint(wl((1, 1)), G, 4)
    assert (g.get_leq(), g.get_geq()) == (0, 4) and repr(g).endswith(" >= 4")
    assert repr(pb.PBConstraint(wl((1, 1)), B, 4)).startswith("4 <= ")
    k = pb.PBConstraint(wl((1, 1), (2, -1), (3, 0)), L, 5, 2)
    assert repr(k) == "+x1-1x20x3 <= 5" and k.get_geq() == 2 and k.get_geq_constraint().get_geq() == 2
    k.set_comparator(G)
    assert repr(k).endswith(">= 2") and k.get_leq() == 5
    k.get_conditionals().append(3)
    k.weighted_literals()[0].weight = 9
    assert k.get_conditionals() == [] and k.get_weighted_literals()[0].weight == 1
    s = pb.SimplePBConstraint(10, 4, pb.PBTYPE.PB, wl((1, 1)), L, 7)
    s.add_conditional(3)
    plain = pb.PBConstraint(s)
    assert type(plain) is pb.PBConstraint and plain.get_conditionals() == [3] and plain.get_leq() == 7
    assert (s.get_max_sum(), s.get_max_weight(), s.get_leq(), s.get_type()) == (10, 4, 7, pb.PBTYPE.PB)
    assert pb.PBConstraint.get_max_sum(s) == 1  # the base method computes
    assert "DONTCARE" not in str(s) and type(s.get_leq_constraint()) is pb.PBConstraint
    d = pb.SimplePBConstraint()
    assert str(d) == repr(d) == "DONTCARE\n" and d.get_type() == pb.PBTYPE.DONTCARE
    with pytest.raises(TypeError):
        pb.SimplePBConstraint(pb.PBConstraint())
    for bad in [(wl((1, 1)), L, 1.5), (wl((1, 1)), 0, 1), (None, L, 1), ([1], L, 1)]:
        with pytest.raises(TypeError):
            pb.PBConstraint(*bad)
    assert e.to_string("x") is None and e.to_string2("y") is None


# ---- AuxVarManager

def test_aux_var_manager_sequence_reuse_and_reset():
    a = pb.AuxVarManager(5)
    assert a.get_biggest_returned_aux_var() == 4
    assert [a.get_variable() for _ in range(3)] == [5, 6, 7]
    a.free_variable(6)
    assert a.get_variable() == 6 and a.get_biggest_returned_aux_var() == 7 and a.get_variable() == 8
    a.free_variable(3)
    a.free_variable(3)
    assert a.get_variable() == 3 and a.get_variable() == 9
    a.free_variables(5, 4)
    assert a.get_variable() == 10
    a.free_variables(2 ** 31 - 1, 2 ** 31 - 1)
    assert a.get_variable() == 2 ** 31 - 1
    b = pb.AuxVarManager(6)
    b.free_variables2([2, 4, 5])
    b.reset_aux_vars_to(3)
    assert [b.get_variable() for _ in range(3)] == [2, 3, 4]
    for bad in [2 ** 31, "1"]:
        with pytest.raises(TypeError):
            b.free_variable(bad)
    with pytest.raises(TypeError):
        pb.AuxVarManager()


def test_remembered_variables_reach_the_given_list():
    a = pb.AuxVarManager(10)
    record = [1]
    held = sys.getrefcount(record)
    a.start_remember_returned_variables(record)
    assert sys.getrefcount(record) == held + 1  # kept alive while remembering
    a.get_variable()
    cfg = pb.PBConfig()
    pb.pb2cnf(cfg).encode2(pb.PBConstraint(wl((1, 3), (2, 2), (3, 2)), L, 4), pb.VectorClauseDatabase(cfg), a)
    a.stop_rememer_returned_variables()
    assert sys.getrefcount(record) == held
    last = a.get_biggest_returned_aux_var()
    a.get_variable()
    assert record == [1] + list(range(10, last + 1))
    a.start_remember_returned_variables([])  # a list only the manager holds
    assert a.get_variable() == last + 2
    with pytest.raises(TypeError):
        a.start_remember_returned_variables((1, 2))


# ---- clause databases

class Recorder(pb.ClauseDatabase):
    def __init__(self, *args):
        super().__init__(*args)
        self.got = []

    def addClauseIntern(self, clause):
        self.got.append(clause)


@pytest.mark.parametrize("dups, calls, expected", [
    (False, [("add_clause", [1, 1, 2])], [[1, 1, 2]]),
    (True, [("add_clause", [1, 1, 2, 1])], [[1, 2, 1]]),
    (True, [("add_conditional", 3), ("add_clause", [-3])], [[-3]]),
    (False, [("add_conditionals", [5, -7]), ("add_unsat",)], [[-5, 7]]),
    (False, [("add_clause", [])], [[]]),
    (False, [("add_clauses", [[1], [2, 3]])], [[1], [2, 3]]),
    (False, [("add_clauses", [])], []),
])
def test_python_subclass_receives_each_clause(dups, calls, expected):
    cfg = pb.PBConfig()
    cfg.check_for_dup_literals = dups
    db = Recorder(cfg)
    for name, *args in calls:
        getattr(db, name)(*args)
    assert db.got == expected


def test_database_flags_conditionals_and_texts():
    cfg = pb.PBConfig()
    db = Recorder(cfg)
    db.add_conditionals([4, -4])
    cond = db.get_conditionals()
    cond.append(1)
    assert db.get_conditionals() == [4, -4]
    assert repr(db) == str(db) == "0"
    db.add_unsat()
    assert db.is_set_to_unsat() and repr(db) == "0"
    db.delete_is_set_to_unsat_flag()
    assert not db.is_set_to_unsat() and db.to_string("x") is None
    plain = pb.ClauseDatabase(cfg)
    assert repr(plain) == "0"
    with pytest.raises(RuntimeError, match='Tried to call pure virtual function "ClauseDatabase::addClauseIntern"'):
        plain.add_clause([1])
    with pytest.raises(TypeError):
        db.add_formula(None, pb.AuxVarManager(1))
    for bad in [[2 ** 31], [1.0], "12"]:
        with pytest.raises(TypeError):
            db.add_clause(bad)
    with pytest.raises(TypeError):
        pb.ClauseDatabase(None)

    class Vec(pb.VectorClauseDatabase):
        def addClauseIntern(self, clause):
            raise AssertionError("never called")

    v = Vec(cfg)
    v.add_clause([1, -2])
    v.add_clause([3])
    v.add_clause([])
    assert v.get_clauses() == [[1, -2], [3], []]
    assert repr(v) == str(v) == "1 -2 0\n3 0\n0\n"
    assert v.print_formula() == " 1 -2 0\n 3 0\n 0\n"
    v.get_clauses()[0].append(7)
    v.add_conditional(9)
    v.add_unsat()
    assert v.get_clauses()[:2] == [[1, -2], [3]] and v.is_set_to_unsat()
    v.reset_internal_unsat_state()
    assert not v.is_set_to_unsat()
    v.add_unsat()
    v.clear_database()
    assert v.get_clauses() == [] and repr(v) == "" and v.print_formula() == "" and not v.is_set_to_unsat()
    assert v.get_conditionals() == [9] and v.to_string("x") is None


def test_hook_errors_propagate_and_stop_delivery():
    class Failing(pb.ClauseDatabase):
        def __init__(self, cfg, after):
            super().__init__(cfg)
            self.after, self.got = after, []

        def addClauseIntern(self, clause):
            if len(self.got) == self.after:
                raise KeyError("full")
            self.got.append(clause)

    cfg = pb.PBConfig()
    db = Failing(cfg, 1)
    with pytest.raises(KeyError, match="full"):
        db.add_clauses([[1], [2], [3]])
    assert db.got == [[1]]
    with pytest.raises(KeyError):
        db.add_clause([4])  # the next call starts afresh and meets the hook's error again
    # An encoding interrupted by the hook: the error comes back once the encoder is done,
    # the database keeps what arrived before, and the encoder stays usable.
    enc, aux = pb.pb2cnf(cfg), pb.AuxVarManager(10)
    c = pb.PBConstraint(wl((1, 3), (2, 2), (3, 2), (4, 1)), L, 4)
    db2 = Failing(cfg, 2)
    with pytest.raises(KeyError):
        enc.encode2(c, db2, aux)
    assert len(db2.got) == 2
    full = Recorder(cfg)
    enc.encode2(c, full, pb.AuxVarManager(10))
    assert len(full.got) > 2
    inc = pb.IncPBConstraint(wl((1, 1), (2, 1), (3, 1), (4, 1)), L, 3)
    with pytest.raises(KeyError):
        enc.encode_inc_inital(inc, Failing(cfg, 0), pb.AuxVarManager(10))


# ---- OPB parser

def write(tmp_path, name, text):
    p = tmp_path / name
    p.write_text(textwrap.dedent(text))
    return str(p)


def test_parser_reads_files_and_keeps_the_last_objective(tmp_path):
    p = pb.PBParser()
    assert p.is_ok() and not p.has_objective_function() and p.get_max_var_id() == 0
    assert p.get_obj_constraint().get_comparator() == L and p.get_obj_constraint().get_n() == 0
    plain = write(tmp_path, "a.opb", """\
        * #variable= 3 #constraint= 2
        +1 x1 +2 ~x2 >= 2 ;
        +1 x1 +1 x3 = 1 ;
        """)
    cs = p.parse_file(plain)
    assert [repr(c) for c in cs] == ["+x1+2x-2 >= 2", "1 <= +x1+x3 <= 1"]
    assert p.is_ok() and not p.has_objective_function() and p.get_max_var_id() == 3
    with_obj = write(tmp_path, "b.opb", """\
        * #variable= 3 #constraint= 1
        min: +3 x1 -1 x2 ;
        +1 x1 +1 x2 >= 1 ;
        """)
    assert len(p.parse_file(with_obj)) == 1 and p.has_objective_function()
    o1, o2 = p.get_obj_constraint(), p.get_obj_constraint()
    assert o1 is not o2 and repr(o1) == repr(o2) == "+3x1-1x2 <= 0"
    p.parse_file(plain)
    assert not p.has_objective_function() and repr(p.get_obj_constraint()) == "+3x1-1x2 <= 0"
    bad = write(tmp_path, "c.opb", """\
        * #variable= 2 #constraint= 1
        +one x1 >= 1 ;
        """)
    assert p.parse_file(bad) == [] and not p.is_ok()
    assert len(p.parse_file(plain)) == 2 and p.is_ok()
    short = write(tmp_path, "d.opb", """\
        * #variable= 2 #constraint= 3
        +1 x1 >= 1 ;
        """)
    assert len(p.parse_file(short)) == 1 and p.is_ok()


def test_parser_raises_oserror_for_files_it_cannot_open(tmp_path):
    p = pb.PBParser()
    with pytest.raises(FileNotFoundError):
        p.parse_file(str(tmp_path / "missing.opb"))
    with pytest.raises(IsADirectoryError):
        p.parse_file(str(tmp_path))
    assert not p.is_ok()
    with pytest.raises(TypeError):
        p.parse_file(None)


# ---- logging without a manager

def test_logging_before_and_after_any_manager_is_safe(tmp_path):
    script = textwrap.dedent(f"""
        import palvex.zelkor_engine as ze
        pb = ze.pbct
        def noisy():
            c = pb.PBConstraint([pb.WeightedLit(1, 2)], pb.Comparator_type.GEQ, 1)
            c.print(True); c.print_geq(True); c.print_nonl(False)
            pb.Statistic().print_statistic(); pb.Statistic().print_statistic_relative()
            pb.IncPBConstraint().print()
            cfg = pb.PBConfig(); cfg.print_used_encodings = True
            try:
                pb.pb2cnf(cfg).encode_leq([1], [0], 1, [], 5)
            except ValueError:
                pass
            pb.PBParser().parse_file({str(tmp_path / 'bad.opb')!r})
        noisy()
        m = ze.manager()
        m.init({{"c": "(no)", "log_console_enable": "false", "log_file_folder": {str(tmp_path)!r}}})
        noisy()
        m.stop()
        del m
        noisy()
        print("done")
        """)
    (tmp_path / "bad.opb").write_text("* #variable= 1 #constraint= 1\n+x x1 >= 1 ;\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "done"
