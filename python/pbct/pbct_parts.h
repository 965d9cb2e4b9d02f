#pragma once
// Registration steps of the pbct submodule, in the order init_pbct_submodule calls them, and the
// two library subclasses through which Python objects take part in an encoding.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/pb_constraint.h"

namespace zk::py::pbct {

namespace py = pybind11;

void init_enums(py::module_& m);             // Bimander_m_is ... Sorting_Impl_Dir
void init_config(py::module_& m);            // PBConfig, Statistic
void init_clause_databases(py::module_& m);  // ClauseDatabase, VectorClauseDatabase
void init_weighted_lit(py::module_& m);      // WeightedLit
void init_parser(py::module_& m);            // PBParser
void init_encoder(py::module_& m);           // pb2cnf
void init_constraints(py::module_& m);       // PBConstraint, SimplePBConstraint
void init_incremental(py::module_& m);       // IncSimplePBConstraint, IncPBConstraint
void init_aux_vars(py::module_& m);          // AuxVarManager

// Every ClauseDatabase made from Python (of the class itself or of a Python subclass):
// each clause goes to the Python method "addClauseIntern". An error of that method (or
// its absence) is kept, the clauses after it are dropped, so the encoder runs to its end
// over consistent state, and finish_call raises the error once the library call is back.
class PyClauseDatabase : public ClauseDatabase {
public:
    using ClauseDatabase::ClauseDatabase;
    void addClauseIntern(std::vector<std::int32_t>& clause) override;
    // Raises the kept error, if any, and forgets it.
    void raise_pending();

private:
    std::exception_ptr pending_;  // first error of the hook in the current call
};

// Every AuxVarManager made from Python: the numbers it hands out while remembering are
// collected here and appended, at the end of each call, to the Python list given to
// start_remember_returned_variables, which this object keeps alive until remembering stops.
class PyAuxVarManager : public AuxVarManager {
public:
    using AuxVarManager::AuxVarManager;
    void start_remembering(py::list target);
    void stop_remembering();
    // Appends the numbers handed out since the last flush to the Python list.
    void flush();

private:
    std::vector<std::int32_t> record_;  // numbers handed out, not yet in target_
    py::object target_;                 // the caller's list, None when not remembering
};

// The text a library text operation appends to an empty string (__str__, __repr__).
template <class T, void (T::*op)(std::string&) const>
std::string text_of(const T& x) {
    std::string s;
    (x.*op)(s);
    return s;
}
// The direct binding of such an operation: it appends to a copy of the argument, which is
// dropped, and returns None.
template <class T, void (T::*op)(std::string&) const>
void append_to_copy(const T& x, std::string s) {
    (x.*op)(s);
}

// After a library call that wrote into db and drew numbers from aux: the remembered
// numbers reach their Python list, then an error of a Python clause hook is raised.
void finish_call(ClauseDatabase& db, AuxVarManager& aux);
void finish_call(ClauseDatabase& db);

// Raises ValueError when `aux` could hand out a variable of the constraint (its
// literals and conditionals, and the conditionals of the database it goes to): a
// new variable at or below the largest of them, or a freed one that they use. The
// encoding's own variables would then be tied to the constraint's and change its
// meaning.
void check_aux_manager(const char* routine, const std::vector<PBL::WeightedLit>& lits,
                       const std::vector<std::int32_t>& conditionals, const ClauseDatabase& db,
                       const AuxVarManager& aux);

}  // namespace zk::py::pbct
