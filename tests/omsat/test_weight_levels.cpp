// The stratification levels by weight diversity of the core-guided searches
// (OLL, OLL_ITER, WBO and the core-boosted formula): a level is accepted once
// the soft clauses at or above it average more than 1.25 clauses per distinct
// weight, or once every clause counts; after the first model the current
// level is tested first, after later ones it goes down at least one weight.
#include <gtest/gtest.h>

#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/search/cblin_formula.h"
#include "maxsat/omsat/search/oll.h"
#include "maxsat/omsat/search/oll_iter.h"
#include "maxsat/omsat/search/wbo.h"

namespace {

std::shared_ptr<omsat::MaxSATFormula> softs(const std::vector<std::uint64_t>& weights) {
    auto f = std::make_shared<omsat::MaxSATFormula>();
    for (std::size_t i = 0; i < weights.size(); ++i) {
        f->addSoftClause(weights[i], {glcs::mkLit(static_cast<int>(i))});
        f->updateSumWeights(weights[i]);
    }
    f->n_vars = static_cast<int>(weights.size());
    return f;
}

struct oll_probe : omsat::OLL {
    std::uint64_t level(std::uint64_t w) const { return nextDiverseWeight(w, {}); }
    using OLL::formula;
    using OLL::modelCount;
};
struct oll_iter_probe : omsat::OLL_ITER {
    std::uint64_t level(std::uint64_t w) const { return nextDiverseWeight(w); }
    using OLL_ITER::formula;
    using OLL_ITER::modelCount;
};
struct wbo_probe : omsat::WBO {
    std::uint64_t level(std::uint64_t w) const { return nextDiverseWeight(w); }
    using WBO::formula;
    using WBO::modelCount;
};

template <typename Probe>
std::uint64_t level_of(const std::vector<std::uint64_t>& weights, int models, std::uint64_t w) {
    Probe p;
    p.formula = softs(weights);
    p.modelCount = models;
    return p.level(w);
}

std::uint64_t cblin_level_of(const std::vector<std::uint64_t>& weights, int models, std::uint64_t w) {
    omsat::cblin_formula f;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        f.addSoftClause(weights[i], {glcs::mkLit(static_cast<int>(i))});
        f.updateSumWeights(weights[i]);
    }
    f.loaded_soft_clauses = f.soft_clauses.size();
    f.weight_strategy = 2;
    f.nb_satisfiable = models;
    f.maximum_weight = w;
    f.nextWeightLevel(false);
    return f.maximum_weight;
}

}  // namespace

TEST(msat_weight_levels, diversity_levels_of_the_core_guided_searches) {
    struct row {
        const char* name;
        std::vector<std::uint64_t> weights;
        int models;
        std::uint64_t from, want;
    };
    const row rows[] = {
        // No partial level reaches the ratio: the level walks down to the
        // smallest weight, where every clause counts.
        {"all weights distinct, later model", {100, 50, 20, 10, 5}, 2, 100, 5},
        {"all weights distinct, first model", {8, 5, 3}, 1, 8, 3},
        // Two clauses of weight 8: 2 / 1 > 1.25 at the current level.
        {"current level diverse, first model", {8, 8, 5, 3}, 1, 8, 8},
        // Later model: one step down to 50 (4 clauses, 2 weights).
        {"one step down, later model", {100, 50, 50, 50, 10}, 2, 100, 50},
        {"level 1 stays", {4, 2, 1}, 2, 1, 1},
    };
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;  // registers the msat table the searches read
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(level_of<oll_probe>(r.weights, r.models, r.from), r.want) << "OLL";
        EXPECT_EQ(level_of<oll_iter_probe>(r.weights, r.models, r.from), r.want) << "OLL_ITER";
        EXPECT_EQ(level_of<wbo_probe>(r.weights, r.models, r.from), r.want) << "WBO";
        EXPECT_EQ(cblin_level_of(r.weights, r.models, r.from), r.want) << "CBLIN";
    }
}

// The first varying-resolution divisor is the base raised to the digit count
// less one in single precision: for 12-digit weights the nearest float to
// 10^11, 99999997952. All twelve clauses weigh the same, so that level is
// diverse at once and becomes the weight bound.
TEST(msat_weight_levels, first_resolution_in_single_precision) {
    zk::manager_holder_scope scope;
    omsat::cblin_formula f;
    for (int i = 0; i < 12; ++i) {
        f.addSoftClause(123456789012u, {glcs::mkLit(i)});
        f.updateSumWeights(123456789012u);
    }
    f.loaded_soft_clauses = f.soft_clauses.size();
    f.initResolution(true, false);
    EXPECT_EQ(f.maximum_weight, 99999997952u);
}
