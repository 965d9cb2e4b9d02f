// Answers of the solver on generated formulas against independent facts:
// every model is checked against the clauses, every status against minisat
// (or brute force for the smallest formulas).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof_hook.h"

#include <set>

using namespace cdst_test;

namespace {

struct family {
    std::string name;
    std::function<formula(int)> make;  // instance number -> formula
    int count;
};

std::vector<family> families() {
    return {
        {"r3_20", [](int i) { return random_ksat(20, 85, 3, 100 + i); }, 40},
        {"r3_50", [](int i) { return random_ksat(50, 213, 3, 200 + i); }, 70},
        {"r3_100", [](int i) { return random_ksat(100, 426, 3, 300 + i); }, 70},
        {"r3_150", [](int i) { return random_ksat(150, 639, 3, 400 + i); }, 40},
        {"r4_40", [](int i) { return random_ksat(40, 396, 4, 500 + i); }, 20},
        {"r2_60", [](int i) { return random_ksat(60, 60, 2, 600 + i); }, 10},
        {"r5_30", [](int i) { return random_ksat(30, 630, 5, 700 + i); }, 10},
        {"php", [](int i) { return pigeonhole(2 + i); }, 6},
        {"xor_sat", [](int i) { return parity_chains(6 + 3 * i, true, 800 + i); }, 8},
        {"xor_unsat", [](int i) { return parity_chains(6 + 2 * i, false, 900 + i); }, 8},
        {"chain", [](int i) { return implication_chain(10 + 40 * (i / 2), i % 2); }, 8},
    };
}

// Solves f with o; checks the model or compares with the oracle status.
void check_instance(const formula& f, const cdst::options& o, const std::string& what) {
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    const int res = s.solve();
    ASSERT_TRUE(res == 10 || res == 20) << what << " answered " << res;
    const int oracle = f.vars <= 16 ? (brute_force_sat(f) ? 10 : 20) : minisat_status(f);
    ASSERT_NE(oracle, 0) << "oracle failed on " << what;
    EXPECT_EQ(res, oracle) << what;
    if (res == 10) {
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars))) << what << ": model falsifies a clause";
    }
}

}  // namespace

TEST(CdstSolve, GeneratedFormulasMatchOracle) {
    const cdst::options o = cdst::options::defaults();
    for (const family& fam : families())
        for (int i = 0; i < fam.count; i++) check_instance(fam.make(i), o, fam.name + "#" + std::to_string(i));
}

// Each variant switches a part of the search off or forces it.
TEST(CdstSolve, SearchVariantsStayCorrect) {
    struct variant {
        const char* name;
        std::vector<std::pair<const char*, const char*>> settings;
    };
    const std::vector<variant> variants = {
        {"stabilize_only", {{"cdst.stabilize_only", "true"}}},
        {"stabilize_off", {{"cdst.stabilize", "false"}}},
        {"chrono_always", {{"cdst.chrono_always", "true"}}},
        {"chrono_off", {{"cdst.chrono_use", "false"}}},
        {"restart_off", {{"cdst.restart", "false"}}},
        {"no_reuse", {{"cdst.restart_reuse_trail", "false"}, {"cdst.chrono_reuse_trail", "false"}}},
        {"tight_reduce", {{"cdst.reduce_interval", "10"}, {"cdst.reduce_target", "100"}, {"cdst.flush_use", "true"},
                          {"cdst.flush_init", "50"}}},
        {"rephase_often", {{"cdst.rephase_interval", "5"}, {"cdst.walk_min_eff", "1000"}}},
        {"shuffle", {{"cdst.shuffle", "true"}, {"cdst.shuffle_random", "true"}, {"cdst.rephase_interval", "20"}}},
        {"plain", {{"cdst.minimize", "false"}, {"cdst.bump_reason", "false"}, {"cdst.eager_subsume", "false"},
                   {"cdst.lucky", "false"}, {"cdst.phase_use", "false"}, {"cdst.reverse", "true"}}},
        {"target_always", {{"cdst.target_mode", "2"}, {"cdst.score", "false"}}},
        {"shrink_binary", {{"cdst.shrink_count", "1"}}},
        {"radix_sorts", {{"cdst.radix_sort_limit", "0"}}},
        {"minimize_only", {{"cdst.shrink_count", "0"}, {"cdst.minimize_depth", "0"}}},
        {"arena_by_var", {{"cdst.arena_type", "2"}, {"cdst.reduce_interval", "10"}}},
        {"arena_unsorted", {{"cdst.arena_sort", "false"}, {"cdst.arena_compact", "false"}, {"cdst.reduce_interval", "10"}}},
        {"arena_off", {{"cdst.arena_use", "false"}, {"cdst.reduce_interval", "10"}}},
        {"otfs_off", {{"cdst.otfs_use", "false"}}},
    };
    for (const variant& v : variants) {
        cdst::options o = cdst::options::defaults();
        for (const auto& [k, val] : v.settings) ASSERT_TRUE(o.set(k, val)) << k;
        for (int i = 0; i < 12; i++) check_instance(random_ksat(80, 341, 3, 1000 + i), o, std::string(v.name) + "/r3#" + std::to_string(i));
        check_instance(pigeonhole(6), o, std::string(v.name) + "/php6");
        check_instance(parity_chains(14, false, 7), o, std::string(v.name) + "/xor14");
        check_instance(parity_chains(14, true, 7), o, std::string(v.name) + "/xor14sat");
    }
}

