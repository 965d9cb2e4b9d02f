// Root-level simplifiers: probing, decomposition, ternary resolution,
// deduplication, subsumption, vivification and transitive reduction.
// Every status is compared with brute force or minisat, every model checked
// against the original clauses, and every derived clause re-checked by unit
// propagation over the clauses live when it was derived.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/proof_hook.h"

using namespace cdst_test;

namespace {

// Forward checker of the clause events: each derived clause must follow by
// unit propagation (RUP) from the live clauses; deletions must name live ones.
struct rup_checker : cdst::proof_hook {
    std::map<std::int32_t, std::vector<int>> live;
    int bad = 0, checked = 0, derived = 0;
    bool empty = false;
    void add_original_clause(const cdst::raw_clause& c) override { live[c.id] = c.lits; }
    void add_derived_clause(const cdst::raw_clause& c) override {
        derived++;
        if (!rup(c.lits)) bad++;
        checked++;
        if (c.lits.empty()) empty = true;
        live[c.id] = c.lits;
    }
    void delete_clause(const cdst::raw_clause& c) override { bad += live.erase(c.id) == 0; }
    bool rup(const std::vector<int>& cls) {
        std::map<int, int> val;
        auto value = [&](int l) {
            auto it = val.find(std::abs(l));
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
                    if (v > 0) {
                        sat = true;
                        break;
                    }
                    if (v == 0) {
                        unassigned++;
                        last = l;
                    }
                }
                if (sat) continue;
                if (unassigned == 0) return true;
                if (unassigned == 1) {
                    val[std::abs(last)] = last < 0 ? -1 : 1;
                    changed = true;
                }
            }
        }
        return false;
    }
};

cdst::options base_options() {
    cdst::options o = cdst::options::defaults();
    o.probe_interval = 20;
    o.subsume_interval = 15;
    o.reduce_interval = 15;
    o.elim_use = false;  // elimination has its own tests
    o.probe_min_eff = o.subsume_min_eff = o.vivify_min_eff = o.trans_reduct_min_eff = 100000;
    return o;
}

// Only the named simplifiers on (all of them for "all").
cdst::options only(const std::string& which) {
    cdst::options o = base_options();
    const bool all = which == "all";
    o.probe_use = all || which == "probe" || which == "decompose" || which == "ternary" || which == "dedup";
    o.probe_rounds = (all || which == "probe") ? 2 : 1;
    o.probe_max_eff = (all || which == "probe") ? o.probe_max_eff : 0;
    o.decompose_use = all || which == "decompose";
    o.ternary_mode = all || which == "ternary";
    o.deduplicate_use = all || which == "dedup";
    o.probe_hbr = all || which == "probe";
    o.subsume = all || which == "subsume";
    o.vivify = all || which == "vivify";
    o.trans_reduct_mode = all || which == "transred";
    if (which == "transred") o.subsume = true, o.subsume_max_eff = 0, o.subsume_min_eff = 0;
    return o;
}

// Planted equivalences: x_i ≡ x_{i+k} (possibly negated) over a random 3-SAT.
formula planted_equivalences(int n, int m, std::uint32_t seed) {
    formula f = random_ksat(n, m, 3, seed);
    std::mt19937 g(seed);
    for (int i = 1; i + 1 <= n / 2; i += 2) {
        const int j = i + 1 + int(g() % unsigned(n / 2));
        const int s = g() & 1 ? 1 : -1;
        f.clauses.push_back({-i, s * j});
        f.clauses.push_back({i, -s * j});
    }
    return f;
}

// Failed literals: a -> b, a -> c, (¬b ∨ ¬c ∨ d), (¬d ∨ ¬a) chains planted into 3-SAT.
formula planted_failed_literals(int n, int m, std::uint32_t seed) {
    formula f = random_ksat(n, m, 3, seed);
    for (int a = 1; a + 3 <= n; a += 7) {
        f.clauses.push_back({-a, a + 1});
        f.clauses.push_back({-a, a + 2});
        f.clauses.push_back({-(a + 1), -(a + 2), a + 3});
        f.clauses.push_back({-(a + 3), -a});
    }
    return f;
}

