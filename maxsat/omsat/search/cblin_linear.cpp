// The linear (SAT-UNSAT) phase of the core-boosted search: the objective at
// the current resolution through the generalized totalizer, bound updates,
// resolution refinement, model completion and local minimisation.
#include <algorithm>
#include <cstdint>

#include "framework/logs/log.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/search/cblin.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
const char* status_name(result_status r) { return zk::result_status_short_name(static_cast<int>(r)); }

bool lit_true(const std::vector<glcs::lbool>& m, glcs::Lit l) {
    const std::size_t v = static_cast<std::size_t>(glcs::var(l));
    return v < m.size() && (m[v] ^ glcs::sign(l)) == glcs::l_True;
}

// Variable i as the model fixes it for a completion: negative only where the
// model has it false, so that a variable without a value is assumed true.
glcs::Lit modelLiteral(std::size_t i, const std::vector<glcs::lbool>& m) {
    return glcs::mkLit(static_cast<glcs::Var>(i), m[i] == glcs::l_False);
}
}  // namespace

std::uint64_t CBLIN::scaledCost(const std::vector<glcs::lbool>& model, const fptr& f) const {
    const std::uint64_t d = f->maximum_weight == 0 ? 1 : f->maximum_weight;
    std::uint64_t cost = 0;
    for (const Soft& s : f->soft_clauses) {
        if (s.weight == 0) continue;
        if (!s.clause.empty() && lit_true(model, s.clause[0])) continue;
        cost += s.weight / d;
    }
    return cost;
}

zk::result_status CBLIN::linearSearch(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::linearSearch";
    if (static_cast<std::size_t>(u) >= formulas.size() || !formulas[static_cast<std::size_t>(u)]) {
        ZK_LOG(level_type::error, kCat, fn, "Linear search: Formula data missing (solver = %s)", unit_name(u));
        return result_status::error;
    }
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    ZK_LOG(level_type::info, kCat, fn, "Starting linear search with: {UB = %s, LB = %s, (UB-LB) = %s} __ solver = %d [%s]",
           zk::weight_to_string(f->upper_bound), zk::weight_to_string(f->lower_bound),
           zk::weight_to_string(f->upper_bound - f->lower_bound), u, unit_name(u));
    linear_assumptions.clear();
    if (f->model.empty()) ZK_LOG(level_type::error, kCat, fn, "%s", "best model size = 0");
    setPhasesFromModel(u);
    if (u == glcs_unit && glcsSolver) glcsSolver->use_preferred_phases(true);
    if (reinit_solver) resetSolver(f);
    f->initResolution(var_resolution, preprocessed);
    if (const result_status b = initLinearBound(f); b == result_status::error) return b;
    else if (b == result_status::timeout && timeUp()) return stoppedStatus(b);
    bool minimize = true;
    check_costs = true;
    for (;;) {
        if (!inc_var_resolution) linear_assumptions.clear();
        const result_status r = solve(linear_assumptions);
        bool new_resolution = false;
        if (r == result_status::sat) {
            ++f->nb_satisfiable;
            std::uint64_t s = scaledCost(getUnitModel(u), f);
            if (minimize_solutions && s != 0 && minimize && min_strategy > 0) {
                const std::vector<glcs::lbool> m = getUnitModel(u);
                if (!minimize_linear_solution(m, f)) {
                    ZK_LOG(level_type::warning, kCat, fn, "%s", "Failed minimize linear solution");
                    return stoppedStatus(result_status::timeout);
                }
                if (min_strategy == 2) minimize = false;
                s = scaledCost(getUnitModel(u), f);
            }
            if (checkModel(u, true)) setPhasesFromModel(u);
            if (check_costs && min_strategy == 2) check_costs = false;
            if (f->upper_bound == f->lower_bound) return result_status::optimum;
            if (s != 0) {
                if (updateBoundLinSearch(s - 1, f)) continue;
                // No objective literal reaches below the bound: this resolution is done.
                if (f->maximum_weight == 1) {
                    f->lower_bound = f->upper_bound;
                    return result_status::optimum;
                }
                new_resolution = true;
            } else if (f->maximum_weight <= 1) {
                f->lower_bound = f->upper_bound;
                return result_status::optimum;
            } else {
                new_resolution = true;
            }
        } else if (r == result_status::unsat) {
            if (f->maximum_weight <= 1) {
                ZK_LOG(level_type::notice, kCat, fn,
                       "Linear search result (after UNSAT and maximum weight=1) (optimum found): UB = LB = %s",
                       zk::weight_to_string(f->upper_bound));
                f->lower_bound = f->upper_bound;
                return result_status::optimum;
            }
            new_resolution = true;
        } else if (r == result_status::timeout || r == result_status::unknown) {
            ZK_LOG(level_type::info, kCat, fn, "%s",
                   "Linear search returned <timeout>: optimum not found, but after <unsatSearch() = SAT>. <SAT>(10) will be returned");
            return stoppedStatus(result_status::timeout);
        } else {
            return result_status::error;
        }
        if (new_resolution) {
            // The encoding of the resolution just done holds its bound as clauses
            // (and, incrementally, as assumptions) over the coarser weights; a
            // better model may exceed that bound, so the next resolution starts
            // in a fresh solver without them.
            linear_assumptions.clear();
            resetSolver(f);
            minimize = true;
            check_costs = true;
            f->refineResolution();
            if (const result_status b = initLinearBound(f); b == result_status::error) return b;
            else if (b == result_status::timeout && timeUp()) return stoppedStatus(b);
        }
    }
}

