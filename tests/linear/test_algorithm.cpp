// The LINR algorithm: reader choice by extension, the statuses of its
// outcomes, its settings and a run under the manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/factory/base_factory.h"
#include "linear/linear_algorithm.h"
#include "linear/linear_params.h"
#include "tests/factory/factory_fixture.h"
#include "tests/linear/lp_test_util.h"

namespace {

using zk::result_status;
using zk::linear::pid::iteration_limit;
using zk::linear::pid::simplex_mode;
using zk::linear::pid::solution_verify;

// Values that app_main returns in the tests below. kUnknown covers both an unbounded model and a
// run in which the simplex did not start, so tests that need to tell them apart also read
// simplex.outcome.
constexpr int kSat = 10, kUnsat = 20, kUnknown = 0, kError = 101, kTimeout = 102;

// The optimum is x = 3, y = 1: the bound x <= 3 is tight, then a leaves y <= 1 and b leaves 3 y <=
// 3, so the objective is 3*3 + 2*1 = 11. Several tests below rely on that 11.
const char* const kSmallLp = "max\n obj: 3 x + 2 y\nst\n a: x + y <= 4\n b: x + 3 y <= 6\nbounds\n x <= 3\nend\n";

// Member order matters: quiet is declared first, so the manager is live before algo is constructed
// and goes away only after algo is destroyed.
class linr_algorithm : public ::testing::Test {
protected:
    lp_test::quiet_scope quiet;
    zk::test::temp_dir dir{"linr_algo"};
    zk::linear::linear_algorithm algo;

    zk::linear::linear_algorithm_impl& impl() { return static_cast<zk::linear::linear_algorithm_impl&>(*algo.get_impl()); }
    zk::store::param_manager& params() { return quiet.scope().params(); }

    // The dual simplex solves in simplex mode 1 only (the default 0 loads the model).
    void SetUp() override { params().set_int(simplex_mode, 1); }

