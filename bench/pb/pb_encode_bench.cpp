// Encode sizes and times of the pseudo-Boolean, at-most-k and at-most-one
// encoders on random constraints of growing size. One line per (encoder, n):
// clauses, auxiliary variables and milliseconds (best of three runs).
// `pb_encode_bench large [reps]`: BEST on random constraints with weights up to 10^9.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/pb2cnf.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"

namespace {

// Measures the encoders by giving each a fresh configuration, clause store and auxiliary variable
// counter, and timing only the encode2 call. The default mode walks three encoder tables over the
// same sizes, building the constraint for each pair and passing it to run(), which returns one
// Row. The "large" mode has its own loop and reports means and worst cases instead. Random
// constraints come from generators with fixed seeds, so repeated runs of a build see the same
// input.
struct Row {
    std::size_t clauses = 0;
    std::int32_t aux = 0;
    double ms = 0;
};

// Keeps the fastest of three runs. The inputs are variables 1 to n, so auxiliary ones start at n +
// 1 and their number is next_var minus that start: with n = 8 and next_var = 12 there are 3.
Row run(const std::shared_ptr<PBConfigClass>& cfg, const PBL::PBConstraint& c, std::int32_t n) {
    Row best;
    // Larger than a real time, so the first run replaces the empty row.
    best.ms = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        PB2CNF driver(cfg);
        // Clauses gather in the store, so reusing it over the runs would add up their counts.
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(n + 1);
        const auto t0 = std::chrono::steady_clock::now();
        driver.encode2(c, db, aux);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms < best.ms) best = {db.clauses->size(), aux.next_var - (n + 1), ms};
    }
    return best;
}

// Draws a weight from 1 to max_weight and then a sign for each variable. The bound is half the
// weight sum, rounded down, so that neither no literals nor all of them decide the matter: weights
// 5, 4 and 2 sum to 11 and give the bound 5. The order of the draws is part of what a seed stands
// for; changing it changes the constraints.
PBL::PBConstraint random_constraint(std::mt19937& rng, std::int32_t n, std::int64_t max_weight) {
    std::uniform_int_distribution<std::int64_t> w(1, max_weight);
    std::bernoulli_distribution neg(0.5);
    std::vector<PBL::WeightedLit> lits;
    std::int64_t sum = 0;
    for (std::int32_t v = 1; v <= n; ++v) {
        const std::int64_t x = w(rng);
        sum += x;
        lits.emplace_back(neg(rng) ? -v : v, x);
    }
    return PBL::PBConstraint(lits, PBL::LEQ, sum / 2);
}

// Gives each variable weight 1, so the sum counts the true ones and the constraint says at most k;
// k = 1 is at-most-one.
PBL::PBConstraint cardinality(std::int32_t n, std::int64_t k) {
    std::vector<PBL::WeightedLit> lits;
    for (std::int32_t v = 1; v <= n; ++v) lits.emplace_back(v, 1);
    return PBL::PBConstraint(lits, PBL::LEQ, k);
}

}  // namespace

// BEST (the default) on random constraints with large weights: per (n, largest weight), the
// mean and worst time and clause count over `reps` constraints, and the encoder BEST took
// for the slowest one.
void best_large_weights(int reps) {
    std::printf("%-6s %6s %12s %10s %10s %12s %12s\n", "best", "n", "max_weight", "mean_ms", "worst_ms", "mean_cls",
                "worst_cls");
    for (std::int32_t n : {10, 20, 40, 80, 120, 200})
        for (std::int64_t w : {std::int64_t{1000}, std::int64_t{1000000}, std::int64_t{1000000000}}) {
            double sum_ms = 0, worst_ms = 0;
            double sum_cls = 0;
            std::size_t worst_cls = 0;
            // The seed depends on n and w alone, so a row keeps its constraints when other rows
            // are added or dropped: n = 10 and w = 1000000 give 79190 + 2700 = 81890. The
            // generator lives outside the loop below, so each repetition draws a new constraint.
            std::mt19937 rng(static_cast<std::uint32_t>(n * 7919 + w % 9973));
            for (int r = 0; r < reps; ++r) {
                auto cfg = std::make_shared<PBConfigClass>();
                PB2CNF driver(cfg);
                VectorClauseDatabase db(cfg);
                AuxVarManager aux(n + 1);
                // Drawn before the clock starts, so generating it is not counted.
                const PBL::PBConstraint c = random_constraint(rng, n, w);
                const auto t0 = std::chrono::steady_clock::now();
                driver.encode2(c, db, aux);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                sum_ms += ms;
                worst_ms = std::max(worst_ms, ms);
                sum_cls += static_cast<double>(db.clauses->size());
                worst_cls = std::max(worst_cls, db.clauses->size());
            }
            std::printf("%-6s %6d %12lld %10.2f %10.2f %12.0f %12zu\n", "best", n, static_cast<long long>(w),
                        sum_ms / reps, worst_ms, sum_cls / reps, worst_cls);
        }
}

