// Preparation of the formula before search: a soft-clause copy of the input,
// then a standardised working formula (unit soft clauses merged, non-unit
// soft clauses relaxed by a fresh variable).
#include <map>

#include "framework/logs/log.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

std::shared_ptr<MaxSATFormula> soft_copy(const MaxSATFormula& f) {
    std::shared_ptr<MaxSATFormula> c = MaxSATFormula::create_new_formula(f.formula_type);
    c->n_initial_vars = f.n_initial_vars;
    c->updateVarCount(static_cast<std::int64_t>(f.n_vars));
    c->replaceSoftClauses(f.soft_clauses);
    c->problem_type = f.problem_type;
    c->updateSumWeights(f.sum_of_weights);
    c->setMaximumWeight(f.maximum_weight);
    c->hard_weight = f.hard_weight;
    return c;
}
}  // namespace

bool MaxSAT::prepareFormula() {
    if (preprocessUse) {
        // The MaxSAT preprocessor is not part of this build: the formula is
        // standardised and searched as it is.
        ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::prepareFormula", "%s",
               "Preprocessor <mxpr> is not available in this build: msat.preprocess_use is ignored.");
    }
    if (globalTimer) globalTimer->start();
    inputFormula = soft_copy(*formula);
    std::shared_ptr<MaxSATFormula> g = preprocessed ? preprocessed_formula() : standardized_formula();
    if (!g) return false;
    formula = g;
    preparedFormula = soft_copy(*g);
    return true;
}

std::shared_ptr<MaxSATFormula> MaxSAT::standardized_formula() {
    ZK_LOG(level_type::notice, kCat, "omsat::MaxSAT::standardized_formula", "%s", "Preprocessor disabled.");
    const MaxSATFormula& f = *formula;
    auto r = std::make_shared<MaxSATFormula>();
    r->n_initial_vars = f.n_vars;
    r->updateVarCount(static_cast<std::int64_t>(f.n_vars));
    r->hard_clauses = f.hard_clauses;
    // The input's cardinality and PB constraints are kept: they are hard constraints of the problem.
    r->cardinality_constraints = f.cardinality_constraints;
    r->pb_constraints = f.pb_constraints;
    std::map<int, std::uint64_t> units;  // DIMACS literal -> summed weight
    lits_t c;
    for (const Soft& s : f.soft_clauses) {
        if (s.clause.size() == 1) {
            units[lit_to_dimacs(s.clause[0])] += s.weight;
            continue;
        }
        glcs::Lit x = r->newLiteral();
        c = s.clause;
        c.push_back(x);
        r->addHardClause(c);
        r->addSoftClause(s.weight, lits_t{~x});
    }
    std::map<int, bool> done;
    for (const auto& [l, w] : units) {
        if (done.count(l)) continue;
        auto it = units.find(-l);
        if (it == units.end()) {
            r->addSoftClause(w, lits_t{dimacs_to_lit(l)});
            continue;
        }
        done[-l] = true;
        const std::uint64_t k = it->second;
        if (w < k) r->addSoftClause(k - w, lits_t{dimacs_to_lit(-l)});
        else if (k < w) r->addSoftClause(w - k, lits_t{dimacs_to_lit(l)});
        const std::uint64_t m = w < k ? w : k;
        lowerBound += m;
        cancelledWeight += m;
    }
    r->problem_type = f.problem_type;
    r->updateSumWeights(f.sum_of_weights);
    r->setMaximumWeight(f.maximum_weight);
    r->hard_weight = f.hard_weight;
    r->prefatory_values = f.prefatory_values;
    r->instance_name = f.instance_name;
    return r;
}

std::shared_ptr<MaxSATFormula> MaxSAT::preprocessed_formula() {
    // No preprocessor in this build; prepareFormula never asks for it.
    ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::preprocessed_formula", "Preprocessing failed!   Techs: %s,   preprocess build time = %.3f (sec)",
           preprocessTechniques, preprocessBuildTime);
    return nullptr;
}

void MaxSAT::reconstructModel(const std::vector<glcs::lbool>& model, std::vector<glcs::lbool>& out) {
    // Without preprocessing the search's variables are the input's.
    const std::size_t n = inputFormula ? static_cast<std::size_t>(inputFormula->n_vars) : model.size();
    for (std::size_t i = 0; i < n && i < model.size(); ++i) out.push_back(model[i]);
}

void MaxSAT::reconstruct_original_model() {
    if (!preprocessed) return;
    if (!formula->hard_clauses.empty() && formula->model.empty()) {
        ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::reconstruct_original_model",
               "Unable to reconstruct original model: hard clauses = %zd, model size = %zd", formula->hard_clauses.size(),
               formula->model.size());
        return;
    }
}

}  // namespace omsat
