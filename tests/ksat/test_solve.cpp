// Answers of ksat against independent checks: models against the clauses,
// statuses against minisat or brute force, across configuration modes.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using glcs_test::oracle_sat;

namespace {

// Generator seeds are fixed, so a label such as "3sat-60-s1" names the same parameters on every
// run. The list holds 29 formulas, and their order matters to the mode test, which picks by index.
std::vector<std::pair<std::string, cnf>> corpus() {
    std::vector<std::pair<std::string, cnf>> out;
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        const int n = 50 + 10 * static_cast<int>(seed % 6);
        // The ratio 4.26 is near the satisfiability threshold of random 3-SAT, where instances are
        // hard and both answers occur. The clause count is truncated: 60 variables give 255
        // clauses.
        out.push_back({"3sat-" + std::to_string(n) + "-s" + std::to_string(seed),
                       glcs_test::random_ksat(n, static_cast<int>(n * 4.26), 3, seed)});
    }
    for (int n = 3; n <= 7; ++n) out.push_back({"hole" + std::to_string(n), glcs_test::pigeonhole(n)});
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        out.push_back({"parity-s" + std::to_string(seed), glcs_test::parity(40, 30 + static_cast<int>(seed) * 2, 4, seed)});
    out.push_back({"2sat-200", glcs_test::random_ksat(200, 210, 2, 5)});
    out.push_back({"5sat-40", glcs_test::random_ksat(40, 800, 5, 9)});
    return out;
}

void expect_answer(const cnf& f, const run_result& r, const std::string& what) {
    // Without this check, an unanswered run on an unsatisfiable formula would pass the next
    // comparison, as both sides would be false. A failure leaves only this helper, so the caller's
    // loop goes on to the next formula.
    ASSERT_TRUE(r.status == 10 || r.status == 20) << what << " answered " << r.status;
    EXPECT_EQ(r.status == 10, oracle_sat(f)) << what;
    if (r.status == 10) {
        EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << what << ": model violates a clause";
    }
}

TEST(KsatSolve, CorpusMatchesOracle) {
    ksat_env env;
    for (const auto& [name, f] : corpus()) expect_answer(f, solve(f), name);
}

TEST(KsatSolve, ConfigurationModesKeepAnswers) {
    ksat_env env;
    const kis::configuration_mode modes[] = {kis::configuration_mode::def, kis::configuration_mode::basic,
                                             kis::configuration_mode::plain, kis::configuration_mode::sat,
                                             kis::configuration_mode::unsat};
    auto fs = corpus();
    for (auto m : modes) {
        // A stride of 3 limits the cost to 10 formulas per mode and still reaches each family but
        // the last: index 18 is hole5, 21 and 24 are parity, 27 is 2sat-200.
        for (std::size_t i = 0; i < fs.size(); i += 3)
            expect_answer(fs[i].second, solve(fs[i].second, m), fs[i].first + " mode " + kis::configuration_mode_name(m));
    }
}

// The search stops at the application's limit when that is below the
// parameter's, and the parameter stands when the application sets none.
TEST(KsatSolve, ApplicationTimeLimitLowersTheSearchLimit) {
    ksat_env env;
    env.set("ksat.search_time_limit", "1000");
    for (double app : {0.0, 0.3}) {
        auto parser = std::make_shared<zk::cnf_parser>();
        // The limited run needs a formula still unsolved after 0.3 seconds, hence 12; the
        // unlimited one must finish, hence 5.
        parser->set_cnf_storage(to_storage(glcs_test::pigeonhole(app > 0 ? 12 : 5)));
        auto s = std::make_shared<kis::ksat_solver>();
        s->id = 1;
        s->parser = parser;
        s->application_time_limit = app;
        const auto t0 = std::chrono::steady_clock::now();
        s->run_application();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (app > 0) {
            EXPECT_DOUBLE_EQ(s->time_limit, app);
            EXPECT_EQ(s->result_status.load(), 102);
            // The bound is loose enough for a slow machine yet far below the parameter's 1000
            // seconds.
            EXPECT_LT(secs, 20.0);
        } else {
            // Taking the plain minimum of both limits would give 0 here.
            EXPECT_DOUBLE_EQ(s->time_limit, 1000.0);
            EXPECT_EQ(s->result_status.load(), 20);
        }
    }
}

}  // namespace
