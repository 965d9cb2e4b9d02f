// LP storage operations, number text, the sparse matrix, the product-form
// basis and the word readers of the parser base.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "linear/lp_parser_base.h"
#include "linear/lp_storage.h"
#include "linear/multi_basis.h"
#include "linear/sparse_matrix.h"
#include "tests/linear/lp_test_util.h"

namespace {

using namespace zk::lp;

// The order of the rows is part of the contract: the test below uses the kind itself as the row
// index, and addresses the N row as 3.
lp_storage rows_of_each_kind() {
    lp_storage st;
    st.add_row_info(E, name_t("e"));
    st.add_row_info(L, name_t("l"));
    st.add_row_info(G, name_t("g"));
    st.add_row_info(N, name_t("n"));
    return st;
}

TEST(lp_storage_ops, right_hand_sides_and_ranges_follow_the_row_kind) {
    struct row_case {
        std::uint8_t kind;
        double rhs, range;
        bool range_ok;
        double lower, upper;
    };
    // With rhs 4 and range 3 or -3, an E row extends toward the sign of the range: 4..7 or 1..4. L
    // and G rows ignore the sign: L extends down to 1..4, G up to 4..7. A zero range is refused
    // and leaves the limits that set_rhs gave.
    const row_case cases[] = {
        {E, 4, 3, true, 4, 7},   {E, 4, -3, true, 1, 4},       {L, 4, 3, true, 1, 4},
        {L, 4, -3, true, 1, 4},  {G, 4, 3, true, 4, 7},        {G, 4, -3, true, 4, 7},
        {E, 4, 0, false, 4, 4},  {L, 4, 0, false, -infinity, 4},
    };
    for (const row_case& c : cases) {
        lp_storage st = rows_of_each_kind();
        const std::size_t r = c.kind;
        // The right-hand side goes first, because the expected range limits are measured from it.
        ASSERT_TRUE(st.set_rhs(r, c.rhs));
        EXPECT_EQ(st.set_range(r, c.range), c.range_ok);
        EXPECT_EQ(st.rows[r].lower, c.lower) << int(c.kind) << " " << c.range;
        EXPECT_EQ(st.rows[r].upper, c.upper) << int(c.kind) << " " << c.range;
    }
    lp_storage st = rows_of_each_kind();
    EXPECT_TRUE(st.set_rhs(3, 5));
    // A right-hand side on the N row enters the objective constant with its sign reversed, so 5
    // becomes -5. That row takes no range, and row 4 does not exist.
    EXPECT_EQ(st.objective_constant, -5);
    EXPECT_FALSE(st.set_range(3, 1));
    EXPECT_FALSE(st.set_rhs(4, 1));
}

TEST(lp_storage_ops, objective_stays_sorted_and_cells_refuse_bad_entries) {
    lp_storage st;
    for (int j = 0; j < 4; ++j) st.add_column(name_t("x"));
    st.add_row_info(L, name_t("r"));
    // Column 3 is set before column 1 so that appending without sorting would be caught.
    EXPECT_TRUE(st.set_objective_coefficient(3, 1));
    EXPECT_TRUE(st.set_objective_coefficient(1, 2));
    ASSERT_EQ(st.objective.entries.size(), 2u);
    EXPECT_EQ(st.objective.entries[0].index, 1u);
    EXPECT_EQ(st.objective.entries[1].index, 3u);
    EXPECT_TRUE(st.set_objective_coefficient(3, 1e-17));  // removes the entry
    EXPECT_EQ(st.objective.entries.size(), 1u);
    // The dimension follows the number of columns, not the number of entries left.
    EXPECT_EQ(st.objective.dimension, 4u);
    EXPECT_FALSE(st.set_objective_coefficient(4, 1));
    // Column 0 has no entry, so a zero has nothing to remove and the call returns false.
    EXPECT_FALSE(st.set_objective_coefficient(0, 0));
    // Cells are given as row, column, value: the three refusals are column 4 of 4, row 1 of 1, and
    // a zero value.
    EXPECT_FALSE(st.add_cell({0, 4, 1.0}));
    EXPECT_FALSE(st.add_cell({1, 0, 1.0}));
    EXPECT_FALSE(st.add_cell({0, 0, 0.0}));
    // One objective entry is still present, yet the storage counts as empty until a cell is
    // accepted.
    EXPECT_TRUE(st.is_empty());
    EXPECT_TRUE(st.add_cell({0, 0, -2.5}));
    EXPECT_FALSE(st.is_empty());  // an all-zero objective is still a model
    // The extremes span cells and objective together: -2.5 comes from the cell and 2 from the
    // objective entry of column 1.
    EXPECT_EQ(st.min_value, -2.5);
    EXPECT_EQ(st.max_value, 2.0);
    std::string err;
    // The received count of 2 is one cell plus the one remaining objective entry.
    EXPECT_FALSE(st.check_cell_count(3, err));
    EXPECT_EQ(err, "wrong number of cells: cells from header(3) != received cell count(2).");
    EXPECT_TRUE(st.check_cell_count(2, err));
}

TEST(lp_storage_ops, number_texts) {
    EXPECT_STREQ(value_text(3.0).c_str(), "3");
    EXPECT_STREQ(value_text(-2.0).c_str(), "-2");
    EXPECT_STREQ(value_text(0.5).c_str(), "0.5");
    EXPECT_STREQ(value_text(0.1234567).c_str(), "0.123457");
    EXPECT_STREQ(value_text(infinity).c_str(), "+inf");
    EXPECT_STREQ(value_text(-infinity).c_str(), "-inf");
    // Exact texts read back to the same double.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (int i = 0; i < 2000; ++i) {
        // Every third value has a magnitude below 1e-294, and the division by 7 gives the others
        // long fractions. A text with too few digits would fail the exact comparison.
        const double v = i % 3 == 0 ? u(rng) * 1e-300 : u(rng) / 7.0;
        double back = 0;
        ASSERT_TRUE(zk::linear::lp_parser_base::parse_number_word(exact_text(v).view(), back));
        EXPECT_EQ(back, v);
    }
}

