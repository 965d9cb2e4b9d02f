// Preparation of the formula before search: a soft-clause copy of the input,
// then either a standardised working formula (unit soft clauses merged,
// non-unit soft clauses relaxed by a fresh variable) or the formula the
// MaxSAT preprocessor returns, whose models are mapped back to the input.
#include <algorithm>
#include <map>
#include <set>

#include "framework/logs/log.h"
#include "framework/util/misc_utils.h"
#include "maxsat/mxpr/preprocessor_interface.h"
#include "maxsat/omsat/params.h"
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
        preprocessed = true;
        preprocessGateDefinitions = false;
        preprocessMatchLabels = true;
        preprocessSamplingTries = 20;
    }
    startGlobalTimer();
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
    // An unweighted input stays unweighted: a unit soft clause that repeats
    // k times is kept as k clauses of weight 1 (merged into one of weight k,
    // the unweighted searches would refuse the formula). Each repeat is
    // relaxed by a fresh variable, as a longer soft clause is, so that no two
    // soft clauses share the literal a search may take as their assumption.
    const bool unweighted = f.problem_type == UNWEIGHTED;
    const auto add_units = [&](std::uint64_t w, int l) {
        if (!unweighted) {
            r->addSoftClause(w, lits_t{dimacs_to_lit(l)});
            return;
        }
        r->addSoftClause(1, lits_t{dimacs_to_lit(l)});
        for (std::uint64_t i = 1; i < w; ++i) {
            const glcs::Lit x = r->newLiteral();
            r->addHardClause(lits_t{dimacs_to_lit(l), x});
            r->addSoftClause(1, lits_t{~x});
        }
    };
    std::map<int, bool> done;
    for (const auto& [l, w] : units) {
        if (done.count(l)) continue;
        auto it = units.find(-l);
        if (it == units.end()) {
            add_units(w, l);
            continue;
        }
        done[-l] = true;
        const std::uint64_t k = it->second;
        if (w < k) add_units(k - w, -l);
        else if (k < w) add_units(w - k, l);
        const std::uint64_t m = w < k ? w : k;
        lowerBound += m;
        cancelledWeight += m;
    }
    bool unit_weights = true;
    for (const Soft& s : r->soft_clauses) unit_weights = unit_weights && s.weight == 1;
    r->problem_type = unweighted && unit_weights ? UNWEIGHTED : WEIGHTED;
    r->updateSumWeights(f.sum_of_weights);
    r->setMaximumWeight(f.maximum_weight);
    r->hard_weight = f.hard_weight;
    r->prefatory_values = f.prefatory_values;
    r->instance_name = f.instance_name;
    return r;
}

