// The solver driven the way the MaxSAT search drives it: clauses (some with
// fresh selector variables) added between solves, assumptions over selectors
// and plain variables, conflict and propagation budgets that stop a call
// early, and copies taken along the way. Every SAT answer's model is checked
// against the clauses and assumptions; every UNSAT answer against minisat.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "sat/glcs/gs_solver.h"
#include "tests/glcs/cnf_fixture.h"

using namespace glcs_test;
using glcs::gs_solver;
using zk::result_status;

namespace {

int to_dimacs(glcs::Lit p) { return glcs::sign(p) ? -(glcs::var(p) + 1) : glcs::var(p) + 1; }

// The formula with every literal of `units` added as a unit clause.
cnf with_units(const cnf& f, const std::vector<glcs::Lit>& units) {
    cnf g = f;
    for (glcs::Lit p : units) {
        g.nvars = std::max(g.nvars, glcs::var(p) + 1);
        g.clauses.push_back({to_dimacs(p)});
    }
    return g;
}

bool minisat_sat(const cnf& f) {
    int st = minisat_status(f);
    if (st != 10 && st != 20) throw std::runtime_error("minisat failed");
    return st == 10;
}

// Checks one definite answer of s for f under assumptions `as`; answers
// false once the formula itself is shown unsatisfiable.
bool check_answer(gs_solver& s, const cnf& f, const std::vector<glcs::Lit>& as, result_status r,
                  const std::string& what) {
    EXPECT_EQ(s.decision_level(), 0) << what;
    if (r == result_status::sat) {
        EXPECT_TRUE(s.is_ok()) << what;
        EXPECT_EQ(static_cast<int>(s.model_values().size()), s.var_count()) << what;
        EXPECT_TRUE(satisfies(with_units(f, as), s.model_values())) << what << ": model violates the clauses";
        return true;
    }
    EXPECT_EQ(r, result_status::unsat) << what;
    if (r != result_status::unsat) return true;
    const std::vector<glcs::Lit>& core = s.final_conflict();
    if (core.empty()) {
        EXPECT_FALSE(s.is_ok()) << what;
        EXPECT_FALSE(minisat_sat(f)) << what << ": UNSAT without assumptions, minisat finds a model";
        return false;
    }
    EXPECT_TRUE(s.is_ok()) << what << ": failed assumptions must leave the solver usable";
    std::vector<glcs::Lit> negated;
    for (glcs::Lit q : core) {
        EXPECT_NE(std::find(as.begin(), as.end(), ~q), as.end()) << what << ": final conflict outside assumptions";
        negated.push_back(~q);
    }
    EXPECT_FALSE(minisat_sat(with_units(f, negated))) << what << ": final conflict does not refute the formula";
    return true;
}

// A tight conflict or propagation budget first (undecided, or an answer),
// then the same call without budgets. An undecided call leaves the solver
// usable, at level 0, without a model and without a time-out.
result_status budgeted_then_full(gs_solver& s, const std::vector<glcs::Lit>& as, std::mt19937& rng,
                                 const std::string& what) {
    if (rng() % 2 == 0) s.set_conflict_budget_abs(static_cast<std::int64_t>(s.conflicts() + rng() % 20));
    else s.set_propagation_budget_abs(static_cast<std::int64_t>(s.propagations() + rng() % 300));
    result_status r = s.solve_limited(as, true, false);
    s.clear_budgets();
    if (r != result_status::unknown) return r;
    EXPECT_TRUE(s.is_ok()) << what;
    EXPECT_FALSE(s.timed_out()) << what;
    EXPECT_EQ(s.decision_level(), 0) << what;
    EXPECT_TRUE(s.model_values().empty()) << what;
    return s.solve_limited(as, true, false);
}

struct script_case {
    std::uint32_t seed;
    int nvars;    // plain variables
    int initial;  // clauses before the first solve
    bool clone_along;
};

void PrintTo(const script_case& c, std::ostream* os) {
    *os << "seed " << c.seed << ", " << c.nvars << " variables, " << c.initial << " clauses";
}

class incremental_script : public ::testing::TestWithParam<script_case> {};

TEST_P(incremental_script, answers_hold_at_every_step) {
    const script_case sc = GetParam();
    std::mt19937 rng(sc.seed);
    cnf base = random_ksat(sc.nvars, sc.initial + 400, 3, sc.seed * 7919u);
    std::size_t next_clause = 0;
    cnf f;
    f.nvars = sc.nvars;
    auto s = std::make_shared<gs_solver>("inc");
    s->configure();
    while (s->var_count() < sc.nvars) s->create_var();
    std::vector<int> selectors;  // DIMACS variables that switch a clause off when true
    bool unsat = false;
    auto add = [&](const std::vector<int>& c) {
        f.clauses.push_back(c);
        for (int d : c) f.nvars = std::max(f.nvars, std::abs(d));
        bool ok = s->add_clause(to_lits(c));
        // Adding answers false exactly when the formula became unsatisfiable.
        EXPECT_EQ(ok, s->is_ok());
        if (!ok) {
            EXPECT_FALSE(minisat_sat(f)) << "seed " << sc.seed << ": add refused a satisfiable formula";
            unsat = true;
        }
    };
    for (; next_clause < static_cast<std::size_t>(sc.initial); ++next_clause) add(base.clauses[next_clause]);

    for (int step = 0; step < 30 && !unsat; ++step) {
        const std::string what = "seed " + std::to_string(sc.seed) + " step " + std::to_string(step);
        // New clauses: plain ones, ones guarded by a fresh selector, units.
        int adds = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < adds && !unsat; ++k) {
            std::vector<int> c = base.clauses[next_clause++];
            unsigned kind = rng() % 10;
            if (kind < 4) {
                int sel = ++f.nvars;  // created by the solver on demand
                selectors.push_back(sel);
                c.push_back(sel);
            } else if (kind == 4) {
                c.resize(1 + rng() % 2);
            }
            add(c);
        }
        if (unsat) break;
        // Assumptions: switch some selected clauses on, fix a few variables.
        std::vector<glcs::Lit> as;
        std::set<int> used;
        for (int sel : selectors)
            if (rng() % 3 != 0 && used.insert(sel).second) as.push_back(to_lit(-sel));
        int fixed = static_cast<int>(rng() % 5);
        for (int k = 0; k < fixed; ++k) {
            int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(sc.nvars));
            if (used.insert(v).second) as.push_back(to_lit(rng() & 1 ? v : -v));
        }
        if (rng() % 8 == 0 && !as.empty()) as.push_back(~as.front());  // contradictory pair
        std::shuffle(as.begin(), as.end(), rng);

