// Vivification: clauses shortened or removed on small fixtures (counters,
// derivations checked by propagation, the formula kept equivalent by
// enumeration), trail reuse between consecutive clauses, and whole runs with
// vivification forced on under the engine's proof checkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <set>

#include "cnf_oracle.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

// Each derived clause must follow by unit propagation from the live clauses;
// deletions must name live clauses.
struct rup_recorder : cdst::proof_hook {
    std::map<std::int32_t, std::vector<int>> live;
    int bad = 0, derived = 0;
    void add_original_clause(const cdst::raw_clause& c) override { live[c.id] = c.lits; }
    void add_derived_clause(const cdst::raw_clause& c) override {
        derived++;
        if (!rup(c.lits)) bad++;
        live[c.id] = c.lits;
    }
    void delete_clause(const cdst::raw_clause& c) override { bad += live.erase(c.id) == 0; }
    bool rup(const std::vector<int>& cls) const {
        std::map<int, int> val;
        const auto value = [&](int l) {
            const auto it = val.find(std::abs(l));
            return it == val.end() ? 0 : (l < 0 ? -it->second : it->second);
        };
        for (int l : cls) val[std::abs(l)] = l < 0 ? 1 : -1;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [id, lits] : live) {
                int unassigned = 0, last = 0;
                bool sat = false;
                for (int l : lits) {
                    const int v = value(l);
                    if (v > 0) sat = true;
                    if (!v) unassigned++, last = l;
                }
                if (sat) continue;
                if (!unassigned) return true;
                if (unassigned == 1) {
                    val[std::abs(last)] = last < 0 ? -1 : 1;
                    changed = true;
                }
            }
        }
        return false;
    }
};

cdst::options vivify_only() {
    cdst::options o = cdst::options::defaults();
    o.probe_use = false;
    o.subsume = false;
    o.trans_reduct_mode = false;
    o.elim_use = false;
    o.vivify = true;
    return o;
}

// A solver holding f at level 0 with a recorder attached.
struct loaded {
    cdst::cd_solver s;
    std::shared_ptr<rup_recorder> rec = std::make_shared<rup_recorder>();
    cdst::InternalState& in;
    loaded(const cdst::options& o, const formula& f) : s(o), in(*(s.init(), s.internal)) {
        in.set_proof_hook(rec);
        s.reserve(f.vars);
        load(s, f);
        EXPECT_TRUE(in.propagate());
    }
    // A learned clause over external literals (the test formulas keep the numbering).
    cdst::cref learn(const std::vector<int>& lits, unsigned glue) {
        const cdst::cref r = in.new_clause(lits, true, glue);
        in.emit(1, in.cl(r)->id, in.cl(r)->lits(), in.cl(r)->size);
        in.watch_clause(r);
        return r;
    }
    // Live clauses of one kind as external literal sets, root units included
    // with the irredundant ones.
    std::vector<std::vector<int>> live(bool redundant) {
        std::vector<std::vector<int>> out;
        const auto ext = [&](int l) {
            const int e = in.i2e[std::size_t(std::abs(l))];
            return l < 0 ? -e : e;
        };
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* c = in.cl(r);
            if (c->garbage() || c->redundant() != redundant) continue;
            std::vector<int> lits;
            for (std::uint32_t k = 0; k < c->size; k++) lits.push_back(ext(c->lits()[k]));
            std::sort(lits.begin(), lits.end());
            out.push_back(lits);
        }
        if (!redundant)
            for (int v = 1; v <= in.max_var; v++)
                if (in.fixed_value(v)) out.push_back({in.fixed_value(v) > 0 ? ext(v) : -ext(v)});
        return out;
    }
};

bool sat_by(const std::vector<std::vector<int>>& cls, const std::vector<int>& m) {
    for (const auto& c : cls) {
        bool ok = false;
        for (int l : c) ok |= m[std::size_t(std::abs(l))] == (l > 0 ? 1 : -1);
        if (!ok) return false;
    }
    return true;
}

