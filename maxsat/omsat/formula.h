#pragma once
// The weighted problem every MaxSAT search works on: hard clauses, weighted
// soft clauses, at-most constraints, pseudo-Boolean constraints and the
// objective of OPB input, the variable count and weight bookkeeping, the
// prefatory (warm-start) values and the best model found.
//
// Literals are glcs codes (2 * variable + sign, variables from 0); weights
// are unsigned 64-bit. The cost of a model is the sum of the weights of the
// soft clauses none of whose literals is true.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sat/glcs/types.h"

namespace omsat {

using lits_t = std::vector<glcs::Lit>;
using weights_t = std::vector<std::uint64_t>;

enum maxsat_formula_type : std::uint8_t { plain_formula = 0, cblin_formula_type = 1 };
enum problem_format : std::int32_t { FORMAT_MAXSAT = 0, FORMAT_PB = 1 };
enum problem_weighting : std::int32_t { UNWEIGHTED = 0, WEIGHTED = 1 };

// 2^64 - 1: the weight of a hard clause inside a formula before the reader sets its own.
inline constexpr std::uint64_t max_weight_u64 = UINT64_MAX;

struct Soft {
    lits_t clause;                 // the literals
    std::uint64_t weight = 0;      // > 0
    std::int32_t assumption = -2;  // literal code standing for the clause in assumption search; -2 none
    lits_t relaxation_vars;        // relaxation literals attached by a search

    Soft() = default;
    Soft(lits_t c, std::uint64_t w, std::int32_t a = -2, lits_t r = {})
        : clause(std::move(c)), weight(w), assumption(a), relaxation_vars(std::move(r)) {}
};

// At most rhs of lits are true.
struct Card {
    lits_t lits;
    std::int64_t rhs = 0;
};

// sum(coeffs[i] * lits[i]) >= rhs (sign false) or <= rhs (sign true).
struct PB {
    weights_t coeffs;
    lits_t lits;
    std::int64_t rhs = 0;
    bool sign = false;

    // Negates every literal, rhs := sum(coeffs) - rhs, flips sign (same meaning).
    void changeSign();
    // True when, in the >= form, rhs is 1 and all coefficients are 1 (then left in that form).
    bool isClause();
    // True when every coefficient is 1 (then left in the >= form).
    bool isCardinality();
};

// Minimise sum(coeffs[i] * lits[i]) + constant.
struct PBObjFunction {
    weights_t coeffs;
    lits_t lits;
    std::int64_t constant = 0;
};

class MaxSATFormula {
public:
    MaxSATFormula() = default;
    virtual ~MaxSATFormula();
    MaxSATFormula(const MaxSATFormula&) = default;
    MaxSATFormula& operator=(const MaxSATFormula&) = default;

    // Type 0 a MaxSATFormula, type 1 a cblin_formula; any other type logs and answers empty.
    static std::shared_ptr<MaxSATFormula> create_new_formula(int type);

    void addHardClause(const lits_t& lits) { hard_clauses.push_back(lits); }
    void addSoftClause(std::uint64_t weight, const lits_t& lits) { soft_clauses.emplace_back(lits, weight); }
    void addSoftClauseWithVars(std::uint64_t weight, const lits_t& lits, const lits_t& vars) {
        soft_clauses.emplace_back(lits, weight, -2, vars);
    }
    void replaceSoftClauses(const std::vector<Soft>& source);
    void setPrefatoryValues(const std::vector<int>& values) { prefatory_values = values; }
    glcs::Lit newLiteral() { return glcs::mkLit(static_cast<glcs::Var>(n_vars++)); }
    // Files one parsed constraint as a hard clause, a Card or a PB (<= form).
    void addConstraint(PB& pb);
    bool objectiveToSoftClauses();
    std::uint64_t minimumCoreWeight(const lits_t& core) const;
    // Relaxes C by a fresh r: hard C v r, soft (~r) with the weight; C holds (~r) afterwards.
    void addRelaxedSoftClause(std::uint64_t weight, lits_t& lits);
    const char* summaryText() const;
    void print_statistics() const;

    void setMaximumWeight(std::uint64_t w) {
        if (w != hard_weight) maximum_weight = w;
    }
    void updateSumWeights(std::uint64_t w) {
        if (w != hard_weight) sum_of_weights += w;
    }
    void updateVarCount(std::int64_t n) {
        if (n == -1) ++n_vars;
        else if (static_cast<std::uint64_t>(n) > n_vars) n_vars = static_cast<std::uint64_t>(n);
    }

    std::string instance_name;                                  // input name; names witness files
    maxsat_formula_type formula_type = plain_formula;           // 0 plain, 1 core-boosted
    std::vector<Soft> soft_clauses;
    std::vector<lits_t> hard_clauses;
    std::vector<int> prefatory_values;                          // DIMACS literals of a suggested assignment
    std::map<std::int32_t, std::uint64_t> assumption_index;     // relaxation literal code -> soft position
    std::shared_ptr<PBObjFunction> objective;
    std::vector<std::shared_ptr<Card>> cardinality_constraints; // <= form
    std::vector<std::shared_ptr<PB>> pb_constraints;            // <= form (sign true)
    std::uint64_t hard_weight = UINT64_MAX;                     // weight marking a hard clause
    std::int32_t problem_type = WEIGHTED;                       // 0 unweighted, 1 weighted
    std::uint64_t n_vars = 0;                                   // variables 0 .. n_vars - 1
    std::uint64_t n_initial_vars = 0;                           // variables of the input before relaxation
    std::uint64_t sum_of_weights = 0;                           // of the soft clauses
    std::uint64_t maximum_weight = 0;                           // largest soft weight / stratification level
    std::map<std::string, std::int32_t> name_to_index;          // OPB names
    std::map<std::int32_t, std::string> index_to_name;
    std::int32_t format = FORMAT_MAXSAT;
    std::vector<glcs::lbool> model;                             // best model, one value per variable
    double last_improvement_time = 0.0;                         // core-boosted search only
    std::uint64_t loaded_hard_clauses = 0;                      // clauses already in the current solver
    std::uint64_t loaded_soft_clauses = 0;
    std::uint64_t loaded_vars = 0;
};

// Cost of a model over the soft clauses of a formula; literal values beyond the model count as false.
std::uint64_t model_cost(const MaxSATFormula& f, const std::vector<glcs::lbool>& model);
// True when every hard clause of f holds in the model.
bool satisfies_hard(const MaxSATFormula& f, const std::vector<glcs::lbool>& model);

inline glcs::Lit dimacs_to_lit(std::int32_t d) {
    return d < 0 ? glcs::mkLit(-d - 1, true) : glcs::mkLit(d - 1, false);
}
inline std::int32_t lit_to_dimacs(glcs::Lit l) { return glcs::sign(l) ? -(glcs::var(l) + 1) : glcs::var(l) + 1; }

}  // namespace omsat
