/*
 * Checks encoders by brute force: clauses are right when an assignment of the constraint's own
 * variables extends to a model exactly if the constraint is true. The generator supplies random
 * constraints, one function computes their truth straight from weights and bounds, and the solver
 * decides whether an assignment extends. The mismatch counter plays the last two against each
 * other over 2^nvars assignments, so it suits small variable counts. Literals are signed integers,
 * -3 being the negation of variable 3, and index 0 of an assignment is unused.
 */
#pragma once
// Independent checks for the encoder tests: a small DPLL over the clauses and
// the truth of a constraint under an assignment.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "pb/pb_constraint.h"

namespace pbtest {

using Clause = std::vector<std::int32_t>;
using Clauses = std::vector<Clause>;

// Values: index = variable, -1 unassigned, 0 false, 1 true.
class Dpll {
public:
    explicit Dpll(const Clauses& cls) : clauses_(cls) {
        // The highest variable is taken once, here, and the list is held by reference, so it must
        // outlive the solver and gain no higher variables afterwards.
        for (const auto& c : clauses_)
            for (auto l : c) max_var_ = std::max<std::int32_t>(max_var_, std::abs(l));
    }
    std::int32_t max_var() const { return max_var_; }

    // True when the partial assignment `fixed` (variables 1..fixed.size()-1) extends to a model.
    bool extends(const std::vector<std::int8_t>& fixed) const {
        // Sized for whichever reaches further, the clauses or the fixed part, since a variable of
        // the constraint may occur in no clause. Entries of -1 in the fixed part stay open for the
        // search.
        std::vector<std::int8_t> val(static_cast<std::size_t>(std::max<std::int32_t>(max_var_, static_cast<std::int32_t>(fixed.size()) - 1) + 1), -1);
        for (std::size_t v = 1; v < fixed.size(); ++v) val[v] = fixed[v];
        return search(val);
    }

private:
    static int value(const std::vector<std::int8_t>& val, std::int32_t lit) {
        const std::int8_t v = val[static_cast<std::size_t>(std::abs(lit))];
        if (v < 0) return -1;
        return lit > 0 ? v : 1 - v;
    }
    // Unit propagation by whole passes until one changes nothing. False means some clause has no
    // literal left that could be true, which covers the empty clause. On success branch is 0 when
    // every clause is satisfied, otherwise an open variable of the first unsatisfied clause.
    bool propagate(std::vector<std::int8_t>& val, std::int32_t& branch) const {
        bool changed = true;
        while (changed) {
            changed = false;
            // Reset per pass, since a unit found later in the previous pass may have settled the
            // clause that supplied the old branch variable.
            branch = 0;
            for (const auto& c : clauses_) {
                std::int32_t unassigned = 0, last = 0;
                bool sat = false;
                for (auto l : c) {
                    const int v = value(val, l);
                    if (v == 1) {
                        sat = true;
                        break;
                    }
                    if (v < 0) {
                        ++unassigned;
                        last = l;
                    }
                }
                if (sat) continue;
                if (unassigned == 0) return false;
                if (unassigned == 1) {
                    val[static_cast<std::size_t>(std::abs(last))] = last > 0 ? 1 : 0;
                    changed = true;
                } else if (branch == 0) {
                    branch = std::abs(last);
                }
            }
        }
        return true;
    }
    bool search(std::vector<std::int8_t>& val) const {
        std::int32_t branch = 0;
        if (!propagate(val, branch)) return false;
        if (branch == 0) return true;
        for (std::int8_t b : {std::int8_t{1}, std::int8_t{0}}) {
            // Propagation writes into its argument, so each try gets a copy; values implied before
            // the branch hold for both tries.
            std::vector<std::int8_t> copy = val;
            copy[static_cast<std::size_t>(branch)] = b;
            if (search(copy)) return true;
        }
        return false;
    }

