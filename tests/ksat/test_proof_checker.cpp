// Proofs of UNSAT runs verified lemma by lemma by a checker of the tests, and
// the solver's internal checker in debug runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/temp_files.h"
#include "tests/ksat/drup_check.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;

namespace {

// The pigeonhole and parity formulas go in unconditionally, a random one only when the oracle
// finds it unsatisfiable, so the set has three to six entries. Each name becomes part of a proof
// file name.
std::vector<std::pair<std::string, cnf>> unsat_set() {
    std::vector<std::pair<std::string, cnf>> out;
    out.push_back({"hole5", glcs_test::pigeonhole(5)});
    out.push_back({"hole6", glcs_test::pigeonhole(6)});
    for (std::uint32_t seed : {2u, 3u, 7u}) {
        cnf f = glcs_test::random_ksat(45, 220, 3, seed);
        if (!glcs_test::oracle_sat(f)) out.push_back({"3sat-45-s" + std::to_string(seed), f});
    }
    out.push_back({"parity", glcs_test::parity(30, 34, 4, 3)});
    return out;
}

TEST(KsatProof, TextAndBinaryProofsVerify) {
    ksat_env env;
    env.set("ksat.proof_use", "true");
    zk::test::temp_dir dir("ksat_proof");
    int checked = 0;
    for (const auto& [name, f] : unsat_set()) {
        if (glcs_test::oracle_sat(f)) continue;
        for (bool text : {true, false}) {
            const std::string path = (dir / (name + (text ? ".drat" : ".bdrat"))).string();
            run_result r = solve(f, kis::configuration_mode::none, path, text);
            ASSERT_EQ(r.status, 20) << name;
            auto steps = text ? read_text_proof(path) : read_binary_proof(path);
            ASSERT_FALSE(steps.empty()) << name;
            std::string why;
            EXPECT_TRUE(check_drup(f.nvars, f.clauses, steps, why)) << name << (text ? " text: " : " binary: ") << why;
            ++checked;
        }
    }
    // Every formula is checked twice, as text and as binary. Eight checks therefore need four
    // formulas: the three fixed ones and at least one random one.
    EXPECT_GE(checked, 8);
}

TEST(KsatProof, UnwritableProofFileFailsTheRun) {
    ksat_env env;
    env.set("ksat.proof_use", "true");
    // The directory does not exist and /proc does not let one be created, so the proof cannot be
    // opened. The formula itself is unsatisfiable; 101 instead of 20 shows that the failed proof
    // stops the answer.
    run_result r = solve(glcs_test::pigeonhole(4), kis::configuration_mode::none, "/proc/ksat_no_such_dir/proof.drat");
    EXPECT_EQ(r.status, 101);
}

// Debug runs: every learned clause passes the internal checker, models are
// checked against the originals, also without a proof.
TEST(KsatChecker, DebugRunsCheckEveryClause) {
    ksat_env env;
    env.set("ksat.debug_mode_use", "true");
    env.set("ksat.check_level", "2");
    for (const auto& f : {glcs_test::pigeonhole(5), glcs_test::random_ksat(60, 250, 3, 4),
                          glcs_test::random_ksat(60, 240, 3, 11), glcs_test::parity(30, 34, 4, 3)}) {
        run_result r = solve(f);
        ASSERT_TRUE(r.status == 10 || r.status == 20);
        EXPECT_EQ(r.status == 10, glcs_test::oracle_sat(f));
        ASSERT_TRUE(r.solver->checker);
        const kis::checker_t& k = *r.solver->checker;
        EXPECT_EQ(k.failed, 0u);
        // Without this a checker that never ran would also pass, as its failure count stays 0.
        EXPECT_GT(k.checked, 0u);
        // The originals reach the checker whenever checking is on.
        EXPECT_EQ(k.unchecked, f.clauses.size());
        if (r.status == 10) {
            EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model));
        }
    }
}

