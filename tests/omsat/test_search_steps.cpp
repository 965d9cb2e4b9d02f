// The core-guided searches step by step on formulas small enough to trace by
// hand: the number of SAT and UNSAT answers each search asks for on its way
// to the optimum, beside the optimum itself, recomputed from the file with
// the witness.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"
#include "maxsat/omsat/search/wbo.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/omsat/data_files.h"

namespace {

struct step_case {
    const char* name;
    int type;             // msat.msat_algorithm_type
    int weight_strategy;  // msat.wbo_weight_strategy
    const char* text;     // the WCNF input
    int sat_calls;        // SAT answers the search's steps ask for
    int unsat_calls;      // UNSAT answers
    std::int64_t optimum;
};

// Traces (x_i is variable i; a model of the hard clauses alone comes first
// wherever a search asks for one):
// - msu3_first_model_free: x1 is hard, the soft (x1) holds in the first
//   model; that first model is followed by the call that assumes every soft
//   clause, which is satisfiable, and only that second model is the optimum.
// - oll_weighted_first_model_free: x1, x2 hard, softs (x1) 3 and (x2) 1; the
//   first model costs 0, the level goes from 3 down to 1 (one item at 3 is
//   not diverse, and not all items), both are assumed, the second model
//   leaves nothing below the level.
// - wbo_core_reaching_the_bound: x1 and (~x1 | ~x2) hard, softs (x1) 3 and
//   (x2) 3; the first model costs 3, the level 3 loads both, the core {x2}
//   lifts the lower bound to 3; the relaxed formula is solved once more with
//   every soft clause loaded, and that model ends the search.
// - wbo_weight_levels_start_below_the_largest: the same hard part with softs
//   (x1) 5 and (x2) 3 under the weight-based levels: the first level is the
//   largest weight below 5, so both clauses are loaded at once; the core {x2}
//   and one more model end the search (starting at 5 takes a model more).
const step_case kCases[] = {
    {"msu3_first_model_free", 3, 2, "p wcnf 1 2 3\n3 1 0\n1 1 0\n", 2, 0, 0},
    {"oll_weighted_first_model_free", 5, 2, "p wcnf 2 4 9\n9 1 0\n9 2 0\n3 1 0\n1 2 0\n", 2, 0, 0},
    {"wbo_core_reaching_the_bound", 0, 2, "p wcnf 2 4 9\n9 1 0\n9 -1 -2 0\n3 1 0\n3 2 0\n", 2, 1, 3},
    {"wbo_core_reaching_the_bound_weight_levels", 0, 1, "p wcnf 2 4 9\n9 1 0\n9 -1 -2 0\n3 1 0\n3 2 0\n", 2, 1, 3},
    {"wbo_weight_levels_start_below_the_largest", 0, 1, "p wcnf 2 4 9\n9 1 0\n9 -1 -2 0\n5 1 0\n3 2 0\n", 2, 1, 3},
};

class msat_search_steps : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl>,
                          public ::testing::WithParamInterface<step_case> {};

TEST_P(msat_search_steps, calls_follow_the_search_steps) {
    const step_case& c = GetParam();
    zk::test::temp_dir dir("omsat_steps");
    const std::string path = (dir.path() / "f.wcnf").string();
    std::ofstream(path) << c.text;
    scope.params().set_int(omsat::pid::msat_algorithm_type, c.type);
    scope.params().set_int(omsat::pid::wbo_weight_strategy, c.weight_strategy);
    ASSERT_EQ(run_file(path), 30);
    const omsat_test::wcnf_file reference(path);
    EXPECT_EQ(reference.cost(impl().get_witness_data()->get_witness()), c.optimum);
    EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), c.optimum);
    const auto& search = impl().search_algorithm();
    EXPECT_EQ(search->satCalls(), c.sat_calls);
    EXPECT_EQ(search->unsatCalls(), c.unsat_calls);
}