zk::result_status CBLIN::initLinearBound(const fptr& f) {
    for (;;) {
        if (f->model.size() < f->n_vars) extendBestModel(f);
        const std::uint64_t s = scaledCost(f->model, f);
        if (!f->soft_clauses.empty() && s != 0) return encodeObjective(s, f);
        if (f->maximum_weight < 2) return encodeObjective(0, f);
        f->refineResolution();
    }
}

zk::result_status CBLIN::encodeObjective(std::uint64_t k, const fptr& f) {
    {
        objective_lits.clear();
        objective_coeffs.clear();
        f->nb_assumptions = 0;
        const std::uint64_t d = f->maximum_weight == 0 ? 1 : f->maximum_weight;
        for (const Soft& s : f->soft_clauses) {
            const std::uint64_t c = s.weight / d;
            if (c == 0 || s.assumption == -2) continue;
            objective_lits.push_back(glcs::toLit(s.assumption));
            objective_coeffs.push_back(c);
            ++f->nb_assumptions;
        }
        f->problem_type = WEIGHTED;
        if (minimize_solutions) {
            const std::uint64_t g = f->min_gap / d;
            if (g < k) {
                k = g;
            } else {
                const std::vector<glcs::lbool> m = f->model;
                // Minimisation stops only at a limit: the search loop's next call answers it.
                if (!minimize_linear_solution(m, f)) return result_status::timeout;
                k = scaledCost(f->model, f);
            }
        }
        // The preprocessor's upper bound (input terms, INT64_MAX for none) caps the first bound.
        bool limited = false;
        constexpr std::uint64_t no_bound = static_cast<std::uint64_t>(INT64_MAX);
        if (preprocessed && preprocessUpperBound < no_bound && preprocessUpperBound >= f->lower_bound) {
            const std::uint64_t p = (preprocessUpperBound - f->lower_bound) / d;
            if (p < k) {
                limited = true;
                k = p;
            }
        }
        if (k == 0 && d > 1) {
            // Nothing to bound at this resolution: a finer one (at most one step per decimal digit).
            f->refineResolution();
            return initLinearBound(f);
        }
        encoder->reconfigure(0, CARD_MTOTALIZER, AMO_LADDER, PB_GTE);
        encoder->setSolvers(glcsSolver, cdstSolver);
        encoder->setSolverUnit(f->solver_unit);
        // A bound the GTE would grow too large for goes to the adder.
        objective_figures fig;
        fig.predicted = encoder->predictPB(objective_lits, objective_coeffs, k);
        if (fig.predicted >= GTE::prediction_cap) encoder->pb_encoding = PB_ADDER;
        fig.vars_before = unitVarCount(f->solver_unit);
        const bool encoded = encoder->encodePB(objective_lits, objective_coeffs, k);
        if (objectiveObserver) {
            fig.divisor = d;
            fig.bound = k;
            fig.inputs = objective_lits.size();
            fig.encoding = encoder->pb_encoding;
            fig.vars_after = unitVarCount(f->solver_unit);
            objectiveObserver(fig);
        }
        if (!encoded) {
            if (unitInconsistent()) return result_status::unknown;  // the bound closes the search; the next call says so
            // The solver refuses clauses once the global time is up: the search answers with its best model.
            return timeUp() ? result_status::timeout : result_status::error;
        }
        pb_bound = k;
        if (setCardVars(limited, f)) return result_status::unknown;
        return timeUp() ? result_status::timeout : result_status::error;
    }
}