std::shared_ptr<MaxSATFormula> MaxSAT::preprocessed_formula() {
    constexpr const char* fn = "omsat::MaxSAT::preprocessed_formula";
    const MaxSATFormula& f = *formula;
    preprocessBuildTime = param_double(pid::preprocess_build_time);
    if (!f.cardinality_constraints.empty() || !f.pb_constraints.empty()) {
        // The preprocessor takes clauses only: simplifying the clauses while
        // cardinality or PB constraints stand beside them would lose models.
        ZK_LOG(level_type::warning, kCat, fn,
               "Preprocessing skipped: the formula has %zd cardinality and %zd PB constraints; it is only standardised.",
               f.cardinality_constraints.size(), f.pb_constraints.size());
        preprocessed = false;
        return standardized_formula();
    }
    // The preprocessor's budget is part of the global one.
    double budget = preprocessBuildTime;
    if (globalTimerRecord && globalTimerRecord->running && globalTimerRecord->limit_mks != 0) {
        const std::int64_t left = globalTimerRecord->limit_mks -
                                  (globalTimerRecord->accumulated_mks + (zk::get_run_time_mks() - globalTimerRecord->start_mks));
        budget = std::min(budget, std::max(0.0, static_cast<double>(left) * 1e-6));
    }
    auto fail = [&]() -> std::shared_ptr<MaxSATFormula> {
        if (preprocessor) preprocessor->preprocessed = false;
        ZK_LOG(level_type::error, kCat, fn, "Preprocessing failed!   Techs: %s,   preprocess build time = %.3f (sec)",
               preprocessTechniques, preprocessBuildTime);
        return nullptr;
    };
    // The top must lie above every soft weight handed over. The formula's sum
    // leaves out a soft weight equal to its hard weight (top - 1 of the file),
    // so the weights handed over are summed here as well.
    std::uint64_t handed = 0;
    for (const Soft& s : f.soft_clauses) {
        if (s.weight >= mxpr::hard_weight - 1 - handed) return fail();
        handed += s.weight;
    }
    const std::uint64_t soft_sum = std::max(f.sum_of_weights, handed);
    if (soft_sum >= mxpr::hard_weight - 1) return fail();  // no top weight above every soft sum
    const std::uint64_t top = soft_sum + 1;
    std::vector<std::vector<int>> clauses;
    std::vector<std::uint64_t> weights;
    clauses.reserve(f.hard_clauses.size() + f.soft_clauses.size());
    auto dimacs = [](const lits_t& c) {
        std::vector<int> d;
        d.reserve(c.size());
        for (glcs::Lit l : c) d.push_back(lit_to_dimacs(l));
        return d;
    };
    for (const lits_t& c : f.hard_clauses) {
        clauses.push_back(dimacs(c));
        weights.push_back(top);
    }
    for (const Soft& s : f.soft_clauses) {
        if (s.weight == 0) continue;
        clauses.push_back(dimacs(s.clause));
        weights.push_back(s.weight);
    }
    preprocessor = std::make_shared<mxpr::PreprocessorInterface>();
    if (!preprocessor->load(clauses, weights, top)) return fail();
    preprocessor->useGateDefinitions = preprocessGateDefinitions;
    preprocessor->matchLabelsFlag = preprocessMatchLabels;
    preprocessor->params.samplingTries = preprocessSamplingTries;
    preprocessor->preprocessor.log.stop = stopFlag();
    if (!preprocessor->run(preprocessTechniques, budget)) return fail();
    mxpr::PreprocessorInterface& pi = *preprocessor;
    preprocessUpperBound = pi.bestModelCost;
    const std::uint64_t removed = pi.removedCost;
    costOffset += removed;
    lowerBound += removed;
    ZK_LOG(level_type::info, kCat, fn, "Preprocessing result: {UB = %s, LB = %s, lbCost = %s}",
           zk::weight_to_string(preprocessUpperBound), zk::weight_to_string(removed), zk::weight_to_string(lowerBound));
    if (preprocessUpperBound == mxpr::hard_weight)
        ZK_LOG(level_type::info, kCat, fn, "Unable to calculate UpperBound (UB) in preprocessing. (UB = %s).",
               zk::weight_to_string(preprocessUpperBound));
    const std::uint64_t t = pi.top;
    ZK_LOG(level_type::info, kCat, fn, "Preprocessing: clauses size = %zd,   top = %s", pi.outClauses.size(),
           zk::weight_to_string(t));
    auto r = std::make_shared<MaxSATFormula>();
    r->hard_weight = t;
    // Suggested values of the input's variables, renumbered; values of
    // variables the preprocessor removed are dropped.
    std::vector<int> prefatory;
    for (int d : f.prefatory_values) {
        const std::size_t v = static_cast<std::size_t>(d < 0 ? -static_cast<std::int64_t>(d) : d);
        if (v == 0 || v > pi.oldToNew.size() || pi.oldToNew[v - 1] == 0) continue;
        prefatory.push_back(d < 0 ? -pi.oldToNew[v - 1] : pi.oldToNew[v - 1]);
    }
    r->setPrefatoryValues(prefatory);
    std::uint64_t sum = 0, maximum = 0;
    int vars = 0;
    bool unit_weights = true;
    std::set<int> hard_units;  // literals of the hard one-literal clauses
    for (std::size_t i = 0; i < pi.outClauses.size(); ++i) {
        for (int d : pi.outClauses[i]) vars = std::max(vars, d < 0 ? -d : d);
        const std::uint64_t w = pi.outWeights[i];
        if (w >= t) {
            if (pi.outClauses[i].size() == 1) hard_units.insert(pi.outClauses[i][0]);
            continue;
        }
        sum += w;
        maximum = std::max(maximum, w);
        unit_weights = unit_weights && w == 1;
    }
    // Label merging can give an unweighted input soft clauses of larger
    // weight. Such a clause of weight w stands for w clauses of weight 1 (the
    // weights sum to at most the input's number of soft clauses), and is
    // handed over so, the formula staying unweighted like its input. Each
    // copy after the first is relaxed by a fresh variable, as the
    // standardised formula relaxes repeated units, so that no two soft
    // clauses share the literal a search may take as their assumption.
    const bool split_weights = f.problem_type == UNWEIGHTED && !unit_weights;
    r->problem_type = f.problem_type == UNWEIGHTED ? UNWEIGHTED : WEIGHTED;
    r->n_initial_vars = static_cast<std::uint64_t>(vars);
    r->updateSumWeights(sum);
    r->setMaximumWeight(split_weights ? 1 : maximum);
    r->updateVarCount(vars);
    lits_t c;
    bool skipped = false;
    for (std::size_t i = 0; i < pi.outClauses.size(); ++i) {
        const std::vector<int>& d = pi.outClauses[i];
        c.clear();
        for (int x : d) c.push_back(dimacs_to_lit(x));
        const std::uint64_t w = pi.outWeights[i];
        if (w >= t) {
            r->addHardClause(c);
            continue;
        }
        // One soft clause of weight costOffset that a hard unit satisfies is
        // dropped: it costs nothing in any model. A soft clause that a hard
        // unit falsifies is kept: every model pays it, on top of costOffset.
        if (!skipped && w == costOffset && !d.empty() && hard_units.count(d[0])) {
            skipped = true;
            continue;
        }
        if (!split_weights) {
            r->addSoftClause(w, c);
            continue;
        }
        r->addSoftClause(1, c);
        for (std::uint64_t k = 1; k < w; ++k) {
            const glcs::Lit x = r->newLiteral();
            lits_t relaxed = c;
            relaxed.push_back(x);
            r->addHardClause(relaxed);
            r->addSoftClause(1, lits_t{~x});
        }
    }
    r->instance_name = f.instance_name;
    return r;
}