    const Clauses& clauses_;
    std::int32_t max_var_ = 0;
};

inline bool lit_true(const std::vector<std::int8_t>& a, std::int32_t lit) {
    const std::int8_t v = a[static_cast<std::size_t>(std::abs(lit))];
    return lit > 0 ? v == 1 : v == 0;
}

// Truth of the constraint (conditionals included) under a full assignment of its variables.
inline bool holds(const PBL::PBConstraint& c, const std::vector<std::int8_t>& a) {
    for (auto cond : c.conditionals)
        if (!lit_true(a, cond)) return true;
    // 128 bits keep sums of weights near the 64-bit limit from wrapping.
    __int128 sum = 0;
    for (const auto& t : c.weighted_literals)
        if (lit_true(a, t.lit)) sum += t.weight;
    switch (c.comparator) {
        case PBL::LEQ: return sum <= c.leq;
        case PBL::GEQ: return sum >= c.geq;
        default: return sum >= c.geq && sum <= c.leq;
    }
}

// Number of mismatches between "extends to a model" and the constraint's truth over all
// assignments of variables 1..nvars.
inline int mismatches(const Clauses& clauses, std::int32_t nvars, const PBL::PBConstraint& c) {
    Dpll solver(clauses);
    int bad = 0;
    std::vector<std::int8_t> a(static_cast<std::size_t>(nvars) + 1, 0);
    // Bit v-1 of the mask is variable v, so mask 5 sets variables 1 and 3. The shift needs nvars
    // below 32.
    for (std::uint32_t mask = 0; mask < (1u << nvars); ++mask) {
        for (std::int32_t v = 1; v <= nvars; ++v) a[static_cast<std::size_t>(v)] = (mask >> (v - 1)) & 1u;
        // Counts both kinds of error: a forbidden assignment that extends and an allowed one that
        // does not.
        if (solver.extends(a) != holds(c, a)) ++bad;
    }
    return bad;
}

// Random constraints over variables 1..n, with conditionals over n+1.. and optionally unit weights.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    PBL::PBConstraint make(int n, bool unit_weights, bool allow_negative, int max_conds) {
        std::vector<PBL::WeightedLit> terms;
        const int count = uniform(1, n);
        for (int i = 0; i < count; ++i) {
            // Mostly distinct variables; now and then a repeated one (merged by normalisation).
            const int var = !unit_weights && uniform(0, 7) == 0 ? uniform(1, n) : i + 1;
            const int lit = uniform(0, 3) == 0 ? -var : var;
            std::int64_t w = unit_weights ? 1 : uniform(1, 9);
            if (allow_negative && uniform(0, 4) == 0) w = -w;
            terms.emplace_back(lit, w);
        }
        PBL::PBConstraint probe(terms, PBL::LEQ, 0);
        const int lo = static_cast<int>(probe.get_min_sum()), hi = static_cast<int>(probe.get_max_sum());
        // Bounds mostly inside the reachable range, sometimes just outside it.
        auto bound = [&] { return static_cast<std::int64_t>(uniform(0, 9) == 0 ? uniform(lo - 1, hi + 1) : uniform(lo, hi)); };
        const int kind = uniform(0, 3);
        PBL::PBConstraint c;
        if (kind == 0) {
            c = PBL::PBConstraint(terms, PBL::LEQ, bound());
        } else if (kind == 1) {
            c = PBL::PBConstraint(terms, PBL::GEQ, bound());
        } else if (kind == 2) {
            c = PBL::PBConstraint(terms, PBL::BOTH, bound());
        } else {
            std::int64_t a = bound(), b = bound();
            // Draws of 7 and 3 normally give 3 <= sum <= 7; one time in five they stay reversed,
            // giving sum <= 3 and sum >= 7, which nothing satisfies.
            if (a > b && uniform(0, 4) != 0) std::swap(a, b);
            c = PBL::PBConstraint(terms, PBL::BOTH, b, a);
        }
        const int conds = uniform(0, max_conds);
        // Conditionals occupy variables n+1 to n+max_conds, so callers must start auxiliary
        // variables above that.
        for (int i = 0; i < conds; ++i) c.add_conditional(uniform(0, 1) ? n + 1 + i : -(n + 1 + i));
        return c;
    }
};

}  // namespace pbtest