        result_status r = budgeted_then_full(*s, as, rng, what);
        if (!check_answer(*s, f, as, r, what + " (assumptions)")) {
            unsat = true;
            break;
        }
        if (sc.clone_along && step % 5 == 4) {
            // The copy answers alone from here; the source keeps its answers.
            auto c = std::static_pointer_cast<gs_solver>(s->clone());
            result_status again = s->solve_limited(as, true, false);
            EXPECT_EQ(again == result_status::sat, r == result_status::sat) << what << " (source after clone)";
            check_answer(*s, f, as, again, what + " (source after clone)");
            s = c;
        }
        // Without assumptions the formula itself.
        r = budgeted_then_full(*s, {}, rng, what + " (plain)");
        if (!check_answer(*s, f, {}, r, what + " (plain)")) unsat = true;
    }
    if (unsat) {
        // Once unsatisfiable, every later call says so at once.
        EXPECT_EQ(s->solve_limited({to_lit(1)}, true, false), result_status::unsat);
        EXPECT_TRUE(s->final_conflict().empty());
        EXPECT_FALSE(s->add_clause(to_lits({1, 2})));
        EXPECT_EQ(s->solve_(true, false), result_status::unsat);
    }
}

std::vector<script_case> script_cases() {
    std::vector<script_case> v;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // Near the 3-SAT threshold, large enough that some budgets run out.
        int n = 100 + static_cast<int>(seed % 4) * 20;
        v.push_back({seed, n, n * 40 / 10, seed % 2 == 0});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(glcs, incremental_script, ::testing::ValuesIn(script_cases()),
                         [](const ::testing::TestParamInfo<script_case>& i) {
                             return "seed" + std::to_string(i.param.seed);
                         });

}  // namespace