TEST(KsatChecker, LinesCheckAndRemove) {
    ksat_env env;
    env.set("ksat.debug_mode_use", "true");
    env.set("ksat.check_level", "2");
    kis::ksat_solver s;
    s.ksat_init();
    ASSERT_TRUE(s.checker);
    // (1 2) (-1 2) imply 2; (-2 3) then implies 3.
    const std::int32_t c1[] = {1, 2}, c2[] = {-1, 2}, c3[] = {-2, 3};
    s.checker_take_original(2, c1);
    s.checker_take_original(2, c2);
    s.checker_take_original(2, c3);
    // The call fills the line that check_line tests next. Assuming -3, the third clause gives -2,
    // then the first gives 1 and the second -1, a conflict, so 3 is accepted.
    s.import_external_literals(1, std::vector<std::int32_t>{3}.data());
    EXPECT_TRUE(s.check_line());
    // Assuming 3 satisfies the third clause and leaves the other two without a unit, so no
    // conflict arises and the line is refused and counted as failed.
    s.import_external_literals(1, std::vector<std::int32_t>{-3}.data());
    EXPECT_FALSE(s.check_line());
    EXPECT_EQ(s.checker->failed, 1u);
    // A clause is removed once per copy; a missing one is reported.
    EXPECT_TRUE(s.checker_remove_external_clause(2, c3));
    EXPECT_FALSE(s.checker_remove_external_clause(2, c3));
    s.import_external_literals(1, std::vector<std::int32_t>{-5}.data());
    EXPECT_EQ(s.checker->variables, 5u);
    // Literals are stored as 2 * (variable - 1) plus 1 for a negative sign: -5 gives 2 * 4 + 1 =
    // 9.
    EXPECT_EQ(s.checker->imported[0], 9u);
}

TEST(KsatChecker, InternalInconsistencyIsAnError) {
    ksat_env env;
    kis::ksat_solver s;
    s.ksat_init();
    EXPECT_EQ(s.analyze_conflict(nullptr), 101);
    // A clause of one literal is refused like a null conflict. Both give the error status and
    // leave the solver consistent, so an internal error is not taken for unsatisfiability.
    kis::embedded_clause tiny;
    tiny.header.size = 1;
    EXPECT_EQ(s.analyze_conflict(&tiny.header), 101);
    EXPECT_FALSE(s.inconsistent);
}

}  // namespace

namespace {

// Many small formulas in debug runs with every self-check on: the internal
// checker, the watch-store checks and the statistics walk stay silent.
TEST(KsatChecker, StressWithAllSelfChecks) {
    ksat_env env;
    env.set("ksat.debug_mode_use", "true");
    env.set("ksat.check_level", "2");
    env.set("ksat.check_vectors_use", "true");
    env.set("ksat.reduce_init_interval", "50");
    env.set("ksat.reduce_interval", "50");
    env.set("ksat.mode_init", "100");
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        // The size runs from 30 to 50 in steps of 5. Seed 1 gives 35 variables and 35 * 4.3 =
        // 150.5, cut to 150 clauses.
        const int n = 30 + static_cast<int>(seed % 5) * 5;
        const cnf f = glcs_test::random_ksat(n, static_cast<int>(n * 4.3), seed % 3 == 0 ? 4 : 3, seed * 13);
        // Odd seeds run the sat configuration and even seeds the unsat one, whatever the formula
        // is, so either answer can come from either configuration.
        run_result r = solve(f, seed % 2 ? kis::configuration_mode::sat : kis::configuration_mode::unsat);
        ASSERT_TRUE(r.status == 10 || r.status == 20) << seed;
        EXPECT_EQ(r.status == 10, glcs_test::oracle_sat(f)) << seed;
        EXPECT_EQ(r.solver->checker->failed, 0u) << seed;
        if (r.status == 10) {
            EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << seed;
        }
    }
}

}  // namespace