bool CBLIN::setCardVars(bool limited, const fptr& f) {
    constexpr const char* fn = "omsat::CBLIN::setCardVars";
    const solver_unit_type u = f->solver_unit;
    if (u == glcs_unit && glcsSolver) glcsSolver->use_preferred_phases(false);
    // The best model is fixed, its input variables and the relaxing
    // variables of its soft clauses, the latter switched off wherever no hard
    // clause needs them: the bound may sit at the model's true cost, below the
    // charge of a relaxing variable left on although its clause holds. The new
    // encoding's variables then follow by propagation. Leaving the soft-clause
    // variables free (input variables forming a soft clause alone among them)
    // would make the call a search for their values against that bound.
    lits_t a;
    if (!limited) {
        const std::vector<glcs::lbool> m = tightenedModel(f);
        for (std::size_t i = 0; i < f->soft_var_flags.size() && i < m.size(); ++i)
            a.push_back(glcs::mkLit(static_cast<glcs::Var>(i), m[i] != glcs::l_True));
    }
    result_status r = solve(a);
    if (r == result_status::unsat && !a.empty()) r = solve({});  // the fixed values do not fit the new bound
    if (r == result_status::sat) {
        checkModel(u, false);
        if (u == glcs_unit && glcsSolver) glcsSolver->use_preferred_phases(true);
        setPhasesFromModel(u);
        f->assumptions.clear();
        return true;
    }
    if (r == result_status::unsat) return true;  // no model within the bound: the search loop answers
    ZK_LOG(level_type::warning, kCat, fn, "Search result <%s>(%d) in card vars setting: cardAssumps = %zd  (solver = %s)",
           status_name(r), static_cast<int>(r), a.size(), unit_name(u));
    return timeUp() ? true : false;  // a time-out is answered by the search loop's next call
}

std::vector<glcs::lbool> CBLIN::tightenedModel(const fptr& f) const {
    std::vector<glcs::lbool> m = f->model;
    const std::size_t nv = std::min(m.size(), f->soft_var_flags.size());
    // Candidates: relaxing variables (beyond the input's) that the model sets
    // against their soft clause.
    std::vector<std::int32_t> cand;
    std::vector<char> is_cand(m.size(), 0);
    for (const Soft& sc : f->soft_clauses) {
        if (sc.clause.size() != 1 || sc.weight == 0) continue;
        const glcs::Lit l = sc.clause[0];
        const std::size_t v = static_cast<std::size_t>(glcs::var(l));
        if (v < f->n_initial_vars || v >= nv || !f->soft_var_flags[v] || lit_true(m, l) || is_cand[v]) continue;
        is_cand[v] = 1;
        cand.push_back(glcs::toInt(l));
    }
    if (cand.empty()) return m;
    // True-literal counts of the hard clauses and, per candidate literal, the
    // clauses it occurs in.
    const std::size_t nc = f->hard_clauses.size();
    std::vector<std::uint32_t> nt(nc, 0);
    std::vector<std::vector<std::uint32_t>> occ(2 * m.size());
    for (std::size_t c = 0; c < nc; ++c)
        for (glcs::Lit l : f->hard_clauses[c]) {
            const std::size_t v = static_cast<std::size_t>(glcs::var(l));
            if (lit_true(m, l)) ++nt[c];
            if (v < m.size() && is_cand[v]) occ[static_cast<std::size_t>(glcs::toInt(l))].push_back(static_cast<std::uint32_t>(c));
        }
    for (std::int32_t code : cand) {
        const glcs::Lit want = glcs::toLit(code);  // the soft literal, false in m
        const glcs::Lit now = ~want;
        bool needed = false;
        for (std::uint32_t c : occ[static_cast<std::size_t>(glcs::toInt(now))]) needed = needed || nt[c] < 2;
        if (needed) continue;
        for (std::uint32_t c : occ[static_cast<std::size_t>(glcs::toInt(now))]) --nt[c];
        for (std::uint32_t c : occ[static_cast<std::size_t>(glcs::toInt(want))]) ++nt[c];
        m[static_cast<std::size_t>(glcs::var(want))] = glcs::sign(want) ? glcs::l_False : glcs::l_True;
    }
    return m;
}