// Every assignment of f's variables: f holds exactly when `now` holds, and
// every clause of `implied` holds wherever f does.
void expect_equivalent(const formula& f, const std::vector<std::vector<int>>& now,
                       const std::vector<std::vector<int>>& implied = {}) {
    std::vector<int> m(std::size_t(f.vars) + 1);
    for (std::uint32_t a = 0; a < (1u << f.vars); a++) {
        for (int v = 1; v <= f.vars; v++) m[std::size_t(v)] = (a >> (v - 1)) & 1 ? 1 : -1;
        const bool orig = satisfies(f, m);
        ASSERT_EQ(orig, sat_by(now, m)) << "assignment " << a;
        if (orig) {
            ASSERT_TRUE(sat_by(implied, m)) << "a redundant clause is not implied, assignment " << a;
        }
    }
}

// As solve_under_checkers, with a hook on the engine before the clauses go in.
std::unique_ptr<cdst::cd_solver> solve_under_checkers_with(cdst::options o, const formula& f,
                                                           const std::function<void(cdst::InternalState&)>& hook) {
    o.check_internal = true;
    o.check_proof = true;
    auto s = std::make_unique<cdst::cd_solver>(o);
    s->init();
    s->reserve(f.vars);
    s->internal->set_original_count(std::int32_t(f.clauses.size()));
    hook(*s->internal);
    load(*s, f);
    const int res = solve_checked(*s, f);
    EXPECT_EQ(cdst::finish_proof(*s->internal, res), res);
    return s;
}

bool has_clause(const std::vector<std::vector<int>>& cls, std::vector<int> c) {
    std::sort(c.begin(), c.end());
    return std::find(cls.begin(), cls.end(), c) != cls.end();
}

}  // namespace

// Irredundant round on fixtures: which clause becomes what, and the counter
// that says how. The formula stays equivalent and every derivation is RUP.
TEST(CdstVivify, IrredundantRoundShortensAndRemoves) {
    using counter = std::function<std::int64_t(const cdst::simplifier_stats&)>;
    struct fixture {
        const char* name;
        formula f;
        std::vector<int> before;              // the clause tried
        std::vector<int> after;               // what it became (empty: removed)
        counter count;                        // how that is counted
    };
    const std::vector<fixture> table = {
        // ¬1 → 4 and ¬2 → ¬4: the decisions conflict, (1 2 3) follows from the rest
        {"conflict", {4, {{1, 2, 3}, {1, 4}, {2, -4}}}, {1, 2, 3}, {},
         [](const cdst::simplifier_stats& s) { return s.vivify_subsumed; }},
        // ¬1 → ¬3 through (1 ¬3): 3 is not needed
        {"implied false", {3, {{1, 2, 3}, {1, -3}}}, {1, 2, 3}, {1, 2},
         [](const cdst::simplifier_stats& s) { return s.vivify_strengthened_irr; }},
        // ¬1 → 3 through (1 3 ¬4) and (1 4): C is implied
        {"implied true", {4, {{1, 2, 3}, {1, 3, -4}, {1, 4}}}, {1, 2, 3}, {},
         [](const cdst::simplifier_stats& s) { return s.vivify_subsumed; }},
        // ¬1 → ¬2, ¬3: C shrinks to the unit 1
        {"unit", {3, {{1, 2, 3}, {1, -2}, {1, -3}}}, {1, 2, 3}, {1},
         [](const cdst::simplifier_stats& s) { return s.vivify_units; }},
        // the same literals twice: the flush drops the copy
        {"duplicate", {3, {{1, 2, 3}, {3, 2, 1}}}, {1, 2, 3}, {1, 2, 3},
         [](const cdst::simplifier_stats& s) { return s.vivify_subsumed; }},
    };
    for (const fixture& t : table) {
        SCOPED_TRACE(t.name);
        cdst::options o = vivify_only();
        o.vivify_instant = false;
        loaded l(o, t.f);
        l.in.vivify_round(false, 1000000);
        EXPECT_EQ(l.in.level(), 0);
        EXPECT_FALSE(l.in.is_unsat());
        EXPECT_EQ(l.rec->bad, 0);
        EXPECT_GT(t.count(l.in.simp.stats), 0);
        const auto now = l.live(false);
        EXPECT_FALSE(has_clause(now, t.before) && t.after != t.before) << "the clause is still there";
        if (!t.after.empty()) {
            EXPECT_TRUE(has_clause(now, t.after));
        }
        if (std::string(t.name) == "duplicate") {
            EXPECT_EQ(std::count(now.begin(), now.end(), std::vector<int>{1, 2, 3}), 1);
        }
        expect_equivalent(t.f, now);
        // the shortened formula still solves to a model of the original
        ASSERT_EQ(l.s.solve(), 10);
        EXPECT_TRUE(satisfies(t.f, model_of(l.s, t.f.vars)));
    }
}

