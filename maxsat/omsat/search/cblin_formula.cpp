/*
 * Maintains the working formula of the core-guided search: which soft clauses are assumed, how a
 * core is rewritten, which clauses become hard, and at which weight level the search works. A
 * round starts with buildAssumptions, which selects loaded clauses by maximum_weight; processCore
 * then moves weight from the clauses of a core to new relaxed ones. Between rounds hardenClauses
 * uses the gap between the bounds, and nextWeightLevel lowers the level. A soft clause that is
 * used up keeps its place in soft_clauses with weight 0 and assumption -2, so indices into the
 * list stay valid, and nb_removed_softs counts such entries.
 */
#include "maxsat/omsat/search/cblin_formula.h"

#include <cmath>
#include <set>

#include "framework/logs/log.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/params.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
}  // namespace

cblin_formula::cblin_formula() {
    formula_type = cblin_formula_type;
    var_resolution = param_bool(pid::core_g_var_resolution);
    var_resolution_cg = param_bool(pid::core_g_var_resolution_cg);
    linear_strategy = param_int(pid::core_g_linear_strategy);
    weight_strategy = param_int(pid::wbo_weight_strategy);
    // nextWeightLevel knows only strategies 1 and 2; with 0 the level would never fall unless
    // var_resolution_cg is set.
    if (weight_strategy == 0) weight_strategy = 1;
    reinit_solver = param_bool(pid::core_g_reinit_solver);
}

void cblin_formula::buildAssumptions() {
    assumptions.clear();
    // Clauses past loaded_soft_clauses are not in the solver yet, so assuming their literals would
    // constrain nothing.
    for (std::uint64_t i = 0; i < loaded_soft_clauses && i < soft_clauses.size(); ++i) {
        const Soft& s = soft_clauses[i];
        // The stored literal, when true, releases its clause; assuming its negation demands that
        // the clause holds.
        if (s.assumption != -2 && s.weight >= maximum_weight) assumptions.push_back(~glcs::toLit(s.assumption));
    }
    // The searches compare this count with the number of live soft clauses to see whether a model
    // satisfied all of them.
    nb_assumptions = static_cast<std::uint32_t>(assumptions.size());
}

// Only the first literal of each clause is marked, which covers the whole clause when it is a
// unit.
void cblin_formula::markSoftVariables() {
    soft_var_flags.assign(static_cast<std::size_t>(n_vars), false);
    for (const Soft& s : soft_clauses) {
        if (s.clause.empty()) continue;
        const std::size_t v = static_cast<std::size_t>(glcs::var(s.clause[0]));
        if (v < soft_var_flags.size()) soft_var_flags[v] = true;
    }
}

// Pre: w is no larger than the weight of any clause in the core, since the weights are unsigned. A
// clause heavier than w keeps its literal and the remainder, and can take part in further cores.
void cblin_formula::processCore(const lits_t& core, std::uint64_t w) {
    for (glcs::Lit l : core) {
        auto it = assumption_index.find(glcs::toInt(l));
        if (it == assumption_index.end()) continue;
        Soft& s = soft_clauses[it->second];
        s.weight -= w;
        if (s.weight == 0) {
            s.assumption = -2;
            ++nb_removed_softs;
        }
    }
    relaxCore(core, w);
    sum_core_sizes += static_cast<std::uint32_t>(core.size());
}

// Pre: core = (r0 .. rk-1), assumption literals of soft clauses, w their
// smallest weight. Post: d(i) stands for "one of r(i+1) .. r(k-1) is true"
// (both directions only with linear_strategy 0), and k - 1 relaxed soft
// clauses (~r(i) v ~d(i)) of weight w are added.
void cblin_formula::relaxCore(const lits_t& r, std::uint64_t w) {
    const std::size_t k = r.size();
    lits_t d;
    // Written as i + 1 < k because k - 1 would wrap around for an empty core. A core of one
    // literal gets no new literals and no relaxed clauses.
    for (std::size_t i = 0; i + 1 < k; ++i) d.push_back(newLiteral());
    if (linear_strategy == 0) addHardClause(r);
    for (std::size_t i = 0; i + 2 < k; ++i) {
        // The clause for the other direction: d(i) may be true only if r(i+1) or d(i+1) is.
        if (linear_strategy == 0) addHardClause({~d[i], d[i + 1], r[i + 1]});
        addHardClause({d[i], ~r[i + 1]});
        addHardClause({d[i], ~d[i + 1]});
    }
    if (k >= 2) {
        // The last new literal equals r(k-1) under every strategy. For k = 3 the soft clauses are
        // (~r0 v ~d0) and (~r1 v ~d1). If only r1 is true, d1 can be false and both hold, so the
        // cost w is already in the lower bound. If r0 and r2 are true, d1 and d0 follow, and the
        // first clause fails for a second w.
        addHardClause({d[k - 2], ~r[k - 1]});
        addHardClause({~d[k - 2], r[k - 1]});
    }
    lits_t c;
    for (std::size_t i = 0; i + 1 < k; ++i) {
        c = {~r[i], ~d[i]};
        addRelaxedSoftClause(w, c);
    }
}