// Every restart and every rephase is counted by its kind: the rephase kinds
// add up to the rephases, the stable restarts and reused trails to at most
// the restarts, and the levels they count to at least one per event.
TEST(CdstSolve, RestartAndRephaseCountersAddUp) {
    for (const char* walk : {"true", "false"}) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.rephase_interval", "20"));
        ASSERT_TRUE(o.set("cdst.walk_use", walk));
        cdst::cd_solver s(o);
        s.init();
        load(s, random_ksat(150, 639, 3, 4242));
        s.solve();
        const cdst::statistics& st = s.internal->stats;
        SCOPED_TRACE(std::string("walk ") + walk);
        EXPECT_GT(st.rephased, 10);
        EXPECT_EQ(st.rephased_best + st.rephased_flipped + st.rephased_inverted + st.rephased_original +
                      st.rephased_random + st.rephased_walk,
                  st.rephased);
        EXPECT_GT(st.rephased_best, 0);
        EXPECT_GT(st.rephased_flipped, 0);
        EXPECT_GT(st.rephased_original, 0);
        EXPECT_EQ(st.rephased_walk > 0, std::string(walk) == "true");
        EXPECT_GT(st.stable_restarts, 0);
        EXPECT_LT(st.stable_restarts, st.restarts);
        EXPECT_GE(st.restart_levels, st.restarts);
        EXPECT_GT(st.reused, 0);
        EXPECT_GE(st.reused_levels, st.reused);
        EXPECT_LE(st.reused_stable, st.reused);
    }
}

TEST(CdstSolve, FixedSeedGivesSameSearchTwice) {
    for (const char* seed : {"0", "17"}) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.seed", seed));
        ASSERT_TRUE(o.set("cdst.shuffle", "true"));
        std::int64_t conflicts[2], decisions[2];
        for (int run = 0; run < 2; run++) {
            cdst::cd_solver s(o);
            s.init();
            load(s, random_ksat(150, 639, 3, 4242));
            s.solve();
            conflicts[run] = s.internal->stats.conflicts;
            decisions[run] = s.internal->stats.decisions;
        }
        EXPECT_GT(conflicts[0], 100);
        EXPECT_EQ(conflicts[0], conflicts[1]);
        EXPECT_EQ(decisions[0], decisions[1]);
    }
}

// The radix sort and the comparison sort put learned and bumped literals in
// the same order, so the search does not depend on which one runs; the queue
// variants bump variables whose stamps lie below zero (reverse order).
TEST(CdstSolve, RadixAndComparisonSortsSearchAlike) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> variants = {
        {},
        {{"cdst.stabilize", "false"}},
        {{"cdst.reverse", "true"}, {"cdst.stabilize", "false"}},
        {{"cdst.reverse", "true"}, {"cdst.score", "false"}, {"cdst.chrono_use", "false"}},
    };
    for (std::size_t k = 0; k < variants.size(); k++) {
        std::int64_t counts[2][4];
        for (int radix = 0; radix < 2; radix++) {
            cdst::options o = cdst::options::defaults();
            for (const auto& [key, val] : variants[k]) ASSERT_TRUE(o.set(key, val)) << key;
            ASSERT_TRUE(o.set("cdst.radix_sort_limit", radix ? "0" : "2000000000"));
            cdst::cd_solver s(o);
            s.init();
            const formula f = random_ksat(200, 852, 3, 5151);
            load(s, f);
            const int res = s.solve();
            ASSERT_EQ(res, minisat_status(f)) << "variant " << k;
            const auto& st = s.internal->stats;
            counts[radix][0] = st.conflicts;
            counts[radix][1] = st.decisions;
            counts[radix][2] = st.propagations;
            counts[radix][3] = st.learned_literals;
        }
        EXPECT_GT(counts[0][0], 100) << "variant " << k;
        for (int c = 0; c < 4; c++) EXPECT_EQ(counts[0][c], counts[1][c]) << "variant " << k << " count " << c;
    }
}