// The two file functions are stubs; they let the word readers of the base be called on plain
// strings.
class word_reader : public zk::linear::lp_parser_base {
public:
    bool parse_file_data(const std::string&) override { return false; }
    bool save_data_to_file(const std::string&) override { return false; }
};

TEST(lp_parser_base_words, integers_and_numbers_are_read_as_whole_words) {
    word_reader r;
    std::size_t pos = 0;
    std::int32_t i = 0;
    EXPECT_TRUE(r.read_int(i, "  42  x", pos));
    EXPECT_EQ(i, 42);
    // Two leading blanks and two digits are consumed, and pos stops right behind the word, before
    // the blanks that follow.
    EXPECT_EQ(pos, 4u);
    pos = 0;
    EXPECT_TRUE(r.read_int(i, "-17", pos));
    EXPECT_EQ(i, -17);
    // A plus sign is refused here although read_number accepts "+7". 2147483648 is one more than
    // the largest 32-bit signed integer.
    for (const char* bad : {"4a2", "12-3", "+5", "2147483648", "3.0"}) {
        pos = 0;
        EXPECT_FALSE(r.read_int(i, bad, pos)) << bad;
    }
    pos = 0;
    EXPECT_FALSE(r.read_int(i, "# 5", pos));
    EXPECT_EQ(pos, 0u);

    struct number_case {
        const char* word;
        bool ok;
        double value;
    };
    // Overflow is not an error: "1e999" reads as infinity. Nan, hexadecimal text, a decimal comma
    // and trailing letters are errors.
    const number_case numbers[] = {
        {"1e3", true, 1000},        {"1e30", true, 1e30},   {"-2.5E-3", true, -2.5e-3}, {"+7", true, 7},
        {".5", true, 0.5},          {"5.", true, 5},         {"inf", true, infinity},    {"-Infinity", true, -infinity},
        {"3,75", false, 0},         {"2.5abc", false, 0},    {"1e", false, 0},           {"--1", false, 0},
        {"nan", false, 0},          {"1e999", true, infinity}, {"0x10", false, 0},
    };
    for (const number_case& c : numbers) {
        pos = 0;
        double v = -1;
        bool err = false;
        // The return value says only that a word was found; a malformed number still returns true
        // and is reported through err. Callers need to look at both.
        EXPECT_TRUE(r.read_number(v, c.word, pos, err)) << c.word;
        EXPECT_EQ(err, !c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.word;
        }
    }
}

