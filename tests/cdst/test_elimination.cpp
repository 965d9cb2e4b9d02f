// Bounded variable elimination with gates, model extension through the
// extension stack, restoring clauses for incremental use.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/inprocess/elim.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"
#include "tests/cdst/cnf_oracle.h"
#include "tests/cdst/elim_workspace.h"
#include "tests/cdst/proof_test_util.h"
#include "tests/cdst/traced_load.h"

namespace {

using namespace cdst_test;

// Options that make elimination run: during preprocessing, and often during search.
cdst::options elim_options(bool inprocess, bool block = false, bool cover = false) {
    cdst::options o = cdst::options::defaults();
    o.block_use = block;
    o.cover_use = cover;
    o.elim_use = true;
    o.inprocessing = inprocess;
    o.elim_interval = 1;
    o.probe_use = false;
    o.lucky = false;
    o.walk_use = false;
    return o;
}

// out = AND(a, b)
void add_and(clause_list& cls, int out, int a, int b) {
    cls.push_back({-out, a});
    cls.push_back({-out, b});
    cls.push_back({out, -a, -b});
}

TEST(CdstElim, RandomFormulasPreprocessedAndInprocessed) {
    struct row {
        int n, m, k;
        bool inprocess, block, cover;
    };
    const row rows[] = {{14, 60, 3, false, false, false}, {16, 68, 3, true, true, true},
                        {40, 170, 3, true, false, true},  {60, 255, 3, false, true, false},
                        {30, 240, 4, true, false, false}, {12, 30, 2, true, true, false},
                        {40, 120, 3, false, true, true},  {18, 40, 2, false, true, true},
                        {16, 50, 3, false, false, true}};
    int sat = 0, unsat = 0;
    std::int64_t eliminated = 0;
    for (const row& r : rows)
        for (std::uint32_t seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE(testing::Message() << "n=" << r.n << " m=" << r.m << " seed=" << seed);
            const formula f = random_ksat(r.n, r.m, r.k, seed * 7919 + std::uint32_t(r.n));
            cdst::cd_solver s(elim_options(r.inprocess, r.block, r.cover));
        s.init();
            s.limit("preprocessing", 2);
            load(s, f);
            const int res = solve_checked(s, f);
            (res == 10 ? sat : unsat)++;
            eliminated += s.internal->estats.eliminated;
        }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    EXPECT_GT(eliminated, 0);
}

TEST(CdstElim, StructuredFamilies) {
    const formula fs[] = {pigeonhole(5), parity_chains(10, true, 3), parity_chains(10, false, 4),
                          implication_chain(30, false), implication_chain(30, true)};
    for (const formula& f : fs) {
        cdst::cd_solver s(elim_options(true));
        s.init();
        s.limit("preprocessing", 3);
        load(s, f);
        solve_checked(s, f);
    }
}

// A chain of AND gates g_1 = x_1, g_i = AND(g_{i-1}, x_i) whose output or x_3
// must hold. With the inputs frozen by assumptions, every gate output is
// eliminated by substitution, and the extended model still satisfies all.
TEST(CdstElim, AndGateChainIsEliminated) {
    const int n = 20;
    formula f{2 * n, {{-(n + 1), 1}, {n + 1, -1}}};
    for (int i = 2; i <= n; i++) add_and(f.clauses, n + i, n + i - 1, i);
    f.clauses.push_back({2 * n, 3});
    std::vector<int> inputs;
    for (int i = 1; i <= n; i++) inputs.push_back(i);
    cdst::cd_solver s(elim_options(false));
    s.init();
    s.limit("preprocessing", 1);
    load(s, f);
    EXPECT_EQ(solve_checked(s, f, inputs), 10);
    EXPECT_GT(s.internal->estats.ands, 0);
    EXPECT_GT(s.internal->estats.substituted, 0);
    EXPECT_GE(s.internal->estats.eliminated_current, n - 1);
    EXPECT_FALSE(s.external->extension_stack.empty());
    inputs[2] = -3;  // now the output itself must hold: unsatisfiable
    EXPECT_EQ(solve_checked(s, f, inputs), 20);
    EXPECT_EQ(solve_checked(s, f), 10);
}

// Each gate kind is found on its own defining clauses plus a few users; all
// variables but the pivot 1 are frozen by assumptions (every sign pattern).
TEST(CdstElim, GateKinds) {
    struct row {
        const char* name;
        clause_list gate;
        std::int64_t cdst::elim_statistics::*counter;
    };
    const row rows[] = {
        {"equivalence", {{1, -2}, {-1, 2}}, &cdst::elim_statistics::equivalences},
        {"and", {{-1, 2, 3}, {1, -2}, {1, -3}}, &cdst::elim_statistics::ands},
        {"ite", {{1, 2, 3}, {1, -2, 4}, {-1, 2, -3}, {-1, -2, -4}}, &cdst::elim_statistics::ites},
        {"xor", {{1, 2, 3}, {1, -2, -3}, {-1, 2, -3}, {-1, -2, 3}}, &cdst::elim_statistics::xors},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        formula f{6, r.gate};
        f.clauses.push_back({1, 5, 6});
        f.clauses.push_back({-1, -5, 6});
        f.clauses.push_back({1, -6, 5});
        f.clauses.push_back({-1, 6, -5});
        cdst::options o = elim_options(false);
        o.elim_bound_min = 8;
        o.vivify = false;  // vivification would shorten the gate clauses before elimination sees them
        std::int64_t found = 0, eliminated = 0;
        for (int mask = 0; mask < 32; mask++) {
            std::vector<int> frozen;
            for (int v = 2; v <= 6; v++) frozen.push_back(mask >> (v - 2) & 1 ? v : -v);
            cdst::cd_solver s(o);
            s.init();
            s.limit("preprocessing", 1);
            load(s, f);
            solve_checked(s, f, frozen);
            found += s.internal->estats.*(r.counter);
            eliminated += s.internal->estats.substituted;
        }
        EXPECT_GT(found, 0);
        EXPECT_GT(eliminated, 0);
    }
}

// After a solve that eliminated variables, new clauses and assumptions on
// those variables bring back what is needed; every answer matches brute force.
TEST(CdstElim, IncrementalUseRestoresClauses) {
    std::mt19937 g(11);
    for (std::uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(14, 48, 3, seed);
        cdst::cd_solver s(elim_options(seed % 2 == 0, seed % 3 != 0, seed % 4 < 2));
        s.init();
        s.limit("preprocessing", 2);
        load(s, f);
        solve_checked(s, f);
        for (int step = 0; step < 6; step++) {
            std::vector<int> elim;
            for (int v = 1; v <= f.vars; v++)
                if (s.internal->status[std::size_t(s.external->e2i[std::size_t(v)])] == cdst::k_status_eliminated)
                    elim.push_back(v);
            const int v = elim.empty() ? int(g() % 14) + 1 : elim[g() % elim.size()];
            const int lit = g() & 1 ? v : -v;
            if (step % 2 == 0) {
                std::vector<int> c{lit, int(g() % 14) + 1};
                if (std::abs(c[1]) == v) c.pop_back();
                for (int l : c) s.add(l);
                s.add(0);
                f.clauses.push_back(c);
                s.limit("preprocessing", 1);
                solve_checked(s, f);
            } else {
                s.limit("preprocessing", 1);
                solve_checked(s, f, {lit});
            }
        }
    }
}

TEST(CdstElim, RestoreAllAndFlush) {
    const formula f = random_ksat(16, 50, 3, 5);
    for (std::int64_t all : {0, 1, 2})
        for (bool flush : {false, true}) {
            SCOPED_TRACE(testing::Message() << "restore_all=" << all << " flush=" << flush);
            cdst::options o = elim_options(false);
            o.restore_all = all;
            o.restore_flush = flush;
            cdst::cd_solver s(o);
        s.init();
            s.limit("preprocessing", 2);
            load(s, f);
            solve_checked(s, f);
            ASSERT_GT(s.internal->estats.eliminated, 0);
            s.limit("preprocessing", 0);
            solve_checked(s, f);
            if (all == 2) {
                EXPECT_TRUE(s.external->extension_stack.empty());
                EXPECT_EQ(s.internal->estats.eliminated_current, 0);
            }
            // Only a tainting literal restores with restore_all below 2.
            if (all < 2) {
                EXPECT_EQ(s.internal->estats.restore_calls, 0);
            }
        }
}

TEST(CdstElim, PureVariableGoesToTheStackWithoutResolvents) {
    formula f{4, {{1, 2}, {1, 3}, {1, -4}, {-2, -3}, {3, 4}, {-3, -4, 2}}};
    cdst::cd_solver s(elim_options(false));
        s.init();
    s.limit("preprocessing", 1);
    load(s, f);
    EXPECT_EQ(solve_checked(s, f), 10);
    EXPECT_EQ(s.internal->status[std::size_t(s.external->e2i[1])], cdst::k_status_eliminated);
    // Assuming the pure literal's negation brings its clauses back.
    EXPECT_EQ(solve_checked(s, f, {-1}), brute_force_sat(f, {-1}) ? 10 : 20);
    EXPECT_NE(s.internal->status[std::size_t(s.external->e2i[1])], cdst::k_status_eliminated);
}

}  // namespace