INSTANTIATE_TEST_SUITE_P(traced, msat_search_steps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<step_case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The symmetry clauses of the WBO search: soft clauses relaxed together in
// one core and again in a later one get two-literal clauses between the
// earlier literal of one and the later literal of another.
struct wbo_symmetry_probe : omsat::WBO {
    using WBO::addSymmetryClauses;
    using WBO::coreCount;
    using WBO::formula;
    // n soft clauses over their own variables; the log made as search does.
    void start(int n) {
        formula = std::make_shared<omsat::MaxSATFormula>();
        for (int i = 0; i < n; ++i) formula->addSoftClause(1, {glcs::mkLit(i)});
        formula->n_vars = static_cast<std::uint64_t>(n);
        initSymmetryLog();
    }
    // The next core relaxes the clauses listed, in that order; returns their new literals.
    std::vector<glcs::Lit> core(const std::vector<int>& softs) {
        ++coreCount;
        std::vector<glcs::Lit> lits;
        for (int i : softs) {
            const glcs::Lit b = formula->newLiteral();
            formula->soft_clauses[static_cast<std::size_t>(i)].relaxation_vars.push_back(b);
            lits.push_back(b);
            logRelaxation(static_cast<std::uint64_t>(i));
        }
        return lits;
    }
    std::size_t recorded() const {
        std::size_t n = 0;
        for (const auto& l : symmetryLog) n += l.size();
        return n;
    }
};

using clause_list = std::vector<omsat::lits_t>;

TEST(wbo_symmetry, clauses_between_clauses_relaxed_again) {
    zk::manager_holder_scope scope;
    {  // X and Y in core 1 (x1, y1), again in core 2 (x2, y2), X first: only (~x1 | ~y2).
        wbo_symmetry_probe p;
        p.init();
        p.start(2);
        const auto c1 = p.core({0, 1});
        const auto c2 = p.core({0, 1});
        p.addSymmetryClauses();
        EXPECT_EQ(p.formula->hard_clauses, (clause_list{{~c1[0], ~c2[1]}}));
        EXPECT_EQ(p.symmetryClauses(), 1);
        p.addSymmetryClauses();  // nothing pending any more
        EXPECT_EQ(p.formula->hard_clauses.size(), 1u);
    }
    {  // Relaxed once each: nothing to break.
        wbo_symmetry_probe p;
        p.init();
        p.start(3);
        p.core({0, 1, 2});
        p.addSymmetryClauses();
        EXPECT_TRUE(p.formula->hard_clauses.empty());
    }
    {  // Together in core 1, again in different cores with a rebuild after each: no clause.
        wbo_symmetry_probe p;
        p.init();
        p.start(2);
        p.core({0, 1});
        p.addSymmetryClauses();
        p.core({0});
        p.addSymmetryClauses();
        p.core({1});
        p.addSymmetryClauses();
        EXPECT_TRUE(p.formula->hard_clauses.empty());
    }
    {  // X, Y, Z twice: (~x1 | ~y2), (~x1 | ~z2), (~y1 | ~z2); the second (~x1 | ~y2) is dropped.
        wbo_symmetry_probe p;
        p.init();
        p.start(3);
        const auto c1 = p.core({0, 1, 2});
        const auto c2 = p.core({0, 1, 2});
        p.addSymmetryClauses();
        EXPECT_EQ(p.formula->hard_clauses,
                  (clause_list{{~c1[0], ~c2[1]}, {~c1[0], ~c2[2]}, {~c1[1], ~c2[2]}}));
        EXPECT_EQ(p.symmetryClauses(), 3);
    }
}

TEST(wbo_symmetry, the_limit_stops_recording_and_clauses) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm facade;  // registers the msat parameters
    {  // Limit 0: no relaxation is recorded, no clause is added.
        scope.params().set_int(omsat::pid::wbo_symmetry_limit, 0);
        wbo_symmetry_probe p;
        p.init();
        p.start(2);
        p.core({0, 1});
        p.core({0, 1});
        p.addSymmetryClauses();
        EXPECT_EQ(p.recorded(), 0u);
        EXPECT_TRUE(p.formula->hard_clauses.empty());
    }
    {  // Limit 2 reached inside the pairs of a core: the third clause is not added, later cores are not recorded.
        scope.params().set_int(omsat::pid::wbo_symmetry_limit, 2);
        wbo_symmetry_probe p;
        p.init();
        p.start(3);
        const auto c1 = p.core({0, 1, 2});
        const auto c2 = p.core({0, 1, 2});
        p.addSymmetryClauses();
        EXPECT_EQ(p.formula->hard_clauses, (clause_list{{~c1[0], ~c2[1]}, {~c1[0], ~c2[2]}}));
        const std::size_t before = p.recorded();
        p.core({0, 1, 2});
        p.addSymmetryClauses();
        EXPECT_EQ(p.recorded(), before);
        EXPECT_EQ(p.formula->hard_clauses.size(), 2u);
    }
}

}  // namespace

namespace {

// Hard clauses without a model: every search answers 20; the sequential
// PartMSU3 strategies count that answer as a core, the merge tree does not.
class msat_hard_unsat_steps : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl> {};

TEST_F(msat_hard_unsat_steps, part_msu3_strategies_count_the_answer_as_their_steps_do) {
    zk::test::temp_dir dir("omsat_steps_unsat");
    const std::string path = (dir.path() / "f.wcnf").string();
    std::ofstream(path) << "p wcnf 2 4 3\n3 1 0\n3 -1 2 0\n3 -2 0\n1 1 0\n";
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 0}};  // strategy, UNSAT calls
    for (const auto& [strategy, unsat_calls] : cases) {
        scope.params().set_int(omsat::pid::msat_algorithm_type, 4);
        scope.params().set_int(omsat::pid::partition_strategy, strategy);
        ASSERT_EQ(run_file(path), 20) << strategy;
        EXPECT_EQ(impl().search_algorithm()->satCalls(), 0) << strategy;
        EXPECT_EQ(impl().search_algorithm()->unsatCalls(), unsat_calls) << strategy;
        impl().stop();
    }
}

}  // namespace