struct solved {
    int status = 0;
    std::shared_ptr<rup_checker> rec;
    cdst::simplifier_stats stats;
};

solved solve_checked(const formula& f, const cdst::options& o, int preprocessing, const std::string& what) {
    cdst::cd_solver s(o);
    s.init();
    auto rec = std::make_shared<rup_checker>();
    s.internal->set_proof_hook(rec);
    load(s, f);
    if (preprocessing) s.limit("preprocessing", preprocessing);
    const int res = s.solve();
    EXPECT_TRUE(res == 10 || res == 20) << what << " answered " << res;
    const int oracle = f.vars <= 16 ? (brute_force_sat(f) ? 10 : 20) : minisat_status(f);
    EXPECT_NE(oracle, 0) << "oracle failed on " << what;
    EXPECT_EQ(res, oracle) << what;
    if (res == 10) {
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars))) << what << ": model falsifies a clause";
    }
    if (res == 20) {
        EXPECT_TRUE(rec->empty) << what << ": no empty clause derived";
    }
    EXPECT_EQ(rec->bad, 0) << what << ": derived clause not implied or unknown deletion";
    return {res, rec, s.internal->simp.stats};
}

}  // namespace

// Each simplifier alone and all together keep answers, models and derivations sound.
TEST(CdstInpro1, TechniquesAloneAndTogetherMatchOracle) {
    const std::vector<std::pair<std::string, std::function<formula(int)>>> fams = {
        {"r3_80", [](int i) { return random_ksat(80, 344, 3, 1100 + i); }},
        {"equiv", [](int i) { return planted_equivalences(80, 300, 1200 + i); }},
        {"failed", [](int i) { return planted_failed_literals(80, 320, 1300 + i); }},
        {"php", [](int i) { return pigeonhole(4 + i % 2); }},
        {"xor", [](int i) { return parity_chains(8 + i % 3, i % 2, 1400 + i); }},
    };
    for (const std::string which : {"probe", "decompose", "ternary", "dedup", "subsume", "vivify", "transred", "all"}) {
        for (const auto& [name, make] : fams)
            for (int i = 0; i < 6; i++)
                solve_checked(make(i), only(which), i % 2, which + "/" + name + "/" + std::to_string(i));
    }
}

// Fixture: (1 ≡ 2 ≡ 3) as a chain of binary clauses collapses onto variable 1.
TEST(CdstInpro1, EquivalenceChainCollapses) {
    formula f{6, {{-1, 2}, {-2, 3}, {-3, 1}, {2, 4, 5}, {-3, -4, 6}, {-1, -5, -6}, {3, 5, -6}}};
    cdst::cd_solver s(only("decompose"));
    s.init();
    load(s, f);
    s.limit("preprocessing", 1);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_EQ(s.internal->simp.stats.substituted, 2);
    EXPECT_EQ(s.internal->status[2], cdst::k_status_substituted);
    EXPECT_EQ(s.internal->status[3], cdst::k_status_substituted);
    const auto m = model_of(s, f.vars);
    EXPECT_TRUE(satisfies(f, m));
    EXPECT_EQ(m[1], m[2]);
    EXPECT_EQ(m[2], m[3]);
}

