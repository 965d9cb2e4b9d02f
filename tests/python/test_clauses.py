"""soft_clause, cnf_storage and wcnf_storage from Python."""
import pytest

import palvex.zelkor_engine as ze


def test_soft_clause():
    c = ze.soft_clause()
    assert c.weight == 0.0 and c.lits == []
    d = ze.soft_clause([1, -2], 3)
    assert d.weight == 3.0 and d.lits == [1, -2]
    d.lits.append(9)
    assert d.lits == [1, -2]
    d.lits = (5, 6)
    assert d.lits == [5, 6]


def test_new_storages(manager):
    s = ze.cnf_storage()
    assert (s.get_variable_count(), s.get_clause_count(), s.get_input_lits_count(),
            s.get_received_clauses_count(), s.get_prefatory_size()) == (0, 0, 0, 0, 0)
    assert s.get_format() == ze.input_data_format.cnf and s.get_model_name() == "cnf"
    assert s.is_empty() and s.check_counters("")
    assert s.to_string() == "<cnf>{vars=0; cls=0; max_var=0; receiv_cls=0; input_lits=0; prefatory=0}"
    w = ze.wcnf_storage()
    assert isinstance(w, ze.cnf_storage)
    assert w.get_format() == ze.input_data_format.wcnf and w.get_model_name() == "wcnf"
    assert w.get_max_weight() == 0.0 and w.get_weight_limit() == float(2 ** 64)
    assert w.is_empty()


@pytest.mark.parametrize("calls, stream, received", [
    ([[1, -3]], [1, -3, 0], 1),
    ([[]], [0], 1),                  # an empty list is the empty clause
    ([[1], [2, -5, 7]], [1, 0, 2, -5, 7, 0], 2),
])
def test_add_clause_stream(manager, calls, stream, received):
    s = ze.cnf_storage()
    for c in calls:
        s.add_clause(c)
    assert [s.get_input_lit(i) for i in range(s.get_input_lits_count())] == stream
    assert s.get_input_lit(len(stream)) == 0
    assert s.get_received_clauses_count() == received
    with pytest.raises(TypeError):
        s.get_input_lit(-1)


# A 0 inside a clause list made two clauses of one ([1, 0, 2] became 1 0 and
# 2 0): every list route refuses it and leaves the storage as it was.
@pytest.mark.parametrize("call, where", [
    (lambda s: s.add_clause([1, 0, 2]), "cnf_storage.add_clause: literal 0 at position 1"),
    (lambda s: s.add_clause([4, 0]), "cnf_storage.add_clause: literal 0 at position 1"),
    (lambda s: s.add_clauses([[3], [1, 0, 2]]), "cnf_storage.add_clauses: literal 0 at position 1 of clause 1"),
    (lambda s: s.add_hard_clause([0]), "wcnf_storage.add_hard_clause: literal 0 at position 0"),
    (lambda s: s.add_hard_clauses([[0, 5]]), "wcnf_storage.add_hard_clauses: literal 0 at position 0 of clause 0"),
])
def test_zero_inside_a_clause_list_is_refused(manager, call, where):
    s = ze.wcnf_storage()
    s.add_clause([7, -8])
    before = s.to_string()
    with pytest.raises(ValueError, match=where):
        call(s)
    assert s.to_string() == before and s.get_received_clauses_count() == 1
    s.add_int(5)
    s.add_int(0)                     # add_int(0) still ends a clause
    assert s.get_received_clauses_count() == 2


def test_add_int_counters_and_merge(manager):
    a = ze.cnf_storage()
    for v in (2, -5, 0):
        a.add_int(v)
    b = ze.cnf_storage()
    b.add_clause([2, -5])
    assert a.to_string() == b.to_string()
    a.set_variable_count(5)
    a.set_clause_count(1)
    assert a.check_counters("") and not a.is_empty()
    b.add_clause([7])
    assert a.merge(b) and not a.merge(None)
    assert a.get_received_clauses_count() == 3 and a.get_clause_count() == 1
    assert "max_var=7" in a.to_string()
    w = ze.wcnf_storage()
    w.add_hard_clause([1])
    w.add_soft_clause([2], 1.0)
    assert a.merge(w) and a.get_received_clauses_count() == 4      # hard clauses only
    for bad in ([1.5], [2 ** 31], "12"):
        with pytest.raises(TypeError):
            a.add_clause(bad)


