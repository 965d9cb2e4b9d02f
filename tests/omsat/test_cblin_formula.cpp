// The core-boosted formula's operations on the cases of its description:
// core relaxation, hardening against the gap, weight levels and resolutions.
#include <gtest/gtest.h>

#include "framework/app/manager_holder.h"
#include "maxsat/omsat/search/cblin_formula.h"

namespace {

using omsat::cblin_formula;
using omsat::lits_t;

// Soft clauses (~x_i) of the given weights, assumption x_i, all loaded.
void fill(cblin_formula& f, const std::vector<std::uint64_t>& weights) {
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const glcs::Lit x = glcs::mkLit(static_cast<int>(i));
        f.addSoftClause(weights[i], {~x});
        f.soft_clauses.back().assumption = glcs::toInt(x);
        f.assumption_index[glcs::toInt(x)] = i;
        f.updateSumWeights(weights[i]);
    }
    f.n_vars = weights.size();
    f.loaded_soft_clauses = f.soft_clauses.size();
}

TEST(cblin_formula_ops, relax_core_by_resolution) {
    zk::manager_holder_scope scope;
    cblin_formula f;
    fill(f, {4, 3, 3});
    const lits_t core = {glcs::mkLit(0), glcs::mkLit(1), glcs::mkLit(2)};
    f.processCore(core, 3);
    EXPECT_EQ(f.soft_clauses[0].weight, 1u);
    EXPECT_EQ(f.soft_clauses[1].assumption, -2);
    EXPECT_EQ(f.nb_removed_softs, 2u);
    // d0 = var 3, d1 = var 4: (d0 v ~r1), (d0 v ~d1), (d1 v ~r2), (~d1 v r2).
    ASSERT_EQ(f.hard_clauses.size(), 4u + 2u);  // four resolution clauses, two relaxations
    EXPECT_EQ(f.hard_clauses[0], (lits_t{glcs::mkLit(3), glcs::mkLit(1, true)}));
    EXPECT_EQ(f.hard_clauses[3], (lits_t{glcs::mkLit(4, true), glcs::mkLit(2)}));
    // Two relaxed soft clauses of weight 3 with their own relaxation variables.
    ASSERT_EQ(f.soft_clauses.size(), 5u);
    EXPECT_EQ(f.soft_clauses[3].weight, 3u);
    EXPECT_EQ(f.hard_clauses[4], (lits_t{glcs::mkLit(0, true), glcs::mkLit(3, true), glcs::mkLit(5)}));
    EXPECT_EQ(f.sum_core_sizes, 3u);
}

TEST(cblin_formula_ops, hardening_against_the_gap) {
    zk::manager_holder_scope scope;
    cblin_formula f;
    fill(f, {7, 6, 5});
    f.upper_bound = 10;
    f.lower_bound = 4;
    f.harden_threshold = 18;
    f.model = {glcs::l_False, glcs::l_True, glcs::l_False};  // soft 1's literal ~x1 is false
    std::vector<lits_t> added;
    ASSERT_TRUE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
    ASSERT_EQ(added.size(), 1u);  // weight 7 > gap 6; weight 6 = gap but falsified in the model stays
    EXPECT_EQ(added[0], (lits_t{glcs::mkLit(0, true)}));
    EXPECT_EQ(f.soft_clauses[0].assumption, -2);
    EXPECT_EQ(f.harden_threshold, 6u);
    EXPECT_FALSE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
    f.upper_bound = UINT64_MAX;  // no model yet: the gap is not valid
    EXPECT_FALSE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
}

TEST(cblin_formula_ops, levels_and_resolutions) {
    zk::manager_holder_scope scope;
    cblin_formula a;
    fill(a, {345, 20, 7});
    a.initResolution(true, false);
    EXPECT_EQ(a.maximum_weight, 1u);  // 100 and 10 hold one weight per clause
    cblin_formula b;
    fill(b, {300, 200, 200, 100, 7});
    b.initResolution(true, false);
    EXPECT_EQ(b.maximum_weight, 100u);
    b.nb_assumptions = 4;
    b.refineResolution();
    EXPECT_EQ(b.maximum_weight, 1u);  // at 10 the same four clauses count
    cblin_formula c;
    fill(c, {100, 50, 50, 50, 10});
    c.weight_strategy = 2;
    c.nb_satisfiable = 2;
    c.maximum_weight = 100;
    c.nextWeightLevel(false);
    EXPECT_EQ(c.maximum_weight, 50u);
    // Dividing below the base never ends at 0.
    cblin_formula d;
    fill(d, {3, 2});
    d.maximum_weight = 5;
    d.decreaseResolution(false);
    EXPECT_EQ(d.maximum_weight, 1u);
}

}  // namespace