bool CBLIN::updateBoundLinSearch(std::uint64_t k, const fptr& f) {
    constexpr const char* fn = "omsat::CBLIN::updateBoundLinSearch";
    if (encoder->hasPBEncoding()) {
        if (!inc_var_resolution) {
            if (f->problem_type == WEIGHTED) return encoder->updatePB(k);
            return encoder->updateCardinality(static_cast<std::int64_t>(k));
        }
        // The adder (taken for bounds the GTE would grow too large for) has no
        // assumption form: its bound goes in as clauses, which the fresh solver
        // of the next resolution leaves behind.
        if (encoder->pb_encoding == PB_ADDER) return encoder->updatePB(k);
        // The encoder answers only the outputs between the new bound and the
        // last one; those of the earlier bounds of this resolution stay assumed.
        lits_t step;
        if (!encoder->updatePBA(step, k)) return false;
        linear_assumptions.insert(linear_assumptions.end(), step.begin(), step.end());
        return true;
    }
    ZK_LOG(level_type::warning, kCat, fn, "No encoding :( ___ new bound = %zd", static_cast<std::size_t>(k));
    if (inc_var_resolution) linear_assumptions.clear();
    bool counted = false;
    for (std::size_t i = 0; i < objective_lits.size(); ++i) {
        const std::uint64_t c = objective_coeffs[i];
        if (!(k < c && c <= pb_bound)) continue;
        if (inc_var_resolution) linear_assumptions.push_back(~objective_lits[i]);
        else addClauseToUnit(lits_t{~objective_lits[i]}, f->solver_unit);
        counted = true;
    }
    return counted;
}

void CBLIN::extendBestModel(const fptr& f) {
    const solver_unit_type u = f->solver_unit;
    lits_t a;
    for (std::size_t i = 0; i < f->soft_var_flags.size() && i < f->model.size(); ++i)
        a.push_back(modelLiteral(i, f->model));
    result_status r;
    if (u == glcs_unit && glcsSolver) {
        glcsSolver->use_preferred_phases(false);
        r = solve(a);
        glcsSolver->use_preferred_phases(true);
    } else {
        r = solve(a);
    }
    if (r == result_status::sat) {
        f->model = getUnitModel(u);
        checkModel(u, false);
    } else {
        ZK_LOG(level_type::error, kCat, "omsat::CBLIN::extendBestModel", "Error in extendBestModel: result(%d) != SAT(10)",
               static_cast<int>(r));
    }
}

bool CBLIN::minimize_linear_solution(const std::vector<glcs::lbool>& m, const fptr& f) {
    constexpr const char* fn = "omsat::CBLIN::minimize_linear_solution";
    if (objective_lits.empty()) return true;
    const solver_unit_type u = f->solver_unit;
    lits_t fixed;
    std::size_t n = 0;
    for (std::size_t i = 0; i < f->soft_var_flags.size(); ++i) {
        if (f->soft_var_flags[i]) {
            ++n;
            continue;
        }
        if (i < m.size()) fixed.push_back(modelLiteral(i, m));
    }
    if (n != objective_lits.size())
        ZK_LOG(level_type::warning, kCat, fn, "Minimize linear solution: soft skip vars(%zd) != objFunction vars(%zd)", n,
               objective_lits.size());
    lits_t candidates;
    for (glcs::Lit l : objective_lits) {
        const std::size_t v = static_cast<std::size_t>(glcs::var(l));
        if (v < f->soft_var_flags.size() && !f->soft_var_flags[v]) {
            ZK_LOG(level_type::error, kCat, fn, "Error in objFunction(): var (%d) < soft flags (%zd), or ",
                   static_cast<int>(v), f->soft_var_flags.size());
            break;
        }
        if (lit_true(m, l)) candidates.push_back(l);
        else fixed.push_back(~l);
    }
    std::vector<bool> done(candidates.size(), false);
    result_status last = result_status::sat;
    lits_t a;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (done[k]) continue;
        a = fixed;
        a.push_back(~candidates[k]);
        last = solve(a);
        if (last == result_status::sat) {
            fixed.push_back(~candidates[k]);
            const std::vector<glcs::lbool>& mm = getUnitModel(u);
            for (std::size_t j = k + 1; j < candidates.size(); ++j) {
                if (!done[j] && lit_true(mm, ~candidates[j])) {
                    done[j] = true;
                    fixed.push_back(~candidates[j]);
                }
            }
        } else if (last == result_status::unsat) {
            fixed.push_back(candidates[k]);
        } else {
            return false;
        }
    }
    if (last == result_status::unsat) last = solve(fixed);
    if (!candidates.empty() && last != result_status::sat)
        ZK_LOG(level_type::warning, kCat, fn, "Minimizable variables list (size = %zd) is not empty! Search result = %s",
               candidates.size(), status_name(last));
    if (last == result_status::sat) checkModel(u, false);
    return true;
}

}  // namespace omsat
