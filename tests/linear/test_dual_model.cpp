// The dual model's standard form, leaving-row and entering-column choices,
// pivot refusal and phase-one problem on hand-made models.
#include <gtest/gtest.h>

#include "linear/dual_model.h"
#include "linear/dual_simplex.h"
#include "tests/framework/log_capture.h"
#include "tests/linear/lp_test_util.h"

namespace {

using namespace zk::lp;
using zk::linear::dual_model;

// One row r: x0 + x1 (kind and limits given), columns with the given bounds.
std::shared_ptr<lp_storage> one_row(std::uint8_t kind, double lo, double up, std::vector<std::pair<double, double>> cols) {
    auto st = std::make_shared<lp_storage>();
    std::size_t r = st->add_row_info(kind, name_t("r"));
    st->rows[r].lower = lo;
    st->rows[r].upper = up;
    for (std::size_t j = 0; j < cols.size(); ++j) {
        st->add_column(name_t("x" + std::to_string(j)));
        st->columns[j].lower = cols[j].first;
        st->columns[j].upper = cols[j].second;
        st->add_cell({0, static_cast<std::uint32_t>(j), 1.0});
        st->set_objective_coefficient(j, 1.0);
    }
    return st;
}

class dual_model_test : public ::testing::Test {
protected:
    lp_test::quiet_scope quiet;
    lp_model loaded;
    dual_model dm;
    void load(const std::shared_ptr<lp_storage>& st) {
        ASSERT_TRUE(loaded.init_from_storage(st));
        ASSERT_TRUE(dm.assign_from(loaded));
        dm.build_standard_form();
    }
};

TEST_F(dual_model_test, standard_form_shifts_and_flips) {
    load(one_row(E, 3, 3, {{2, 5}, {-infinity, 4}, {0, 0}, {-infinity, infinity}}));
    const std::size_t n = 4;
    EXPECT_EQ(dm.shift[0], 2);  // [2, 5] -> [0, 3]
    EXPECT_EQ(dm.upper[0], 3);
    EXPECT_TRUE(dm.negated[1]);  // (-inf, 4] -> [-4, +inf) -> shift -4
    EXPECT_EQ(dm.shift[1], -4);
    EXPECT_EQ(dm.lower[1], 0);
    EXPECT_EQ(dm.upper[1], infinity);
    EXPECT_EQ(dm.shift[2], 0);
    EXPECT_EQ(dm.lower[3], -infinity);  // free: neither shifted nor flipped
    EXPECT_EQ(dm.shift[n], 3);          // equality slack [3, 3] -> [0, 0]
    EXPECT_EQ(dm.upper[n], 0);
    // -x0 - x1 + s = 0 with x0 = 2 + y0, x1 = -(-4 + y1), s = 3 + t gives -y0 + y1 + t = 3.
    EXPECT_EQ(dm.rhs[0], 3.0);
    EXPECT_EQ(dm.objective[1], -1.0);
}

TEST_F(dual_model_test, leaving_row_and_ratio_test_follow_their_rules) {
    load(one_row(L, -infinity, 10, {{0, infinity}, {0, infinity}}));
    dm.basis->reset(1);
    // Leaving: the most negative lower violation first, else the smallest excess.
    dm.basic = {2};
    dm.lower[2] = 0;
    dm.upper[2] = 1;
    dm.x = {0, 0, -3};
    EXPECT_FALSE(dm.choose_leaving_row());
    EXPECT_EQ(dm.delta, -3);
    dm.x = {0, 0, 1 + 1e-8};
    EXPECT_TRUE(dm.choose_leaving_row());  // within tolerance
    // Ratios 1 and 1 + 5e-13: the larger pivot wins inside the window, not beyond it.
    dm.leaving_position = 0;
    dm.leaving_variable = 2;
    dm.x = {0, 0, -3};
    dm.reduced_costs = {1.0, 2.0 * (1.0 + 5e-13)};
    dm.pivot_row = {-1.0, -2.0};
    EXPECT_FALSE(dm.choose_entering_column());
    EXPECT_EQ(dm.entering_position, 1u);
    dm.reduced_costs = {1.0, 2.0 * (1.0 + 2e-12)};
    EXPECT_FALSE(dm.choose_entering_column());
    EXPECT_EQ(dm.entering_position, 0u);
    dm.pivot_row = {1.0, 2.0};  // wrong signs for a variable leaving below its bound
    EXPECT_TRUE(dm.choose_entering_column());
    // A pivot element of exactly 0 is refused and changes nothing.
    dm.pivot_column = {0.0};
    dm.entering_position = 0;
    const auto before = dm.basic;
    EXPECT_FALSE(dm.make_pivot());
    EXPECT_EQ(dm.basic, before);
}

TEST_F(dual_model_test, phase_one_needs_a_one_sided_or_free_variable) {
    load(one_row(E, 1, 1, {{0, 1}, {2, 2}}));
    dual_model p;
    EXPECT_FALSE(dm.build_phase1_model(p));
    load(one_row(G, 1, infinity, {{0, infinity}, {-infinity, infinity}}));
    dual_model q;
    ASSERT_TRUE(dm.build_phase1_model(q));
    EXPECT_EQ(q.upper[0], 1);
    EXPECT_EQ(q.lower[1], -10000);
    EXPECT_EQ(q.upper[1], 10000);
    EXPECT_EQ(q.basis, dm.basis);
}

TEST_F(dual_model_test, a_maximisation_reports_its_own_sense) {
    // max x0 + x1 with x0 + x1 <= 10 and x0 in [2, 5]: optimum 10.
    auto st = one_row(L, -infinity, 10, {{2, 5}, {0, infinity}});
    st->maximize = true;
    zk::linear::dual_simplex ds;
    ASSERT_TRUE(ds.init());
    ASSERT_TRUE(ds.load_from_storage(st));
    ASSERT_TRUE(ds.solve());
    EXPECT_NEAR(ds.model->z, 10.0, 1e-12);
    EXPECT_GE(ds.model->x[0], 2.0 - 1e-12);
    EXPECT_NEAR(ds.model->x[2], 10.0, 1e-12);  // row activity after the columns
    EXPECT_TRUE(ds.solution_verification());
}

// The model listing shows every row, also of a model whose dense listing
// passes a quarter of a million cells (501 rows by 500 columns), and writes
// integral coefficients beyond the 64-bit range as whole numbers.
TEST(lp_model_listing, every_row_of_a_large_model_is_listed) {
    zk::test::log_capture capture("lp_listing");
    auto st = std::make_shared<lp_storage>();
    const std::size_t rows = 501, cols = 500;
    for (std::size_t j = 0; j < cols; ++j) {
        st->add_column(name_t("c" + std::to_string(j)));
        st->set_objective_coefficient(j, j == 1 ? 1e20 : 1.0);
    }
    for (std::size_t i = 0; i < rows; ++i) {
        st->add_row_info(L, name_t("r" + std::to_string(i)));
        st->rows[i].upper = 1;
        st->add_cell({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i % cols), i == 1 ? -1e20 : 2.0});
    }
    lp_model m;
    ASSERT_TRUE(m.init_from_storage(st));
    capture.take();
    m.show_data();
    const std::string text = capture.take();
    EXPECT_EQ(text.find("too large"), std::string::npos);
    EXPECT_NE(text.find("Objective funct =  c0 + 100000000000000000000 c1 + c2 "), std::string::npos);
    // one line per row (the log cuts each long line, so the row names at the ends are not checked)
    std::size_t row_lines = 0;
    for (std::size_t at = text.find("] ["); at != std::string::npos; at = text.find("] [", at + 1)) ++row_lines;
    EXPECT_EQ(row_lines, rows);
    EXPECT_NE(text.find("] [500]        2  "), std::string::npos);
    EXPECT_NE(text.find("] [ 1]        0  -100000000000000000000         0  "), std::string::npos);
}

}  // namespace