// A substituted variable used again in a new clause is back in the search
// (active), and the model still satisfies the old and the new clauses.
TEST(CdstInpro1, ReusedSubstitutedVariableIsActive) {
    formula f{6, {{-1, 2}, {-2, 3}, {-3, 1}, {2, 4, 5}, {-3, -4, 6}, {-1, -5, -6}, {3, 5, -6}}};
    cdst::cd_solver s(only("decompose"));
    s.init();
    load(s, f);
    s.limit("preprocessing", 1);
    ASSERT_EQ(s.solve(), 10);
    const std::size_t iv = std::size_t(s.external->e2i[2]);
    ASSERT_EQ(s.internal->status[iv], cdst::k_status_substituted);
    const std::int64_t active = s.internal->active_variables();
    f.clauses.push_back({-2, -4});
    s.add(-2), s.add(-4), s.add(0);
    EXPECT_EQ(s.internal->status[std::size_t(s.external->e2i[2])], 1);
    EXPECT_EQ(s.internal->active_variables(), active + 1);
    EXPECT_EQ(s.internal->simp.stats.substituted_current, 1);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

// Instantiation in vivification: with a and b false nothing propagates, but
// c itself conflicts (c -> d, c -> -d), so (a b c) loses c; without the
// option the clause stays. vivify_once keeps a second round from trying the
// clause again.
TEST(CdstInpro1, VivificationInstantiatesTheLastLiteral) {
    const formula f{5, {{1, 2, 3}, {-3, 4}, {-3, -4}, {1, -2, 5}, {-1, 2, -5}}};
    for (const bool instant : {false, true}) {
        SCOPED_TRACE(instant);
        cdst::options o = only("vivify");
        o.vivify_instant = instant;
        o.vivify_once = 2;
        cdst::cd_solver s(o);
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.vivify_round(false, 1000000);
        EXPECT_EQ(rec->bad, 0);
        bool shortened = false, kept = false;
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* c = in.cl(r);
            if (c->garbage()) continue;
            std::set<int> lits;
            for (std::uint32_t k = 0; k < c->size; k++) lits.insert(c->lits()[k]);
            shortened |= lits == std::set<int>{1, 2};
            kept |= lits == std::set<int>{1, 2, 3};
        }
        EXPECT_EQ(shortened, instant);
        EXPECT_EQ(kept, !instant);
        EXPECT_EQ(in.simp.stats.vivify_instantiated, instant ? 1 : 0);
        const std::int64_t checked = in.simp.stats.vivify_checked;
        EXPECT_GT(checked, 0);
        in.vivify_round(false, 1000000);
        EXPECT_EQ(in.simp.stats.vivify_checked, checked) << "a clause tried once is not tried again";
        ASSERT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

// Subsumption rounds look only at clauses touched since the last full
// round: a second round over an unchanged formula checks nothing, a new
// clause brings its variables back. A binary clause strengthens even with
// strengthening by longer clauses switched off.
TEST(CdstInpro1, SubsumptionCandidateMarks) {
    cdst::options o = only("subsume");
    o.subsume_strengthen = false;
    cdst::cd_solver s(o);
    s.init();
    auto rec = std::make_shared<rup_checker>();
    s.internal->set_proof_hook(rec);
    const formula f{6, {{1, -2}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6, -1}, {-4, -5, 2}, {3, -6, 5}}};
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.subsume_clauses();
    EXPECT_EQ(rec->bad, 0);
    auto live = [&] {
        std::set<std::set<int>> out;
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* c = in.cl(r);
            if (c->garbage()) continue;
            out.insert(std::set<int>(c->lits(), c->lits() + c->size));
        }
        return out;
    };
    std::set<std::set<int>> now = live();
    EXPECT_TRUE(now.count({1, 3})) << "(1 2 3) strengthened by (1 -2)";
    EXPECT_FALSE(now.count({1, 2, 3}));
    EXPECT_FALSE(now.count({4, 5, 6, -1})) << "subsumed by (4 5 6)";
    for (int v = 1; v <= in.max_var; v++) EXPECT_EQ(in.subsume_cand[std::size_t(v)], 0) << v;
    const std::int64_t checks = in.simp.stats.subsume_checks;
    in.subsume_clauses();
    EXPECT_EQ(in.simp.stats.subsume_checks, checks) << "nothing touched, nothing scheduled";
    // a new clause subsumed by (4 5 6) is found in the next round
    for (int l : {4, 5, 6, 2}) s.add(l);
    s.add(0);
    EXPECT_EQ(in.subsume_cand[std::size_t(s.external->e2i[4])], 1);
    ASSERT_TRUE(in.propagate());
    in.subsume_clauses();
    EXPECT_FALSE(live().count({2, 4, 5, 6}));
    EXPECT_EQ(rec->bad, 0);
}