def test_prefatory_values(manager):
    s = ze.cnf_storage()
    assert s.insert_prefatory_value(-3) and not s.insert_prefatory_value(3)
    assert s.get_prefatory_values() == [-3]
    s.clear_prefatory_values()
    for v in (-3, 2, -1):
        s.insert_prefatory_value(v)
    assert s.get_prefatory_values() == [-1, 2, -3]
    assert not s.add_prefatory_values([])
    assert not s.add_prefatory_values([7, 7]) and 7 in s.get_prefatory_values()
    assert s.add_prefatory_values([8, 9])
    s.reset_data()
    assert s.get_prefatory_values() == [] and s.is_empty()


def test_cleaning_flag(manager):
    s = ze.cnf_storage()
    s.add_clause([1, 2])
    s.check_cleaning_clauses()
    assert s.get_input_lits_count() == 3
    s.set_cleaning_clauses(True)
    s.check_cleaning_clauses()
    assert s.get_input_lits_count() == 0 and s.get_received_clauses_count() == 1


def test_weighted_storage(manager, tmp_path):
    w = ze.wcnf_storage()
    w.add_soft_clause([3], 0)
    assert w.get_soft_clauses_count() == 0
    # A soft clause without literals is kept: every model falsifies it, so it costs its weight.
    e = ze.wcnf_storage()
    e.add_soft_clause([], 4.0)
    assert (e.get_soft_clauses_count(), e.get_max_weight(), e.is_empty()) == (1, 4.0, False)
    w.add_hard_clause([1, 2])
    w.add_soft_clause([-1], 2.5)
    assert (w.get_hard_clauses_count(), w.get_soft_clauses_count(), w.get_all_clauses_count(),
            w.get_received_clauses_count()) == (1, 1, 2, 2)
    assert w.get_max_weight() == 2.5
    assert w.to_string().endswith(",{soft_cls=1; min_w=2.500000; max_w=2.500000; w_limit=weight_max}")
    w.set_variable_count(2)
    w.set_clause_count(2)
    assert w.check_counters("")
    assert w.save_to_file(str(tmp_path / "m"), ze.input_data_format.wcnf, None)
    text = (tmp_path / "m.wcnf").read_text()
    assert "p wcnf 2 2" in text and "h 1 2 0" in text
    w.set_clause_count(1)
    assert not w.save_to_file(str(tmp_path / "n"), ze.input_data_format.wcnf, None)
    assert (tmp_path / "n.wcnf").exists()
    with pytest.raises(TypeError):
        w.merge(ze.cnf_storage())
    w.set_weight_limit(100)
    assert w.get_weight_limit() == 100.0
    w.clear_soft_clauses()
    assert w.get_max_weight() == 2.5 and w.get_soft_clauses_count() == 0
    w.reset_data()
    assert w.get_max_weight() == 0.0 and w.get_weight_limit() == float(2 ** 64)


def test_weighted_from_plain(manager):
    s = ze.cnf_storage()
    s.set_model_name("demo")
    s.add_clause([1, -2])
    s.add_clause([2])
    s.set_variable_count(2)
    s.set_clause_count(2)
    w = ze.wcnf_storage(s)
    assert w.get_model_name() == "demo" and w.get_format() == ze.input_data_format.wcnf
    assert w.get_hard_clauses_count() == 2 and w.get_variable_count() == 2
    assert s.get_format() == ze.input_data_format.cnf
    with pytest.raises(TypeError):
        ze.wcnf_storage(None)