void MaxSAT::reconstructModel(const std::vector<glcs::lbool>& model, std::vector<glcs::lbool>& out) {
    if (!preprocessor) {
        // Without preprocessing the search's variables are the input's.
        const std::size_t n = inputFormula ? static_cast<std::size_t>(inputFormula->n_vars) : model.size();
        for (std::size_t i = 0; i < n && i < model.size(); ++i) out.push_back(model[i]);
        return;
    }
    std::vector<int> values;
    values.reserve(model.size());
    for (std::size_t b = 0; b < model.size(); ++b) {
        const int v = static_cast<int>(b) + 1;
        values.push_back(literalTrueInModel(~glcs::mkLit(static_cast<glcs::Var>(b)), model) ? -v : v);
    }
    std::vector<int> rebuilt;
    preprocessor->reconstruct(values, rebuilt);
    const std::size_t first = out.size();
    out.reserve(first + rebuilt.size());
    for (int d : rebuilt) out.push_back(d > 0 ? glcs::l_True : glcs::l_False);
    // Variables of the input that no clause mentions take the value false.
    if (inputFormula && out.size() - first < inputFormula->n_vars)
        out.resize(first + static_cast<std::size_t>(inputFormula->n_vars), glcs::l_False);
}

void MaxSAT::reconstruct_original_model() {
    constexpr const char* fn = "omsat::MaxSAT::reconstruct_original_model";
    if (!preprocessed || modelReconstructed) return;
    if (!formula->hard_clauses.empty() && formula->model.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "Unable to reconstruct original model: hard clauses = %zd, model size = %zd",
               formula->hard_clauses.size(), formula->model.size());
        return;
    }
    std::vector<glcs::lbool> r;
    reconstructModel(formula->model, r);
    std::uint64_t c = 0;
    for (const Soft& s : inputFormula->soft_clauses) {
        bool sat = false;
        for (glcs::Lit l : s.clause) {
            if (literalTrueInModel(l, r)) {
                sat = true;
                break;
            }
        }
        if (!sat) c += s.weight;
    }
    if (c < upperBound)
        ZK_LOG(level_type::info, kCat, fn, "New UB (%s) improved after reconstruction (old UB = %s)", zk::weight_to_string(c),
               zk::weight_to_string(upperBound));
    else if (c > upperBound)
        ZK_LOG(level_type::warning, kCat, fn, "Warning: new UB (%s) worsened after final reconstruct (old UB = %s)",
               zk::weight_to_string(c), zk::weight_to_string(upperBound));
    searchUpperBound = upperBound;
    upperBound = c;
    formula->model = std::move(r);
    modelReconstructed = true;
}

}  // namespace omsat