// Elimination phases run subsumption rounds between their rounds.
TEST(CdstInpro1, EliminationRoundsInterleaveSubsumption) {
    cdst::options o = base_options();
    o.elim_use = true;
    o.elim_rounds = 3;
    o.subsume = true;
    o.vivify = false;
    o.probe_use = false;
    std::int64_t between = 0;
    for (std::uint32_t seed = 1; seed <= 4; seed++) {
        const formula f = random_ksat(60, 200, 3, 300 + seed);
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        s.limit("preprocessing", 1);
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f));
        if (res == 10) {
            EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        }
        between += s.internal->simp.stats.subsume_rounds - s.internal->simp.stats.subsume_phases;
    }
    EXPECT_GT(between, 0);
}

// Fixture: x and ¬x in one component is a refutation.
TEST(CdstInpro1, ContradictoryComponentIsUnsat) {
    formula f{3, {{1, 2}, {-2, 1}, {-1, 3}, {-3, -1}}};
    ASSERT_EQ(solve_checked(f, only("decompose"), 1, "component").status, 20);
}

// Fixtures run one simplifier on a hand-made formula and read its counters.
TEST(CdstInpro1, EachTechniqueDoesItsJob) {
    struct fixture {
        std::string name, which;
        formula f;
        std::function<std::int64_t(const cdst::simplifier_stats&)> counter;
    };
    const std::vector<fixture> table = {
        // (1 ∨ 2 ∨ 3) is subsumed by (1 ∨ 2); (¬1 ∨ 2 ∨ 4) strengthened by (1 ∨ 2) to (2 ∨ 4)
        {"subsumed", "subsume", {5, {{1, 2, 3}, {1, 2}, {-1, 2, 4}, {-2, 5, 3}, {-5, -3, -4}}},
         [](const cdst::simplifier_stats& s) { return s.subsumed; }},
        {"strengthened", "subsume", {5, {{1, 2}, {-1, 2, 4}, {-2, 5, 3}, {-5, -3, -4}}},
         [](const cdst::simplifier_stats& s) { return s.strengthened; }},
        // (¬1 ∨ 3) is implied by (¬1 ∨ 2), (¬2 ∨ 3)
        {"transitive", "transred", {4, {{-1, 2}, {-2, 3}, {-1, 3}, {1, 4}, {-4, -3, 2}}},
         [](const cdst::simplifier_stats& s) { return s.transitive; }},
        // 1 → 2, 1 → 3, (¬2 ∨ ¬3): probing 1 fails
        {"failed", "probe", {4, {{-1, 2}, {-1, 3}, {-2, -3}, {1, 4}, {-4, 2, 3}}},
         [](const cdst::simplifier_stats& s) { return s.failed; }},
        // duplicate binary clause and (5 ∨ 6), (5 ∨ ¬6)
        {"duplicate", "dedup", {6, {{1, 2}, {1, 2}, {-1, 3, 4}, {5, 6}, {5, -6}, {-2, -3, -4}}},
         [](const cdst::simplifier_stats& s) { return s.deduplicated + s.hyper_unary; }},
        // (1 ∨ 2 ∨ 3), (¬1 ∨ 2 ∨ 3) resolve to (2 ∨ 3)
        {"ternary", "ternary", {4, {{1, 2, 3}, {-1, 2, 3}, {-2, 4, -1}, {-3, -4, 1}}},
         [](const cdst::simplifier_stats& s) { return s.ternary_binary; }},
        // (1 ∨ 2 ∨ 3 ∨ 4) shortened: ¬1 implies 2 through (1 ∨ 2)
        {"vivified", "vivify", {5, {{1, 2, 3, 4}, {1, 2}, {-2, 5, -3}, {-5, -4, 3}, {-1, -2, -3}}},
         [](const cdst::simplifier_stats& s) { return s.vivified; }},
    };
    for (const fixture& t : table) {
        cdst::cd_solver s(only(t.which));
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        load(s, t.f);
        cdst::InternalState& in = *s.internal;
        if (t.which == "subsume" || t.which == "vivify" || t.which == "transred") in.subsume_round(false);
        else in.probe_round(false);
        EXPECT_GT(t.counter(in.simp.stats), 0) << t.name;
        EXPECT_EQ(rec->bad, 0) << t.name;
        const int res = s.solve();
        const int oracle = brute_force_sat(t.f) ? 10 : 20;
        EXPECT_EQ(res, oracle) << t.name;
        if (res == 10) {
            EXPECT_TRUE(satisfies(t.f, model_of(s, t.f.vars))) << t.name;
        }
    }
}

