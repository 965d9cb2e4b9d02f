// MT19937 draws and the (1+1) parameter generator.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cnf/one_plus_one_generator.h"
#include "cnf_test_support.h"

using zk::opo::one_plus_one_generator;

namespace {

// Wraps the units in the shared pointer that init expects; the order given here is the order of
// parameters in each generated set.
std::shared_ptr<zk::region_data> region_of(std::vector<zk::region_unit> units) {
    auto r = std::make_shared<zk::region_data>();
    r->units = std::move(units);
    return r;
}

// The default is not checked against the values, so a test can build a unit whose default is
// missing from its list.
zk::region_unit unit(zk::store::param p, std::vector<std::int32_t> values, std::int32_t def) {
    zk::region_unit u;
    u.param = p;
    u.values = std::move(values);
    u.default_value = def;
    return u;
}

}  // namespace

TEST(Mt19937, PublishedOutputsAndUniformFormula) {
    std::mt19937 e(5489u);
    std::uint32_t x = 0;
    // Just the last of the 10000 outputs is kept. It depends on the engine's whole state, so one
    // comparison covers seeding and several state refills.
    for (int i = 0; i < 10000; ++i) x = e();
    EXPECT_EQ(x, 4123659995u);
    // First outputs of the seed 5489 (published reference values).
    std::mt19937 f(5489u);
    EXPECT_EQ(f(), 3499211612u);
    EXPECT_EQ(f(), 581869302u);
    std::mt19937 g(5489u);
    const double u = zk::opo::uniform_01(g);
    // One uniform number uses two outputs. The second supplies the 32 high bits (times 2^21) and
    // the first its top 21 bits (divided by 2^11), giving 53 bits over 2^53. The largest numerator
    // is 2^53 - 1, so the result stays below 1.
    const double expected = (581869302.0 * 2097152.0 + std::floor(3499211612.0 / 2048.0)) / 9007199254740992.0;
    EXPECT_EQ(u, expected);
    std::mt19937 h(1u);
    for (int i = 0; i < 1000; ++i) {
        const double v = zk::opo::uniform_01(h);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
}

// The weight halves with each step away from the default's index, and the default itself gets 0.
// For index 1 of 4 the distances are 1, 0, 2, 3 - 1 = 2 at the far end, so the weights are 2, 0,
// 2, 1. An index outside the list is refused.
TEST(OnePlusOne, Weights) {
    struct weight_case {
        std::size_t index, size;
        bool ok;
        std::vector<unsigned> weights;
    };
    const weight_case cases[] = {
        {1, 4, true, {2, 0, 2, 1}},
        {0, 2, true, {0, 1}},
        {0, 1, true, {0}},
        {2, 3, true, {1, 2, 0}},
        {5, 3, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> w;
        EXPECT_EQ(one_plus_one_generator::calc_weights(w, c.index, c.size), c.ok);
        if (c.ok) {
            EXPECT_EQ(w, c.weights);
        }
    }
    // Long lists keep the nearest values heaviest and never overflow.
    std::vector<unsigned> w;
    // Doubling up from 1 at the far end would need 2^38 for the nearest value, too much for 32
    // bits. The nearest value is therefore held at 2^31, and halving has reached 0 by distance 39.
    ASSERT_TRUE(one_plus_one_generator::calc_weights(w, 0, 40));
    EXPECT_EQ(w[1], 1u << 31);
    EXPECT_EQ(w[2], 1u << 30);
    EXPECT_EQ(w[39], 0u);
}

// The weights for this unit are 2, 0, 2, 1 with a sum of 5, hence the shares 0.4, 0.4 and 0.2.
TEST(OnePlusOne, DrawFrequenciesFollowTheWeights) {
    // Values 1, 2, 3, 4 with default 2: 1 and 3 each 2/5, 4 with 1/5.
    const zk::region_unit u = unit(7, {1, 2, 3, 4}, 2);
    std::mt19937 e(99u);
    std::map<int, int> seen;
    // With 20000 draws the standard deviation of a share is about 0.0035, so the tolerance of 0.02
    // leaves ample room.
    const int n = 20000;
    for (int i = 0; i < n; ++i) ++seen[one_plus_one_generator::calc_new_param_value(u, e)];
    // Weight 0 means that a mutation never returns the default.
    EXPECT_EQ(seen.count(2), 0u);
    EXPECT_NEAR(seen[1] / double(n), 0.4, 0.02);
    EXPECT_NEAR(seen[3] / double(n), 0.4, 0.02);
    EXPECT_NEAR(seen[4] / double(n), 0.2, 0.02);
    // A default outside the list always gives 0.
    EXPECT_EQ(one_plus_one_generator::calc_new_param_value(unit(7, {1, 2}, 9), e), 0);
}

TEST(OnePlusOne, GenerateSets) {
    cnf_test::log_capture log;
    one_plus_one_generator g;
    // Starts with one empty set, to show that a failed generate leaves the vector as it was.
    std::vector<one_plus_one_generator::parameter_set> sets(1);
    EXPECT_FALSE(g.generate(sets, 2));
    EXPECT_TRUE(log.has("{1+1} generate: Vector of input parameters (region data) is empty."));
    EXPECT_EQ(sets.size(), 1u);
    EXPECT_FALSE(g.init(region_of({})));
    EXPECT_TRUE(log.has("{1+1} Vector of input parameters(region data) is empty."));

    // One unit with values 0 and 1: every attempt mutates it to 1.
    ASSERT_TRUE(g.init(region_of({unit(5, {0, 1}, 0)})));
    EXPECT_FALSE(g.generate(sets, 0));
    EXPECT_TRUE(log.has("{1+1} generate: Agent count is zero."));
    // The vector already held an entry, so a size of 1 afterwards shows that the old content is
    // replaced and not appended to.
    ASSERT_TRUE(g.generate(sets, 1));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0][0].param, 5u);
    EXPECT_EQ(sets[0][0].value, 1);

    // Several units: distinct sets, none equal to the defaults, repeatable.
    auto region = region_of({unit(1, {1, 2, 4, 8}, 2), unit(2, {0, 1}, 0), unit(3, {-1, 0, 1, 2, 3}, 1),
                             unit(4, {10, 20, 30}, 30)});
    ASSERT_TRUE(g.init(region));
    g.set_seed(42);
    // Twelve sets out of 4 * 2 * 5 * 3 = 120 combinations, one of which is the defaults, so there
    // is no shortage of distinct ones.
    ASSERT_TRUE(g.generate(sets, 12));
    ASSERT_EQ(sets.size(), 12u);
    std::set<std::vector<std::int32_t>> distinct;
    // In the same order as the units, because the sets are compared by position.
    const std::vector<std::int32_t> defaults = {2, 0, 1, 30};
    for (const auto& s : sets) {
        ASSERT_EQ(s.size(), 4u);
        std::vector<std::int32_t> values;
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].param, region->units[i].param);
            values.push_back(s[i].value);
        }
        EXPECT_NE(values, defaults);
        distinct.insert(values);
    }
    EXPECT_EQ(distinct.size(), 12u);
    std::vector<one_plus_one_generator::parameter_set> again;
    // No new set_seed before this call: generate has to start again from the stored seed for the
    // two runs to match.
    ASSERT_TRUE(g.generate(again, 12));
    ASSERT_EQ(again.size(), sets.size());
    for (std::size_t k = 0; k < sets.size(); ++k)
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(again[k][i].value, sets[k][i].value);
}

