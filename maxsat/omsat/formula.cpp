/*
 * Sorts parsed constraints into clauses, cardinality and pseudo-Boolean constraints, turns an
 * objective into soft clauses, and evaluates models. Constraints are tested in the >= form, where
 * a clause has bound 1, and the others are stored in the <= form. A relaxed soft clause gets a
 * literal whose code leads back to it through assumption_index. That index holds positions in
 * soft_clauses, so the two must be changed together.
 */
#include "maxsat/omsat/formula.h"

#include "framework/logs/log.h"
#include "framework/text/ring_format.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/search/cblin_formula.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
}  // namespace

// Replaces each literal l by 1 - ~l: x + y + z >= 1 becomes ~x + ~y + ~z <= 3 - 1 = 2. Applying it
// twice restores the constraint, which the two tests below use to undo a trial.
void PB::changeSign() {
    std::int64_t sum = 0;
    for (std::uint64_t c : coeffs) sum += static_cast<std::int64_t>(c);
    for (glcs::Lit& l : lits) l = ~l;
    rhs = sum - rhs;
    sign = !sign;
}

// For example, x + y + z <= 2 turns into ~x + ~y + ~z >= 1 and so is a clause over the negated
// literals.
bool PB::isClause() {
    bool changed = false;
    if (sign) {
        changeSign();
        changed = true;
    }
    bool clause = rhs == 1;
    for (std::uint64_t c : coeffs)
        if (c != 1) clause = false;
    if (clause) return true;
    if (changed) changeSign();
    return false;
}

bool PB::isCardinality() {
    bool changed = false;
    if (sign) {
        changeSign();
        changed = true;
    }
    for (std::uint64_t c : coeffs) {
        if (c != 1) {
            if (changed) changeSign();
            return false;
        }
    }
    return true;
}

MaxSATFormula::~MaxSATFormula() = default;

std::shared_ptr<MaxSATFormula> MaxSATFormula::create_new_formula(int type) {
    if (type == plain_formula) return std::make_shared<MaxSATFormula>();
    if (type == cblin_formula_type) return std::make_shared<cblin_formula>();
    ZK_LOG(level_type::error, kCat, "omsat::MaxSATFormula::create_new_formula",
           "Unable to create Max-SAT formula with type = %d", type);
    return nullptr;
}

// Only clause and weight are carried over: assumption codes return to -2 and relaxation literals
// are dropped. The copy is complete before the swap, so source may be soft_clauses itself.
void MaxSATFormula::replaceSoftClauses(const std::vector<Soft>& source) {
    std::vector<Soft> copy;
    copy.reserve(source.size());
    for (const Soft& s : source) copy.emplace_back(s.clause, s.weight);
    soft_clauses.swap(copy);
}

void MaxSATFormula::addConstraint(PB& pb) {
    // Clauses are tried first because they would pass the cardinality test too. The caller's pb is
    // changed on the way: x + y + z >= 2 ends as ~x + ~y + ~z <= 1, stored as a Card with rhs 1.
    if (pb.isClause()) {
        addHardClause(pb.lits);
        return;
    }
    if (pb.isCardinality()) {
        if (!pb.sign) pb.changeSign();
        auto c = std::make_shared<Card>();
        c->lits = pb.lits;
        c->rhs = pb.rhs;
        cardinality_constraints.push_back(std::move(c));
        return;
    }
    if (!pb.sign) pb.changeSign();
    pb_constraints.push_back(std::make_shared<PB>(pb));
}

bool MaxSATFormula::objectiveToSoftClauses() {
    if (!objective) return false;
    std::uint64_t largest = 0;
    bool any = false;
    lits_t unit(1);
    for (std::size_t i = 0; i < objective->lits.size(); ++i) {
        std::uint64_t c = objective->coeffs[i];
        // A term of coefficient 0 costs nothing in any model: no soft clause
        // (the unweighted searches count every soft clause as 1).
        if (c == 0) continue;
        // The cost c falls due when the literal is true, which is when the unit clause of its
        // negation fails. Coefficients 3, 0 and 5 give two soft clauses, add 8 to the weight sum
        // and set the maximum to 5. The objective's constant is not carried over.
        unit[0] = ~objective->lits[i];
        addSoftClause(c, unit);
        updateSumWeights(c);
        if (c != hard_weight && (!any || c > largest)) {
            largest = c;
            any = true;
        }
    }
    if (any) maximum_weight = largest;
    problem_type = maximum_weight != 1 ? WEIGHTED : UNWEIGHTED;
    return true;
}