// Ternary resolution only pivots on variables of three-literal clauses added
// since they were last pivots, and a call that ran out of budget is not
// repeated until some variable is marked again.
TEST(CdstInpro1, TernaryResolutionFollowsTheMarks) {
    const formula f = random_ksat(40, 150, 3, 5);
    cdst::cd_solver s(only("ternary"));
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    const auto& st = in.simp.stats;
    in.ternary_round();
    const std::int64_t attempts = st.ternary_attempts;
    ASSERT_GT(attempts, 0);
    in.ternary_round();  // nothing marked since: no pivot, no attempt
    EXPECT_EQ(st.ternary_attempts, attempts);
    // a new clause marks its variables again
    for (int l : {1, -2, 3, 0}) s.add(l);
    in.ternary_round();
    EXPECT_GT(st.ternary_attempts, attempts);

    // a budget of zero steps stops at the first antecedent, clearing only the
    // mark of variable 1; the others stay marked
    cdst::options tight = only("ternary");
    tight.ternary_min_eff = tight.ternary_max_eff = 0;
    cdst::cd_solver t(tight);
    t.init();
    load(t, f);
    const auto& tt = t.internal->simp.stats;
    t.internal->ternary_round();
    const std::int64_t tight_calls = tt.ternary_calls;
    ASSERT_EQ(tight_calls, 1);
    t.internal->ternary_round();
    EXPECT_EQ(tt.ternary_calls, tight_calls);  // no mark since the stored count
    for (int l : {4, 5, -6, 0}) t.add(l);  // all three still marked
    t.internal->ternary_round();
    EXPECT_EQ(tt.ternary_calls, tight_calls);
    for (int l : {-1, 5, 6, 0}) t.add(l);
    t.internal->ternary_round();
    EXPECT_EQ(tt.ternary_calls, tight_calls + 1);
    formula g = f;
    g.clauses.push_back({4, 5, -6});
    g.clauses.push_back({-1, 5, 6});
    EXPECT_EQ(t.solve(), minisat_status(g));
}

// Substituted variables keep their values consistent across incremental solves.
TEST(CdstInpro1, IncrementalAfterSubstitution) {
    for (std::uint32_t seed = 77; seed < 83; seed++) {
        SCOPED_TRACE(seed);
        formula f = planted_equivalences(30, 110, seed);
        cdst::cd_solver s(only("all"));
        s.init();
        load(s, f);
        s.limit("preprocessing", 1);
        int res = s.solve();
        ASSERT_EQ(res, minisat_status(f));
        if (res == 10) {
            EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        }
        // assumptions on substituted variables, both signs
        int substituted = 0;
        for (int v = 1; v <= f.vars && !substituted; v++)
            if (s.internal->status[std::size_t(s.external->e2i[std::size_t(v)])] == cdst::k_status_substituted) substituted = v;
        ASSERT_NE(substituted, 0);
        for (int lit : {substituted, -substituted}) {
            s.assume(lit);
            const int r = s.solve();
            ASSERT_EQ(r, minisat_status(f, {lit})) << lit;
            if (r == 10) {
                const auto m = model_of(s, f.vars);
                EXPECT_TRUE(satisfies(f, m)) << lit;
                EXPECT_EQ(m[std::size_t(substituted)], lit > 0 ? 1 : -1);
            }
        }
        for (int round = 0; round < 3 && res == 10; round++) {
            const std::vector<int> extra = {round + 2, -(round + 5), round + 9};
            f.clauses.push_back(extra);
            for (int l : extra) s.add(l);
            s.add(0);
            s.limit("preprocessing", 1);
            res = s.solve();
            ASSERT_EQ(res, minisat_status(f)) << "round " << round;
            if (res == 10) {
                EXPECT_TRUE(satisfies(f, model_of(s, f.vars))) << "round " << round;
            }
        }
    }
}