// With the internal proof checkers on, every resolvent, strengthened clause,
// unit and deletion of elimination passes them (DRAT-style and with chains).
TEST(CdstElim, ProofCheckersAcceptElimination) {
    const formula fs[] = {random_ksat(40, 150, 3, 21), random_ksat(30, 135, 3, 22), pigeonhole(5),
                          parity_chains(9, false, 5), parity_chains(9, true, 6)};
    std::int64_t eliminated = 0;
    for (bool lrat : {false, true})
        for (bool inprocess : {false, true})
            for (const formula& f : fs) {
                SCOPED_TRACE(testing::Message() << "lrat=" << lrat << " inprocess=" << inprocess << " vars=" << f.vars);
                cdst::options o = elim_options(inprocess, inprocess, !inprocess);
                o.instantiate = lrat;
                o.lrat_use = lrat;
                eliminated += solve_under_checkers(o, f, 2)->internal->estats.eliminated;
            }
    EXPECT_GT(eliminated, 0);
}

// Blocked and pure clauses leave with their witness: (1 | 2) is blocked on 1
// by (-1 | -2); 4 is pure. Assumptions and new clauses bring them back.
TEST(CdstElim, BlockedAndPureClauses) {
    formula f{5, {{1, 2}, {-1, -2}, {2, 3, 4}, {-3, 4, 5}, {-2, -3}, {3, -5}, {-5, 2, 1}}};
    cdst::options o = elim_options(false, true);
    o.elim_use = true;
    o.elim_bound_min = -1;  // with no occurrence room either, variable elimination does nothing
    o.elim_occur_limit = 0;
    o.check_internal = o.check_proof = true;
    cdst::cd_solver s(o);
    s.init();
    s.limit("preprocessing", 1);
    load(s, f);
    EXPECT_EQ(solve_checked(s, f), 10);
    EXPECT_GT(s.internal->estats.blocked + s.internal->estats.pured_clauses, 0);
    EXPECT_EQ(s.internal->estats.eliminated, 0);
    for (int a : {-4, 1, -1, 2, -2, 3, 5, -5}) solve_checked(s, f, {a});
    s.add(-4), s.add(-2), s.add(0);
    f.clauses.push_back({-4, -2});
    solve_checked(s, f);
    s.add(-1), s.add(0);
    f.clauses.push_back({-1});
    const int res = solve_checked(s, f);
    EXPECT_EQ(cdst::finish_proof(*s.internal, res), res);
}

// The formula written after a variable was reused holds its restored clauses:
// it is equisatisfiable with everything added so far (minisat as the judge).
TEST(CdstElim, WrittenFormulaRestoresReusedVariables) {
    int reused = 0;
    for (std::uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(16, 56, 3, 100 + seed);
        cdst::options o = elim_options(false);
        o.vivify = false;  // keeps these small formulas for elimination
        cdst::cd_solver s(o);
        s.init();
        s.limit("preprocessing", 2);
        load(s, f);
        solve_checked(s, f);
        int v = 0;
        for (int x = 1; x <= f.vars && !v; x++)
            if (s.internal->status[std::size_t(s.external->e2i[std::size_t(x)])] == cdst::k_status_eliminated) v = x;
        if (!v) continue;
        reused++;
        const std::vector<int> c{seed % 2 ? v : -v, 1 + int(seed % 16)};
        for (int l : c) s.add(l);
        s.add(0);
        f.clauses.push_back(c);
        const std::string path = tmp_path("inpro2_written.cnf");
        ASSERT_TRUE(s.write_dimacs(path, f.vars));
        // minisat's result file goes to the scratch folder, as every peer's output does.
        const std::string result = tmp_path("inpro2_written.result");
        const std::string cmd = "/usr/bin/minisat -verb=0 " + path + " " + result + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        std::remove(path.c_str());
        std::remove(result.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), minisat_status(f));
        EXPECT_TRUE(s.external->restore_marks.empty());
        EXPECT_GT(s.internal->estats.restored_clauses, 0);
    }
    EXPECT_GT(reused, 0);
}