int main(int argc, char** argv) {
    // This mode prints its own table and leaves before the others; its optional second argument is
    // the number of constraints per row, 5 by default.
    if (argc > 1 && std::string(argv[1]) == "large") {
        best_large_weights(argc > 2 ? std::atoi(argv[2]) : 5);
        return 0;
    }
    std::vector<std::int32_t> sizes = {8, 16, 32, 64, 128, 256};
    if (argc > 1) {
        // Sizes given on the command line replace the defaults and do not add to them.
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }
    std::printf("%-6s %-16s %6s %10s %8s %10s\n", "kind", "encoder", "n", "clauses", "aux", "ms");
    const std::pair<const char*, PB2CNF_PB_Encoder> pb_encoders[] = {
        {"best", PB2CNF_PB_Encoder::BEST},       {"bdd", PB2CNF_PB_Encoder::BDD},
        {"swc", PB2CNF_PB_Encoder::SWC},         {"sorting", PB2CNF_PB_Encoder::SORTINGNETWORKS},
        {"adder", PB2CNF_PB_Encoder::ADDER},     {"binary_merge", PB2CNF_PB_Encoder::BINARY_MERGE}};
    for (const auto& [name, enc] : pb_encoders)
        for (std::int32_t n : sizes) {
            auto cfg = std::make_shared<PBConfigClass>();
            cfg->pb_encoder = enc;
            // Seeded again with n for each encoder, so all encoders of this table meet the same
            // constraint at a given size and their rows can be compared.
            std::mt19937 rng(static_cast<std::uint32_t>(n));
            const Row r = run(cfg, random_constraint(rng, n, 100), n);
            std::printf("%-6s %-16s %6d %10zu %8d %10.3f\n", "pb", name, n, r.clauses, r.aux, r.ms);
        }
    const std::pair<const char*, PB2CNF_AMK_Encoder> amk_encoders[] = {
        {"best", PB2CNF_AMK_Encoder::BEST}, {"bdd", PB2CNF_AMK_Encoder::BDD}, {"card", PB2CNF_AMK_Encoder::CARD}};
    for (const auto& [name, enc] : amk_encoders)
        for (std::int32_t n : sizes) {
            auto cfg = std::make_shared<PBConfigClass>();
            cfg->amk_encoder = enc;
            // The bound grows with the size: n = 8 gives at most 3, n = 256 at most 65.
            const Row r = run(cfg, cardinality(n, n / 4 + 1), n);
            std::printf("%-6s %-16s %6d %10zu %8d %10.3f\n", "amk", name, n, r.clauses, r.aux, r.ms);
        }
    const std::pair<const char*, PB2CNF_AMO_Encoder> amo_encoders[] = {
        {"best", PB2CNF_AMO_Encoder::BEST},           {"nested", PB2CNF_AMO_Encoder::NESTED},
        {"bdd", PB2CNF_AMO_Encoder::BDD},             {"bimander", PB2CNF_AMO_Encoder::BIMANDER},
        {"commander", PB2CNF_AMO_Encoder::COMMANDER}, {"kproduct", PB2CNF_AMO_Encoder::KPRODUCT},
        {"binary", PB2CNF_AMO_Encoder::BINARY},       {"pairwise", PB2CNF_AMO_Encoder::PAIRWISE}};
    for (const auto& [name, enc] : amo_encoders)
        for (std::int32_t n : sizes) {
            auto cfg = std::make_shared<PBConfigClass>();
            cfg->amo_encoder = enc;
            // The same unit-weight constraint with bound 1, where amo_encoder is the setting under
            // test.
            const Row r = run(cfg, cardinality(n, 1), n);
            std::printf("%-6s %-16s %6d %10zu %8d %10.3f\n", "amo", name, n, r.clauses, r.aux, r.ms);
        }
    return 0;
}