// Redundant round: an implication through binary clauses only removes the
// learned clause; through a longer clause the analysis keeps the implied
// literal and the decisions it met; a conflict keeps the decisions it met.
TEST(CdstVivify, RedundantRoundAnalysesTheImplicationGraph) {
    struct fixture {
        const char* name;
        formula f;                   // irredundant clauses
        std::vector<int> learned;    // the redundant clause tried
        std::vector<int> after;      // what it became (empty: removed)
        std::int64_t cdst::simplifier_stats::*counter;
    };
    const std::vector<fixture> table = {
        {"binary implication", {5, {{1, 3}, {2, 4, 5}, {-2, -4, -5}}}, {1, 2, 3, 4}, {},
         &cdst::simplifier_stats::vivify_subsumed},
        {"long implication", {5, {{1, 5, 4}, {2, -5}, {3, 4, -1}, {-3, -4, 2}}}, {1, 2, 3, 4}, {1, 2, 4},
         &cdst::simplifier_stats::vivify_implied},
        // ¬2 plays no part in implying 4 and is left out
        {"unused decision", {5, {{1, 5, 4}, {3, -5}, {2, 4, 5}}}, {1, 2, 3, 4}, {1, 3, 4},
         &cdst::simplifier_stats::vivify_implied},
        {"conflict", {6, {{1, 5, 6}, {2, -5}, {2, -6}, {3, 4, -1}, {-3, -4, 5}}}, {1, 2, 3, 4}, {1, 2},
         &cdst::simplifier_stats::vivify_conflicted},
    };
    for (const fixture& t : table) {
        SCOPED_TRACE(t.name);
        cdst::options o = vivify_only();
        o.vivify_instant = false;
        loaded l(o, t.f);
        l.learn(t.learned, 2);
        l.in.vivify_round(true, 1000000);
        EXPECT_EQ(l.in.level(), 0);
        EXPECT_EQ(l.rec->bad, 0);
        EXPECT_EQ(l.in.simp.stats.vivify_checked, 1);
        EXPECT_EQ(l.in.simp.stats.*t.counter, 1);
        const auto red = l.live(true);
        EXPECT_FALSE(has_clause(red, t.learned));
        if (t.after.empty()) {
            EXPECT_TRUE(red.empty());
        } else {
            EXPECT_TRUE(has_clause(red, t.after));
        }
        expect_equivalent(t.f, l.live(false), red);
    }
}

// A clause made of decisions only that the analysis all needed stays as it is.
TEST(CdstVivify, RedundantClauseNeedingAllDecisionsStays) {
    const formula f{4, {{1, 2, 4}, {1, 3, -4}}};
    cdst::options o = vivify_only();
    o.vivify_instant = false;
    loaded l(o, f);
    l.learn({1, 2, 3}, 2);
    l.in.vivify_round(true, 1000000);
    EXPECT_EQ(l.rec->bad, 0);
    EXPECT_EQ(l.in.simp.stats.vivify_checked, 1);
    EXPECT_TRUE(has_clause(l.live(true), {1, 2, 3}));
    EXPECT_EQ(l.in.simp.stats.vivify_strengthened + l.in.simp.stats.vivify_subsumed, 0);
}