// Covered clause elimination: (1 | 2 | 4) is an asymmetric tautology beside
// (1 | 5) and (-5 | 2) and goes without a record; covered removals leave
// records that repair the model. Variable elimination, subsumption and
// vivification are held back to let covering act.
TEST(CdstElim, CoveredClauses) {
    cdst::options o = elim_options(false, false, true);
    o.elim_bound_min = -1;
    o.elim_occur_limit = 0;
    o.subsume = false;
    o.vivify = false;
    formula small{5, {{1, 2, 4}, {1, 5}, {-5, 2}, {-1, 3}, {-2, -3}, {-4, 3, 1}, {4, -1, -3}}};
    o.check_internal = o.check_proof = true;
    cdst::cd_solver s(o);
    s.init();
    s.limit("preprocessing", 1);
    load(s, small);
    EXPECT_EQ(solve_checked(s, small), 10);
    EXPECT_GT(s.internal->estats.asymmetric, 0);
    EXPECT_EQ(cdst::finish_proof(*s.internal, 10), 10);
    std::int64_t covered = 0;
    for (std::uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(15, 40 + int(seed), 3, 300 + seed);
        cdst::cd_solver t(o);
        t.init();
        t.limit("preprocessing", 1);
        load(t, f);
        solve_checked(t, f);
        covered += t.internal->estats.covered_blocked;
        for (int a : {1, -2, 3}) solve_checked(t, f, {a});
    }
    EXPECT_GT(covered, 0);
}

// Instantiation: in (1 | 2 | 3) beside (-1 | 4) and (-4 | 2 | 3), assuming 1,
// -2 and -3 conflicts, so the clause loses 1. Random formulas keep answers.
TEST(CdstElim, InstantiationRemovesLiterals) {
    cdst::options o = elim_options(false);
    o.instantiate = true;
    o.elim_bound_min = -1;
    o.elim_occur_limit = 0;
    o.subsume = false;
    o.vivify = false;
    formula f{6, {{1, 2, 3}, {-1, 4}, {-4, 2, 3}, {-2, 5, 6}, {-3, -5}, {-6, 1, -2}, {2, -3, 6}}};
    o.check_internal = o.check_proof = true;
    cdst::cd_solver s(o);
    s.init();
    s.limit("preprocessing", 1);
    load(s, f);
    EXPECT_EQ(solve_checked(s, f), 10);
    EXPECT_GT(s.internal->estats.instantiated, 0);
    for (int a : {-2, 3, -5, 6}) solve_checked(s, f, {a});
    EXPECT_EQ(cdst::finish_proof(*s.internal, 10), 10);
    o = elim_options(true);
    o.instantiate = true;
    o.instant_occur_limit = 3;
    for (std::uint32_t seed = 1; seed <= 12; seed++) {
        const formula g = random_ksat(18, 60 + 2 * int(seed), 3, 700 + seed);
        cdst::cd_solver t(o);
        t.init();
        t.limit("preprocessing", 2);
        load(t, g);
        solve_checked(t, g);
    }
}

// Compaction after elimination drops the removed variables' slots: models
// stay right, assumptions made before a compaction keep holding after it,
// reusing a dropped variable (new clause or assumption) brings it back under
// a fresh internal index, and the proof checkers find nothing to object to.
TEST(CdstElim, CompactionKeepsModelsAndReuse) {
    std::int64_t compactions = 0;
    for (std::uint32_t seed = 1; seed <= 24; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(50, 185, 3, 900 + seed);
        std::mt19937 h(seed);
        for (int i = 0; i < 12; i++) {
            const int out = 51 + i, a = 1 + int(h() % 50), b = 1 + int(h() % 50);
            if (a != b) add_and(f.clauses, out, a, b);
        }
        f.vars = 62;
        cdst::options o = elim_options(true);
        o.compact_min = 1;
        o.compact_int = 1;
        o.compact_limit = 0;
        o.check_internal = o.check_proof = o.lrat_use = o.check_witness = true;
        o.block_use = seed % 2;
        o.cover_use = seed % 3 == 0;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        const int res = solve_checked(s, f);
        if (res == 10) compactions += s.internal->estats.compactions;
        EXPECT_LE(s.internal->max_var, f.vars);
        {
            // the kept counts agree with the status bytes
            std::int64_t active = 0, fixed = 0;
            for (int v = 1; v <= s.internal->max_var; v++) {
                active += s.internal->status[std::size_t(v)] == 1;
                fixed += s.internal->status[std::size_t(v)] == 2;
            }
            EXPECT_EQ(s.internal->active_variables(), active);
            EXPECT_EQ(s.internal->fixed_count, fixed);
            EXPECT_EQ(s.internal->inactive_variables(), s.internal->max_var - active - fixed);
        }
        std::mt19937 g(seed);
        for (int step = 0; step < 10; step++) {
            const int v = 1 + int(g() % unsigned(f.vars));
            if (step % 2) {
                solve_checked(s, f, {g() & 1 ? v : -v});
            } else {
                const std::vector<int> c{g() & 1 ? v : -v, 1 + int(g() % unsigned(f.vars))};
                for (int l : c) s.add(l);
                s.add(0);
                f.clauses.push_back(c);
                solve_checked(s, f);
            }
        }
        const int last = solve_checked(s, f);
        EXPECT_EQ(cdst::finish_proof(*s.internal, last), last);
    }
    EXPECT_GT(compactions, 0);
}