// Per-mille effort factors multiply the search propagations before dividing,
// so the default factors below 1000 still give a budget; huge products clamp.
TEST(CdstInpro1, EffortFactorsMultiplyBeforeDividing) {
    cdst::cd_solver s(base_options());
    s.init();
    cdst::InternalState& in = *s.internal;
    struct row {
        std::int64_t props, since, rel, lo, hi, expected;
    };
    const row table[] = {
        {50000, 0, 20, 0, INT64_MAX, 1000},          // probing default 20 per mille
        {50000, 10000, 100, 0, INT64_MAX, 4000},     // only the propagations since the last run
        {50000, 0, 20, 5000, INT64_MAX, 5000},       // raised to the minimum
        {50000, 0, 1000, 0, 700, 700},               // capped by the maximum
        {INT64_MAX / 2, 0, 100000, 0, INT64_MAX, INT64_MAX},  // no overflow
        {100, 500, 1000, 3, 10, 3},                  // a count below the last one gives the minimum
    };
    for (const row& r : table) {
        in.stats.propagations = r.props;
        EXPECT_EQ(in.effort_budget(r.since, r.rel, r.lo, r.hi), r.expected) << r.props << " " << r.rel;
    }
}

// With the engine's own proof checkers attached (forward checker, LRAT chain
// builder and LRAT checker) every simplifier's clause events pass.
TEST(CdstInpro1, ProofCheckersFindNoFault) {
    const std::vector<formula> fs = {planted_equivalences(80, 300, 1501), planted_failed_literals(80, 320, 1502),
                                     random_ksat(80, 344, 3, 1503), pigeonhole(5), parity_chains(9, false, 1504)};
    for (bool lrat : {false, true})
        for (const std::string which : {"probe", "decompose", "subsume", "vivify", "all"})
            for (std::size_t i = 0; i < fs.size(); i++) {
                cdst::options o = only(which);
                o.check_internal = o.check_proof = true;
                o.lrat_use = lrat;
                cdst::cd_solver s(o);
                s.init();
                s.reserve(fs[i].vars);
                s.internal->set_original_count(std::int32_t(fs[i].clauses.size()));
                load(s, fs[i]);
                s.limit("preprocessing", 1);
                const int res = s.solve();
                const std::string what = which + "/" + std::to_string(i) + (lrat ? "/lrat" : "");
                cdst::Proof* p = cdst::proof_of(*s.internal);
                ASSERT_NE(p, nullptr) << what;
                EXPECT_EQ(p->failures(), 0u) << what;
                EXPECT_EQ(cdst::finish_proof(*s.internal, res), res) << what;
                EXPECT_EQ(res, minisat_status(fs[i])) << what;
                if (res == 10) {
                    EXPECT_TRUE(satisfies(fs[i], model_of(s, fs[i].vars))) << what;
                }
            }
}

namespace {

// The live clause of `in` with exactly these literals, k_no_reason if none.
cdst::cref live_clause(cdst::InternalState& in, const std::set<int>& lits) {
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (!c->garbage() && std::set<int>(c->lits(), c->lits() + c->size) == lits) return r;
    }
    return cdst::k_no_reason;
}

}  // namespace

