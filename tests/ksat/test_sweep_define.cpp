// Local search, SAT sweeping and definition extraction on small fixtures,
// called directly on a loaded solver: what each leaves in the clause
// database and the watch lists, its counters and its phase messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sat/ksat/tinysat.h"
#include "tests/common/sat_oracle.h"
#include "tests/framework/log_capture.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

// The ksat parameters on a log that the test reads back.
struct logged_env {
    zk::test::log_capture cap{"ksat_sweep_define"};
    logged_env() { kis::register_parameters(cap.params()); }
    void set(const std::string& key, const std::string& value) {
        zk::store::param_manager& pm = cap.params();
        pm.set_value_from_string(pm.get_inverse_param(key), value);
    }
};

// A solver loaded with f, at the root, before any search.
struct loaded {
    std::shared_ptr<zk::cnf_parser> parser = std::make_shared<zk::cnf_parser>();
    std::unique_ptr<kis::ksat_solver> s = std::make_unique<kis::ksat_solver>();
    explicit loaded(const cnf& f) {
        parser->set_cnf_storage(to_storage(f));
        s->parser = parser;
        s->ksat_init();
        EXPECT_TRUE(s->init_input());
    }
    std::uint64_t stat(stat_id id) const { return s->stats.get(id); }
    std::uint32_t lit(int e) const {
        return (s->internals[static_cast<std::size_t>(std::abs(e))] & 0x3FFFFFFFu) ^ (e < 0 ? 1u : 0u);
    }
    std::vector<kis::watch_unit> block(int e) const {
        const kis::watch_block& b = s->watches[lit(e)];
        return {s->watch_store_.stack_data.begin() + static_cast<std::ptrdiff_t>(b.begin),
                s->watch_store_.stack_data.begin() + static_cast<std::ptrdiff_t>(b.begin + b.size)};
    }
    // The binary watch of (a | b) in a's block: 0 none, 1 irredundant, 2 redundant.
    int binary(int a, int b) const {
        for (const kis::watch_unit& u : block(a))
            if (u.binary() && u.value == lit(b)) return u.redundant() ? 2 : 1;
        return 0;
    }
    // Large watches (blocking literal, reference) in the block of e.
    int large_watches(int e) const {
        const std::vector<kis::watch_unit> units = block(e);
        int n = 0;
        for (std::size_t i = 0; i < units.size(); ++i)
            if (!units[i].binary()) ++n, ++i;
        return n;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// ---- the local search walker -------------------------------------------------------------

// (1 6) and (1 2 3) are satisfied by the root unit 1: the binary is deleted
// when the binaries leave the watch lists, the large clause when the
// clauses are attached; the average clause size is taken over the
// irredundant clauses at setup, (-4 -5), (4 5 6 7) and (1 2 3): 6 / 3,
// while the messages count the clauses left after attaching.
// Afterwards binaries and large clauses are watched again, the learned
// binary with its redundant flag.
TEST(KsatWalk, DetachesBinariesAndWatchesEverythingAgain) {
    logged_env env;
    env.set("ksat.warm_up_use", "false");
    const cnf f{7, {{1, 6}, {1, 2, 3}, {4, 5, 6, 7}, {-4, -5}, {1}}};
    loaded L(f);
    L.s->new_binary_clause(false, true, L.lit(2), L.lit(7));
    ASSERT_GT(L.s->values[L.lit(1)], 0);
    const std::uint64_t irredundant = L.stat(stat_id::clauses_irredundant);
    env.cap.take();
    L.s->ksat_local_search();
    const std::string log = env.cap.take();
    EXPECT_EQ(L.stat(stat_id::walks), 1u);
    EXPECT_EQ(L.stat(stat_id::clauses_irredundant), irredundant - 2);
    EXPECT_EQ(L.binary(1, 6), 0);
    EXPECT_EQ(L.binary(6, 1), 0);
    EXPECT_EQ(L.binary(-4, -5), 1);
    EXPECT_EQ(L.binary(-5, -4), 1);
    EXPECT_EQ(L.binary(2, 7), 2);
    EXPECT_EQ(L.binary(7, 2), 2);
    EXPECT_TRUE(L.s->watching);
    int large = 0;
    for (int v = 2; v <= 7; ++v) large += L.large_watches(v) + L.large_watches(-v);
    EXPECT_EQ(large, 2) << "only (4 5 6 7) is left, watched twice";
    for (const char* line : {"initially 1 unsatisfied binary clauses 100% out of 1",
                             "initially 0 unsatisfied large clauses 0% out of 1",
                             "initially 1 unsatisfied irredundant clauses 50% out of 2", "average clause size 2.00",
                             "CB 2.33 with inverse 0.43 as base", "new minimum 0 after 2 flips",
                             "saving improved assignment of 0 unsatisfied clauses"})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    // The search goes on from the rebuilt watches.
    ASSERT_EQ(static_cast<int>(L.s->ksat_solve()), 10);
    std::vector<bool> model(8, false);
    for (int v = 1; v <= 7; ++v) model[static_cast<std::size_t>(v)] = L.s->ksat_value(v) == v;
    EXPECT_TRUE(zk_test::satisfies(f.clauses, model));
}

// The warm-up runs whenever it is enabled, also with nothing left to assign.
TEST(KsatWalk, WarmUpRunsEvenWithEveryVariableFixed) {
    ksat_env env;
    loaded L(cnf{2, {{1}, {-2}, {1, 2}}});
    ASSERT_EQ(L.s->unassigned, 0u);
    L.s->ksat_local_search();
    EXPECT_EQ(L.stat(stat_id::warmups), 1u);
    EXPECT_EQ(L.stat(stat_id::walks), 1u);
}

// With the trail suspended a new minimum copies the value of every assigned
// variable into the saved phases, fixed ones included.
TEST(KsatWalk, SuspendedTrailMinimumSavesEveryAssignedVariable) {
    ksat_env env;
    loaded L(cnf{3, {{-1}, {2, 3}, {-2, 3}}});
    const std::uint32_t v1 = L.lit(1) / 2, v2 = L.lit(2) / 2;
    ASSERT_LT(L.s->values[L.lit(1)], 0);
    L.s->saved[v1] = 1;
    L.s->values[2 * v2] = 1;
    L.s->values[2 * v2 + 1] = -1;
    kis::walker w;
    w.best_trail = 0xFFFFFFFFu;
    w.unsat_count = 0;
    L.s->record_walk_minimum(w);
    EXPECT_EQ(w.best_trail, 0u);
    EXPECT_EQ(L.s->saved[v1], -1) << "fixed false at the root";
    EXPECT_EQ(L.s->saved[v2], 1);
}

// ---- SAT sweeping --------------------------------------------------------------------------

namespace {

// A sweeper on a loaded solver, with the solver's sub-solver, outside a sweep.
struct sweeper_on {
    loaded L;
    kis::sweeper_t sw;
    explicit sweeper_on(const cnf& f) : L(f) {
        L.s->tiny = kis::tinysat::tinysat_create(*L.s);
        sw.init(*L.s);
    }
    std::uint32_t var(int e) const { return L.lit(e) / 2; }
};

}  // namespace

// Unscheduling keeps the active listed variables; the pass is complete only
// when no listed variable, active or not, still carries the sweep mark.
TEST(KsatSweepSchedule, PassCompleteOnlyWithoutMarkedListedVariables) {
    ksat_env env;
    struct row {
        bool fixed_marked, active_marked;
        bool completed;
    };
    for (const row& r : {row{false, false, true}, row{true, false, false}, row{false, true, false},
                         row{true, true, false}}) {
        sweeper_on S(cnf{3, {{1}, {2, 3}, {-2, -3}}});
        kis::ksat_solver& s = *S.L.s;
        const std::uint32_t fixed = S.var(1), a = S.var(2), b = S.var(3);
        ASSERT_FALSE(s.flags[fixed] & kis::vflag::active);
        for (std::uint32_t v : {fixed, a, b}) S.sw.push_back(v);
        if (r.fixed_marked) s.flags[fixed] |= kis::vflag::sweep;
        if (r.active_marked) s.flags[a] |= kis::vflag::sweep;
        S.sw.unschedule(0, 3);
        EXPECT_EQ(s.sweep_schedule, (std::vector<std::uint32_t>{a, b})) << r.fixed_marked << r.active_marked;
        EXPECT_EQ(S.L.stat(stat_id::sweep_completed), r.completed ? 1u : 0u)
            << r.fixed_marked << r.active_marked;
    }
}

// Walker clauses are numbered binaries first, then large clauses in arena
// order; each literal's watch block lists the walker clauses that contain
// it with a walk value (root-false literals are left out), as plain units.
TEST(KsatWalk, WatchBlocksHoldTheWalkerClauses) {
    ksat_env env;
    env.set("ksat.phase_use", "false");
    loaded L(cnf{7, {{4, 5, 6, 7}, {-4, -5}, {2, 3, -6, 1}, {-1}}});
    kis::ksat_solver& s = *L.s;
    std::vector<std::uint32_t> pairs;
    std::vector<kis::saved_binary> redundant;
    s.separate_binary_watches(&pairs, &redundant);
    s.watching = false;
    kis::walker w;
    s.setup_walker(w, pairs);
    EXPECT_EQ(w.solver, &s);
    ASSERT_EQ(w.clause_refs.size(), 3u);
    EXPECT_TRUE(w.clause_refs[0] & 0x80000000u);
    const kis::clause* c1 = s.ksat_unchecked_dereference_clause(w.clause_refs[1]);
    const kis::clause* c2 = s.ksat_unchecked_dereference_clause(w.clause_refs[2]);
    ASSERT_EQ(c1->size, 4u);
    EXPECT_EQ(c1->lits()[0] / 2, L.lit(4) / 2);
    EXPECT_EQ(c2->size, 4u);
    // All phases false: (-4 -5) true twice, (4 5 6 7) false, (2 3 -6) once.
    EXPECT_EQ(w.counters[0].count, 2);
    EXPECT_EQ(w.counters[1].count, 0);
    EXPECT_EQ(w.counters[2].count, 1);
    EXPECT_EQ(w.unsatisfied, (std::vector<std::uint32_t>{1}));
    auto occurrences = [&](int e) {
        std::vector<std::uint32_t> v;
        for (const kis::watch_unit& u : L.block(e)) {
            EXPECT_EQ(u.flags & kis::watch_unit::flag_mask, 0) << e;
            v.push_back(u.value);
        }
        return v;
    };
    EXPECT_EQ(occurrences(4), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(occurrences(-4), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(occurrences(-6), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(occurrences(1), (std::vector<std::uint32_t>{})) << "false at the root";
    EXPECT_DOUBLE_EQ(w.average_size, (2.0 + 4.0 + 3.0) / 3.0);
    s.release_walker(w);
}
