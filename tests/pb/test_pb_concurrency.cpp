// Drivers on several threads share the process-wide tables (network costs, formula
// cache and counter, current configuration); every encoding must stay exact.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pb/pb2cnf.h"
#include "pb_test_util.h"

namespace {

TEST(Concurrency, ParallelDriversEncodeExactly) {
    constexpr int kThreads = 6;
    std::atomic<int> bad{0}, encoded{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &bad, &encoded] {
            // A seed per thread gives each worker its own repeatable sequence of constraints.
            pbtest::Generator gen(1000u + static_cast<unsigned>(t));
            auto cfg = std::make_shared<PBConfigClass>();
            // Odd threads use sorting networks and even ones binary merge; threads 0 and 3 also
            // turn the formula cache on, so the run mixes cached and uncached drivers.
            cfg->pb_encoder = t % 2 ? PB2CNF_PB_Encoder::SORTINGNETWORKS : PB2CNF_PB_Encoder::BINARY_MERGE;
            cfg->amk_encoder = PB2CNF_AMK_Encoder::CARD;
            cfg->use_formula_cache = t % 3 == 0;
            PB2CNF driver(cfg);
            for (int r = 0; r < 60; ++r) {
                const int n = gen.uniform(2, 7);
                const PBL::PBConstraint c = gen.make(n, r % 2 == 0, true, 1);
                VectorClauseDatabase db(cfg);
                // Variable n+1 belongs to the possible conditional, so auxiliaries start at n+2.
                AuxVarManager aux(n + 2);
                if (!driver.encode2(c, db, aux)) ++bad;
                if (pbtest::mismatches(*db.get_clauses(), n + 1, c) != 0) ++bad;
                ++encoded;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(bad.load(), 0);
    // Shows that no worker stopped early: 6 threads times 60 rounds make 360.
    EXPECT_EQ(encoded.load(), kThreads * 60);
}

}  // namespace