TEST(sparse_matrix, columns_stay_sorted_and_the_mesh_points_into_them) {
    sparse_matrix_t<double> m;
    EXPECT_FALSE(m.init(0, 5));
    ASSERT_TRUE(m.init(3, 2));
    // Rows arrive as 2, 0, 1 and must end up in the order 0, 1, 2, each holding the value row + 1,
    // which the loop below checks.
    EXPECT_TRUE(m.load_cell(2, 0, 3.0));
    EXPECT_TRUE(m.load_cell(0, 0, 1.0));
    EXPECT_TRUE(m.load_cell(1, 0, 2.0));
    EXPECT_FALSE(m.load_cell(1, 0, 9.0));   // duplicate keeps the first
    EXPECT_FALSE(m.load_cell(0, 1, 1e-17)); // zero
    EXPECT_TRUE(m.load_cell(1, 1, 2.5));
    // Only accepted cells are counted: six were offered, and the duplicate and the near-zero one
    // were refused.
    EXPECT_EQ(m.loaded, 4u);
    ASSERT_TRUE(m.build_mesh());
    for (std::uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(m.columns[0][r].row, r);
        EXPECT_EQ(m.columns[0][r].value, r + 1.0);
    }
    ASSERT_EQ(m.rows[1].size(), 2u);
    EXPECT_EQ(m.rows[1][1].column, 1u);
    // Row 1 holds 2 and 2.5, so the product is 2*10 + 2.5*2 = 25. A vector shorter than the number
    // of columns gives 0 instead of being read past its end.
    EXPECT_EQ(m.dot_by_row(1, {10.0, 2.0}), 25.0);
    EXPECT_EQ(m.dot_by_row(1, {10.0}), 0.0);
    std::string s;
    m.row_to_string(s, 1);
    // Whole values print without decimals, others with three, and the padding is part of the
    // match.
    EXPECT_EQ(s, "[ 1]        2     2.500  ");
}

TEST(multi_basis, product_form_solves_agree_with_the_explicit_inverse) {
    const std::size_t d = 5;
    multi_basis_t<double> b;
    b.reset(d);
    dense_matrix none;
    // Before the first eta there is no inverse to build, while solve_column still succeeds.
    EXPECT_FALSE(b.build_inverse(none));
    std::vector<double> v(d, 1.0);
    EXPECT_TRUE(b.solve_column(v));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2, 2);
    // Seven etas over five rows use pivots 0 and 1 twice, so the order in which etas are applied
    // matters.
    for (std::size_t t = 0; t < 7; ++t) {
        std::vector<double> e(d);
        for (double& x : e) x = u(rng);
        // The pivot entry stays between 1.3 and 1.7, away from zero, which keeps the solves well
        // conditioned enough for the tolerance below.
        e[t % d] = 1.5 + u(rng) * 0.1;
        b.append_eta(e, t % d);
    }
    dense_matrix inv;
    ASSERT_TRUE(b.build_inverse(inv));
    std::vector<double> x(d), y(d);
    for (std::size_t i = 0; i < d; ++i) x[i] = y[i] = u(rng);
    // The inverse is stored by rows. bx is inverse times x and yb is y times inverse; both must be
    // computed before the solves, which overwrite x and y in place.
    std::vector<double> bx(d, 0.0), yb(d, 0.0);
    for (std::size_t i = 0; i < d; ++i)
        for (std::size_t j = 0; j < d; ++j) {
            bx[i] += inv.values[i * d + j] * x[j];
            yb[j] += y[i] * inv.values[i * d + j];
        }
    b.solve_column(x);
    b.solve_row(y);
    for (std::size_t i = 0; i < d; ++i) {
        EXPECT_NEAR(x[i], bx[i], 1e-12);
        EXPECT_NEAR(y[i], yb[i], 1e-12);
    }
    // A pivot entry of (near) zero skips its eta and is set to 0.
    multi_basis_t<double> one;
    one.reset(2);
    one.append_eta({2.0, 1.0}, 0);
    std::vector<double> w{1e-17, 3.0};
    one.solve_column(w);
    // The comparison is exact because a tiny leftover, such as 1e-17 / 2, would pass a tolerance.
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 3.0);
}

TEST(multi_basis, etas_of_64_cells_count_as_fixed_and_longer_as_flexible) {
    multi_basis_t<double> b;
    b.reset(70);
    std::vector<double> e(70, 0.0);
    // Only nonzero cells count toward the length: 64 of the 70 are set for the first eta and 65
    // for the second, one on each side of the limit.
    for (int i = 0; i < 64; ++i) e[i] = 1.0;
    b.append_eta(e, 0);
    e[64] = 1.0;
    b.append_eta(e, 1);
    std::size_t f, fc, x, xc;
    b.statistics(f, fc, x, xc);
    EXPECT_EQ(f, 1u);
    EXPECT_EQ(fc, 64u);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(xc, 65u);
}

}  // namespace
