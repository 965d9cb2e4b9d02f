"""Encoder metrics from Python, checked against the CNF the encoder wrote: the
reference counts, clause counts and clause lengths of the report are recounted
from the storage's clauses."""
import json

import palvex.zelkor_engine as ze
from conftest import quiet_args

BUSINESS = 5  # x[0] .. x[4] are variables 1 .. 5


def clauses_of(storage):
    clauses, current = [], []
    for i in range(storage.get_input_lits_count()):
        lit = storage.get_input_lit(i)
        if lit == 0:
            clauses.append(current)
            current = []
        else:
            current.append(lit)
    return clauses


def csv_rows(path):
    with open(path) as f:
        text = f.read()
    assert text.endswith("\n")
    rows = []
    for line in text.split("\n")[:-1]:
        assert line.endswith("\t"), line  # every cell, the last one too, ends with a tab
        rows.append(line.split("\t")[:-1])
    return rows


def test_report_counts_match_the_written_cnf(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"encd.metrics_log_level": "generation_detail"}))
    e = m.create_formula_encoder("metrics")
    e.create_variables("x", [BUSINESS])
    e.add_constraint("bx.or_s(x[i], ~x[i + 1])", "Foralls: {i: range(4)}")
    e.add_constraint("FormulaPB(Sum(x[i], i=range(5)), pb.LEQ, 2)", "Foralls: {}")
    assert e.generate_cnf()
    clauses = clauses_of(e.get_cnf_storage())
    lits = [l for c in clauses for l in c]
    business = [l for l in lits if abs(l) <= BUSINESS]
    aux = [l for l in lits if abs(l) > BUSINESS]
    lengths = []
    for c in clauses:
        if len(c) not in lengths:
            lengths.append(len(c))

    json_path, csv_path = str(tmp_path / "m.json"), str(tmp_path / "m.csv")
    assert e.save_metrics_json(json_path) is None
    with open(json_path) as f:
        report = json.load(f)
    common = report["common_info"]
    assert list(common) == ["number_of_constraints", "number_of_iterations", "number_of_clauses", "clauses_sizes",
                            "business_vars", "used_business_vars", "bx_vars", "pb_vars", "extra_vars", "start_time",
                            "finish_time", "duration_ms"]
    assert common["number_of_constraints"] == 2
    assert common["number_of_iterations"] == 4 + 1
    assert common["number_of_clauses"] == len(clauses)
    assert sorted(common["clauses_sizes"]) == sorted(lengths)
    assert common["business_vars"] == BUSINESS
    assert common["used_business_vars"] == len(business)
    assert common["bx_vars"] + common["pb_vars"] == len(aux) == common["extra_vars"]
    rows = report["constraints_info"]
    assert [r["id"] for r in rows] == [0, 1]
    assert sum(r["common_clauses"] for r in rows) == len(clauses)
    pos = sum(r["var_metrics"]["summary_variables"]["all_positive_vars"] for r in rows)
    neg = sum(r["var_metrics"]["summary_variables"]["all_negative_vars"] for r in rows)
    assert (pos, neg) == (sum(l > 0 for l in lits), sum(l < 0 for l in lits))
    # The first constraint's clauses come first in the storage: four binary clauses.
    assert rows[0]["clause_metrics"] == {"clauses_sizes": {"2": 4}}
    assert clauses[:4] == [[1, -2], [2, -3], [3, -4], [4, -5]]

    assert e.save_metrics_csv(csv_path) is None
    header, first, second = csv_rows(csv_path)
    assert len(header) == len(first) > len(second)  # the common cells follow the first row only
    sizes = [h for h in header if h.startswith("clauses_sizes_")]
    assert sizes == ["clauses_sizes_%d" % n for n in common["clauses_sizes"]]
    for row, record in ((first, rows[0]), (second, rows[1])):
        cells = dict(zip(header, row))
        for n in common["clauses_sizes"]:
            assert cells["clauses_sizes_%d" % n] == str(record["clause_metrics"]["clauses_sizes"].get(str(n), 0))
        assert cells["common_clauses"] == str(record["common_clauses"])
        assert cells["all_variables"] == str(record["var_metrics"]["summary_variables"]["all_variables"])
    common_cells = dict(zip(header, first))
    assert common_cells["clauses"] == str(len(clauses))
    assert common_cells["clauses_sizes"] == "".join("%d " % n for n in common["clauses_sizes"])
    assert common_cells["finish_time"] == common["finish_time"]

    # The compilers are dropped after a generation (the default), the records stay: a second run writes
    # an empty CNF and adds the same records' totals once more; extra_vars adds the grown bx + pb totals.
    assert e.generate_cnf()
    assert clauses_of(e.get_cnf_storage()) == []
    assert e.save_metrics_json(json_path) is None
    with open(json_path) as f:
        again = json.load(f)["common_info"]
    assert again["number_of_clauses"] == 2 * len(clauses)
    assert again["used_business_vars"] == 2 * len(business)
    assert again["pb_vars"] + again["bx_vars"] == 2 * len(aux)
    assert again["extra_vars"] == len(aux) + 2 * len(aux)
    m.stop()


def test_without_a_level_no_report_is_written(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))  # encd.metrics_log_level stays "none"
    e = m.create_formula_encoder("plain")
    e.create_variables("x", [2])
    e.add_constraint("bx.or_s(x[0], x[1])", "Foralls: {}")
    assert e.generate_cnf()
    e.save_metrics_json(str(tmp_path / "none.json"))
    e.save_metrics_csv(str(tmp_path / "none.csv"))
    assert not (tmp_path / "none.json").exists() and not (tmp_path / "none.csv").exists()
    m.stop()
