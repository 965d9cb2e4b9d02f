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
struct loaded : root_solver {
    explicit loaded(const cnf& f) : root_solver(f, false) {}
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

// Substituting x by r: a binary clause (x | r) makes x a root unit and ends
// the walk over x's list; (x | o) becomes (r | o) in both lists; a large
// clause with x and r keeps r once.
TEST(KsatSweepSubstitute, ReplacesTheLiteralInItsOccurrences) {
    ksat_env env;
    sweeper_on S(cnf{6, {{2, 3}, {2, 4, 5}, {2, 1, 6}, {-1, -2}}});
    kis::ksat_solver& s = *S.L.s;
    s.ksat_flush_large_watches();
    s.watching = false;
    s.connect_occurrences();
    const std::uint32_t x = S.L.lit(2), r = S.L.lit(1);
    S.sw.substitute_literal(x, r);
    EXPECT_EQ(S.L.binary(1, 3), 1);
    EXPECT_EQ(S.L.binary(3, 1), 1);
    EXPECT_EQ(S.L.binary(3, 2), 0);
    EXPECT_EQ(S.L.binary(-2, -1), 1) << "the clauses of -2 are left to the substitution of -2";
    bool rewritten = false, merged = false;
    for (kis::clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c)) {
        if (c->garbage()) {
            // (2 1 6) is (1 6) now, a binary clause
            merged = true;
            continue;
        }
        std::vector<std::uint32_t> ls(c->lits(), c->lits() + c->size);
        rewritten = rewritten || ls == std::vector<std::uint32_t>{r, S.L.lit(4), S.L.lit(5)};
    }
    EXPECT_TRUE(rewritten);
    EXPECT_TRUE(merged);
    EXPECT_EQ(S.L.binary(1, 6), 1);
    EXPECT_EQ(S.L.binary(6, 1), 1);
    EXPECT_EQ(s.values[x], 0);
    // (x | r) itself: x is implied.
    sweeper_on T(cnf{3, {{2, 1}, {2, 3, -1}}});
    kis::ksat_solver& t = *T.L.s;
    t.ksat_flush_large_watches();
    t.watching = false;
    t.connect_occurrences();
    T.sw.substitute_literal(T.L.lit(2), T.L.lit(1));
    EXPECT_GT(t.values[T.L.lit(2)], 0);
    EXPECT_EQ(T.L.stat(stat_id::sweep_units), 1u);
}

// ---- definition extraction -------------------------------------------------------------

namespace {

// The solver as elimination leaves it for the definition finder: occurrence
// lists, irredundant binaries, a sub-solver.
struct defining {
    loaded L;
    explicit defining(const cnf& f) : L(f) {
        kis::ksat_solver& s = *L.s;
        s.tiny = kis::tinysat::tinysat_create(s);
        std::vector<kis::saved_binary> redundant;
        s.separate_binary_watches(nullptr, &redundant);
        s.watching = false;
        s.connect_occurrences();
    }
};

}  // namespace

TEST(KsatDefinition, GateListsUnitsAndCounters) {
    struct row {
        const char* name;
        cnf f;
        bool debug;
        bool found;
        std::size_t side0, side1;  // gate clauses
        int unit;                  // external literal fixed, 0 none
    };
    const std::vector<row> rows = {
        {"xor", cnf{3, {{-1, 2, 3}, {-1, -2, -3}, {1, -2, 3}, {1, 2, -3}}}, false, true, 2, 2, 0},
        {"satisfiable", cnf{5, {{1, 2, 3}, {-1, 4, 5}}}, false, false, 0, 0, 0},
        // (1 2) (1 -2): the pivot's own side refutes itself, 1 is implied
        {"one-sided", cnf{3, {{1, 2}, {1, -2}, {-1, 3, 2}}}, false, true, 2, 0, 1},
        // (-1 2) (-1 -2): only the negated side, -1 is implied
        {"negated side", cnf{3, {{-1, 2}, {-1, -2}, {1, 3, 2}}}, false, true, 0, 2, -1},
        // with debug mode but no proof the replay does nothing: no unit
        {"one-sided debug", cnf{3, {{1, 2}, {1, -2}, {-1, 3, 2}}}, true, true, 2, 0, 0},
    };
    for (const row& r : rows) {
        ksat_env env;
        if (r.debug) env.set("ksat.debug_mode_use", "true");
        defining D(r.f);
        kis::ksat_solver& s = *D.L.s;
        const bool found = s.find_definition(D.L.lit(1));
        EXPECT_EQ(found, r.found) << r.name;
        EXPECT_EQ(D.L.stat(stat_id::definitions_checked), 1u) << r.name;
        EXPECT_EQ(D.L.stat(stat_id::definits_extracted), r.found ? 1u : 0u) << r.name;
        EXPECT_EQ(s.gate_lists[0].size(), r.side0) << r.name;
        EXPECT_EQ(s.gate_lists[1].size(), r.side1) << r.name;
        EXPECT_EQ(s.gates_need_resolving, r.found) << r.name;
        EXPECT_EQ(D.L.stat(stat_id::definition_units), r.found && (r.side0 == 0 || r.side1 == 0) ? 1u : 0u)
            << r.name;
        EXPECT_EQ(s.values[D.L.lit(1)], r.unit) << r.name;
        EXPECT_TRUE(s.analyzed.empty()) << r.name;
    }
}