    // Checks here are EXPECT because ASSERT needs a function returning void, so a failed init is
    // reported and the run still goes on. The path is set after init and before app_main.
    int run(const std::string& path) {
        EXPECT_TRUE(impl().init_memory());
        EXPECT_TRUE(impl().init());
        impl().set_input_lp_file(path);
        return impl().app_main();
    }
    std::string file(const std::string& name, const std::string& text) { return lp_test::write_file(dir, name, text); }
};

TEST_F(linr_algorithm, solves_a_model_chosen_by_its_extension) {
    // The flag is read at call time, as the same object changes its answer after set_bool. The
    // other tests call app_main without setting it, so it does not gate a direct run.
    EXPECT_FALSE(algo.is_enabled());
    params().set_bool(zk::linear::pid::algorithm_enable, true);
    EXPECT_TRUE(algo.is_enabled());
    const int s = run(lp_test::data_dir() + "/lp/netlib/afiro.mps");
    EXPECT_EQ(s, kSat);
    EXPECT_EQ(impl().get_result_status(), result_status::sat);
    ASSERT_TRUE(impl().model());
    EXPECT_NEAR(impl().model()->z, -464.7531429, 1e-6);
    // A right objective does not prove a feasible point, so the rows and bounds are recomputed
    // from the storage.
    EXPECT_LE(lp_test::max_violation(*impl().storage(), impl().model()->x), 1e-9);

    // The upper-case extension must select the LP reader too. A second algorithm object is used,
    // so nothing read for afiro can be reused.
    const std::string upper = file("Small.LP", kSmallLp);
    zk::linear::linear_algorithm other;
    auto& o = static_cast<zk::linear::linear_algorithm_impl&>(*other.get_impl());
    ASSERT_TRUE(o.init_memory());
    ASSERT_TRUE(o.init());
    o.set_input_lp_file(upper);
    EXPECT_EQ(o.app_main(), kSat);
    EXPECT_NEAR(o.model()->z, 11.0, 1e-9);  // x = 3, y = 1
    EXPECT_NEAR(o.model()->x[0], 3.0, 1e-9);
    EXPECT_NEAR(o.model()->x[1], 1.0, 1e-9);
}

TEST_F(linr_algorithm, names_without_a_known_extension_are_errors) {
    // Unknown extension, no dot, nothing after the dot, and nothing before it. The text is the
    // small LP model that solves elsewhere, so the first three fail on the name alone.
    for (const char* name : {"model.txt", "model", "model.", ".mps"}) {
        SCOPED_TRACE(name);
        zk::linear::linear_algorithm a;
        auto& i = static_cast<zk::linear::linear_algorithm_impl&>(*a.get_impl());
        ASSERT_TRUE(i.init_memory());
        ASSERT_TRUE(i.init());
        i.set_input_lp_file(file(name, kSmallLp));
        EXPECT_EQ(i.app_main(), kError);
    }
    EXPECT_EQ(run(""), kError);
    // A known extension does not help when the file cannot be opened.
    EXPECT_EQ(run((dir / "absent.mps").string()), kError);
}

TEST_F(linr_algorithm, each_outcome_has_its_own_status) {
    // Rows a and b ask for x + y >= 5 and x + y <= 3 at once.
    const std::string infeasible = file("inf.lp", "min\n x\nst\n a: x + y >= 5\n b: x + y <= 3\nend\n");
    // Along x = y = t row a stays at 0 <= 1 while the objective 2t grows without limit.
    const std::string unbounded = file("unb.lp", "max\n x + y\nst\n a: x - y <= 1\nend\n");
    // Row c lets x grow without limit, but a and b contradict each other on y. Infeasibility must
    // win, giving kUnsat and not kUnknown.
    const std::string dual_and_primal_infeasible =
        file("both.lp", "max\n x\nst\n a: y >= 2\n b: y <= 1\n c: x - z >= 0\nend\n");
    EXPECT_EQ(run(infeasible), kUnsat);
    EXPECT_EQ(impl().solver()->simplex.outcome, zk::linear::simplex_outcome::infeasible);
    EXPECT_EQ(run(unbounded), kUnknown);
    EXPECT_EQ(impl().solver()->simplex.outcome, zk::linear::simplex_outcome::unbounded);
    EXPECT_EQ(run(dual_and_primal_infeasible), kUnsat);
    // Row a can be met by x alone, so only the empty range of y makes this model infeasible.
    EXPECT_EQ(run(file("crossed.lp", "min\n x\nst\n a: x + y >= 1\nbounds\n 3 <= y <= 2\nend\n")), kUnsat);

    params().set_int(iteration_limit, 1);
    EXPECT_EQ(run(lp_test::data_dir() + "/lp/netlib/afiro.mps"), kTimeout);
    EXPECT_EQ(impl().solver()->simplex.iteration_count, 1u);

    // The limit is raised again so that simplex mode 0, and not the limit of 1, decides the next
    // status.
    params().set_int(iteration_limit, 10000000);
    params().set_int(simplex_mode, 0);
    EXPECT_EQ(run(lp_test::data_dir() + "/lp/netlib/afiro.mps"), kUnknown);
    EXPECT_EQ(impl().solver()->simplex.outcome, zk::linear::simplex_outcome::not_run);
}

TEST_F(linr_algorithm, verification_and_the_kept_storage) {
    params().set_bool(solution_verify, true);
    const std::string path = file("keep.lp", kSmallLp);
    EXPECT_EQ(run(path), kSat);
    EXPECT_TRUE(impl().solver()->verify());
    // A point that breaks a row fails the check.
    impl().model()->x[0] = 10;
    // With y = 1, row a becomes 11 against 4, row b 13 against 6, and x also passes its bound of
    // 3.
    EXPECT_FALSE(impl().solver()->verify());
    // The storage read stays: a second run does not need the file.
    std::filesystem::remove(path);
    // Only init is called here, without init_memory, unlike in run().
    EXPECT_TRUE(impl().init());
    EXPECT_EQ(impl().app_main(), kSat);
    impl().stop();
    EXPECT_EQ(impl().app_main(), kError);  // released: no solver
}

TEST_F(linr_algorithm, init_needs_memory_first) {
    zk::linear::linear_algorithm a;
    EXPECT_FALSE(a.get_impl()->init());
}

// Settings arrive as text in the argument map, not through params(), so this also covers their
// conversion to bool and int.
TEST(linr_manager_run, the_manager_runs_linr_on_an_lp_argument) {
    zk::test::temp_dir d("linr_manager");
    const std::string model = lp_test::write_file(d, "m.lp", kSmallLp);
    zk::base_factory f;
    zk::argument_map args = zk::test::quiet_args(d);
    args["lp"] = model;
    args["linr.algorithm_enable"] = "true";
    args["linr.simplex_mode"] = "1";
    ASSERT_TRUE(f.init(args));
    EXPECT_EQ(f.start_and_run(), kSat);
    const std::string log = zk::test::log_of(f);
    // The log must show the same 10 as kSat and the optimum 11 of kSmallLp.
    EXPECT_NE(log.find("LINR algorithm result = 10 (SAT)"), std::string::npos);
    EXPECT_NE(log.find("LINR objective value = 11"), std::string::npos);
}

}  // namespace