// Makes those soft clauses hard whose violation cannot lead to a better model. Returns false if
// the bounds or counts are inconsistent or the scan is skipped, and true after a scan, even one
// that hardened nothing.
bool cblin_formula::hardenClauses(const add_clause_fn& add) {
    constexpr const char* fn = "omsat::cblin_formula::hardenClauses";
    const std::int64_t gap = static_cast<std::int64_t>(upper_bound - lower_bound);
    if (upper_bound < lower_bound || gap < 0) {
        ZK_LOG(level_type::error, kCat, fn, "Invalid values: {UB = %s, LB = %s, (UB-LB) = %zd} _ (solver = %s)",
               zk::weight_to_string(upper_bound), zk::weight_to_string(lower_bound), gap, solverName());
        return false;
    }
    // The threshold is the largest weight the last scan left soft; the scan is skipped until the
    // gap falls below it.
    if (gap >= static_cast<std::int64_t>(harden_threshold)) return false;
    if (soft_clauses.size() < loaded_soft_clauses) {
        ZK_LOG(level_type::error, kCat, fn, "Invalid values: softs_added (%zd) > soft_clauses size (%zd) _ (solver = %s)",
               static_cast<std::size_t>(loaded_soft_clauses), soft_clauses.size(), solverName());
        return false;
    }
    // With either option the unit is also stored among the hard clauses, besides being passed to
    // the running solver.
    const bool record = reinit_solver || var_resolution;
    harden_threshold = 0;
    const std::uint64_t g = static_cast<std::uint64_t>(gap);
    for (std::uint64_t i = 0; i < loaded_soft_clauses; ++i) {
        Soft& s = soft_clauses[i];
        if (s.weight == 0 || s.assumption == -2) continue;  // taken out already
        const std::uint64_t h = s.weight;
        bool first_true = false;
        if (!s.clause.empty()) {
            const std::size_t v = static_cast<std::size_t>(glcs::var(s.clause[0]));
            first_true = v < model.size() && (model[v] ^ glcs::sign(s.clause[0])) == glcs::l_True;
        }
        // Violating a clause of weight h costs at least the lower bound plus h. With bounds 12 and
        // 20 the gap is 8: weight 9 is hardened and 7 stays soft. Weight 8 could at best equal the
        // known cost, so it is hardened only if the best model satisfies the clause's first
        // literal and thus remains a model.
        if (h < g || (h == g && !first_true)) {
            harden_threshold = std::max(harden_threshold, h);
            continue;
        }
        // Built before the assumption is overwritten with -2 below.
        const lits_t unit{~glcs::toLit(s.assumption)};
        add(unit, solver_unit);
        if (record) addHardClause(unit);
        s.weight = 0;
        s.assumption = -2;
        ++nb_removed_softs;
    }
    return true;
}

// For w of at least 1 the entries already taken out are not counted, as their weight is 0. If
// nothing reaches w, both results are 0, so callers must check before dividing.
void cblin_formula::countAtOrAbove(std::uint64_t w, std::uint64_t& count, std::uint64_t& distinct) const {
    std::set<std::uint64_t> weights;
    count = 0;
    for (const Soft& s : soft_clauses) {
        if (s.weight < w) continue;
        ++count;
        weights.insert(s.weight);
    }
    distinct = weights.size();
}

std::uint64_t cblin_formula::findNextWeightDiversity(std::uint64_t w) const {
    constexpr const char* fn = "omsat::cblin_formula::findNextWeightDiversity";
    if (weight_strategy != 2) {
        ZK_LOG(level_type::error, kCat, fn, "Weight strategy (%d) != WEIGHT DIVERSIFY", weight_strategy);
        return 0;
    }
    if (nb_satisfiable == 0) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Satisfiable list is empty.");
        return 0;
    }
    // After the first model the entry level itself is tested first; later the
    // level goes down at least once. It goes down one weight at a time until
    // the clauses at or above it average more than 1.25 per distinct weight
    // (and outnumber the last assumptions), or until every live clause counts.
    bool lower = nb_satisfiable != 1;
    // Counts the relaxed clauses that are not loaded yet as well.
    const std::uint64_t live = soft_clauses.size() - nb_removed_softs;
    for (;;) {
        const std::uint64_t before = w;
        if (lower) {
            std::uint64_t next = 1;
            for (const Soft& s : soft_clauses)
                if (s.weight < w && s.weight > next) next = s.weight;
            w = next;
        }
        std::uint64_t i = 0, e = 0;
        countAtOrAbove(w, i, e);
        // With weights 10, 10, 7 and 3, two assumptions and a second model at level 10, the level
        // falls to 7: three clauses over two distinct weights give 1.5, and 3 exceeds 2, so 7 is
        // returned.
        if (e != 0 && static_cast<float>(i) / static_cast<float>(e) > 1.25f && i > nb_assumptions) return w;
        if (i == live) return w;
        // At 1 every live clause counts; a level that no longer moves ends the
        // walk should the taken-out count ever disagree with the weights.
        if (lower && w == before) return w;
        lower = true;
    }
}