std::uint64_t MaxSATFormula::minimumCoreWeight(const lits_t& core) const {
    if (problem_type == UNWEIGHTED) return 1;
    // This value is returned unchanged when no literal of the core is in the index, so it then
    // means that no weight was found.
    std::uint64_t w = UINT64_MAX;
    for (glcs::Lit l : core) {
        auto it = assumption_index.find(glcs::toInt(l));
        if (it == assumption_index.end()) continue;  // not a relaxation literal: no weight to offer
        const std::uint64_t sw = soft_clauses[it->second].weight;
        if (sw < w) w = sw;
    }
    return w;
}

void MaxSATFormula::addRelaxedSoftClause(std::uint64_t weight, lits_t& lits) {
    glcs::Lit r = newLiteral();
    lits.push_back(r);
    addHardClause(lits);
    lits.clear();
    lits.push_back(~r);
    addSoftClause(weight, lits);
    // The index is keyed by r, not by ~r. minimumCoreWeight looks up literals as they stand, so a
    // core must list r itself to find this weight.
    soft_clauses.back().assumption = glcs::toInt(r);
    assumption_index[glcs::toInt(r)] = soft_clauses.size() - 1;
}

const char* MaxSATFormula::summaryText() const {
    return zk::ring_format("vars=%zd; soft_cls=%zd, hard_cls=%zd; prefatoty=%zd; weights_sum=%s; max_weight=%s",
                           static_cast<std::size_t>(n_vars), soft_clauses.size(), hard_clauses.size(),
                           prefatory_values.size(), zk::weight_to_string(sum_of_weights).c_str(),
                           zk::weight_to_string(maximum_weight).c_str())
        .c_str();
}

void MaxSATFormula::print_statistics() const {
    constexpr const char* fn = "omsat::MaxSATFormula::print_statistics";
    ZK_LOG(level_type::info, kCat, fn, "%s", "========< mSAT formula problem statistics >========");
    ZK_LOG(level_type::info, kCat, fn, "|  Problem Format:   %21s ", format == FORMAT_MAXSAT ? "MaxSAT" : "PB");
    ZK_LOG(level_type::info, kCat, fn, "|  Problem Type:     %21s ", problem_type == UNWEIGHTED ? "Unweighted" : "Weighted");
    ZK_LOG(level_type::info, kCat, fn, "|  Number of variables:        %11zd ", static_cast<std::size_t>(n_vars));
    ZK_LOG(level_type::info, kCat, fn, "|  Number of hard clauses:     %11zd ", hard_clauses.size());
    ZK_LOG(level_type::info, kCat, fn, "|  Number of soft clauses:     %11zd ", soft_clauses.size());
    ZK_LOG(level_type::info, kCat, fn, "|  Number of total clauses:    %11zd ", hard_clauses.size() + soft_clauses.size());
    ZK_LOG(level_type::info, kCat, fn, "|  Number of cardinality:      %11zd ", cardinality_constraints.size());
    ZK_LOG(level_type::info, kCat, fn, "|  Number of PB:               %11zd ", pb_constraints.size());
}

namespace {
bool lit_true(const std::vector<glcs::lbool>& model, glcs::Lit l) {
    const std::size_t v = static_cast<std::size_t>(glcs::var(l));
    // A variable past the end of the model makes both l and ~l count as false.
    if (v >= model.size()) return false;
    return (model[v] ^ glcs::sign(l)) == glcs::l_True;
}
// An empty clause is never true: as a soft clause it costs its weight in every model, and as a
// hard clause it fails every model.
bool clause_true(const std::vector<glcs::lbool>& model, const lits_t& c) {
    for (glcs::Lit l : c)
        if (lit_true(model, l)) return true;
    return false;
}
}  // namespace

std::uint64_t model_cost(const MaxSATFormula& f, const std::vector<glcs::lbool>& model) {
    std::uint64_t cost = 0;
    for (const Soft& s : f.soft_clauses)
        if (!clause_true(model, s.clause)) cost += s.weight;
    return cost;
}

// Looks at hard_clauses alone. Cardinality and pseudo-Boolean constraints are not tested, so a
// true answer says nothing about them.
bool satisfies_hard(const MaxSATFormula& f, const std::vector<glcs::lbool>& model) {
    for (const lits_t& c : f.hard_clauses)
        if (!clause_true(model, c)) return false;
    return true;
}

}  // namespace omsat