// Probes still to try survive a compaction in the new numbering: unused
// variables 1..5 lose their slots, so 7 and -9 become 2 and -4 and the
// dropped 3 leaves the list.
TEST(CdstElim, CompactionRenumbersProbeCandidates) {
    formula f{10, {{6, 7, -8}, {-6, 9, 10}, {7, -9, 8}, {-7, -10, 6}}};
    cdst::options o = elim_options(false);
    o.elim_use = false;
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_EQ(in.max_var, 10);
    in.simp.probe_candidates = {3, 7, -9};
    in.compact_variables();
    ASSERT_EQ(in.max_var, 5);
    EXPECT_EQ(in.simp.probe_candidates, (std::vector<int>{2, -4}));
    for (int l : in.simp.probe_candidates) EXPECT_LE(std::abs(l), in.max_var);
    in.probe_round(false);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

namespace {

// Internal literal of external literal e.
int internal_lit(cdst::InternalState& in, int e) {
    for (int v = 1; v <= in.max_var; v++)
        if (in.i2e[std::size_t(v)] == std::abs(e)) return e < 0 ? -v : v;
    return 0;
}

// The live irredundant clause with exactly these external literals (in order).
cdst::cref find_clause(cdst::InternalState& in, const std::vector<int>& lits) {
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage() || c->size != lits.size()) continue;
        bool same = true;
        for (std::uint32_t k = 0; k < c->size && same; k++) same = c->lits()[k] == internal_lit(in, lits[k]);
        if (same) return r;
    }
    return cdst::k_no_reason;
}


bool listed(const std::vector<cdst::cref>& list, cdst::cref r) {
    return std::find(list.begin(), list.end(), r) != list.end();
}

}  // namespace