def test_save_refusals(manager, tmp_path):
    s = ze.cnf_storage()
    s.add_clause([1])
    assert not s.save_to_file(str(tmp_path / "e"), ze.input_data_format.cnf, None)   # no header counts
    assert not (tmp_path / "e.cnf").exists()
    s.set_variable_count(1)
    s.set_clause_count(1)
    assert not s.save_to_file("", ze.input_data_format.cnf, None)
    with pytest.raises(TypeError):
        s.save_to_file(str(tmp_path / "f"), None, None)


CLAUSES = [[1, -2, 3], [4], [], [-5, 6], [2], [7], [8, -1]]


def _one_by_one(s):
    for c in CLAUSES:
        s.add_clause(c)


def _by_ints(s):
    for c in CLAUSES:
        for v in c:
            s.add_int(v)
        s.add_int(0)


def _by_merge(s):
    for c in CLAUSES:
        part = ze.cnf_storage()
        part.add_clause(c)
        assert ze.cnf_storage.merge(s, part)


def _by_weighted_merge(s):
    part = ze.wcnf_storage()
    part.add_hard_clauses(CLAUSES)
    part.add_soft_clause([9], 2.0)    # not taken over by the plain merge
    assert ze.cnf_storage.merge(s, part)


@pytest.mark.parametrize("route", [
    lambda s: s.add_clauses(CLAUSES),
    lambda s: s.add_clauses(tuple(tuple(c) for c in CLAUSES[:2])) or s.add_clauses([]) or s.add_clauses(CLAUSES[2:]),
    _by_ints, _by_merge, _by_weighted_merge,
    lambda s: [s.add_hard_clause(c) for c in CLAUSES] if isinstance(s, ze.wcnf_storage) else _one_by_one(s),
    lambda s: s.add_hard_clauses(CLAUSES) if isinstance(s, ze.wcnf_storage) else s.add_clauses(CLAUSES),
], ids=["add_clauses", "add_clauses in parts", "add_int", "merge", "merge of weighted", "add_hard_clause",
        "add_hard_clauses"])
@pytest.mark.parametrize("kind", [ze.cnf_storage, ze.wcnf_storage])
def test_every_add_route_builds_the_same_storage(manager, route, kind):
    reference = ze.cnf_storage()
    _one_by_one(reference)
    s = kind()
    route(s)
    stream = [s.get_input_lit(k) for k in range(s.get_input_lits_count())]
    assert stream == [reference.get_input_lit(k) for k in range(reference.get_input_lits_count())]
    assert stream == [1, -2, 3, 0, 4, 0, 0, -5, 6, 0, 2, 0, 7, 0, 8, -1, 0]
    assert s.get_received_clauses_count() == 7
    if kind is ze.cnf_storage:
        assert s.to_string() == reference.to_string()


def test_soft_routes_build_the_same_weighted_storage(manager):
    softs = [([1, -2], 2.5), ([3], 0.0), ([], 4.0), ([-4, 5], 1.0), ([6], 7.0)]
    one = ze.wcnf_storage()
    for lits, w in softs:
        one.add_soft_clause(lits, w)
    bulk = ze.wcnf_storage()
    bulk.add_soft_clauses([l for l, _ in softs], [w for _, w in softs])
    merged = ze.wcnf_storage()
    assert merged.merge(one)
    for s in (bulk, merged):
        assert s.get_soft_clauses_count() == one.get_soft_clauses_count() == 4   # weight 0 is left out
        assert s.to_string() == one.to_string()
    with pytest.raises(ValueError, match="2 clauses but 1 weights"):
        bulk.add_soft_clauses([[1], [2]], [1.0])
    with pytest.raises(ValueError, match="negative"):
        bulk.add_soft_clauses([[1], [2]], [1.0, -1.0])     # refused whole: the first is not added
    with pytest.raises(TypeError):
        bulk.add_hard_clauses([[1, "a"]])
    assert bulk.get_soft_clauses_count() == 4 and bulk.get_input_lits_count() == 0