// The sets of a seed are fixed by the draw order: two engine outputs per
// uniform number, one uniform per parameter for the mutation test, then one
// per mutated parameter in index order. The expected sets were computed by a
// separate implementation of the published MT19937 and of the draw rules.
TEST(OnePlusOne, SetsOfASeedFollowTheDrawOrder) {
    // The number of expected sets also serves as the agent count passed to generate.
    struct seed_case {
        std::uint32_t seed;
        std::vector<zk::region_unit> units;
        std::vector<std::vector<std::int32_t>> sets;
    };
    const seed_case cases[] = {
        {1,
         {unit(11, {1, 2, 4, 8}, 2), unit(12, {0, 1}, 0), unit(13, {5, 6, 7}, 7)},
         {{2, 0, 6}, {4, 0, 7}, {2, 1, 7}, {8, 0, 7}, {2, 1, 6}, {2, 0, 5}}},
        {42,
         {unit(1, {1, 2, 4, 8}, 2), unit(2, {0, 1}, 0), unit(3, {-1, 0, 1, 2, 3}, 1), unit(4, {10, 20, 30}, 30)},
         {{2, 1, 1, 30}, {4, 0, 1, 10}, {2, 0, 2, 30}, {2, 1, -1, 30}, {2, 1, 3, 30}, {1, 0, 1, 30},
          {8, 1, 1, 30}, {2, 0, 0, 20}, {2, 1, 2, 30}, {2, 0, 1, 10}, {1, 0, 3, 30}, {2, 0, 1, 20}}},
    };
    for (const auto& c : cases) {
        one_plus_one_generator g;
        // The seed is set before init and must survive it, otherwise the expected sets would not
        // come out.
        g.set_seed(c.seed);
        auto region = region_of(c.units);
        ASSERT_TRUE(g.init(region));
        std::vector<one_plus_one_generator::parameter_set> sets;
        ASSERT_TRUE(g.generate(sets, c.sets.size()));
        std::vector<std::vector<std::int32_t>> values;
        for (const auto& s : sets) {
            std::vector<std::int32_t> v;
            for (std::size_t i = 0; i < s.size(); ++i) {
                EXPECT_EQ(s[i].param, region->units[i].param);
                v.push_back(s[i].value);
            }
            values.push_back(v);
        }
        // Compares nested vectors, so the order of the sets counts as well as their content. Any
        // extra, missing or reordered draw shows up here.
        EXPECT_EQ(values, c.sets) << "seed " << c.seed;
    }
}