// Any level with a clause has a ratio of at least 1, so after preprocessing the limit 0.9 accepts
// every level that is not empty. Otherwise 4 clauses over 3 weights pass, but 5 over 4 give
// exactly 1.25 and do not.
bool cblin_formula::isDiverseLevel(std::uint64_t w, bool preprocessed) const {
    std::uint64_t i = 0, e = 0;
    countAtOrAbove(w, i, e);
    const float ratio = e == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(e);
    return ratio > (preprocessed ? 0.9f : 1.25f) || i + nb_removed_softs == soft_clauses.size();
}

void cblin_formula::decreaseResolution(bool preprocessed) {
    // Divides at least once, so a level above 1 always falls; resolution_base must be at least 2
    // for the walk to end.
    std::uint64_t b = maximum_weight / static_cast<std::uint64_t>(resolution_base);
    // From 1 down every live soft clause counts; 0 would be the same level.
    while (b > 1 && !isDiverseLevel(b, preprocessed)) b /= static_cast<std::uint64_t>(resolution_base);
    if (b == 0) b = 1;
    setMaximumWeight(b);
}

// Picks the starting level: 1 when disabled, otherwise a power of the base no longer in digits
// than the largest weight, divided down until the level is diverse.
void cblin_formula::initResolution(bool enabled, bool preprocessed) {
    harden_threshold = sum_of_weights;
    std::uint64_t c = 1;
    if (enabled) {
        std::uint64_t largest = 1;
        for (const Soft& s : soft_clauses) largest = std::max(largest, s.weight);
        setMaximumWeight(largest);
        if (maximum_weight != 0) {
            // Counts the digits of the largest weight in the given base: 4711 in base 10 has 4, so
            // the first candidate is 1000.
            int n = 0;
            for (std::uint64_t m = maximum_weight; m != 0; m /= static_cast<std::uint64_t>(resolution_base)) ++n;
            // The power is taken in single precision: from 11 digits on it is
            // the nearest float, not the exact power of the base.
            c = static_cast<std::uint64_t>(
                std::pow(static_cast<float>(resolution_base), static_cast<float>(n - 1)));
        }
        while (c > 1 && !isDiverseLevel(c, preprocessed)) c /= static_cast<std::uint64_t>(resolution_base);
    }
    setMaximumWeight(c);
}

void cblin_formula::nextWeightLevel(bool preprocessed) {
    // A new level starts with a fresh threshold, so the limit left by the last scan does not hold
    // back the next one.
    harden_threshold = sum_of_weights;
    const std::uint64_t w = maximum_weight;
    if (var_resolution_cg) {
        decreaseResolution(preprocessed);
    } else if (weight_strategy == 1) {
        // Steps to the next weight that occurs, with 1 as the floor: from 9 with weights 9, 5, 5
        // and 2 the levels are 5, 2 and 1.
        std::uint64_t next = 1;
        for (const Soft& s : soft_clauses)
            if (s.weight < w && s.weight > next) next = s.weight;
        setMaximumWeight(next);
    } else if (weight_strategy == 2) {
        setMaximumWeight(findNextWeightDiversity(w));
    }
}

void cblin_formula::refineResolution() {
    std::uint64_t w = maximum_weight;
    do {
        w /= static_cast<std::uint64_t>(resolution_base);
        std::uint64_t i = 0, e = 0;
        countAtOrAbove(w, i, e);
        // A level that selects as many clauses as the last assumptions would repeat the same call,
        // so it is passed over. In base 10 from 1000 with 4 assumptions, a level of 100 that still
        // counts 4 is skipped, and 10 is taken if it counts 9.
        if (!(i == nb_assumptions && w > 1)) break;
    } while (true);
    // Dividing level 1 gives 0, which would also select the entries already taken out.
    if (w == 0) w = 1;
    setMaximumWeight(w);
}

}  // namespace omsat