// Backward strengthening by c = (1 2 5) with 5 and 6 false at the root:
// d = (-1 2 3 4 6) loses -1 in its own record, keeping
// its false literal 6. Only -1 leaves its occurrence list and count, only
// variable 1 is scheduled and marked for elimination again, d waits for
// backward subsumption, no clause is added, and the proof step is d without
// -1 under a new id with the chain: the unit of -5 (c's false literal that d
// lacks), d, then c.
TEST(CdstElim, BackwardStrengtheningRemovesTheLiteralInPlace) {
    for (const bool lrat : {false, true}) {
        SCOPED_TRACE(testing::Message() << "lrat=" << lrat);
        const formula f{7, {{1, 2, 5}, {-1, 2, 3, 4, 6}, {1, 3, 4}, {1, -3, 7}, {1, 4, -7}, {-5}, {-6}}};
        cdst::options o = elim_options(false);
        o.check_internal = o.check_proof = true;
        o.lrat_use = lrat;
        cdst::cd_solver s(o);
        s.init();
        auto mem = std::make_shared<proof_test::memory_file>();
        load_traced(s, f, mem, lrat);
        cdst::InternalState& in = *s.internal;
        const cdst::cref c = find_clause(in, {1, 2, 5}), d = find_clause(in, {-1, 2, 3, 4, 6});
        ASSERT_NE(c, cdst::k_no_reason);
        ASSERT_NE(d, cdst::k_no_reason);
        const std::int32_t old_id = in.cl(d)->id;
        in.elim_cand.assign(std::size_t(in.max_var) + 1, 0);
        in.estats.block_cand.assign(2 * (std::size_t(in.max_var) + 1), 0);
        const std::int64_t added = in.stats.irredundant_added, literals = in.stats.irredundant_literals;
        {
            cdst::ElimWorkspace ws(in);
            connect_workspace(ws, in);
            const std::vector<std::int64_t> counts = ws.counts;
            const int x1 = internal_lit(in, 1);
            ws.backward_check_clause(c);
            EXPECT_EQ(in.estats.backward_strengthened, 1);
            EXPECT_EQ(in.estats.backward_subsumed, 0);
            EXPECT_EQ(in.stats.irredundant_added, added);
            EXPECT_EQ(in.stats.irredundant_literals, literals - 1);
            ASSERT_FALSE(in.cl(d)->garbage());
            EXPECT_EQ(find_clause(in, {2, 3, 4, 6}), d);
            EXPECT_NE(in.cl(d)->id, old_id);
            EXPECT_FALSE(listed(ws.occs[cdst::vlit(-x1)], d));
            for (int e : {2, 3, 4}) EXPECT_TRUE(listed(ws.occs[cdst::vlit(internal_lit(in, e))], d)) << e;
            // block marks: x1 for the removed -x1, and d's own literals as
            // those of a changed irredundant clause
            std::vector<int> marked = {x1};
            for (int e : {2, 3, 4, 6}) marked.push_back(internal_lit(in, e));
            for (int v = 1; v <= in.max_var; v++)
                for (int l : {v, -v}) {
                    EXPECT_EQ(ws.counts[cdst::vlit(l)], counts[cdst::vlit(l)] - (l == -x1)) << l;
                    const bool expected = std::find(marked.begin(), marked.end(), l) != marked.end();
                    EXPECT_EQ(in.estats.block_cand[cdst::vlit(l)], expected) << l;
                }
            for (int v = 1; v <= in.max_var; v++) {
                EXPECT_EQ(ws.in_schedule(v), v == std::abs(x1)) << v;
                EXPECT_EQ(in.elim_cand[std::size_t(v)], v == std::abs(x1)) << v;
            }
            ASSERT_EQ(ws.backward.size(), 1u);
            EXPECT_EQ(ws.backward.front(), d);
            EXPECT_TRUE(cdst::ElimWorkspace::is_enqueued(in.cl(d)));
        }
        EXPECT_FALSE(cdst::ElimWorkspace::is_enqueued(in.cl(d)));
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->failures(), 0u);
        if (lrat) {
            // "<id> 2 3 4 6 0 <unit of -5> <old d> <c> 0", then the deletion of the old d
            const std::string want = " 2 3 4 6 0 6 " + std::to_string(old_id) + " " +
                                     std::to_string(in.cl(c)->id) + " 0\n";
            EXPECT_NE(mem->data.find(want), std::string::npos) << mem->data;
            EXPECT_EQ(p->builder_chains, 0u);
            bool empty = false;
            EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
        }
        in.connect_watches();
        EXPECT_EQ(cdst::finish_proof(in, s.solve()), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

namespace {

// Implications x_1 -> x_2 -> ... -> x_n with (x_1 | x_n) and (-x_n | -x_1),
// so x_1 is false and x_n true, and with `contradict` also (-x_n | x_1)
// (unsatisfiable). Eliminating an inner variable retires two binary clauses
// and adds one.
formula long_chain(int n, bool contradict) {
    formula f{n, {}};
    for (int i = 1; i < n; i++) f.clauses.push_back({-i, i + 1});
    f.clauses.push_back({1, n});
    f.clauses.push_back({-n, -1});
    if (contradict) f.clauses.push_back({-n, 1});
    return f;
}

}  // namespace

// The subsumption counters of elimination: a pair whose antecedents both
// reduce to the resolvent strengthens one and retires the other (a double
// subsumption, a subsumed clause, an on-the-fly strengthening); a clause
// subsumed by a new clause in backward subsumption counts as subsumed too.
TEST(CdstElim, SubsumedAndStrengthenedClausesAreCounted) {
    {
        const formula f{4, {{1, 2, 3}, {-1, 2, 3}, {2, 4}, {-2, -4}}};
        cdst::cd_solver s(elim_options(false));
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        const cdst::cref c = find_clause(in, {1, 2, 3}), d = find_clause(in, {-1, 2, 3});
        ASSERT_NE(c, cdst::k_no_reason);
        ASSERT_NE(d, cdst::k_no_reason);
        const cdst::statistics before = in.stats;
        cdst::ElimWorkspace ws(in);
        connect_workspace(ws, in);
        EXPECT_FALSE(ws.resolve_pair(c, internal_lit(in, 1), d, false));
        EXPECT_EQ(in.estats.double_subsumed, 1);
        EXPECT_EQ(in.estats.strengthened, 1);
        EXPECT_EQ(in.stats.subsumed, before.subsumed + 1);
        EXPECT_EQ(in.stats.strengthened, before.strengthened + 1);
        EXPECT_TRUE(in.cl(c)->garbage());
        EXPECT_TRUE(in.cl(d)->garbage());
        EXPECT_NE(find_clause(in, {2, 3}), cdst::k_no_reason);
    }
    {
        const formula f{5, {{1, 2}, {1, 2, 3, 4}, {-1, 5}, {-2, -5}}};
        cdst::cd_solver s(elim_options(false));
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        const cdst::cref c = find_clause(in, {1, 2}), d = find_clause(in, {1, 2, 3, 4});
        ASSERT_NE(c, cdst::k_no_reason);
        ASSERT_NE(d, cdst::k_no_reason);
        const std::int64_t subsumed = in.stats.subsumed;
        cdst::ElimWorkspace ws(in);
        connect_workspace(ws, in);
        ws.backward_check_clause(c);
        EXPECT_TRUE(in.cl(d)->garbage());
        EXPECT_FALSE(in.cl(c)->garbage());
        EXPECT_EQ(in.estats.backward_subsumed, 1);
        EXPECT_EQ(in.stats.subsumed, subsumed + 1);
    }
}

// Backward subsumption finding a unit: c = (1 2) and d = (-1 2 3) with 3
// false at the root imply 2 (2 has the shorter occurrence list, so d is
// met). Its chain lists the units of d's false literals before c's, then d,
// then c.
TEST(CdstElim, BackwardUnitChainListsTheStrengthenedClauseFirst) {
    const formula f{4, {{1, 2}, {-1, 2, 3}, {-3}, {1, 4}, {1, -4}}};
    cdst::options o = elim_options(false);
    o.check_internal = o.check_proof = true;
    o.lrat_use = true;
    cdst::cd_solver s(o);
    s.init();
    auto mem = std::make_shared<proof_test::memory_file>();
    load_traced(s, f, mem, true);
    cdst::InternalState& in = *s.internal;
    const cdst::cref c = find_clause(in, {1, 2});
    ASSERT_NE(c, cdst::k_no_reason);
    {
        cdst::ElimWorkspace ws(in);
        connect_workspace(ws, in);
        ws.backward_check_clause(c);
    }
    EXPECT_GT(in.vals[internal_lit(in, 2)], 0);
    EXPECT_NE(mem->data.find(" 2 0 3 2 1 0\n"), std::string::npos) << mem->data;
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
    in.connect_watches();
    EXPECT_EQ(cdst::finish_proof(in, s.solve()), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

// Garbage collection inside an elimination round: with
// about 2 x 500000 irredundant literals the round's limit is 2/3 of them plus
// 2^20, which the retired chain clauses pass before the chain is gone. The
// round collects, goes on with its occurrence lists pointing into the new
// arena, and eliminates the whole chain; the model extends right and the
// unsatisfiable variant has a checked proof.
TEST(CdstElim, GarbageIsCollectedInsideTheRound) {
    const int n = 500000;
    for (const bool contradict : {false, true}) {
        SCOPED_TRACE(testing::Message() << "contradict=" << contradict);
        const formula f = long_chain(n, contradict);
        cdst::options o = elim_options(false);
        o.elim_limited = false;
        o.lrat_use = contradict;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size()));
        s.limit("preprocessing", 1);
        // the unsatisfiable variant writes its LRAT proof (the internal
        // checkers would take minutes on a formula of this size)
        auto mem = std::make_shared<proof_test::memory_file>();
        if (contradict) {
            auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, true, false, false);
            cdst::connect_tracer(*s.internal, t);
            t->set_first_id(unsigned(f.clauses.size()));
        }
        load(s, f);
        const int res = s.solve();
        cdst::InternalState& in = *s.internal;
        EXPECT_GE(in.estats.collections, 1);
        if (contradict) {
            EXPECT_EQ(res, 20);
            EXPECT_EQ(cdst::finish_proof(in, res), 20);
            bool empty = false;
            EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
            EXPECT_TRUE(empty);
        } else {
            ASSERT_EQ(res, 10);
            EXPECT_GE(in.estats.eliminated, n - 2);
            EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
            EXPECT_EQ(s.val(1), -1);
        }
    }
}

namespace {

// The clauses of an occurrence list as external literal lists.
std::vector<std::vector<int>> listed_clauses(cdst::InternalState& in, const std::vector<cdst::cref>& list) {
    std::vector<std::vector<int>> out;
    for (cdst::cref r : list) out.push_back(external_literals(in, r));
    return out;
}

}  // namespace

// The collection inside a round keeps the occurrence lists valid: after it
// every list holds, in its order, the new references of its live clauses;
// a clause made satisfied by a unit leaves the lists and the counts, one
// with the unit's negation loses that literal, a retired clause is gone, the
// backward queue follows its clause, and the counts are the live ones. Two
// collections in a row cover the first collection and a copying one.
TEST(CdstElim, CollectionInsideTheRoundKeepsTheOccurrenceLists) {
    // the unit 6 comes last: (1 -2 5 6) is satisfied and (-6 7 -8) has a
    // false literal, but the round's lists and counts still have both
    const formula f{8,
                    {{1, 2, 3}, {-1, 2, 4}, {1, -2, 5, 6}, {3, 4, 5}, {-3, -4, 7}, {2, -5, 8}, {-6, 7, -8}, {1, 4, -7, 8},
                     {6}}};
    cdst::options o = elim_options(false);
    o.check_internal = o.check_proof = true;
    cdst::cd_solver s(o);
    s.init();
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    load(s, f);
    cdst::InternalState& in = *s.internal;
    {
        cdst::ElimWorkspace ws(in);
        connect_workspace(ws, in);
        // retire (3 4 5)
        const cdst::cref gone = find_clause(in, {3, 4, 5});
        ws.note_removed_clause(gone, 0);
        in.mark_garbage(gone);
        const cdst::cref queued = find_clause(in, {2, -5, 8});
        ws.enqueue_backward(queued);
        std::vector<std::vector<std::vector<int>>> want(ws.occs.size());
        for (std::size_t i = 0; i < ws.occs.size(); i++) {
            for (const std::vector<int>& c : listed_clauses(in, ws.occs[i])) {
                if (c == std::vector<int>{3, 4, 5} || c == std::vector<int>{1, -2, 5, 6}) continue;
                std::vector<int> kept;
                for (int l : c)
                    if (l != -6) kept.push_back(l);
                want[i].push_back(kept);
            }
        }
        for (int round = 1; round <= 2; round++) {
            SCOPED_TRACE(testing::Message() << "collection " << round);
            const std::int64_t collections = in.stats.collections;
            ws.collect_garbage();
            EXPECT_EQ(in.stats.collections, collections + 1);
            EXPECT_EQ(in.estats.collections, round);
            EXPECT_EQ(in.stats.garbage_literals, 0);
            std::vector<std::int64_t> counts(ws.counts.size(), 0);
            for (cdst::cref r : in.clauses) {
                const cdst::Clause* c = in.cl(r);
                if (c->garbage() || c->redundant()) continue;
                for (std::uint32_t k = 0; k < c->size; k++)
                    if (in.active(std::abs(c->lits()[k]))) counts[cdst::vlit(c->lits()[k])]++;
            }
            for (int v = 1; v <= in.max_var; v++)
                for (int l : {v, -v}) {
                    if (!in.active(v)) continue;
                    const std::size_t i = cdst::vlit(l);
                    EXPECT_EQ(ws.counts[i], counts[i]) << l;
                    for (cdst::cref r : ws.occs[i]) {
                        ASSERT_LT(std::size_t(r), in.arena.size()) << l;
                        EXPECT_TRUE(listed(in.clauses, r)) << l;
                    }
                    EXPECT_EQ(listed_clauses(in, ws.occs[i]), want[i]) << l;
                }
            ASSERT_EQ(ws.backward.size(), 1u);
            EXPECT_EQ(listed_clauses(in, {ws.backward.front()}), (std::vector<std::vector<int>>{{2, -5, 8}}));
            EXPECT_TRUE(cdst::ElimWorkspace::is_enqueued(in.cl(ws.backward.front())));
        }
    }
    in.connect_watches();
    const int res = s.solve();
    EXPECT_EQ(cdst::finish_proof(in, res), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

namespace {

// A random 3-SAT base with, for many clauses, a longer copy (superset) or a
// longer copy with one literal negated, so that resolvents subsume and
// strengthen other clauses backwards.
formula with_long_variants(int n, int m, std::uint32_t seed) {
    formula f = random_ksat(n, m, 3, seed);
    std::mt19937 g(seed);
    const std::size_t base = f.clauses.size();
    for (std::size_t i = 0; i < base; i++) {
        std::vector<int> c = f.clauses[i];
        const unsigned kind = g() % 4;
        if (kind == 0) continue;
        if (kind == 1) c[g() % c.size()] *= -1;
        for (int extra = 1 + int(g() % 8); extra > 0; extra--) {
            const int v = 1 + int(g() % unsigned(n));
            bool dup = false;
            for (int l : c) dup |= std::abs(l) == v;
            if (!dup) c.push_back(g() & 1 ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}

}  // namespace

// Whole elimination phases with in-place backward strengthening under the
// proof checkers, with and without chains: every step passes and the
// answers and models are right.
TEST(CdstElim, BackwardStrengtheningUnderTheCheckers) {
    std::int64_t strengthened = 0;
    for (const bool lrat : {false, true})
        for (std::uint32_t seed = 1; seed <= 8; seed++) {
            SCOPED_TRACE(testing::Message() << "lrat=" << lrat << " seed=" << seed);
            const formula f = with_long_variants(40, 150 + 5 * int(seed), 4100 + seed);
            cdst::options o = elim_options(seed % 2 == 0);
            o.lrat_use = lrat;
            o.elim_bound_min = 8;
            o.subsume = false;  // leave the strengthening to elimination
            strengthened += solve_under_checkers(o, f, 2)->internal->estats.backward_strengthened;
        }
    EXPECT_GT(strengthened, 0);
}

namespace {

// A solver with the formula loaded, at level 0, watches released.
std::unique_ptr<cdst::cd_solver> loaded_released(const cdst::options& o, const formula& f) {
    auto s = std::make_unique<cdst::cd_solver>(o);
    s->init();
    load(*s, f);
    cdst::InternalState& in = *s->internal;
    EXPECT_TRUE(in.propagate());
    for (auto& w : in.watches) w.clear();
    return s;
}

}  // namespace

// The relative cover effort is per mille in integer arithmetic: every value
// below 1000 adds nothing, so 999 spends exactly what 1 spends however many
// search propagations there were, and 2000 spends more.
TEST(CdstCover, RelativeEffortBelowOneThousandAddsNothing) {
    const formula f = random_ksat(90, 380, 3, 4242);
    std::int64_t spent[3];
    const std::int64_t rel[3] = {1, 999, 2000};
    for (int i = 0; i < 3; i++) {
        cdst::options o = elim_options(false, false, true);
        o.cover_min_eff = 1;
        o.cover_max_eff = 100000000;
        o.cover_rel_eff = rel[i];
        auto s = loaded_released(o, f);
        cdst::InternalState& in = *s->internal;
        in.stats.propagations = 1000000;
        in.cover_pass();
        spent[i] = in.estats.cover_propagations;
    }
    EXPECT_EQ(spent[0], spent[1]);
    EXPECT_GT(spent[2], spent[1]);
}

// The compaction trigger divides the per-mille limit first: below 1000 it
// never holds the compaction back, at 1000 every variable must be inactive.
TEST(CdstCompact, InactiveLimitIsIntegralPerMille) {
    // variables 1..3 unused, 4..10 in clauses
    const formula f{10, {{4, 5, 6}, {-4, 7, 8}, {-5, 9, 10}, {6, -7, -9}, {-8, -10, 4}}};
    struct row {
        int limit;
        bool due;
    };
    for (const row r : {row{0, true}, row{500, true}, row{999, true}, row{1000, false}}) {
        SCOPED_TRACE(testing::Message() << "compact_limit=" << r.limit);
        cdst::options o = elim_options(false);
        o.compact_min = 1;
        o.compact_limit = r.limit;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        in.estats.compact_limit = 0;
        ASSERT_EQ(in.max_var, 10);
        EXPECT_EQ(in.should_compact(), r.due);
    }
}

// One blocked-clause round on a fixture: variables listed as frozen stay
// untouched, and when `only` is non-zero it is the single literal scheduled.
TEST(CdstBlock, RoundRemovesBlockedAndPureClauses) {
    struct row {
        const char* name;
        formula f;
        std::vector<int> frozen;
        int only;
        std::int64_t blocked, pured, pure_literals, candidates, resolutions, irredundant_left;
        std::int64_t max_clause = 100000;
    };
    const row rows[] = {
        // (1 | 2) is blocked on 1 by (-1 | -2); then -1 and 2 are pure; each
        // pure literal counts one clause more than it removes
        {"blocked then pure", {2, {{1, 2}, {-1, -2}}}, {}, 0, 1, 3, 2, 3, 0, 0},
        // (1 | 2 | 3) is not blocked on 1: its resolvent with (-1 | 4) is no tautology
        {"not blocked", {4, {{1, 2, 3}, {-1, -2}, {-1, 4}}}, {2, 3, 4}, 1, 0, 0, 0, 1, 2, 3},
        // no clause with 1 shares a clashing literal with a clause with -1: no candidate, no resolution
        {"no candidate", {5, {{1, 2}, {1, 3}, {-1, 4}, {-1, 5}}}, {2, 3, 4, 5}, 1, 0, 0, 0, 1, 0, 4},
        // two candidates, and (-1 | 4) clashes with neither: no candidate is tested
        {"refuting clause", {4, {{1, 2}, {1, 3}, {-1, -2}, {-1, -3}, {-1, 4}}}, {2, 3, 4}, 1, 0, 0, 0, 1, 0, 5},
        // both candidates blocked, two resolutions each; then -1 is pure
        {"two blocked", {4, {{1, 2}, {1, 3}, {-1, -2, -3}, {-1, -2, -3, 4}}}, {2, 3, 4}, 1, 2, 3, 1, 2, 4, 0},
        // a clause over the size limit stays, and the negations of its literals are not tried
        {"oversized", {3, {{1, 2, 3}, {-1, -2}}}, {3}, 0, 0, 0, 0, 2, 0, 2, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = elim_options(false, true);
        o.block_max_clause_limit = r.max_clause;
        auto s = loaded_released(o, r.f);
        cdst::InternalState& in = *s->internal;
        for (int v : r.frozen) in.freeze(s->external->e2i[std::size_t(v)]);
        if (r.only) {
            in.estats.block_cand.assign(2 * (std::size_t(in.max_var) + 1), 0);
            in.estats.block_cand[cdst::vlit(s->external->internalize(r.only))] = 1;
        }
        const bool any = in.block_round();
        EXPECT_EQ(any, r.blocked > 0);
        EXPECT_EQ(in.estats.blocked, r.blocked);
        EXPECT_EQ(in.estats.pured_clauses, r.pured);
        EXPECT_EQ(in.estats.pure_literals, r.pure_literals);
        EXPECT_EQ(in.estats.block_candidates, r.candidates);
        EXPECT_EQ(in.estats.block_resolutions, r.resolutions);
        EXPECT_EQ(in.stats.irredundant_current, r.irredundant_left);
    }
}

// The blocked clause goes on the stack with its witness, the literal that
// made the last resolvent tautological moved to the front; then -1 is pure.
TEST(CdstBlock, BlockedClauseRecordNamesTheClashingLiteralFirst) {
    cdst::options o = elim_options(false, true);
    auto s = loaded_released(o, formula{3, {{1, 3, 2}, {-1, -2}}});
    cdst::InternalState& in = *s->internal;
    in.freeze(s->external->e2i[2]);
    in.freeze(s->external->e2i[3]);
    in.estats.block_cand.assign(2 * (std::size_t(in.max_var) + 1), 0);
    in.estats.block_cand[cdst::vlit(s->external->internalize(1))] = 1;
    ASSERT_TRUE(in.block_round());
    EXPECT_EQ(s->external->extension_stack, (std::vector<int>{0, 1, 0, 2, 1, 3, 0, -1, 0, -1, -2}));
}

// Asymmetric literal addition walks the watches of all irredundant clauses,
// also those whose variables are all frozen and which covering never tries:
// in (1 | 2 | 3), 1 false forces 5 through the frozen (1 | 5), and (-5 | 2)
// is then falsified, so the candidate is an asymmetric tautology and goes
// without a record. A candidate whose variables are all frozen stays.
TEST(CdstCover, AsymmetricTautologyThroughFrozenClause) {
    const formula f{7, {{1, 2, 3}, {1, 5}, {-5, 2}, {-2, 6}, {-2, -6}, {-3, 7}, {-3, -7}}};
    cdst::options o = elim_options(false, false, true);
    auto s = loaded_released(o, f);
    cdst::InternalState& in = *s->internal;
    for (int v : {1, 5}) in.freeze(s->external->e2i[std::size_t(v)]);
    const std::int64_t removed = in.cover_pass();
    EXPECT_GE(removed, 1);
    EXPECT_GE(in.estats.asymmetric, 1);
    for (cdst::cref r : in.clauses) {
        std::vector<int> lits = external_literals(in, r);
        std::sort(lits.begin(), lits.end());
        if (lits == std::vector<int>{1, 2, 3}) {
            EXPECT_TRUE(in.cl(r)->garbage());
        }
        if (lits == std::vector<int>{1, 5}) {
            EXPECT_FALSE(in.cl(r)->garbage());
        }
    }
    // no record names the candidate's literals together
    const std::vector<int>& st = s->external->extension_stack;
    for (std::size_t i = 0; i + 3 < st.size(); i++) EXPECT_FALSE(st[i] == 0 && st[i + 1] == 1 && st[i + 2] == 2 && st[i + 3] == 3);
    EXPECT_EQ(in.level(), 0);
}

// Compaction keeps the active variables and one representative of all
// root-fixed ones: with 3 true, 7 false and 1, 2, 5 active, the new indices
// are 1, 2, 3 (representative), 4, and external 7 maps to -3. Later clauses,
// assumptions and the proof keep working through the representative.
TEST(CdstCompact, FixedVariablesShareOneRepresentative) {
    formula f{7, {{3}, {-7}, {1, 2, 5}, {-1, -2, 5}, {1, -5, 2}, {-1, 2, -5}}};  // 4 and 6 unused
    cdst::options o = elim_options(false);
    o.elim_use = false;
    o.check_internal = o.check_proof = o.lrat_use = true;
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    ASSERT_EQ(in.max_var, 7);
    in.compact_variables();
    EXPECT_EQ(in.max_var, 4);
    EXPECT_EQ(s.external->e2i, (std::vector<int>{0, 1, 2, 3, 0, 4, 0, -3}));
    EXPECT_EQ(in.trail, (std::vector<int>{3}));
    EXPECT_EQ(in.fixed_count, 1);
    EXPECT_EQ(in.active_variables(), 3);
    // the decision queue and the score heap hold the active variables only
    std::vector<int> queued;
    for (int v = in.queue_first; v; v = in.qnext[std::size_t(v)]) queued.push_back(v);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(in.heap.contains(3));
    EXPECT_EQ(solve_checked(s, f), 10);
    EXPECT_EQ(s.external->model_value(7), -7);
    EXPECT_EQ(solve_checked(s, f, {-7, 3}), 10);
    EXPECT_EQ(solve_checked(s, f, {7}), 20);
    EXPECT_TRUE(s.external->failed(7));
    // a new clause on the dropped fixed variable: 7 is false, so 1 must hold
    s.add(7), s.add(1), s.add(0);
    f.clauses.push_back({7, 1});
    EXPECT_EQ(solve_checked(s, f, {-1}), 20);
    const int res = solve_checked(s, f);
    EXPECT_EQ(res, 10);
    EXPECT_EQ(cdst::finish_proof(*s.internal, res), res);
}

// The trigger is a plain test of the current state (asked twice, it answers
// twice the same); a compaction merges every root-fixed variable into the
// first one, also when a clause added since the last collection still holds a
// fixed literal; the representative's frozen count is the sum of theirs; an
// assumption on another fixed variable is re-made on the representative
// literal of the same value; the next compaction is due compact_int ×
// (compactions + 1) conflicts later.
TEST(CdstCompact, RepresentativeCountsAssumptionsAndNextLimit) {
    cdst::options o = elim_options(false);
    o.elim_use = false;
    o.compact_min = 1;
    o.compact_int = 7;
    cdst::cd_solver s(o);
    s.init();
    load(s, formula{7, {{3}, {-7}, {1, 2, 5}, {-1, -2, 5}, {1, -5, 2}, {-1, 2, -5}}});  // 4 and 6 unused
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.garbage_collection();
    // a clause added after that collection, with the fixed literal ¬7 in it
    for (int l : {-7, 1, 5, 0}) s.add(l);
    in.freeze(3);
    in.freeze(7);
    in.freeze(7);
    ASSERT_TRUE(s.assume(-7));
    in.estats.compact_limit = 0;
    EXPECT_TRUE(in.should_compact());
    EXPECT_TRUE(in.should_compact());
    in.compact_variables();
    EXPECT_EQ(in.max_var, 4);
    EXPECT_EQ(s.external->e2i, (std::vector<int>{0, 1, 2, 3, 0, 4, 0, -3}));
    // 3 once, 7 twice and once more for the assumption, which holds again
    EXPECT_EQ(in.frozen_counts[3], 4u);
    EXPECT_EQ(in.assumptions, (std::vector<int>{3}));
    EXPECT_EQ(in.estats.compact_limit, in.stats.conflicts + 2 * 7);
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) EXPECT_NE(std::abs(c->lits()[k]), 3) << "fixed literal left";
    }
    EXPECT_EQ(s.solve(), 10);
    EXPECT_EQ(s.val(7), -7);
    EXPECT_EQ(s.val(3), 3);
}

namespace {

// Every entry the simplifiers put on the extension stack (eliminated, blocked,
// covered and conditioned clauses, substituted equivalences) is counted, with
// its clause literals; the counts are read back from the stack itself.
TEST(CdstExtensionStack, StackedClausesAndLiteralsAreCounted) {
    struct row {
        const char* name;
        formula f;
        bool block, cover, decompose;
    };
    formula equivalences{8, {{-1, 2}, {1, -2}, {-2, 3}, {2, -3}, {3, 4, 5}, {-4, 6}, {-5, 7}, {-6, -7, 8}}};
    const row rows[] = {
        {"elimination", random_ksat(40, 150, 3, 11), false, false, false},
        {"blocked and covered", random_ksat(40, 150, 3, 12), true, true, false},
        {"equivalences", equivalences, false, false, true},
        {"gates", parity_chains(10, true, 3), true, false, true},
    };
    std::int64_t total = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = elim_options(true, r.block, r.cover);
        o.decompose_use = r.decompose;
        cdst::cd_solver s(o);
        s.init();
        s.limit("preprocessing", 2);
        load(s, r.f);
        solve_checked(s, r.f);
        // An entry, read backwards: its clause literals down to a 0, its
        // witness literals down to the next 0.
        const std::vector<int>& st = s.external->extension_stack;
        std::int64_t clauses = 0, literals = 0;
        std::size_t end = st.size();
        while (end > 0) {
            std::size_t k = end;
            while (k > 0 && st[k - 1] != 0) k--;
            literals += std::int64_t(end - k);
            ASSERT_GT(k, 1u);
            std::size_t w = k - 1;
            while (w > 0 && st[w - 1] != 0) w--;
            ASSERT_GT(w, 0u);
            clauses++;
            end = w - 1;
        }
        EXPECT_EQ(s.internal->stats.stacked_clauses, clauses);
        EXPECT_EQ(s.internal->stats.stacked_literals, literals);
        total += clauses;
    }
    EXPECT_GT(total, 0);
}

}  // namespace