TEST(OnePlusOne, StopsWhenFewerDistinctSetsExist) {
    cnf_test::log_capture log;
    one_plus_one_generator g;
    // Two units of two values each: at most three sets differ from the defaults.
    ASSERT_TRUE(g.init(region_of({unit(1, {0, 1}, 0), unit(2, {5, 6}, 6)})));
    // Bounds the search for a fourth set that does not exist.
    g.set_attempt_limit(2000);
    std::vector<one_plus_one_generator::parameter_set> sets;
    // Running short still counts as success, so callers must go by sets.size() and not by the
    // number they asked for.
    EXPECT_TRUE(g.generate(sets, 10));
    EXPECT_EQ(sets.size(), 3u);
    EXPECT_TRUE(log.has("{1+1} generate: only 3 distinct parameter sets found for 10 agents"));
}

TEST(OnePlusOne, EventProbability) {
    cnf_test::log_capture log;
    one_plus_one_generator g;
    std::mt19937 e(3u);
    EXPECT_FALSE(g.is_random_event_happens(e, 1.5));
    EXPECT_TRUE(log.has("{1+1} Invalid probability (1.500) for random generator: valid range = [0, 1]"));
    std::mt19937 untouched(3u);
    // An engine with the same seed gives the same next number, which proves that the invalid
    // probability was rejected before drawing.
    EXPECT_EQ(e(), untouched());  // no draw was made
    // Draws lie in [0, 1) and the test is a strict less-than, so 1.0 always happens and 0.0 never
    // does, even on a draw of exactly 0.
    EXPECT_TRUE(g.is_random_event_happens(e, 1.0));
    EXPECT_FALSE(g.is_random_event_happens(e, 0.0));
    g.set_event_range(0.5, 1.0);  // numbers in [0.5, 1): never below 0.5
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(g.is_random_event_happens(e, 0.5));
}