// With no budget the redundant round still drops duplicates but tries nothing.
TEST(CdstVivify, ZeroBudgetOnlyFlushesDuplicates) {
    const formula f{5, {{1, 3}, {2, 4, 5}}};
    loaded l(vivify_only(), f);
    l.learn({1, 2, 3, 4}, 2);
    l.learn({4, 3, 2, 1}, 2);
    l.in.vivify_round(true, 0);
    EXPECT_EQ(l.in.simp.stats.vivify_checked, 0);
    EXPECT_EQ(l.in.simp.stats.vivify_subsumed, 1);
    EXPECT_EQ(l.live(true).size(), 1u);
    EXPECT_EQ(l.rec->bad, 0);
    EXPECT_TRUE(l.in.propagate());
}

// The round's opening propagation starts where connecting the watches left
// the propagation point: at the root-false watched literal of a clause with no
// true watched literal, or at the end of the trail when there is none. What it
// passes is paid from the budget; the rest of the root trail is not walked
// again. Here a chain fixes 9..20 at the root first; in the second formula
// (1 ∨ 2 ∨ 3) then keeps 1 watched when ¬1 is fixed after 3, the last
// literal of the trail, so the opening propagation passes that one literal.
TEST(CdstVivify, OpeningPropagationStartsAtTheConnectedPoint) {
    formula plain{20, {{9}}};
    for (int v = 9; v < 20; v++) plain.clauses.push_back({-v, v + 1});
    for (const std::vector<int>& c : std::vector<std::vector<int>>{{4, 5, 6}, {4, -6}, {1, 2, 3}})
        plain.clauses.push_back(c);
    formula lowered = plain;
    lowered.clauses.push_back({3});
    lowered.clauses.push_back({-1});
    struct row {
        const formula* f;
        std::int64_t budget, opening;
        bool checked;
    };
    const row rows[] = {
        {&plain, 0, 0, false}, {&plain, 1, 0, true}, {&lowered, 0, 1, false},
        {&lowered, 1, 1, false}, {&lowered, 2, 1, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.f == &lowered) + " budget " + std::to_string(r.budget));
        cdst::options o = vivify_only();
        o.vivify_instant = false;
        loaded l(o, *r.f);
        ASSERT_EQ(l.in.trail.size(), r.f == &lowered ? 14u : 12u);
        l.in.vivify_round(false, r.budget);
        if (!r.checked) {
            EXPECT_EQ(l.in.simp.stats.vivify_propagations, r.opening);
        }
        EXPECT_EQ(l.in.simp.stats.vivify_checked > 0, r.checked);
        EXPECT_EQ(l.rec->bad, 0);
        EXPECT_EQ(l.s.solve(), 10);
    }
}

// Clauses sharing their leading literals reuse the decisions of the one
// before: fewer propagations for the same work, the same formula in the end.
TEST(CdstVivify, TrailReuseSavesPropagationsAndAgrees) {
    // hub literals 1, 2, 3 in every long clause, a chain ¬1 → 7 → 8 → ... to make deciding them cost
    formula f{30, {}};
    for (int v = 7; v < 30; v++) f.clauses.push_back({-v, v + 1});
    f.clauses.push_back({1, 7});
    for (int x = 4; x <= 6; x++)
        for (int y = 8; y <= 12; y++) f.clauses.push_back({1, 2, 3, x, -y});
    std::map<bool, std::vector<std::vector<int>>> result;
    std::map<bool, cdst::simplifier_stats> st;
    for (const bool reuse : {false, true}) {
        SCOPED_TRACE(reuse);
        loaded l(vivify_only(), f);
        l.in.vivify_reuse_trail = reuse;
        l.in.vivify_round(false, 1000000);
        EXPECT_EQ(l.rec->bad, 0);
        st[reuse] = l.in.simp.stats;
        result[reuse] = l.live(false);
        std::sort(result[reuse].begin(), result[reuse].end());
        ASSERT_EQ(l.s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(l.s, f.vars)));
    }
    EXPECT_EQ(st[false].vivify_reused, 0);
    EXPECT_GT(st[true].vivify_reused, 0);
    EXPECT_EQ(st[true].vivify_checked, st[false].vivify_checked);
    EXPECT_LT(st[true].vivify_propagations, st[false].vivify_propagations);
    EXPECT_LT(st[true].vivify_decisions, st[false].vivify_decisions);
    EXPECT_EQ(result[true], result[false]);
}