// A binary resolvent is irredundant when an antecedent is; every redundant
// resolvent, binary or ternary, is marked hyper.
TEST(CdstInpro1, RedundantTernaryResolventsAreHyper) {
    struct row {
        bool first_redundant, second_redundant;
        std::vector<int> second;  // resolved with (1 2 3) on 1
        std::set<int> resolvent;
        bool redundant;
    };
    const row table[] = {
        {true, true, {-1, 2, 3}, {2, 3}, true},
        {false, true, {-1, 2, 3}, {2, 3}, false},
        {false, false, {-1, 2, 4}, {2, 3, 4}, true},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.redundant);
        cdst::cd_solver s(only("ternary"));
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        // the four-literal clauses bring every variable in without taking part
        load(s, formula{5, {{-2, 5, -4}, {-3, -5, 4}, {2, 3, 4, 5}, {1, -2, -3, -4}}});
        cdst::InternalState& in = *s.internal;
        const std::vector<std::vector<int>> antecedents = {{1, 2, 3}, t.second};
        const bool red[] = {t.first_redundant, t.second_redundant};
        for (int k = 0; k < 2; k++) {
            // an irredundant antecedent is an original, a redundant one learned
            if (!red[k]) {
                for (int l : antecedents[std::size_t(k)]) s.add(l);
                s.add(0);
                continue;
            }
            const cdst::cref r = in.new_clause(antecedents[std::size_t(k)], true, 3);
            in.watch_clause(r);
            in.mark_subsume_candidates(in.cl(r));
        }
        in.ternary_round();
        const cdst::cref r = live_clause(in, t.resolvent);
        ASSERT_NE(r, cdst::k_no_reason);
        EXPECT_EQ(in.cl(r)->redundant(), t.redundant);
        EXPECT_EQ(in.cl(r)->hyper(), t.redundant);
    }
}

// Substitution rewrites a clause whose two watched literals stay where it is:
// same record, a new id (derived, then the old form deleted), shrunk when
// literals merge, and a clause cut to two literals is watched as binary.
// Other clauses are replaced by new ones. The proof checkers (with and
// without the engine's chains) accept every step.
TEST(CdstInpro1, DecompositionRewritesClausesInPlace) {
    // 3 ≡ 6 and 4 ≡ 7, represented by 3 and 4
    const formula f{8, {{-3, 6}, {3, -6}, {-4, 7}, {4, -7}, {1, 2, 7, 5}, {1, 2, 6, 3}, {3, 4, 6}, {6, 1, 8},
                        {-1, -2, -5}, {-8, 5, 2}}};
    for (const bool lrat : {false, true}) {
        SCOPED_TRACE(lrat);
        cdst::options o = only("decompose");
        o.check_internal = o.check_proof = true;
        o.lrat_use = lrat;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size()));
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        struct expect {
            std::set<int> before, after;
            bool in_place;
        };
        const expect table[] = {
            {{1, 2, 7, 5}, {1, 2, 4, 5}, true},  // same size
            {{1, 2, 6, 3}, {1, 2, 3}, true},     // shrinks
            {{3, 4, 6}, {3, 4}, true},           // becomes binary
            {{6, 1, 8}, {3, 1, 8}, false},       // a watched literal changes
        };
        std::vector<cdst::cref> refs;
        std::vector<std::int32_t> ids;
        for (const expect& t : table) {
            refs.push_back(live_clause(in, t.before));
            ASSERT_NE(refs.back(), cdst::k_no_reason);
            ids.push_back(in.cl(refs.back())->id);
        }
        in.decompose_round();
        EXPECT_EQ(in.simp.stats.substituted, 2);
        for (std::size_t k = 0; k < refs.size(); k++) {
            const expect& t = table[k];
            const cdst::cref r = live_clause(in, t.after);
            ASSERT_NE(r, cdst::k_no_reason) << k;
            EXPECT_EQ(r == refs[k], t.in_place) << k;
            EXPECT_GT(in.cl(r)->id, ids[k]) << k;
            EXPECT_EQ(in.cl(refs[k])->garbage(), !t.in_place) << k;
        }
        // the binary one is watched as binary by both literals, binary watches first
        const cdst::cref bin = live_clause(in, {3, 4});
        for (const int lit : {3, 4}) {
            bool found = false, longer_seen = false, order_ok = true;
            for (const cdst::Watch& w : in.watches[cdst::vlit(lit)]) {
                EXPECT_FALSE(in.cl(w.clause())->garbage()) << lit;
                if (!w.binary()) longer_seen = true;
                else if (longer_seen) order_ok = false;
                if (w.clause() == bin) found = w.binary() && w.blit == 7 - lit;
            }
            EXPECT_TRUE(found) << lit;
            EXPECT_TRUE(order_ok) << lit;
        }
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->failures(), 0u);
        const int res = s.solve();
        EXPECT_EQ(p->failures(), 0u);
        EXPECT_EQ(cdst::finish_proof(in, res), res);
        ASSERT_EQ(res, brute_force_sat(f) ? 10 : 20);
        if (res == 10) {
            EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        }
    }
}

