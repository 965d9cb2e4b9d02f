// Root-level simplifiers: probing, decomposition, ternary resolution,
// deduplication, subsumption, vivification and transitive reduction.
// Every status is compared with brute force or minisat, every model checked
// against the original clauses, and every derived clause re-checked by unit
// propagation over the clauses live when it was derived.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "proof_test_util.h"
#include "tests/cdst/traced_load.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/proof_hook.h"
#include "sat/cdst/proof/tracer.h"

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
TEST(CdstRootSimplify, TechniquesAloneAndTogetherMatchOracle) {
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
TEST(CdstRootSimplify, EquivalenceChainCollapses) {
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
TEST(CdstRootSimplify, ReusedSubstitutedVariableIsActive) {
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
TEST(CdstRootSimplify, VivificationInstantiatesTheLastLiteral) {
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
// strengthening by longer clauses switched off, and the strengthened clause
// is a candidate of the next round.
TEST(CdstRootSimplify, SubsumptionCandidateMarks) {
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
    // only the variables of the strengthened (1 3) stay marked after the complete round
    for (int v = 1; v <= 6; v++)
        EXPECT_EQ(in.subsume_cand[std::size_t(s.external->e2i[std::size_t(v)])], v == 1 || v == 3 ? 1 : 0) << v;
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

namespace {

int internal_lit(cdst::cd_solver& s, int e) {
    const int i = s.external->e2i[std::size_t(std::abs(e))];
    return e < 0 ? -i : i;
}

// Live clauses as sets of external literals.
std::set<std::set<int>> live_clauses(cdst::cd_solver& s) {
    cdst::InternalState& in = *s.internal;
    std::set<std::set<int>> out;
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage()) continue;
        const std::vector<int> lits = external_literals(in, r);
        out.insert(std::set<int>(lits.begin(), lits.end()));
    }
    return out;
}

// The record holding exactly these external literals, or k_no_reason.
cdst::cref find_clause(cdst::cd_solver& s, const std::set<int>& lits) {
    cdst::InternalState& in = *s.internal;
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage() || c->size != lits.size()) continue;
        bool all = true;
        for (std::uint32_t k = 0; k < c->size && all; k++) {
            const int l = c->lits()[k];
            const int e = in.i2e[std::size_t(std::abs(l))];
            all = lits.count(l < 0 ? -e : e) > 0;
        }
        if (all) return r;
    }
    return cdst::k_no_reason;
}

// Adds a learned clause over external literals as search would keep it.
cdst::cref add_learned(cdst::cd_solver& s, const std::vector<int>& lits, unsigned glue) {
    std::vector<int> in_lits;
    for (int e : lits) in_lits.push_back(internal_lit(s, e));
    const cdst::cref r = s.internal->new_clause(in_lits, true, glue);
    s.internal->watch_clause(r);
    return r;
}

}  // namespace

// One subsumption round on hand-made formulas: what is left, and the counters.
// Irredundant binary clauses sit in their own lists, are never counted as
// checks and strengthen whatever cdst.subsume_strengthen says; longer clauses
// strengthen only with it; a clause clashing in two literals does nothing;
// clauses with a root-assigned literal are neither checked nor connected.
TEST(CdstRootSimplify, SubsumptionRoundFixtures) {
    struct fixture {
        std::string name;
        formula f;
        bool strengthen;
        std::vector<std::set<int>> present, absent;
        std::int64_t subsumed, strengthened, checks, tried;
    };
    const std::vector<fixture> table = {
        {"binary subsumes", {6, {{1, 2}, {1, 2, 3}, {-4, 5, -6}}}, true, {{1, 2}, {-4, 5, -6}}, {{1, 2, 3}}, 1, 0, 0,
         2},
        {"binary strengthens (option off)", {6, {{1, -2}, {1, 2, 3}, {-4, 5, -6}}}, false, {{1, 3}, {1, -2}},
         {{1, 2, 3}}, 0, 1, 0, 2},
        {"binary resolves on the candidate's literal", {6, {{-1, 2}, {1, 2, 3}, {-4, 5, -6}}}, false, {{2, 3}},
         {{1, 2, 3}}, 0, 1, 0, 2},
        {"tautological resolvent", {6, {{-1, -2}, {1, 2, 3}, {-4, 5, -6}}}, true, {{1, 2, 3}, {-1, -2}}, {}, 0, 0, 0,
         2},
        {"ternary strengthens (option on)", {7, {{1, -2, 3}, {1, 2, 3, 4}, {-5, 6, -7}}}, true, {{1, 3, 4}, {1, -2, 3}},
         {{1, 2, 3, 4}}, 0, 1, 1, 3},
        {"ternary does not (option off)", {7, {{1, -2, 3}, {1, 2, 3, 4}, {-5, 6, -7}}}, false, {{1, 2, 3, 4}}, {}, 0, 0,
         1, 3},
        {"two clashing literals", {7, {{1, -2, -3}, {1, 2, 3, 4}, {-5, 6, -7}}}, true, {{1, 2, 3, 4}, {1, -2, -3}}, {},
         0, 0, 1, 3},
        {"same literals: the later one goes", {6, {{1, 2, 3}, {3, 1, 2}, {-4, 5, -6}}}, true, {{1, 2, 3}}, {}, 1, 0, 1,
         3},
        {"root-assigned literal", {4, {{1, 2, 4}, {1, 2, 4, 3}, {-3, 2, 1}, {-4}}}, true, {{1, 2, 4}, {1, 2, 4, 3}}, {},
         0, 0, 0, 1},
    };
    for (const fixture& t : table) {
        SCOPED_TRACE(t.name);
        cdst::options o = only("subsume");
        o.subsume_strengthen = t.strengthen;
        cdst::cd_solver s(o);
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        load(s, t.f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        const std::size_t records = in.clauses.size();
        in.subsume_clauses();
        EXPECT_EQ(rec->bad, 0);
        const auto now = live_clauses(s);
        for (const auto& c : t.present) EXPECT_TRUE(now.count(c)) << "missing " << ::testing::PrintToString(c);
        for (const auto& c : t.absent) EXPECT_FALSE(now.count(c)) << "still there " << ::testing::PrintToString(c);
        EXPECT_EQ(in.simp.stats.subsumed, t.subsumed);
        EXPECT_EQ(in.simp.stats.strengthened, t.strengthened);
        EXPECT_EQ(in.simp.stats.subsume_checks, t.checks);
        EXPECT_EQ(in.simp.stats.subsume_tried, t.tried);
        EXPECT_EQ(in.clauses.size(), records) << "no new record";
        ASSERT_EQ(s.solve(), brute_force_sat(t.f) ? 10 : 20);
        if (brute_force_sat(t.f)) {
            EXPECT_TRUE(satisfies(t.f, model_of(s, t.f.vars)));
        }
        EXPECT_EQ(rec->bad, 0);
    }
}

// A comparison that fails moves the literal it failed at to the front of the
// connected clause, so the next comparison with that clause starts there.
// {1,2,3} is sorted to 3 1 2 (3 is the rarest) and connected by 1; {1,3,12,13}
// fails at its 2 (2 3 1), {1,2,4,5,6} at its 3 (3 2 1); {2,7,...,11} only
// makes 2 as common as 1. A round that looked at a stale front literal (3,
// not in {1,2,4,5,6}) would skip the second comparison and leave 2 3 1.
TEST(CdstRootSimplify, FailedComparisonsRotateTheConnectedClause) {
    cdst::cd_solver s(only("subsume"));
    s.init();
    const formula f{13, {{1, 2, 3}, {1, 3, 12, 13}, {1, 2, 4, 5, 6}, {2, 7, 8, 9, 10, 11}}};
    load(s, f);
    cdst::InternalState& in = *s.internal;
    const cdst::cref d = find_clause(s, {1, 2, 3});
    ASSERT_NE(d, cdst::k_no_reason);
    ASSERT_TRUE(in.propagate());
    in.subsume_clauses();
    const cdst::Clause* c = in.cl(d);
    ASSERT_EQ(c->size, 3u);
    EXPECT_EQ(std::vector<int>(c->lits(), c->lits() + 3),
              (std::vector<int>{internal_lit(s, 3), internal_lit(s, 2), internal_lit(s, 1)}));
    EXPECT_EQ(in.simp.stats.subsumed, 0);
    EXPECT_EQ(in.simp.stats.strengthened, 0);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

// A strengthened clause keeps its record: one literal less, flags kept, the
// glue lowered only when it exceeds the new size - 1, and otherwise `used`
// set to 1 (to 2 for a used clause of tier two); the irredundant literal
// count drops by one, the clause count stays. After the complete round
// exactly the strengthened clauses' variables are marked for the next round,
// a three-literal result with the ternary marks too, and every clause is
// watched again by its first two literals.
TEST(CdstRootSimplify, StrengtheningShrinksInPlace) {
    cdst::cd_solver s(only("subsume"));
    s.init();
    s.reserve(36);
    const formula f{36, {{1, -2}, {1, 2, 3, 4}, {5, -6}, {7, -8}, {9, -10}, {11, -12}}};
    load(s, f);
    cdst::InternalState& in = *s.internal;
    in.kept_glue = in.kept_size = 100;
    const cdst::cref a = add_learned(s, {5, 6, 13, 14, 15}, 3);      // glue kept, used 0 -> 1
    const cdst::cref b = add_learned(s, {7, 8, 16, 17, 18}, 3);      // glue kept, used 1 -> 2 (tier two)
    const cdst::cref c = add_learned(s, {9, 10, 21, 22, 23, 24, 25, 26, 27, 28}, 9);  // glue 9 -> 8
    const cdst::cref d = add_learned(s, {11, 12, 29, 30, 31, 32, 33, 34, 35, 36}, 8);  // glue kept, used 2 -> 1
    in.cl(b)->used = 1;
    in.cl(c)->used = 1;
    in.cl(d)->used = 2;
    const cdst::cref irr = find_clause(s, {1, 2, 3, 4});
    ASSERT_NE(irr, cdst::k_no_reason);
    ASSERT_TRUE(in.propagate());
    std::fill(in.ternary_cand.begin(), in.ternary_cand.end(), 0);
    const std::size_t records = in.clauses.size();
    const std::int64_t irr_lits = in.stats.irredundant_literals, irr_count = in.stats.irredundant_current;
    const std::int64_t red_count = in.stats.redundant_current;
    in.subsume_clauses();
    EXPECT_EQ(in.clauses.size(), records);
    EXPECT_EQ(in.simp.stats.strengthened, 5);
    EXPECT_EQ(in.stats.irredundant_literals, irr_lits - 1);
    EXPECT_EQ(in.stats.irredundant_current, irr_count);
    EXPECT_EQ(in.stats.redundant_current, red_count);
    EXPECT_FALSE(in.cl(irr)->garbage());
    EXPECT_EQ(find_clause(s, {1, 3, 4}), irr);
    EXPECT_EQ(find_clause(s, {5, 13, 14, 15}), a);
    EXPECT_EQ(find_clause(s, {7, 16, 17, 18}), b);
    EXPECT_EQ(find_clause(s, {9, 21, 22, 23, 24, 25, 26, 27, 28}), c);
    EXPECT_EQ(find_clause(s, {11, 29, 30, 31, 32, 33, 34, 35, 36}), d);
    struct expect {
        cdst::cref r;
        unsigned glue;
        int used;
    };
    for (const expect& e : {expect{a, 3, 1}, expect{b, 3, 2}, expect{c, 8, 1}, expect{d, 8, 1}}) {
        const cdst::Clause* x = in.cl(e.r);
        EXPECT_TRUE(x->redundant()) << e.r;
        EXPECT_FALSE(x->garbage()) << e.r;
        EXPECT_EQ(x->glue, e.glue) << e.r;
        EXPECT_EQ(x->used, e.used) << e.r;
    }
    std::set<int> marked, ternary;
    for (int v = 1; v <= 36; v++) {
        if (in.subsume_cand[std::size_t(internal_lit(s, v))]) marked.insert(v);
        if (in.ternary_cand[std::size_t(internal_lit(s, v))]) ternary.insert(v);
    }
    std::set<int> expected = {1, 3, 4, 5, 13, 14, 15, 7, 16, 17, 18, 9, 11};
    for (int v = 21; v <= 36; v++) expected.insert(v);
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(ternary, (std::set<int>{1, 3, 4}));
    for (cdst::cref r : {irr, a, b, c, d}) {
        const cdst::Clause* x = in.cl(r);
        for (int k = 0; k < 2; k++) {
            bool found = false;
            for (const cdst::Watch& w : in.watches[cdst::vlit(x->lits()[k])]) found |= w.clause() == r;
            EXPECT_TRUE(found) << r << " " << k;
        }
    }
    EXPECT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

// The proof of an in-place strengthening: the shorter clause under a new id
// (which the record takes) with the chain {old clause, strengthening clause},
// then the old form deleted; checked as text LRAT by the tests' own checker
// and by the engine's checkers.
TEST(CdstRootSimplify, StrengtheningProofEvents) {
    const formula f{5, {{1, -2}, {1, 2, 3}, {-1, -3, 4}, {-4, 5, 3}, {1, -3, -4, 5}, {1, -3, 4, 5, -2}}};
    cdst::options o = only("subsume");
    o.check_internal = o.check_proof = true;
    o.lrat_use = true;
    cdst::cd_solver s(o);
    s.init();
    auto mem = std::make_shared<proof_test::memory_file>();
    load_traced(s, f, mem, true);
    cdst::InternalState& in = *s.internal;
    const cdst::cref r = find_clause(s, {1, 2, 3});
    ASSERT_NE(r, cdst::k_no_reason);
    const std::int32_t old_id = in.cl(r)->id;
    ASSERT_TRUE(in.propagate());
    in.subsume_clauses();
    EXPECT_GE(in.simp.stats.strengthened, 2);  // (1 2 3) by (1 -2), (1 -3 4 5 -2) by (1 -2) or (1 -3 -4 5)
    EXPECT_EQ(find_clause(s, {1, 3}), r);
    const std::int32_t new_id = in.cl(r)->id;
    EXPECT_GT(new_id, old_id);
    // "new_id <1 3> 0 old_id 1 0", then "new_id d old_id 0"
    std::istringstream text(mem->data);
    std::vector<std::vector<std::string>> records;
    for (std::string line; std::getline(text, line);) {
        std::istringstream ls(line);
        std::vector<std::string> tokens;
        for (std::string tok; ls >> tok;) tokens.push_back(tok);
        if (!tokens.empty() && tokens[0] == std::to_string(new_id)) records.push_back(tokens);
    }
    ASSERT_EQ(records.size(), 2u) << mem->data;
    const std::vector<std::string>& add = records[0];
    ASSERT_EQ(add.size(), 7u) << mem->data;
    const std::set<std::string> lits(add.begin() + 1, add.begin() + 3);
    EXPECT_EQ(lits, (std::set<std::string>{"1", "3"}));
    EXPECT_EQ(std::vector<std::string>(add.begin() + 3, add.end()),
              (std::vector<std::string>{"0", std::to_string(old_id), "1", "0"}));
    EXPECT_EQ(records[1], (std::vector<std::string>{std::to_string(new_id), "d", std::to_string(old_id), "0"}));
    const int res = s.solve();
    EXPECT_EQ(cdst::finish_proof(in, res), res);
    EXPECT_EQ(cdst::proof_of(in)->failures(), 0u);
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
    EXPECT_EQ(res, brute_force_sat(f) ? 10 : 20);
}

// An irredundant clause subsumed by a learned one connected before it makes
// that one irredundant; the other way round the learned one just goes.
// Learned binary clauses are compared as clauses of the occurrence lists.
TEST(CdstRootSimplify, SubsumedIrredundantPromotesItsSubsumer) {
    for (const bool learned_first : {true, false}) {
        SCOPED_TRACE(learned_first);
        cdst::cd_solver s(only("subsume"));
        s.init();
        s.reserve(9);
        cdst::InternalState& in = *s.internal;
        const formula f{9, {{1, 2, 3}, {-4, 5, 6}, {-7, 8, -9}}};
        cdst::cref learned = cdst::k_no_reason;
        if (learned_first) learned = add_learned(s, {1, 2, 3}, 2);
        load(s, f);
        if (!learned_first) learned = add_learned(s, {1, 2, 3}, 2);
        const cdst::cref bin = add_learned(s, {-4, 5}, 1);
        const std::int64_t irr = in.stats.irredundant_current, red = in.stats.redundant_current;
        ASSERT_TRUE(in.propagate());
        in.subsume_clauses();
        EXPECT_EQ(in.simp.stats.subsumed, 2);
        EXPECT_EQ(in.simp.stats.subsume_binary_checks, 1) << "the learned binary is checked as a clause";
        EXPECT_TRUE(in.cl(bin)->redundant() == false) << "(-4 5) subsumed the irredundant (-4 5 6)";
        EXPECT_EQ(in.simp.stats.subsumed_irredundant, learned_first ? 2 : 1);
        EXPECT_EQ(in.simp.stats.subsumed_redundant, learned_first ? 0 : 1);
        EXPECT_EQ(in.cl(learned)->garbage(), !learned_first);
        if (learned_first) {
            EXPECT_FALSE(in.cl(learned)->redundant());
        }
        EXPECT_EQ(in.stats.irredundant_current, irr);
        EXPECT_EQ(in.stats.redundant_current, red - 2);
        EXPECT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

// Binary one-watch records do not fill the occurrence lists: with the
// occurrence-list limit 0 a ternary clause still finds an empty list although
// every one of its literals has a binary record, and subsumes its superset.
// With the binary-list limit 0 only the first binary of a list is kept.
TEST(CdstRootSimplify, BinaryListsAreSeparate) {
    const formula f{9, {{1, 7}, {5, 8}, {6, 9}, {1, 5, 6}, {1, 5, 6, 2}, {-2, -7, -8, -9}}};
    cdst::options o = only("subsume");
    o.subsume_occur_limit = 0;
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    ASSERT_TRUE(s.internal->propagate());
    s.internal->subsume_clauses();
    EXPECT_EQ(s.internal->simp.stats.subsumed, 1);
    EXPECT_FALSE(live_clauses(s).count({1, 2, 5, 6}));

    // (1 2) goes to the list of 1, (3 2) to that of 3, (1 3) to that of 1 again
    const formula g{5, {{1, 2}, {3, 2}, {1, 3}, {1, 3, 4}, {1, 2, 5}, {-2, -3, -4, -5}}};
    for (const std::int64_t limit : {0, 1}) {
        SCOPED_TRACE(limit);
        cdst::options p = only("subsume");
        p.subsume_bin_limit = limit;
        cdst::cd_solver t(p);
        t.init();
        load(t, g);
        ASSERT_TRUE(t.internal->propagate());
        t.internal->subsume_clauses();
        EXPECT_EQ(t.internal->simp.stats.subsumed, limit ? 2 : 1);
        EXPECT_FALSE(live_clauses(t).count({1, 2, 5}));
        EXPECT_EQ(live_clauses(t).count({1, 3, 4}), limit ? 0u : 1u);
    }
}

// The check budget: with cdst.subsume_limited off it is the fixed count
// 2147483647 compared with the checks over the solver's life, so a solver past
// it walks nothing and keeps its marks; limited, it is relative to the count.
TEST(CdstRootSimplify, SubsumptionBudget) {
    const formula f{5, {{1, 2, 3}, {1, 2, 3, 4}, {-1, -4, 5}}};
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited);
        cdst::options o = only("subsume");
        o.subsume_limited = limited;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        in.simp.stats.subsume_checks = 2147483647;
        ASSERT_TRUE(in.propagate());
        in.subsume_clauses();
        EXPECT_EQ(in.simp.stats.subsumed, limited ? 1 : 0);
        EXPECT_EQ(in.subsume_cand[std::size_t(internal_lit(s, 1))], limited ? 0 : 1);
    }
}

// Elimination phases run subsumption rounds between their rounds.
TEST(CdstRootSimplify, EliminationRoundsInterleaveSubsumption) {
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
TEST(CdstRootSimplify, ContradictoryComponentIsUnsat) {
    formula f{3, {{1, 2}, {-2, 1}, {-1, 3}, {-3, -1}}};
    ASSERT_EQ(solve_checked(f, only("decompose"), 1, "component").status, 20);
}

// Fixtures run one simplifier on a hand-made formula and read its counters.
TEST(CdstRootSimplify, EachTechniqueDoesItsJob) {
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
TEST(CdstRootSimplify, TernaryResolutionFollowsTheMarks) {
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
TEST(CdstRootSimplify, IncrementalAfterSubstitution) {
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

// Per-mille effort factors count by their whole part: below 1000 they add
// nothing and the budget is the minimum; huge products clamp.
TEST(CdstRootSimplify, EffortFactorsCountByTheirWholePart) {
    cdst::cd_solver s(base_options());
    s.init();
    cdst::InternalState& in = *s.internal;
    struct row {
        std::int64_t props, since, rel, lo, hi, expected;
    };
    const row table[] = {
        {50000, 0, 20, 0, INT64_MAX, 0},             // probing default 20 per mille: nothing
        {50000, 0, 20, 5000, INT64_MAX, 5000},       // so the minimum
        {50000, 10000, 2500, 0, INT64_MAX, 80000},   // 2.5 counts as 2, on the propagations since the last run
        {50000, 0, 1999, 0, INT64_MAX, 50000},       // 1.999 counts as 1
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
TEST(CdstRootSimplify, ProofCheckersFindNoFault) {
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
TEST(CdstRootSimplify, RedundantTernaryResolventsAreHyper) {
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

namespace {

// A solver under both proof checkers (with the engine's own chains when lrat
// is set), only decomposition on, f loaded as the original formula.
std::unique_ptr<cdst::cd_solver> checked_decomposer(const formula& f, bool lrat) {
    cdst::options o = only("decompose");
    o.check_internal = o.check_proof = true;
    o.lrat_use = lrat;
    auto s = std::make_unique<cdst::cd_solver>(o);
    s->init();
    s->reserve(f.vars);
    s->internal->set_original_count(std::int32_t(f.clauses.size()));
    load(*s, f);
    return s;
}

// The checkers accepted every step so far; the solve's answer is right (a
// model that satisfies f) and its proof is accepted too.
void expect_checked_answer(cdst::cd_solver& s, const formula& f) {
    cdst::InternalState& in = *s.internal;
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

}  // namespace

// Substitution rewrites a clause whose two watched literals stay where it is:
// same record, a new id (derived, then the old form deleted), shrunk when
// literals merge, and a clause cut to two literals is watched as binary.
// Other clauses are replaced by new ones. The proof checkers (with and
// without the engine's chains) accept every step.
TEST(CdstRootSimplify, DecompositionRewritesClausesInPlace) {
    // 3 ≡ 6 and 4 ≡ 7, represented by 3 and 4
    const formula f{8, {{-3, 6}, {3, -6}, {-4, 7}, {4, -7}, {1, 2, 7, 5}, {1, 2, 6, 3}, {3, 4, 6}, {6, 1, 8},
                        {-1, -2, -5}, {-8, 5, 2}}};
    for (const bool lrat : {false, true}) {
        SCOPED_TRACE(lrat);
        const std::unique_ptr<cdst::cd_solver> solver = checked_decomposer(f, lrat);
        cdst::InternalState& in = *solver->internal;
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
        expect_checked_answer(*solver, f);
    }
}

// Left-over candidates are re-filtered against the stamps of the pass that
// left them: x = 4 implies w = 3, then y = 1 through (¬x ∨ ¬w ∨ y), then t = 2.
// A budget of 8 probe propagations covers the probes x, ¬w and ¬t and leaves
// y. With no new root unit since, y is not worth probing in the next pass
// (its implications are a subset of x's), which therefore probes x, ¬w, ¬t
// again rather than y, x, ¬w.
TEST(CdstRootSimplify, ProbeCandidatesRefilteredByLastStamps) {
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

// Probing and subsumption phases collect no garbage themselves: the clauses
// they retire wait for the next collection. After probing no watch refers to
// them; after subsumption only binary ones may, as retired binary clauses go
// on propagating until they are collected.
TEST(CdstRootSimplify, SimplifierPhasesRunNoCollection) {
    for (const bool probing : {true, false})
        for (std::uint32_t seed = 1601; seed < 1605; seed++) {
            SCOPED_TRACE(testing::Message() << (probing ? "probe " : "subsume ") << seed);
            const formula f = planted_equivalences(60, 130, seed);
            cdst::cd_solver s(only("all"));
            s.init();
            auto rec = std::make_shared<rup_checker>();
            s.internal->set_proof_hook(rec);
            load(s, f);
            cdst::InternalState& in = *s.internal;
            const std::int64_t collections = in.stats.collections;
            if (probing) {
                in.probe_round(false);
                EXPECT_GT(in.simp.stats.substituted, 0);
            } else {
                in.subsume_round(false);
                EXPECT_GT(in.simp.stats.subsumed + in.simp.stats.strengthened, 0);
                if (!in.unsat) {
                    // one vivification phase holding both rounds
                    EXPECT_EQ(in.simp.stats.vivify_phases, 1);
                    EXPECT_EQ(in.simp.stats.vivify_rounds, 2);
                }
            }
            EXPECT_EQ(in.stats.collections, collections);
            if (in.unsat) continue;
            std::size_t garbage = 0;
            for (cdst::cref r : in.clauses) garbage += in.cl(r)->garbage();
            EXPECT_GT(garbage, 0u);
            for (int v = 1; v <= in.max_var; v++)
                for (const int lit : {v, -v})
                    for (const cdst::Watch& w : in.watches[cdst::vlit(lit)])
                        EXPECT_TRUE(!in.cl(w.clause())->garbage() || (!probing && w.binary())) << lit;
            EXPECT_EQ(rec->bad, 0);
            const int res = s.solve();
            ASSERT_EQ(res, minisat_status(f));
            if (res == 10) {
                EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
            }
        }
}

namespace {

// Every list holds its binary watches before all others.
bool binary_watches_first(const cdst::InternalState& in) {
    for (int v = 1; v <= in.max_var; v++)
        for (const int lit : {v, -v}) {
            bool longer_seen = false;
            for (const cdst::Watch& w : in.watches[cdst::vlit(lit)]) {
                if (!w.binary()) longer_seen = true;
                else if (longer_seen) return false;
            }
        }
    return true;
}

// Notes, for every derived clause, whether any watch list held an entry.
struct watch_probe : rup_checker {
    const cdst::InternalState* in = nullptr;
    int derived_while_watched = 0;
    void add_derived_clause(const cdst::raw_clause& c) override {
        rup_checker::add_derived_clause(c);
        for (const auto& ws : in->watches) derived_while_watched += !ws.empty();
    }
};

}  // namespace

// Ternary resolution works on occurrence lists alone: while it adds
// resolvents no clause is watched; at its end every live clause is watched
// again, binary watches first, and the root is propagated.
TEST(CdstRootSimplify, TernaryResolutionReleasesAndRebuildsWatches) {
    cdst::cd_solver s(only("ternary"));
    s.init();
    auto rec = std::make_shared<watch_probe>();
    rec->in = s.internal.get();
    s.internal->set_proof_hook(rec);
    // (2 3) from the first pair, (2 4 5) from the second; the long clause is
    // watched by 2 before the new binary one
    load(s, formula{6, {{2, 6, 5, 4}, {1, 2, 3}, {-1, 2, 3}, {6, 2, 4}, {-6, 4, 5}, {-3, -4, -5, -6}}});
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    EXPECT_TRUE(in.ternary_round());
    EXPECT_EQ(in.simp.stats.ternary_binary, 1);
    EXPECT_GT(rec->derived, 0);
    EXPECT_EQ(rec->derived_while_watched, 0);
    EXPECT_EQ(rec->bad, 0);
    EXPECT_TRUE(binary_watches_first(in));
    std::size_t watched = 0, live = 0;
    for (const auto& ws : in.watches)
        for (const cdst::Watch& w : ws) watched += !in.cl(w.clause())->garbage();
    for (cdst::cref r : in.clauses) live += !in.cl(r)->garbage();
    EXPECT_EQ(watched, 2 * live);
    EXPECT_EQ(in.propagated, in.trail.size());
    ASSERT_EQ(s.solve(), 10);
}

// A pass that ends with root literals still to propagate propagates them and
// then puts the binary watches of every list first.
TEST(CdstRootSimplify, ProbePassSortsWatchesAfterFinalPropagation) {
    cdst::cd_solver s(only("probe"));
    s.init();
    // both signs of 1 and 2 occur in binary clauses: nothing to probe
    load(s, formula{5, {{1, 2}, {-1, -2}, {1, 3, 4}, {-5, 3, 4, 2}}});
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    auto& ws = in.watches[cdst::vlit(1)];
    std::stable_partition(ws.begin(), ws.end(), [](const cdst::Watch& w) { return !w.binary(); });
    ASSERT_FALSE(binary_watches_first(in));
    in.search_assign(5, 0, cdst::k_no_reason);
    EXPECT_FALSE(in.probe_pass());
    EXPECT_EQ(in.simp.stats.probed, 0);
    EXPECT_EQ(in.propagated, in.trail.size());
    EXPECT_TRUE(binary_watches_first(in));
    ASSERT_EQ(s.solve(), 10);
}

// Deduplication fixtures, run directly after loading. A repeated binary
// clause counts as subsumed and deduplicated, the irredundant copy staying
// watched in both lists whichever copy came first; a garbage copy is neither
// counted nor kept in the scanned list behind a live copy; (5 6) with (5 -6) makes 5 a failed
// literal and a hyper-unary unit, and a list left empty holds no storage.
TEST(CdstRootSimplify, DeduplicationFixtures) {
    struct row {
        const char* name;
        int copies;           // irredundant copies of (1 2)
        int learned;          // 1: a learned copy after them, -1: before them
        bool garbage_copy;    // one irredundant copy retired before the call
        bool pair;            // (5 6) and (5 -6)
        std::int64_t dups;    // expected duplicates
    };
    const row rows[] = {
        {"two irredundant", 2, 0, false, false, 1},
        {"learned after", 1, 1, false, false, 1},
        {"learned before", 1, -1, false, false, 1},
        {"garbage copy", 2, 0, true, false, 0},
        {"hyper unary", 1, 0, false, true, 0},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        formula f{6, {{-1, 3, 4}, {-2, -3, -4}, {3, -4, 6}}};
        for (int k = 0; k < t.copies; k++) f.clauses.push_back({1, 2});
        if (t.pair) f.clauses.push_back({5, 6}), f.clauses.push_back({5, -6});
        cdst::cd_solver s(only("dedup"));
        s.init();
        auto rec = std::make_shared<rup_checker>();
        s.internal->set_proof_hook(rec);
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        const int a = internal_lit(s, 1), b = internal_lit(s, 2);
        cdst::cref learned = cdst::k_no_reason;
        if (t.learned) {
            learned = add_learned(s, {1, 2}, 2);
            if (t.learned < 0)
                for (int l : {a, b}) {
                    auto& ws = in.watches[cdst::vlit(l)];
                    std::rotate(ws.begin(), ws.end() - 1, ws.end());
                }
        }
        if (t.garbage_copy) {
            // the later copy, so that its record follows a live one
            const auto& ws = in.watches[cdst::vlit(a)];
            for (std::size_t k = ws.size(); k-- > 0;)
                if (ws[k].binary() && ws[k].blit == b) {
                    in.mark_garbage(ws[k].clause());
                    break;
                }
        }
        const std::int64_t subsumed = in.stats.subsumed;
        in.deduplicate_binaries();
        EXPECT_EQ(rec->bad, 0);
        EXPECT_EQ(in.simp.stats.dedup_calls, 1);
        EXPECT_EQ(in.simp.stats.deduplicated, t.dups);
        EXPECT_EQ(in.stats.subsumed - subsumed, t.dups);
        EXPECT_EQ(in.simp.stats.failed, t.pair ? 1 : 0);
        EXPECT_EQ(in.simp.stats.hyper_unary, t.pair ? 1 : 0);
        if (learned != cdst::k_no_reason) {
            EXPECT_TRUE(in.cl(learned)->garbage()) << "the learned copy goes";
        }
        // exactly one live (1 2) record, watched by 1 and by 2
        for (int l : {a, b}) {
            int live = 0, records = 0;
            for (const cdst::Watch& w : in.watches[cdst::vlit(l)]) {
                if (!w.binary() || w.blit != (l == a ? b : a)) continue;
                const cdst::Clause* c = in.cl(w.clause());
                live += !c->garbage() && !c->redundant();
                records += l == a;  // the list of 1 is scanned and loses every dropped record
            }
            EXPECT_EQ(live, 1) << l;
            if (l == a) {
                EXPECT_EQ(records, 1);
            }
        }
        if (t.pair) {
            const int five = internal_lit(s, 5);
            EXPECT_GT(in.fixed_value(five), 0);
            EXPECT_EQ(in.watches[cdst::vlit(five)].capacity(), 0u);
        }
        ASSERT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

// Deduplication switched off does not enter its bracket: its module is not
// started and the phase word is unchanged; switched on, the module runs.
TEST(CdstRootSimplify, DeduplicationOffSkipsItsBracket) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        cdst::options o = only("dedup");
        o.deduplicate_use = on;
        o.profile_level = 4;
        cdst::cd_solver s(o);
        s.init();
        load(s, formula{3, {{1, 2}, {1, 2}, {-1, 3}}});
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.profiles.enabled = true;
        in.profiles.modules[cdst::pm_deduplicate].started = -1.0;
        const std::uint32_t mode = in.mode;
        in.deduplicate_binaries();
        EXPECT_EQ(in.mode, mode);
        EXPECT_EQ(in.profiles.modules[cdst::pm_deduplicate].started >= 0.0, on);
        EXPECT_FALSE(in.profiles.modules[cdst::pm_deduplicate].active);
        EXPECT_EQ(in.simp.stats.dedup_calls, on ? 1 : 0);
        EXPECT_EQ(in.simp.stats.deduplicated, on ? 1 : 0);
    }
}

// Transitive reduction's budget: the propagations since the last call times
// the per-mille factor divided by 1000 first, raised to the minimum: a factor
// below 1000 leaves the minimum of one literal, so only the first candidate
// is tried; a factor of 2000 lets every candidate of the chain be tried.
TEST(CdstRootSimplify, TransitiveReductionBudgetDividesTheFactorFirst) {
    struct row {
        std::int64_t rel;
        bool all;  // every candidate tried
    };
    for (const row t : {row{999, false}, row{100, false}, row{2000, true}}) {
        SCOPED_TRACE(t.rel);
        formula f{12, {}};
        for (int v = 1; v < 12; v++) f.clauses.push_back({-v, v + 1});
        cdst::cd_solver s(only("transred"));
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.opts.trans_reduct_rel_eff = t.rel;
        in.opts.trans_reduct_min_eff = 1;
        in.stats.propagations = 1000000;
        in.transitive_reduction();
        int checked = 0;
        for (cdst::cref r : in.clauses) checked += in.cl(r)->transred_checked();
        EXPECT_EQ(checked, t.all ? 11 : 1);
        EXPECT_EQ(in.simp.last_transred_props, 1000000);
        EXPECT_EQ(in.simp.stats.transred_calls, 1);
    }
}

// Transitive reduction does not enter its bracket without clauses or after
// the empty clause: its module is not started and no call is counted.
TEST(CdstRootSimplify, TransitiveReductionWithoutWorkSkipsItsBracket) {
    for (const int which : {0, 1, 2}) {  // no clause, unsatisfiable, a run
        SCOPED_TRACE(which);
        cdst::options o = only("transred");
        o.profile_level = 4;
        cdst::cd_solver s(o);
        s.init();
        if (which) load(s, formula{3, {{-1, 2}, {-2, 3}, {-1, 3}}});
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        if (which == 1) in.unsat = true;
        in.profiles.enabled = true;
        in.profiles.modules[cdst::pm_transred].started = -1.0;
        const std::uint32_t mode = in.mode;
        in.transitive_reduction();
        EXPECT_EQ(in.mode, mode);
        EXPECT_EQ(in.profiles.modules[cdst::pm_transred].started >= 0.0, which == 2);
        EXPECT_FALSE(in.profiles.modules[cdst::pm_transred].active);
        EXPECT_EQ(in.simp.stats.transred_calls, which == 2 ? 1 : 0);
        EXPECT_EQ(in.simp.stats.transitive, which == 2 ? 1 : 0);
    }
}

// A failed start literal: from ¬1 the walk reaches 2 and 3 through (1 2) and
// (1 3), then 4 from 2 through (-2 4), then ¬4 from 3 through (-3 -4). The
// unit 1 is chained with the clauses of both paths in the order their
// literals were reached, the clashing clause last: (1 2), (1 3), (-2 4),
// (-3 -4), i.e. ids 2, 3, 4, 5.
TEST(CdstRootSimplify, TransitiveReductionUnitChainFollowsTheWalkOrder) {
    const formula f{9, {{1, 9}, {1, 2}, {1, 3}, {-2, 4}, {-3, -4}, {2, 5, 6}, {-9, 7, 8}}};
    cdst::options o = only("transred");
    o.check_internal = o.check_proof = true;
    o.lrat_use = true;
    cdst::cd_solver s(o);
    s.init();
    auto mem = std::make_shared<proof_test::memory_file>();
    load_traced(s, f, mem, true);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.transitive_reduction();
    EXPECT_EQ(in.simp.stats.transred_units, 1);
    EXPECT_EQ(in.simp.stats.failed, 1);
    EXPECT_GT(in.fixed_value(internal_lit(s, 1)), 0);
    std::vector<long> hints;
    std::istringstream text(mem->data);
    for (std::string line; std::getline(text, line);) {
        std::istringstream ls(line);
        long id = 0, lit = 0, zero = 1;
        if (!(ls >> id >> lit >> zero) || lit != 1 || zero != 0) continue;
        for (long x; ls >> x && x != 0;) hints.push_back(x);
    }
    EXPECT_EQ(hints, std::vector<long>({2, 3, 4, 5}));
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
    EXPECT_EQ(cdst::proof_of(in)->failures(), 0u);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

// Hyper-binary resolution while probing: a long clause made unit at level 1
// gives (¬dominator ∨ implied literal). It is irredundant and retires its
// reason when ¬dominator is a literal of that (irredundant) reason; otherwise
// it is redundant, carries the hyper flag and the reason stays. Every call
// counts, with the reason's size.
TEST(CdstRootSimplify, HyperBinaryResolventsAndTheReasonsTheyRetire) {
    struct hbr_case {
        const char* name;
        formula f;                    // p = 1, a = 2, q = 3, implied c = 4
        std::vector<int> resolvent;   // external literals, sorted
        bool redundant;
    };
    const hbr_case cases[] = {
        // p → a → q: the dominator of a and q is a, and ¬a is in the reason
        {"contained", formula{4, {{-1, 2}, {-2, 3}, {-2, -3, 4}}}, {-2, 4}, false},
        // p → a, p → q: the dominator is p, not in the reason
        {"not contained", formula{4, {{-1, 2}, {-1, 3}, {-2, -3, 4}}}, {-1, 4}, true},
    };
    for (const hbr_case& t : cases) {
        cdst::options o = only("probe");
        cdst::cd_solver s(o);
        s.init();
        load(s, t.f);
        cdst::InternalState& in = *s.internal;
        const cdst::cref reason = in.clauses.back();
        in.probe_round(false);
        EXPECT_EQ(in.simp.stats.hyper_binary, 1) << t.name;
        EXPECT_EQ(in.simp.stats.hyper_binary_size, 3) << t.name;
        EXPECT_EQ(in.simp.stats.hyper_binary_redundant, t.redundant ? 1 : 0) << t.name;
        EXPECT_EQ(in.simp.stats.hyper_subsuming, t.redundant ? 0 : 1) << t.name;
        EXPECT_EQ(in.cl(reason)->garbage(), !t.redundant) << t.name;
        int found = 0;
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* c = in.cl(r);
            if (c->garbage() || c->size != 2) continue;
            std::vector<int> lits = external_literals(in, r);
            std::sort(lits.begin(), lits.end());
            if (lits != t.resolvent) continue;
            found++;
            EXPECT_EQ(c->redundant(), t.redundant) << t.name;
            EXPECT_EQ(c->hyper(), t.redundant) << t.name;
        }
        EXPECT_EQ(found, 1) << t.name;
        ASSERT_EQ(s.solve(), 10) << t.name;
    }
}

// Failed literals found by probing are counted twice: in the general count
// (which deduplication shares) and in probing's own.
TEST(CdstRootSimplify, FailedProbesHaveTheirOwnCount) {
    cdst::options o = only("probe");
    cdst::cd_solver s(o);
    s.init();
    // 1 → 2, 1 → 3, (¬2 ∨ ¬3): probing 1 fails
    load(s, formula{3, {{-1, 2}, {-1, 3}, {-2, -3}}});
    cdst::InternalState& in = *s.internal;
    in.probe_round(false);
    EXPECT_GE(in.simp.stats.probe_failed, 1);
    EXPECT_EQ(in.simp.stats.probe_failed, in.simp.stats.failed);
    EXPECT_EQ(in.fixed_value(in.external->internalize(1)), -1);
    ASSERT_EQ(s.solve(), 10);
}

// A decomposition round: switched off it neither opens its bracket nor
// reports; otherwise it reports 'd' once, when its work is done. A clause
// whose watched literal changes is replaced by a new clause at its place in
// the clause list (the old one moves to the end); a clause turned into a unit
// assigns it, and the unit is propagated only after every clause is
// rewritten; a variable whose representative was fixed meanwhile stays
// active (its equivalence still goes on the extension stack).
TEST(CdstRootSimplify, DecompositionRoundOrderAndPlaces) {
    for (const bool use : {false, true}) {
        SCOPED_TRACE(use);
        cdst::options o = only("decompose");
        o.report = true;
        o.decompose_use = use;
        cdst::cd_solver s(o);
        s.init();
        // 3 ≡ 6; (6 ∨ 1 ∨ 8) becomes (3 ∨ 1 ∨ 8) with a new watched literal
        load(s, formula{8, {{-3, 6}, {3, -6}, {6, 1, 8}, {-1, 2, 5}}});
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        const cdst::cref old = live_clause(in, {6, 1, 8});
        std::size_t at = 0;
        while (in.clauses[at] != old) at++;
        EXPECT_FALSE(in.decompose_round());
        EXPECT_EQ(in.report_events[std::size_t('d')], use ? 1 : 0);
        EXPECT_EQ(in.simp.stats.decompositions, use ? 1 : 0);
        if (!use) continue;
        const cdst::cref fresh = live_clause(in, {3, 1, 8});
        ASSERT_NE(fresh, cdst::k_no_reason);
        EXPECT_EQ(in.clauses[at], fresh);
        EXPECT_EQ(in.clauses.back(), old);
        EXPECT_TRUE(in.cl(old)->garbage());
        ASSERT_EQ(s.solve(), 10);
    }
    {
        // 1 ≡ 2 and 5 ≡ 6: (1 ∨ 2) becomes the unit 1, which implies 4
        // through (¬1 ∨ 4); (¬4 ∨ 3 ∨ 6), rewritten before that propagation,
        // keeps ¬4
        cdst::options o = only("decompose");
        cdst::cd_solver s(o);
        s.init();
        const formula f{6, {{1, -2}, {-1, 2}, {5, -6}, {-5, 6}, {1, 2}, {-1, 4}, {-4, 3, 6}}};
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        EXPECT_TRUE(in.decompose_round());
        EXPECT_EQ(in.fixed_value(1), 1);
        EXPECT_EQ(in.fixed_value(4), 1);
        EXPECT_NE(live_clause(in, {-4, 3, 5}), cdst::k_no_reason);
        // 2's representative 1 is fixed: 2 is not counted as substituted
        EXPECT_NE(in.status[2], cdst::k_status_substituted);
        EXPECT_EQ(in.status[6], cdst::k_status_substituted);
        EXPECT_EQ(in.simp.stats.substituted, 1);
        if (in.vals[2] == 0) { EXPECT_TRUE(in.active(2)); }
        ASSERT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

// With LRAT chains built by the engine, a binary clause on the way from a
// literal to its representative can be rewritten itself (a frozen member
// keeps its own literal) and retired at once; the chains of the clauses
// rewritten after it still cite it, and the checkers accept them.
TEST(CdstRootSimplify, DecompositionChainsThroughAFrozenMember) {
    // 1 ≡ 2 ≡ 3 ≡ 4 in a cycle 4 → 3 → 2 → 1 → 4, with 2 frozen
    const formula f{7, {{-4, 3}, {-3, 2}, {-2, 1}, {-1, 4}, {3, 5, 6}, {4, 6, 7}, {2, -5, -7}, {-6, 3, 7}}};
    for (const bool lrat : {false, true}) {
        SCOPED_TRACE(lrat);
        const std::unique_ptr<cdst::cd_solver> solver = checked_decomposer(f, lrat);
        cdst::InternalState& in = *solver->internal;
        in.freeze(2);
        ASSERT_TRUE(in.propagate());
        in.decompose_round();
        EXPECT_EQ(in.simp.stats.substituted, 2);
        EXPECT_TRUE(in.active(2));
        expect_checked_answer(*solver, f);
    }
}

// An elimination phase reports 'e' at the end of each of its rounds (each in
// its own simplifier bracket) and '^' when a completed phase raises the
// bound; on a formula already found unsatisfiable it does nothing at all.
TEST(CdstRootSimplify, EliminationPhaseReportsPerRound) {
    cdst::options o = base_options();
    o.elim_use = true;
    o.elim_rounds = 3;
    o.report = true;
    o.probe_use = false;
    cdst::cd_solver s(o);
    s.init();
    // a chain of implications: every variable but the ends is eliminable
    formula f{12, {}};
    for (int v = 1; v < 12; v++) f.clauses.push_back({-v, v + 1});
    f.clauses.push_back({1, 5, 9});
    load(s, f);
    cdst::InternalState& in = *s.internal;
    in.elim_round(false);
    EXPECT_GE(in.estats.rounds, 1);
    EXPECT_EQ(in.report_events[std::size_t('e')], in.estats.rounds);
    EXPECT_EQ(in.estats.completed, 1);
    EXPECT_EQ(in.report_events[std::size_t('^')], 1);
    EXPECT_EQ(in.estats.bound, 1);
    EXPECT_EQ(in.simplifier_depth, 0);
    EXPECT_EQ(in.mode & cdst::mode_bit::elim, 0u);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));

    cdst::cd_solver u(o);
    u.init();
    load(u, formula{2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}});
    cdst::InternalState& ui = *u.internal;
    ui.learn_empty_clause();
    const auto events = ui.report_events;
    ui.elim_round(true);
    EXPECT_EQ(ui.estats.phases, 0);
    EXPECT_EQ(ui.report_events, events);
}
