// ClauseDatabase (with Python subclasses receiving every clause through
// "addClauseIntern") and VectorClauseDatabase.
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "pb/clause_database.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

// Hands one clause to the Python override. An exception is stored instead of thrown, so it does
// not unwind through the library in the middle of an operation; while one is stored, further
// clauses are skipped.
void PyClauseDatabase::addClauseIntern(std::vector<std::int32_t>& clause) {
    if (pending_) return;
    py::gil_scoped_acquire gil;
    try {
        // The cast to the base matters: pybind11 finds the Python object through the registered
        // type, which is ClauseDatabase and not this trampoline.
        py::function hook = py::get_override(static_cast<const ClauseDatabase*>(this), "addClauseIntern");
        if (!hook) throw std::runtime_error("Tried to call pure virtual function \"ClauseDatabase::addClauseIntern\"");
        // The hook gets a new list, so changes it makes there do not alter the clause. {1, -2}
        // arrives as [1, -2].
        py::list lits(clause.size());
        for (std::size_t i = 0; i < clause.size(); ++i) lits[i] = py::int_(clause[i]);
        hook(lits);
    } catch (...) {
        // Also catches the missing-override error thrown above, which therefore surfaces in
        // raise_pending() too.
        pending_ = std::current_exception();
    }
}

// Rethrows the stored error once the library has returned. pending_ is emptied before the throw;
// otherwise the next operation would skip its clauses and raise the old error again.
void PyClauseDatabase::raise_pending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
}

// Has to follow each operation that may add clauses. For a database that is not a Python-facing
// trampoline, such as VectorClauseDatabase, the cast gives null and nothing happens.
void finish_call(ClauseDatabase& db) {
    if (auto* p = dynamic_cast<PyClauseDatabase*>(&db)) p->raise_pending();
}

// Flushes the numbers first, because finish_call(db) may throw: the caller's list is then complete
// even when the hook failed.
void finish_call(ClauseDatabase& db, AuxVarManager& aux) {
    if (auto* a = dynamic_cast<PyAuxVarManager*>(&aux)) a->flush();
    finish_call(db);
}

namespace {

// pybind11 passes None as an empty shared_ptr; this turns it into a TypeError that names the
// class.
std::shared_ptr<PBConfigClass> required_config(const std::shared_ptr<PBConfigClass>& cfg, const char* routine) {
    if (!cfg) throw py::type_error(std::string(routine) + ": a PBConfig is required, got None");
    return cfg;
}

// Runs one clause-adding operation and raises an error of the Python hook afterwards.
template <class F>
void delivering(ClauseDatabase& db, F&& f) {
    f();
    finish_call(db);
}

}  // namespace

void init_clause_databases(py::module_& m) {
    using D = ClauseDatabase;
    using Clause = std::vector<std::int32_t>;
    py::class_<D, PyClauseDatabase, std::shared_ptr<D>>(m, "ClauseDatabase")
        .def(py::init<>())
        .def(py::init([](const std::shared_ptr<PBConfigClass>& cfg) {
            // Builds the trampoline, not the base, since Python subclasses need it for their
            // override to be reached.
            return std::make_shared<PyClauseDatabase>(required_config(cfg, "ClauseDatabase"));
        }))
        .def("add_conditional", &D::add_conditional)
        .def("add_conditionals", &D::add_conditionals)
        .def("get_conditionals", [](D& d) { return Clause(d.get_conditionals()); })
        .def("add_clause", [](D& d, const Clause& c) { delivering(d, [&] { d.add_clause(c); }); })
        .def("add_formula",
             [](D& d, const Formula& f, AuxVarManager& aux) {
                 delivering(d, [&] { d.add_formula(f, aux); });
             })
        .def("add_unsat", [](D& d) { delivering(d, [&] { d.add_unsat(); }); })
        .def("is_set_to_unsat", &D::is_set_to_unsat)
        .def("delete_is_set_to_unsat_flag", &D::delete_is_set_to_unsat_flag)
        .def("add_clauses",
             [](D& d, const std::vector<Clause>& cs) { delivering(d, [&] { d.add_clauses(cs); }); })
        .def("__repr__", &text_of<D, &D::to_string>)
        .def("__str__", &text_of<D, &D::to_string>)
        .def("to_string", &append_to_copy<D, &D::to_string>);

    using V = VectorClauseDatabase;
    // Naming D as base gives Python the inherited add_clause and its relatives. There is no
    // trampoline here, so a Python override of addClauseIntern is not called from C++. get_clauses
    // returns a copy, or an empty list when the clauses pointer is null.
    py::class_<V, D, std::shared_ptr<V>>(m, "VectorClauseDatabase")
        .def(py::init<>())
        .def(py::init([](const std::shared_ptr<PBConfigClass>& cfg) {
            return std::make_shared<V>(required_config(cfg, "VectorClauseDatabase"));
        }))
        .def("get_clauses", [](const V& v) { return v.clauses ? *v.clauses : V::Clauses{}; })
        .def("print_formula", &V::print_formula)
        .def("clear_database", &V::clear_database)
        .def("reset_internal_unsat_state", &V::delete_is_set_to_unsat_flag)
        .def("__repr__", &text_of<V, &V::to_string>)
        .def("__str__", &text_of<V, &V::to_string>)
        .def("to_string", &append_to_copy<V, &V::to_string>);
}

}  // namespace zk::py::pbct
