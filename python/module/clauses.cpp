#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cnf/cnf_storage.h"
#include "cnf/soft_clause.h"
#include "cnf/var_mapping.h"
#include "python/module/busy_guard.h"
#include "python/module/module_parts.h"
#include "python/module/soft_weight.h"

namespace zk::py {
namespace {

// -2^31 has no negation among 32-bit literals: no variable can carry it.
void check_literal(std::int32_t lit, const char* method) {
    if (lit == std::numeric_limits<std::int32_t>::min())
        throw py::value_error(std::string(method) + ": literal " + std::to_string(lit) +
                              " is beyond the variable range (variables are 1 .. 2147483647)");
}

void check_literals(const std::vector<std::int32_t>& lits, const char* method) {
    for (std::int32_t l : lits) check_literal(l, method);
}

// A clause given as a list holds literals only: a 0 inside would end it
// there and start another clause from the rest (add_int(0) ends a clause).
void check_clause(const std::vector<std::int32_t>& lits, const char* method, const std::string& where = "") {
    check_literals(lits, method);
    for (std::size_t i = 0; i < lits.size(); ++i)
        if (lits[i] == 0)
            throw py::value_error(std::string(method) + ": literal 0 at position " + std::to_string(i) + where +
                                  " (literals are non-zero variable numbers, signed; add_int(0) ends a clause)");
}

// A prefatory value is the literal of the value one variable starts with: 0
// names no variable (the solvers dropped it with an error at run time), and
// -2^31 has no variable either.
void check_prefatory_value(std::int32_t v, const char* method, const std::string& where = "") {
    if (v == 0)
        throw py::value_error(std::string(method) + ": prefatory value 0" + where +
                              " names no variable (a prefatory value is a literal: +v or -v for variable v)");
    if (v == std::numeric_limits<std::int32_t>::min())
        throw py::value_error(std::string(method) + ": prefatory value " + std::to_string(v) + where +
                              " is beyond the variable range (variables are 1 .. 2147483647)");
}

// A clause from Python: an empty list is the empty clause (a lone closing
// 0), which no assignment satisfies, rather than nothing at all.
void add_clause_or_empty(cnf_storage& s, const std::vector<std::int32_t>& lits) {
    if (lits.empty()) s.add_int(0);
    else s.add_clause(lits);
}

// A soft clause the storage would refuse raises here, with the reason, and
// the storage stays as it was.
void check_soft_clause(const std::vector<std::int32_t>& lits, double weight) {
    if (std::isnan(weight)) throw py::value_error("wcnf_storage.add_soft_clause: weight is NaN");
    if (std::isinf(weight))
        throw py::value_error("wcnf_storage.add_soft_clause: weight " + std::string(weight > 0 ? "inf" : "-inf") +
                              " is not finite (a hard clause is added with add_hard_clause)");
    if (weight < 0.0)
        throw py::value_error("wcnf_storage.add_soft_clause: weight " + py::str(py::float_(weight)).cast<std::string>() +
                              " is negative");
    // Costs are counted in signed 64 bits; from 2^63 on the storage would
    // take the clause for a hard one.
    if (weight >= hard_weight)
        throw py::value_error("wcnf_storage.add_soft_clause: weight " + py::str(py::float_(weight)).cast<std::string>() +
                              " is beyond 2^63 - 1 (a hard clause is added with add_hard_clause)");
    check_clause(lits, "wcnf_storage.add_soft_clause");
}

// An integer that is not a Python int (numpy.int64, any object with
// __index__ but no float) as the Python int it stands for, so that it is
// checked as an int is; other objects as they are. Converted as a float
// instead, numpy.int64(2^53 + 1) was stored as 2^53.
py::object int_of_index(const py::handle& given) {
    PyObject* p = given.ptr();
    if (PyLong_Check(p) || PyFloat_Check(p) || !PyIndex_Check(p))
        return py::reinterpret_borrow<py::object>(given);
    PyObject* as_int = PyNumber_Index(p);
    if (as_int == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(as_int);
}

// A weight from Python as the double the storage keeps. An int is taken as
// the number it is: one that a double cannot hold exactly is refused rather
// than rounded (2^53 + 1 would count as 2^53). Other values are converted
// as a float argument is.
double soft_weight_of(const py::handle& given) {
    const py::object weight = int_of_index(given);
    if (PyLong_Check(weight.ptr())) {
        const py::int_ value = py::reinterpret_borrow<py::int_>(weight);
        const bool in_range = value >= py::int_(0) && value <= py::int_(UINT64_MAX);
        // Negative or from 2^64 on: the double's checks below give the reason.
        if (in_range)
            check_soft_weight(value.cast<std::uint64_t>(), "wcnf_storage.add_soft_clause",
                              "clause is added with add_hard_clause");
    }
    py::detail::make_caster<double> as_double;
    if (!as_double.load(weight, true)) {
        if (PyLong_Check(weight.ptr()))   // beyond the doubles: far beyond 2^63
            throw py::value_error("wcnf_storage.add_soft_clause: weight " + py::str(weight).cast<std::string>() +
                                  " is beyond 2^63 - 1 (a hard clause is added with add_hard_clause)");
        throw py::type_error("wcnf_storage.add_soft_clause: weight " + py::repr(weight).cast<std::string>() +
                             " is not a number");
    }
    return py::detail::cast_op<double>(as_double);
}

// A weight limit from Python as the storage's double. Weights at or above the
// limit are hard: for an int that a double cannot hold exactly this is the
// least double not below it, which every weight below the int stays below
// (2^53 + 1 would become 2^53 and make the soft weight 2^53 hard).
double weight_limit_of(const py::handle& original) {
    const py::object given = int_of_index(original);
    py::detail::make_caster<double> as_double;
    if (!as_double.load(given, true)) {
        if (PyLong_Check(given.ptr()))   // beyond the doubles
            return given > py::int_(0) ? std::numeric_limits<double>::infinity()
                                       : -std::numeric_limits<double>::infinity();
        throw py::type_error("wcnf_storage.set_weight_limit: limit " + py::repr(given).cast<std::string>() +
                             " is not a number");
    }
    const double limit = py::detail::cast_op<double>(as_double);
    if (PyLong_Check(given.ptr()) && std::isfinite(limit) && py::int_(py::float_(limit)) < given)
        return std::nextafter(limit, std::numeric_limits<double>::infinity());
    return limit;
}

// A list of clauses, each as add_clause_or_empty adds it, with one
// reservation for all of them.
void add_clauses_or_empty(cnf_storage& s, const std::vector<std::vector<std::int32_t>>& clauses, const char* method) {
    for (std::size_t i = 0; i < clauses.size(); ++i)
        check_clause(clauses[i], method, " of clause " + std::to_string(i));
    std::size_t total = 0;
    for (const auto& c : clauses) total += c.size() + 1;
    s.reserve_input_lits(total);
    for (const auto& c : clauses) add_clause_or_empty(s, c);
}

}  // namespace

void init_clauses(py::module_& m) {
    py::class_<soft_clause, std::shared_ptr<soft_clause>>(m, "soft_clause")
        .def(py::init<>())
        .def(py::init([](const std::vector<std::int32_t>& lits, double weight) {
            return std::make_shared<soft_clause>(lits, weight);
        }))
        .def_readwrite("weight", &soft_clause::weight)
        .def_readwrite("lits", &soft_clause::lits);

    using S = cnf_storage;
    py::class_<S, std::shared_ptr<S>>(m, "cnf_storage")
        .def(py::init<>())
        .def("get_variable_count", idle_checked<S>("cnf_storage.get_variable_count", &S::get_variable_count))
        .def("set_variable_count", idle_checked<S>("cnf_storage.set_variable_count", &S::set_variable_count))
        .def("get_clause_count", idle_checked<S>("cnf_storage.get_clause_count", &S::get_clause_count))
        .def("set_clause_count", idle_checked<S>("cnf_storage.set_clause_count", &S::set_clause_count))
        .def("clear_clauses", idle_checked<S>("cnf_storage.clear_clauses", &S::clear_clauses))
        .def("check_cleaning_clauses", idle_checked<S>("cnf_storage.check_cleaning_clauses", &S::check_cleaning_clauses))
        .def("reset_data", idle_checked<S>("cnf_storage.reset_data", &S::reset_data))
        .def("is_cleaning_clauses", idle_checked<S>("cnf_storage.is_cleaning_clauses", &S::is_cleaning_clauses))
        .def("set_cleaning_clauses", idle_checked<S>("cnf_storage.set_cleaning_clauses", &S::set_cleaning_clauses))
        .def("add_int",
             [](S& s, std::int32_t value) {
                 ensure_idle(&s, "cnf_storage.add_int");
                 check_literal(value, "cnf_storage.add_int");
                 s.add_int(value);
             })
        .def("add_clause",
             [](S& s, const std::vector<std::int32_t>& lits) {
                 ensure_idle(&s, "cnf_storage.add_clause");
                 check_clause(lits, "cnf_storage.add_clause");
                 add_clause_or_empty(s, lits);
             })
        // A list of clauses in one call, each handled as by add_clause.
        .def("add_clauses",
             [](S& s, const std::vector<std::vector<std::int32_t>>& clauses) {
                 ensure_idle(&s, "cnf_storage.add_clauses");
                 add_clauses_or_empty(s, clauses, "cnf_storage.add_clauses");
             })
        .def("merge",
             [](S& s, const std::shared_ptr<S>& other) {
                 ensure_idle(&s, "cnf_storage.merge");
                 ensure_idle(other.get(), "cnf_storage.merge");
                 return s.merge(other);
             })
        .def("get_input_lits_count", idle_checked<S>("cnf_storage.get_input_lits_count", &S::get_input_lits_count))
        .def("get_input_lit", idle_checked<S>("cnf_storage.get_input_lit", &S::get_input_lit))
        .def("get_format", idle_checked<S>("cnf_storage.get_format", &S::get_format))
        .def("get_model_name", idle_checked<S>("cnf_storage.get_model_name", &S::get_model_name))
        .def("set_model_name", idle_checked<S>("cnf_storage.set_model_name", &S::set_model_name))
        .def("save_to_file", idle_checked<S>("cnf_storage.save_to_file", &S::save_to_file))
        .def("check_counters",
             [](const S& s, std::string message) {
                 ensure_idle(&s, "cnf_storage.check_counters");
                 return s.check_counters(message);
             })
        .def("get_received_clauses_count", idle_checked<S>("cnf_storage.get_received_clauses_count", &S::get_received_clauses_count))
        .def("get_prefatory_size", idle_checked<S>("cnf_storage.get_prefatory_size", &S::get_prefatory_size))
        .def("get_prefatory_values", idle_checked<S>("cnf_storage.get_prefatory_values", &S::get_prefatory_values))
        .def("insert_prefatory_value",
             [](S& s, std::int32_t v) {
                 ensure_idle(&s, "cnf_storage.insert_prefatory_value");
                 check_prefatory_value(v, "cnf_storage.insert_prefatory_value");
                 return s.insert_prefatory_value(v);
             })
        .def("add_prefatory_values",
             [](S& s, const std::vector<std::int32_t>& values) {
                 ensure_idle(&s, "cnf_storage.add_prefatory_values");
                 // Checked as a whole first: a refused list leaves the set as it was.
                 for (std::size_t i = 0; i < values.size(); ++i)
                     check_prefatory_value(values[i], "cnf_storage.add_prefatory_values",
                                           " at position " + std::to_string(i));
                 return s.add_prefatory_values(values);
             })
        .def("clear_prefatory_values", idle_checked<S>("cnf_storage.clear_prefatory_values", &S::clear_prefatory_values))
        .def("is_empty", idle_checked<S>("cnf_storage.is_empty", &S::is_empty))
        .def("to_string", [](const S& s) {
            ensure_idle(&s, "cnf_storage.to_string");
            return std::string(s.to_string());
        });

    using W = wcnf_storage;
    py::class_<W, S, std::shared_ptr<W>>(m, "wcnf_storage")
        .def(py::init<>())
        .def(py::init([](const S& source) {
            ensure_idle(&source, "wcnf_storage.__init__");
            return std::make_shared<W>(source);
        }))
        .def("clear_clauses", idle_checked<S>("wcnf_storage.clear_clauses", &W::clear_clauses))
        .def("reset_data", idle_checked<S>("wcnf_storage.reset_data", &W::reset_data))
        .def("is_empty", idle_checked<S>("wcnf_storage.is_empty", &W::is_empty))
        .def("clear_soft_clauses", idle_checked<S>("wcnf_storage.clear_soft_clauses", &W::clear_soft_clauses))
        .def("get_max_weight", idle_checked<S>("wcnf_storage.get_max_weight", &W::get_max_weight))
        .def("get_weight_limit", idle_checked<S>("wcnf_storage.get_weight_limit", &W::get_weight_limit))
        .def("set_weight_limit",
             [](W& w, const py::object& given) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.set_weight_limit");
                 const double limit = weight_limit_of(given);
                 // Weights at or above the limit are hard; NaN compares with none.
                 if (std::isnan(limit)) throw py::value_error("wcnf_storage.set_weight_limit: the limit is NaN");
                 // Soft weights are positive: a limit at or below 0 would make every soft clause
                 // hard here, while a file written with that top reads back without one.
                 if (limit <= 0)
                     throw py::value_error("wcnf_storage.set_weight_limit: the limit " +
                                           py::repr(given).cast<std::string>() +
                                           " is not positive (every soft clause would be hard)");
                 w.set_weight_limit(limit);
             })
        .def("get_soft_clauses_count", idle_checked<S>("wcnf_storage.get_soft_clauses_count", &W::get_soft_clauses_count))
        .def("get_hard_clauses_count", idle_checked<S>("wcnf_storage.get_hard_clauses_count", &W::get_hard_clauses_count))
        .def("get_all_clauses_count", idle_checked<S>("wcnf_storage.get_all_clauses_count", &W::get_all_clauses_count))
        .def("get_received_clauses_count", idle_checked<S>("wcnf_storage.get_received_clauses_count", &W::get_received_clauses_count))
        .def("add_soft_clause",
             [](W& w, const std::vector<std::int32_t>& lits, const py::object& given) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.add_soft_clause");
                 const double weight = soft_weight_of(given);
                 check_soft_clause(lits, weight);
                 w.add_soft_clause(lits, weight);
             })
        .def("add_hard_clause",
             [](W& w, const std::vector<std::int32_t>& lits) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.add_hard_clause");
                 check_clause(lits, "wcnf_storage.add_hard_clause");
                 add_clause_or_empty(w, lits);
             })
        // Lists of clauses in one call, each handled as by add_hard_clause /
        // add_soft_clause; the soft form takes one weight per clause and
        // refuses the whole list (storage unchanged) when one clause is refused.
        .def("add_hard_clauses",
             [](W& w, const std::vector<std::vector<std::int32_t>>& clauses) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.add_hard_clauses");
                 add_clauses_or_empty(w, clauses, "wcnf_storage.add_hard_clauses");
             })
        .def("add_soft_clauses",
             [](W& w, const std::vector<std::vector<std::int32_t>>& clauses, const std::vector<py::object>& given) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.add_soft_clauses");
                 if (clauses.size() != given.size())
                     throw py::value_error("wcnf_storage.add_soft_clauses: " + std::to_string(clauses.size()) +
                                           " clauses but " + std::to_string(given.size()) + " weights");
                 std::vector<double> weights;
                 weights.reserve(given.size());
                 for (const auto& g : given) weights.push_back(soft_weight_of(g));
                 for (std::size_t i = 0; i < clauses.size(); ++i) check_soft_clause(clauses[i], weights[i]);
                 w.add_soft_clauses(clauses, weights);
             })
        .def("merge",
             [](W& w, const std::shared_ptr<W>& other) {
                 ensure_idle(static_cast<const S*>(&w), "wcnf_storage.merge");
                 ensure_idle(static_cast<const S*>(other.get()), "wcnf_storage.merge");
                 return w.merge(other);
             })
        .def("to_string", [](const W& w) {
            ensure_idle(static_cast<const S*>(&w), "wcnf_storage.to_string");
            return std::string(w.to_string());
        });
}

}  // namespace zk::py
