// pb2cnf: the encoder front. Clauses reach Python through the clause database
// given to encode2 / encode_inc_inital, and through the formula list of the
// five list methods, to which they are appended; a constraint the library
// refuses raises ValueError with the library's reason.
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pb/pb2cnf.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

namespace {

using Lits = std::vector<std::int32_t>;
using Weights = std::vector<std::int64_t>;
using Clauses = std::vector<std::vector<std::int32_t>>;

[[noreturn]] void refused(const PB2CNF& e, const char* routine) {
    throw py::value_error(std::string(routine) + ": the constraint was not encoded: " + e.get_last_error());
}

// The formula argument of the list methods: a Python list of clauses. The
// library encodes into a copy of it; the clauses it adds are appended to the
// very list the caller passed, so they reach Python.
using FormulaList = py::typing::List<py::typing::List<int>>;

Clauses formula_of(const FormulaList& formula, const char* routine) {
    try {
        return formula.cast<Clauses>();
    } catch (const py::cast_error&) {
        throw py::type_error(std::string(routine) + ": the formula must be a list of clauses, each a list of int");
    }
}

// One weight per literal: with lists of different lengths the library
// would encode nothing and answer 0, which reads as a success.
void check_lengths(const char* routine, const Weights& weights, const Lits& lits) {
    if (weights.size() != lits.size())
        throw py::value_error(std::string(routine) + ": " + std::to_string(weights.size()) + " weights for " +
                              std::to_string(lits.size()) + " literals (one weight per literal)");
}

// The auxiliary variables start at `first` and must be new: one that is a
// variable of the constraint would tie the encoding's own variables to it
// and change the constraint's meaning (0 and below are no variables).
void check_first_aux(const char* routine, std::int32_t first, const Lits& lits) {
    std::int64_t largest = 0;
    for (std::int32_t l : lits) largest = std::max<std::int64_t>(largest, std::abs(static_cast<std::int64_t>(l)));
    if (first < 1 || first <= largest)
        throw py::value_error(std::string(routine) + ": first auxiliary variable " + std::to_string(first) +
                              " is not a new variable (the constraint uses variables up to " +
                              std::to_string(largest) + "; it must be at least " + std::to_string(largest + 1) +
                              ")");
}

}  // namespace

void check_aux_manager(const char* routine, const std::vector<PBL::WeightedLit>& lits,
                       const std::vector<std::int32_t>& conditionals, const ClauseDatabase& db,
                       const AuxVarManager& aux) {
    std::set<std::int64_t> used;
    for (const PBL::WeightedLit& t : lits) used.insert(std::abs(static_cast<std::int64_t>(t.lit)));
    for (std::int32_t l : conditionals) used.insert(std::abs(static_cast<std::int64_t>(l)));
    for (std::int32_t l : db.conditionals) used.insert(std::abs(static_cast<std::int64_t>(l)));
    used.erase(0);
    if (used.empty()) return;
    const std::int64_t largest = *used.rbegin();
    if (aux.next_var <= largest)
        throw py::value_error(std::string(routine) + ": the auxiliary variable manager would hand out " +
                              std::to_string(aux.next_var) + ", which is not a new variable (the constraint uses "
                              "variables up to " + std::to_string(largest) + "; build the AuxVarManager with at "
                              "least " + std::to_string(largest + 1) + ")");
    for (std::int32_t v : aux.freed_variables)
        if (used.count(std::abs(static_cast<std::int64_t>(v))) != 0)
            throw py::value_error(std::string(routine) + ": the auxiliary variable manager holds the freed variable " +
                                  std::to_string(v) + ", which is a variable of the constraint or a "
                                  "conditional");
}

namespace {

// Runs one list method on a copy of the formula, appends the clauses it added
// to the caller's list and gives back its result; -1 is the library's refusal.
template <typename Call>
std::int32_t encode_into(const PB2CNF& e, const char* routine, FormulaList& formula, const Lits& lits,
                         std::int32_t first, Call call) {
    Clauses clauses = formula_of(formula, routine);
    check_first_aux(routine, first, lits);
    const std::size_t given = clauses.size();
    const std::int32_t last_aux = call(clauses);
    if (last_aux == -1) refused(e, routine);
    // The clauses go into the formula: an auxiliary variable that the formula
    // holds already would tie the encoding to the caller's clauses. A clause
    // that this very encoding adds again (the same call repeated on its own
    // result) shares its variables rightly.
    std::set<std::vector<std::int32_t>> added(clauses.begin() + static_cast<std::ptrdiff_t>(given), clauses.end());
    for (std::size_t i = 0; i < given; ++i) {
        if (added.count(clauses[i])) continue;
        for (std::int32_t l : clauses[i]) {
            const std::int64_t v = std::abs(static_cast<std::int64_t>(l));
            if (v >= first && v <= last_aux)
                throw py::value_error(std::string(routine) + ": the encoding's auxiliary variables " +
                                      std::to_string(first) + " to " + std::to_string(last_aux) +
                                      " include variable " + std::to_string(v) +
                                      " of the formula; nothing was added (give a first auxiliary variable above "
                                      "the formula's variables)");
        }
    }
    for (std::size_t i = given; i < clauses.size(); ++i) formula.append(py::cast(clauses[i]));
    return last_aux;
}

}  // namespace