// Random formulas through both vivification rounds (resolvents of the
// originals as learned clauses) with and without trail reuse: each result is
// equivalent to the original formula, every learned clause left is implied,
// and the answers agree with enumeration.
TEST(CdstVivify, RoundsKeepRandomFormulasEquivalent) {
    std::int64_t reused = 0, changed = 0, analysed = 0;
    for (std::uint32_t seed = 0; seed < 40; seed++) {
        formula f = random_ksat(12, 36 + int(seed % 5) * 4, 3, 7100 + seed);
        for (int k = 0; k < 6; k++) f.clauses.push_back(random_ksat(12, 1, 2 + k % 4, 7300 + seed * 8 + k).clauses[0]);
        const bool sat = brute_force_sat(f);
        for (const bool reuse : {false, true}) {
            SCOPED_TRACE(std::to_string(seed) + (reuse ? " reuse" : " fresh"));
            cdst::options o = vivify_only();
            o.vivify_instant = seed % 2;
            loaded l(o, f);
            l.in.vivify_reuse_trail = reuse;
            l.in.vivify_round(false, 1000000);
            EXPECT_EQ(l.rec->bad, 0);
            if (l.in.is_unsat()) {
                EXPECT_FALSE(sat);
                continue;
            }
            expect_equivalent(f, l.live(false));
            // learned clauses: resolvents of the clauses left, then the learned round
            const auto now = l.live(false);
            int learned = 0;
            for (std::size_t a = 0; a < now.size() && learned < 12; a++)
                for (std::size_t b = a + 1; b < now.size() && learned < 12; b++) {
                    std::set<int> res;
                    int clashes = 0;
                    for (int x : now[a]) res.insert(x);
                    for (int y : now[b]) {
                        if (res.count(-y)) {
                            clashes++;
                            res.erase(-y);
                        } else {
                            res.insert(y);
                        }
                    }
                    if (clashes != 1 || res.size() < 3) continue;
                    std::vector<int> lits(res.begin(), res.end());
                    bool fixed = false;
                    for (int x : lits) fixed |= l.in.fixed_value(x) != 0;
                    if (fixed) continue;
                    l.learn(lits, 2);
                    learned++;
                }
            l.in.vivify_round(true, 1000000);
            EXPECT_EQ(l.rec->bad, 0);
            if (l.in.is_unsat()) {
                EXPECT_FALSE(sat);
                continue;
            }
            expect_equivalent(f, l.live(false), l.live(true));
            if (reuse) reused += l.in.simp.stats.vivify_reused;
            changed += l.in.simp.stats.vivified;
            analysed += l.in.simp.stats.vivify_implied + l.in.simp.stats.vivify_conflicted;
            const int res = l.s.solve();
            EXPECT_EQ(res, sat ? 10 : 20);
            if (res == 10) {
                EXPECT_TRUE(satisfies(f, model_of(l.s, f.vars)));
            }
        }
    }
    EXPECT_GT(reused, 0);
    EXPECT_GT(changed, 0);
    EXPECT_GT(analysed, 0);
}

