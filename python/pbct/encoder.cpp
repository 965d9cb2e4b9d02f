// pb2cnf: the encoder front. Clauses reach Python through the clause database
// given to encode2 / encode_inc_inital; a constraint the library refuses raises
// ValueError with the library's reason.
#include <pybind11/stl.h>

#include <memory>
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

// The result of a list method; -1 is the library's refusal.
std::int32_t checked(const PB2CNF& e, const char* routine, std::int32_t last_aux) {
    if (last_aux == -1) refused(e, routine);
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
             [](E& e, const Lits& lits, std::int64_t k, Clauses formula, std::int32_t first) {
                 return checked(e, "pb2cnf.encode_at_most_k", e.encode_at_most_k(lits, k, formula, first));
             })
        .def("encode_at_least_K",
             [](E& e, const Lits& lits, std::int64_t k, Clauses formula, std::int32_t first) {
                 return checked(e, "pb2cnf.encode_at_least_K", e.encode_at_least_K(lits, k, formula, first));
             })
        .def("encode_leq",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t leq, Clauses formula, std::int32_t first) {
                 return checked(e, "pb2cnf.encode_leq", e.encode_leq(w, lits, leq, formula, first));
             })
        .def("encode_geq",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t geq, Clauses formula, std::int32_t first) {
                 return checked(e, "pb2cnf.encode_geq", e.encode_geq(w, lits, geq, formula, first));
             })
        .def("encode_both",
             [](E& e, const Weights& w, const Lits& lits, std::int64_t leq, std::int64_t geq, Clauses formula,
                std::int32_t first) {
                 return checked(e, "pb2cnf.encode_both", e.encode_both(w, lits, leq, geq, formula, first));
             })
        .def("encode_inc_inital",
             [](E& e, IncPBConstraint& c, ClauseDatabase& db, AuxVarManager& aux) {
                 const bool ok = e.encode_inc_inital(c, db, aux);
                 finish_call(db, aux);
                 if (!ok) refused(e, "pb2cnf.encode_inc_inital");
             })
        .def("encode",
             [](E& e, const PBL::PBConstraint& c, PBSATSolver& solver, AuxVarManager& aux, std::int32_t threshold) {
                 if (!e.encode(c, solver, aux, threshold)) refused(e, "pb2cnf.encode");
             })
        .def("encode2", [](E& e, const PBL::PBConstraint& c, ClauseDatabase& db, AuxVarManager& aux) {
            const bool ok = e.encode2(c, db, aux);
            finish_call(db, aux);
            if (!ok) refused(e, "pb2cnf.encode2");
        });
}

}  // namespace zk::py::pbct