void init_encoder(py::module_& m) {
    using E = PB2CNF;
    py::class_<E, std::shared_ptr<E>>(m, "pb2cnf")
        .def(py::init([]() { return std::make_shared<E>(); }))
        .def(py::init([](const std::shared_ptr<PBConfigClass>& cfg) {
            if (!cfg) throw py::type_error("pb2cnf: a PBConfig is required, got None");
            return std::make_shared<E>(cfg);
        }))
        // The encoder counts into the Statistic for its whole life, so it keeps it alive.
        .def(py::init([](const std::shared_ptr<PBConfigClass>& cfg, const std::shared_ptr<statistic>& stats) {
            if (!cfg) throw py::type_error("pb2cnf: a PBConfig is required, got None");
            if (!stats) return std::make_shared<E>(cfg);
            return std::shared_ptr<E>(new E(cfg, stats.get()), [stats](E* e) { delete e; });
        }))
        .def("encode_at_most_k",
             [](E& e, const Lits& lits, std::int64_t k, FormulaList formula, std::int32_t first) {
                 return encode_into(e, "pb2cnf.encode_at_most_k", formula, lits, first,
                                    [&](Clauses& f) { return e.encode_at_most_k(lits, k, f, first); });
             })
        .def("encode_at_least_K",
             [](E& e, const Lits& lits, std::int64_t k, FormulaList formula, std::int32_t first) {
                 return encode_into(e, "pb2cnf.encode_at_least_K", formula, lits, first,
                                    [&](Clauses& f) { return e.encode_at_least_K(lits, k, f, first); });
             })
        .def("encode_leq",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t leq, FormulaList formula, std::int32_t first) {
                 check_lengths("pb2cnf.encode_leq", w, lits);
                 return encode_into(e, "pb2cnf.encode_leq", formula, lits, first,
                                    [&](Clauses& f) { return e.encode_leq(w, lits, leq, f, first); });
             })
        .def("encode_geq",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t geq, FormulaList formula, std::int32_t first) {
                 check_lengths("pb2cnf.encode_geq", w, lits);
                 return encode_into(e, "pb2cnf.encode_geq", formula, lits, first,
                                    [&](Clauses& f) { return e.encode_geq(w, lits, geq, f, first); });
             })
        .def("encode_both",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t leq, std::int64_t geq, FormulaList formula,
                std::int32_t first) {
                 check_lengths("pb2cnf.encode_both", w, lits);
                 return encode_into(e, "pb2cnf.encode_both", formula, lits, first,
                                    [&](Clauses& f) { return e.encode_both(w, lits, leq, geq, f, first); });
             })
        .def("encode_inc_inital",
             [](E& e, IncPBConstraint& c, ClauseDatabase& db, AuxVarManager& aux) {
                 check_aux_manager("pb2cnf.encode_inc_inital", c.weighted_literals, c.conditionals, db, aux);
                 const bool ok = e.encode_inc_inital(c, db, aux);
                 finish_call(db, aux);
                 if (!ok) refused(e, "pb2cnf.encode_inc_inital");
             })
        .def("encode",
             [](E& e, const PBL::PBConstraint& c, PBSATSolver& solver, AuxVarManager& aux, std::int32_t threshold) {
                 if (!e.encode(c, solver, aux, threshold)) refused(e, "pb2cnf.encode");
             })
        .def("encode2", [](E& e, const PBL::PBConstraint& c, ClauseDatabase& db, AuxVarManager& aux) {
            check_aux_manager("pb2cnf.encode2", c.weighted_literals, c.conditionals, db, aux);
            const bool ok = e.encode2(c, db, aux);
            finish_call(db, aux);
            if (!ok) refused(e, "pb2cnf.encode2");
        });
}

}  // namespace zk::py::pbct