// Clauses added between solves, including after an unsatisfiable answer.
TEST(CdstSolve, IncrementalClausesAcrossSolves) {
    formula f = random_ksat(60, 200, 3, 77);
    cdst::cd_solver s;
    s.init();
    load(s, f);
    std::mt19937 g(5);
    for (int round = 0; round < 40; round++) {
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f)) << "round " << round;
        if (res == 20) break;
        const auto m = model_of(s, f.vars);
        ASSERT_TRUE(satisfies(f, m));
        // block part of the model
        std::vector<int> block;
        for (int k = 0; k < 6; k++) {
            int v = int(g() % 60) + 1;
            block.push_back(m[std::size_t(v)] > 0 ? -v : v);
        }
        f.clauses.push_back(block);
        for (int l : block) s.add(l);
        s.add(0);
    }
}

TEST(CdstSolve, EmptyFormulasAreSatisfiable) {
    {
        cdst::cd_solver s;
        s.init();
        EXPECT_EQ(s.solve(), 10);  // no variables, no clauses
    }
    {
        cdst::cd_solver s;
        s.init();
        s.reserve(5);
        s.assume(-3);
        s.assume(4);
        EXPECT_EQ(s.solve(), 10);
        EXPECT_LT(s.val(3), 0);
        EXPECT_GT(s.val(4), 0);
    }
    {
        cdst::cd_solver s;  // clashing assumptions without clauses
        s.init();
        s.assume(2);
        s.assume(-2);
        EXPECT_EQ(s.solve(), 20);
        EXPECT_TRUE(s.failed(2) || s.failed(-2));
    }
    {
        cdst::cd_solver s;  // the empty clause
        s.init();
        s.add(0);
        EXPECT_EQ(s.solve(), 20);
    }
}

TEST(CdstSolve, UnitsAndDuplicatesAtTheRoot) {
    // x1, duplicates, tautologies and a falsified-by-units clause
    formula f{4, {{1}, {1, 1, -2}, {2, -2, 3}, {-1, 2}, {-2, 3, 3}, {-3, 4, -1}}};
    cdst::cd_solver s;
    s.init();
    load(s, f);
    ASSERT_EQ(s.solve(), 10);
    const auto m = model_of(s, 4);
    EXPECT_TRUE(satisfies(f, m));
    EXPECT_EQ(m[4], 1);
    s.add(-4);
    s.add(0);
    EXPECT_EQ(s.solve(), 20);
    EXPECT_EQ(s.solve(), 20);  // stays unsatisfiable
}

// Per-mille and percent factors count by their whole part: 150 percent keeps
// the mode phases as long as they were and 250 doubles them, and 500 per
// mille of the propagations gives no walk effort beyond the minimum while
// 2500 gives twice the propagations.
TEST(CdstSolve, EffortFactorsCountByTheirWholePart) {
    struct row {
        std::int64_t stabilize_factor, walk_rel_eff, increment;
        bool flips;
    };
    for (const row r : {row{150, 500, 1000, false}, row{250, 2500, 4000, true}}) {
        SCOPED_TRACE(r.stabilize_factor);
        cdst::options o = cdst::options::defaults();
        o.lucky = false;
        o.rephase_interval = 50;  // reach a walk rephase early
        o.walk_min_eff = 0;       // the walk effort is then the relative part alone
        o.walk_rel_eff = r.walk_rel_eff;
        o.stabilize_factor = r.stabilize_factor;
        cdst::cd_solver s(o);
        s.init();
        load(s, pigeonhole(9));
        s.limit("conflicts", 3500);
        ASSERT_EQ(s.solve(), 0);
        EXPECT_GE(s.internal->stats.stable_phases, 1);
        EXPECT_EQ(s.internal->stabilize_increment, r.increment);  // 1000, then after two switches
        EXPECT_GT(s.internal->stats.walk_rounds, 0);
        EXPECT_EQ(s.internal->stats.walk_flips > 0, r.flips);
    }
}