// Left-over candidates are re-filtered against the stamps of the pass that
// left them: x = 4 implies w = 3, then y = 1 through (¬x ∨ ¬w ∨ y), then t = 2.
// A budget of 8 probe propagations covers the probes x, ¬w and ¬t and leaves
// y. With no new root unit since, y is not worth probing in the next pass
// (its implications are a subset of x's), which therefore probes x, ¬w, ¬t
// again rather than y, x, ¬w.
TEST(CdstInpro1, ProbeCandidatesRefilteredByLastStamps) {
    cdst::options o = only("probe");
    o.probe_hbr = false;
    o.probe_min_eff = o.probe_max_eff = 0;  // budget: twice the active variables
    cdst::cd_solver s(o);
    s.init();
    load(s, formula{4, {{-4, 3}, {-4, -3, 1}, {-1, 2}}});
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    EXPECT_FALSE(in.probe_pass());
    ASSERT_EQ(in.simp.probe_candidates, std::vector<int>{1});
    EXPECT_EQ(in.simp.stats.probed, 3);
    EXPECT_FALSE(in.probe_pass());
    EXPECT_EQ(in.simp.stats.probed, 6);
    EXPECT_EQ(in.simp.probe_candidates, std::vector<int>{1});
    EXPECT_EQ(in.simp.probe_stamps[cdst::vlit(-2)], 0) << "¬t probed in the second pass";
    ASSERT_EQ(s.solve(), 10);
}

// A probing phase collects no garbage itself: the clauses it retires wait for
// the next collection, and no watch refers to them once it has ended.
TEST(CdstInpro1, ProbingPhaseRunsNoCollection) {
    for (std::uint32_t seed = 1601; seed < 1605; seed++) {
        SCOPED_TRACE(seed);
        const formula f = planted_equivalences(60, 200, seed);
        cdst::cd_solver s(only("all"));
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        load(s, f);
        cdst::InternalState& in = *s.internal;
        const std::int64_t collections = in.stats.collections;
        in.probe_round(false);
        EXPECT_EQ(in.stats.collections, collections);
        EXPECT_GT(in.simp.stats.substituted, 0);
        if (in.unsat) continue;
        std::size_t garbage = 0;
        for (cdst::cref r : in.clauses) garbage += in.cl(r)->garbage();
        EXPECT_GT(garbage, 0u);
        for (int v = 1; v <= in.max_var; v++)
            for (const int lit : {v, -v})
                for (const cdst::Watch& w : in.watches[cdst::vlit(lit)])
                    EXPECT_FALSE(in.cl(w.clause())->garbage()) << lit;
        EXPECT_EQ(rec->bad, 0);
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f));
        if (res == 10) {
            EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        }
    }
}