// Whole runs with vivification due often, a share of the budget for the
// learned clauses: answers agree with the oracle and the engine's proof
// checkers accept every step of the unsatisfiable runs.
TEST(CdstVivify, ForcedVivificationRunsPassTheProofCheckers) {
    const std::vector<std::pair<std::string, formula>> cases = {
        {"php6", pigeonhole(6)},
        {"php7", pigeonhole(7)},
        {"parity", parity_chains(12, false, 5)},
        {"r3_60_unsat", random_ksat(60, 300, 3, 811)},
        {"r3_80", random_ksat(80, 330, 3, 812)},
        {"r3_100", random_ksat(100, 430, 3, 813)},
    };
    std::int64_t tried = 0, changed = 0, redundant_tried = 0, reused = 0;
    // (reuse, LRAT chains built by the engine)
    for (const auto& [reuse, lrat] : std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, true}}) {
        for (const auto& [name, f] : cases) {
            SCOPED_TRACE(name + (reuse ? " reuse" : " fresh") + (lrat ? " lrat" : ""));
            cdst::options o = vivify_only();
            o.subsume_interval = 20;
            o.reduce_interval = 20;
            o.vivify_min_eff = 200000;
            o.vivify_redundant_eff = 1000;  // the redundant round gets the whole budget too
            o.lrat_use = lrat;
            auto s = solve_under_checkers_with(o, f, [&](cdst::InternalState& in) { in.vivify_reuse_trail = reuse; });
            const cdst::simplifier_stats& st = s->internal->simp.stats;
            if (lrat) {
                // vivification builds the chains of what it derives: the builder is not asked
                const cdst::Proof* p = cdst::proof_of(*s->internal);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->builder_chains_in[std::countr_zero(cdst::mode_bit::vivify)], 0u);
                EXPECT_GT(p->engine_chains, 0u);
            }
            tried += st.vivify_checked;
            changed += st.vivify_strengthened + st.vivify_subsumed;
            redundant_tried += st.vivify_implied + st.vivify_conflicted;
            if (reuse) reused += st.vivify_reused;
        }
    }
    EXPECT_GT(tried, 0);
    EXPECT_GT(changed, 0);
    EXPECT_GT(redundant_tried, 0);
    EXPECT_GT(reused, 0);
}

// With vivify_once 1 a learned clause is tried in one round only; with 0 again.
TEST(CdstVivify, OnceKeepsLearnedClausesFromASecondTry) {
    const formula f{5, {{1, 2, 4}, {1, 3, -4}, {2, 5, 3}}};
    for (const std::int64_t once : {0, 1}) {
        SCOPED_TRACE(once);
        cdst::options o = vivify_only();
        o.vivify_once = once;
        loaded l(o, f);
        l.learn({1, 2, 3}, 2);
        l.in.vivify_round(true, 1000000);
        l.in.vivify_round(true, 1000000);
        EXPECT_EQ(l.in.simp.stats.vivify_checked, once ? 1 : 2);
        EXPECT_EQ(l.rec->bad, 0);
    }
}

// Shortened clauses and units are checked against a loaded solution: silent
// for a model of the formula, one error line for a planted wrong solution.
TEST(CdstVivify, DerivedFactsMeetTheKnownSolution) {
    zk::test::log_capture cap("cdst_vivify_solution");
    struct fixture {
        const char* name;
        formula f;
        std::vector<std::int8_t> solution;  // by variable, [0] unused
        const char* message;
        int lines;
    };
    const formula strengthen{3, {{1, 2, 3}, {1, -3}}};  // (1 2 3) becomes (1 2)
    const formula unit{3, {{1, 2, 3}, {1, -2}, {1, -3}}};  // (1 2 3) becomes the unit 1
    const std::vector<fixture> table = {
        {"model, clause", strengthen, {0, -1, 1, -1}, "Learned clause unsatisfied by solution", 0},
        {"wrong, clause", strengthen, {0, -1, -1, 1}, "Learned clause unsatisfied by solution", 1},
        {"model, unit", unit, {0, 1, 1, -1}, "contradicts solution", 0},
        {"wrong, unit", unit, {0, -1, -1, -1}, "contradicts solution", 1},
    };
    for (const fixture& t : table) {
        SCOPED_TRACE(t.name);
        cdst::options o = vivify_only();
        o.vivify_instant = false;
        loaded l(o, t.f);
        l.s.external->solution = t.solution;
        cap.take();
        l.in.vivify_round(false, 1000000);
        EXPECT_GT(l.in.simp.stats.vivify_strengthened, 0);
        const std::string text = cap.take();
        std::size_t n = 0;
        for (std::size_t at = text.find(t.message); at != std::string::npos; at = text.find(t.message, at + 1)) n++;
        EXPECT_EQ(n, std::size_t(t.lines)) << text;
    }
}