// A walk round's effort counts one unit per literal scored, one per flip and
// one per (ratio + 1) broken clauses scanned. All eight clauses over three
// variables leave exactly one clause broken under every assignment, and with
// ratio 8 / 3 = 2 each flip costs 3 + 1 + 1 = 5 units.
TEST(CdstSolve, WalkEffortUnits) {
    formula f;
    f.vars = 3;
    for (int m = 0; m < 8; m++) f.clauses.push_back({m & 1 ? 1 : -1, m & 2 ? 2 : -2, m & 4 ? 3 : -3});
    struct row {
        std::int64_t limit, flips;
    };
    for (const row r : {row{0, 0}, row{5, 1}, row{1000, 200}, row{1001, 201}}) {
        cdst::options o = cdst::options::defaults();
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.stats.irredundant_current, 8);
        ASSERT_EQ(in.active_variables(), 3);
        EXPECT_EQ(in.walk_round(r.limit, false), zk::result_status::unknown);
        EXPECT_EQ(in.stats.walk_flips, r.flips) << r.limit;
        EXPECT_EQ(in.stats.walk_propagations, 5 * r.flips) << r.limit;
        EXPECT_EQ(in.level(), 0);
    }
}

// Assumptions that falsify a clause make the local search round answer 20
// at once: no flip, the lowest broken count and the phases stay as they were,
// and the solve derives the failed assumptions.
TEST(CdstSolve, WalkStopsOnContradictoryAssumptions) {
    formula f;
    f.vars = 5;
    f.clauses = {{1, 2}, {3, 4, 5}, {-3, -4}, {-4, -5}};
    const std::vector<std::vector<int>> cases = {{-1, -2}, {-2, 1, -1}};
    for (const auto& assumed : cases) {
        cdst::options o = cdst::options::defaults();
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        for (int a : assumed) s.assume(a);
        s.limit("localsearch", 1);
        const std::int64_t minimum = s.internal->walk_minimum;
        EXPECT_EQ(s.solve(), 20);
        EXPECT_EQ(s.internal->stats.walk_rounds, 1);
        EXPECT_EQ(s.internal->stats.walk_flips, 0);
        EXPECT_EQ(s.internal->walk_minimum, minimum);
        bool some_failed = false;
        for (int a : assumed) some_failed = some_failed || s.failed(a);
        EXPECT_TRUE(some_failed);
    }
}

// Each search mode has its own averages: a mode change puts the current set
// aside and brings the other back (fresh at the first change), so two
// changes restore the first set unchanged; a window of 1 follows the last
// sample and one update with window 33 gives the sample back.
TEST(CdstSolve, ModeAveragesAreKeptApart) {
    cdst::options o = cdst::options::defaults();
    o.ema_glue_slow = 1;
    o.stabilize_interval = 200;
    o.lucky = false;
    cdst::cd_solver s(o);
    s.init();
    cdst::InternalState& in = *s.internal;
    cdst::mode_averages& cur = in.averages.current;
    in.init_averages();  // as the first search set-up does
    cur.glue_fast.update(5.0);
    cur.glue_slow.update(7.0);
    cur.glue_slow.update(3.0);
    EXPECT_NEAR(cur.glue_fast.value, 5.0, 1e-9);
    EXPECT_EQ(cur.glue_slow.value, 3.0);
    EXPECT_EQ(cur.glue_slow.decay_power, 0.0);
    in.swap_averages();
    EXPECT_EQ(in.averages.current.glue_fast.updates, 0u);
    EXPECT_EQ(in.averages.current.glue_fast.value, 0.0);
    EXPECT_DOUBLE_EQ(in.averages.current.glue_fast.alpha, 1.0 / 33);
    EXPECT_EQ(in.averages.saved.glue_fast.updates, 1u);
    in.averages.current.glue_fast.update(9.0);
    in.swap_averages();
    EXPECT_EQ(in.averages.current.glue_fast.updates, 1u);
    EXPECT_NEAR(in.averages.current.glue_fast.value, 5.0, 1e-9);
    EXPECT_NEAR(in.averages.saved.glue_fast.value, 9.0, 1e-9);
    EXPECT_EQ(in.averages.swapped, 2);
    // a search through several mode changes feeds the set of the mode in use only
    load(s, pigeonhole(8));
    s.limit("conflicts", 3000);
    ASSERT_EQ(s.solve(), 0);
    EXPECT_GE(in.averages.swapped, 3);
    EXPECT_GT(in.averages.current.trail_fast.updates, 100u);
    EXPECT_GT(in.averages.saved.trail_fast.updates, 100u);
    EXPECT_LE(in.averages.current.trail_fast.updates + in.averages.saved.trail_fast.updates,
              std::uint64_t(in.stats.conflicts));
}

namespace {
struct recorder : cdst::proof_hook {
    std::vector<cdst::raw_clause> originals, derived;
    std::set<std::int32_t> live;
    int bad_deletes = 0;
    void add_original_clause(const cdst::raw_clause& c) override {
        originals.push_back(c);
        live.insert(c.id);
    }
    void add_derived_clause(const cdst::raw_clause& c) override {
        derived.push_back(c);
        live.insert(c.id);
    }
    void delete_clause(const cdst::raw_clause& c) override { bad_deletes += live.erase(c.id) == 0; }
};
}  // namespace

