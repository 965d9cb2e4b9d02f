// The linear phase of the core-boosted search: how a new objective encoding
// is fitted to the best model.
#include <gtest/gtest.h>

#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/search/cblin.h"
#include "sat/cdst/cdst_algorithm.h"

namespace {

struct linear_probe : omsat::CBLIN {
    using CBLIN::createUnitFormula;
    using CBLIN::encoder;
    using CBLIN::formula;
    using CBLIN::formulas;
    using CBLIN::glcsSolver;
    using CBLIN::initialSearch;
    using CBLIN::setCardVars;
    using CBLIN::unit;
};

}  // namespace

// Hard (x0 | x1 | x2), soft (~x2) of weight 4 and (~x0) of weight 1: x2 is
// the relaxation of a standardised soft clause (x0 | x1). The best model sets
// x0 and also x2, which (x0 | x1) does not need, so its soft variables charge
// 5 although 1 would do. Under the bound 1 the fixing call keeps the other
// variables (x1 false) and lets the soft ones follow: one SAT call that
// completes the model, never a search from scratch.
TEST(cblin_linear, card_vars_leave_the_soft_variables_free) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;  // registers the msat table
    cdst::register_params(scope.params());
    linear_probe cb;
    ASSERT_TRUE(cb.init());
    auto f = std::make_shared<omsat::MaxSATFormula>();
    const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1), x2 = glcs::mkLit(2);
    f->n_vars = 3;
    f->addHardClause({x0, x1, x2});
    f->addSoftClause(4, {~x2});
    f->addSoftClause(1, {~x0});
    f->updateSumWeights(5);
    f->setMaximumWeight(4);
    f->problem_type = omsat::WEIGHTED;
    cb.loadFormula(f);
    cb.unit = omsat::glcs_unit;
    cb.formulas.clear();
    cb.createUnitFormula(cb.formula, omsat::glcs_unit);
    cb.createUnitFormula(cb.formula, omsat::cdst_unit);
    ASSERT_EQ(cb.initialSearch(omsat::glcs_unit), zk::result_status::sat);
    const auto& uf = cb.formulas[omsat::glcs_unit];
    uf->model = {glcs::l_True, glcs::l_False, glcs::l_True};

    // The objective over the assumption literals (x2 for (~x2), x0 for (~x0)), at most 1.
    cb.encoder->reconfigure(0, omsat::CARD_MTOTALIZER, omsat::AMO_LADDER, omsat::PB_GTE);
    cb.encoder->setSolvers(cb.glcsSolver, nullptr);
    cb.encoder->setSolverUnit(omsat::glcs_unit);
    ASSERT_TRUE(cb.encoder->encodePB({x2, x0}, {4, 1}, 1));

    const std::uint64_t calls = cb.glcsSolver->solve_count();
    ASSERT_TRUE(cb.setCardVars(false, uf));
    EXPECT_EQ(cb.glcsSolver->solve_count(), calls + 1) << "the fixed values must fit the new bound at once";
    const std::vector<glcs::lbool>& m = cb.glcsSolver->model_values();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[1], glcs::l_False) << "x1 keeps the best model's value";
    EXPECT_EQ(m[2], glcs::l_False);
    EXPECT_EQ(m[0], glcs::l_True);
}