// Every derived clause follows from the formula (checked with minisat on a
// sample); deletions name live clauses; a refutation ends with the empty clause.
TEST(CdstSolve, ClauseEventsAreSound) {
    for (const formula& f : {random_ksat(50, 230, 3, 11), random_ksat(50, 230, 3, 12), pigeonhole(5)}) {
        cdst::options o = cdst::options::defaults();
        o.reduce_interval = 10;  // deletions early
        cdst::cd_solver s(o);
        s.init();
        auto rec = std::make_shared<recorder>();
        s.internal->set_proof_hook(rec);
        load(s, f);
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f));
        EXPECT_EQ(rec->originals.size(), f.clauses.size());
        EXPECT_EQ(rec->bad_deletes, 0);
        if (res == 20) {
            ASSERT_FALSE(rec->derived.empty());
            EXPECT_TRUE(rec->derived.back().lits.empty());
        }
        const std::size_t step = std::max<std::size_t>(1, rec->derived.size() / 25);
        for (std::size_t k = 0; k < rec->derived.size(); k += step) {
            std::vector<int> negated;
            for (int l : rec->derived[k].lits) negated.push_back(-l);
            EXPECT_EQ(minisat_status(f, negated), 20) << "derived clause " << k << " not implied";
        }
    }
}

// The kind of each rephase follows the table of its mode, by the count of
// rephases done in that mode: single mode (no stabilizing, or stabilizing
// only) with and without walks, stable mode, and unstable mode with walks in
// it, walks kept to stable mode, and no walks. The phases a kind leaves are
// those it names: inverted and original set every phase against or to the
// initial phase, flipped negates them.
TEST(CdstSolve, RephaseKindsFollowTheModeSchedule) {
    struct row {
        const char* name;
        bool stabilize, stabilize_only, walk, walk_non_stable, stable;
        const char* kinds;  // the letters of the first rephases in order
    };
    const row rows[] = {
        {"single_walk", false, false, true, true, false, "IBWFBW#BWOBWIB"},
        {"single_nowalk", false, false, false, true, false, "IBFB#BOBIB"},
        {"only_stable_walk", true, true, true, true, true, "IBWFBW#BWOBWIB"},
        {"only_stable_nowalk", true, true, false, true, true, "IBFB#BOBIB"},
        {"stable_walk", true, false, true, true, true, "OIBWOBWIBW"},
        {"stable_nowalk", true, false, false, true, true, "OIBOBIBO"},
        {"unstable_walk", true, false, true, true, false, "F#BWFBW#B"},
        {"unstable_walk_stable_only", true, false, true, false, false, "F#BFB#B"},
        {"unstable_nowalk", true, false, false, true, false, "F#BFB#B"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = cdst::options::defaults();
        o.lucky = false;
        o.stabilize = r.stabilize;
        o.stabilize_only = r.stabilize_only;
        o.walk_use = r.walk;
        o.walk_non_stable = r.walk_non_stable;
        o.walk_min_eff = 50;
        cdst::cd_solver s(o);
        s.init();
        load(s, random_ksat(30, 120, 3, 7));
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.stable = r.stable;
        const int init = in.initial_phase();
        std::string seen;
        for (std::size_t n = 0; r.kinds[n]; n++) {
            const std::vector<std::int8_t> before(in.saved_phases.begin(), in.saved_phases.begin() + in.max_var + 1);
            in.rephase();
            seen += in.rephased;
            for (int v = 1; v <= in.max_var; v++) {
                const int p = in.saved_phases[std::size_t(v)];
                if (in.rephased == 'I') {
                    EXPECT_EQ(p, -init) << v;
                } else if (in.rephased == 'O') {
                    EXPECT_EQ(p, init) << v;
                } else if (in.rephased == 'F') {
                    EXPECT_EQ(p, -before[std::size_t(v)]) << v;
                }
            }
        }
        EXPECT_EQ(seen, r.kinds);
        EXPECT_EQ(in.rephase_count[r.stable ? 1 : 0], std::int64_t(seen.size()));
        EXPECT_EQ(in.rephase_count[r.stable ? 0 : 1], 0);
        EXPECT_EQ(in.stats.rephased, std::int64_t(seen.size()));
        EXPECT_EQ(in.stats.rephased_walk, std::int64_t(std::count(seen.begin(), seen.end(), 'W')));
        EXPECT_EQ(in.stats.rephased_random, std::int64_t(std::count(seen.begin(), seen.end(), '#')));
    }
}
