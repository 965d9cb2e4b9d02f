// The interior point without crossover through the engine's front door:
// small badly scaled LPs whose interior answer must come back optimal, with a
// point that passes the engine's absolute tolerances and the exact optimum
// (glpsol --exact; clp's simplex agrees to its printed digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tarvos/api/tarvos.h"

namespace {

constexpr double kInf = INFINITY;

struct Row {
    double lower, upper;
    std::vector<std::pair<int, double>> entries;
};

struct Fixture {
    const char* name;
    int sense;
    double offset;
    std::vector<double> cost, lower, upper;
    std::vector<Row> rows;
    double optimum;
    std::vector<const char*> presolve = {"true", "false"};
    // relative tolerance of the objective against the optimum
    double objective_tolerance = 1e-9;
};

HgLp makeLp(const Fixture& f) {
    HgLp lp;
    lp.num_col_ = static_cast<int>(f.cost.size());
    lp.num_row_ = static_cast<int>(f.rows.size());
    lp.col_cost_ = f.cost;
    lp.col_lower_ = f.lower;
    lp.col_upper_ = f.upper;
    lp.sense_ = f.sense > 0 ? ObjSense::kMinimize : ObjSense::kMaximize;
    lp.offset_ = f.offset;
    HgSparseMatrix& a = lp.a_matrix_;
    a.format_ = MatrixFormat::kColwise;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    a.start_.assign(1, 0);
    for (int j = 0; j < lp.num_col_; ++j) {
        for (int i = 0; i < lp.num_row_; ++i)
            for (const auto& [col, value] : f.rows[i].entries)
                if (col == j) {
                    a.index_.push_back(i);
                    a.value_.push_back(value);
                }
        a.start_.push_back(static_cast<int>(a.index_.size()));
    }
    for (const Row& r : f.rows) {
        lp.row_lower_.push_back(r.lower);
        lp.row_upper_.push_back(r.upper);
    }
    return lp;
}

// The optimality conditions of the answer with absolute tolerances (those of
// the engine's defaults): values within their bounds, row values equal to the
// activities and reduced costs c - A'y equal to the column duals (up to the
// rounding of their terms), and every dual either of the sign of a bound its
// item lies on or at most tol.
void expectOptimalPoint(const HgLp& lp, const HgSolution& s, double tol, const std::string& what) {
    const int n = lp.num_col_, m = lp.num_row_;
    ASSERT_TRUE(s.value_valid && s.dual_valid) << what;
    // sums of the terms' sizes: a recomputed activity or reduced cost may
    // differ from the solver's by the rounding of its largest terms
    std::vector<double> activity(m, 0.0), reduced = lp.col_cost_, row_size(m, 0.0), col_size(n, 0.0);
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    for (int j = 0; j < n; ++j)
        for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p) {
            const int i = lp.a_matrix_.index_[p];
            const double a = lp.a_matrix_.value_[p];
            activity[i] += a * s.col_value[j];
            reduced[j] -= a * s.row_dual[i];
            row_size[i] += std::fabs(a * s.col_value[j]);
            col_size[j] += std::fabs(a * s.row_dual[i]);
        }
    constexpr double kRounding = 4 * 2.220446049250313e-16;
    auto item = [&](const char* kind, int k, double l, double u, double v, double d) {
        EXPECT_GE(v, l - tol) << what << " " << kind << " " << k;
        EXPECT_LE(v, u + tol) << what << " " << kind << " " << k;
        const double dmin = d * sense;  // the dual of the minimisation
        const bool at_lower = std::fabs(v - l) <= tol, at_upper = std::fabs(v - u) <= tol;
        double violation = std::fabs(dmin);
        if (at_lower && at_upper)
            violation = 0.0;
        else if (at_lower)
            violation = std::max(0.0, -dmin);
        else if (at_upper)
            violation = std::max(0.0, dmin);
        EXPECT_LE(violation, tol) << what << " " << kind << " " << k << " value " << v << " dual " << d;
    };
    for (int j = 0; j < n; ++j) {
        item("column", j, lp.col_lower_[j], lp.col_upper_[j], s.col_value[j], s.col_dual[j]);
        EXPECT_NEAR(reduced[j], s.col_dual[j], tol + kRounding * col_size[j]) << what << " reduced cost of column " << j;
    }
    for (int i = 0; i < m; ++i) {
        item("row", i, lp.row_lower_[i], lp.row_upper_[i], s.row_value[i], s.row_dual[i]);
        EXPECT_NEAR(activity[i], s.row_value[i], tol + kRounding * row_size[i]) << what << " activity of row " << i;
    }
}

// Rows with entries 1e5 beside ones of 1e-3: scaled by 1/128, a row kept a
// gap of 1.6e-7 to 9e-7 in the user's units beside a dual above it while the
// scaled complementarity test was met, and the answer came back unknown.
const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> table = {
        {"f14", 1, 0.0,
         {0.0, -3.0, 0.0, 0.0, -1.0},
         {1.0, -kInf, 0.0, -kInf, 0.0},
         {kInf, kInf, kInf, 5.0, kInf},
         {
             {1.0, 1.0, {{1, -1.0}, {2, 1.0}, {3, 6.0}}},
             {4.0, 14.0, {{0, 1.0}, {1, -1.0}, {4, 1.0}}},
             {-kInf, 2.0, {{0, -1.0}, {2, 1e5}}},
         },
         -129.00012},
        {"c1175", 1, 3.0,
         {-4.0, -3.0, -2.0, -1.0, 2.0},
         {0.0, -2.0, -kInf, -kInf, -kInf},
         {kInf, 2.0, kInf, kInf, 8.0},
         {
             {-7.534, -2.534, {{0, 9.0}, {1, -100000.0}, {2, -5.0}, {3, 0.63}, {4, 100000.0}}},
             {9.0, kInf, {{0, -100000.0}, {1, 6.13}, {3, 3.0}}},
             {-3.0, kInf, {{0, 0.001}, {2, 6.0}}},
             {-kInf, 2.5, {{1, -0.001}, {2, -1.0}, {3, 4.01}}},
             {-6.96, kInf, {{0, -0.001}, {1, 9.12}, {2, 2.3333333333333335}, {3, 2.0}, {4, -3.0}}},
             {-kInf, 2.0, {{0, 4.0}, {1, -2.0}, {2, 5.56}, {3, -2.0}, {4, 100000.0}}},
         },
         -45419.0282},
        {"c762", -1, 0.0,
         {-5.0, 100000.0, 2.0, 1.0, -2.0, 0.0},
         {-0.5, -kInf, 0.0, -kInf, -kInf, 2.0},
         {kInf, 1.25, kInf, 0.0, kInf, kInf},
         {
             {-kInf, 3.0, {{1, 2.3333333333333335}, {2, 100000.0}, {3, 0.001}, {4, -0.001}, {5, -100000.0}}},
             {-50000.0, kInf, {{1, -100000.0}, {2, 8.33}, {3, 5.0}, {5, 1.36}}},
             {-60000.0, -60000.0, {{0, -2.0}, {2, 2.89}, {3, -3.0}}},
             {-kInf, 8.0, {{1, -100000.0}, {4, -8.33}, {5, 9.7}}},
             {3.0, kInf, {{1, 1.0}, {2, 2.0}}},
             {1.0, 11.0, {{2, -5.0}, {3, -0.001}, {5, -5.0}}},
         },
         -377787.8921},
        // Presolve turns a row with an entry 1e5 into a bound of a column;
        // the interior point left that column 1e-10 off its bound, which the
        // postsolved row multiplies to 1e-5 beside a dual of 1e-5 (c1888,
        // c393): the point returned is the complementary one, on its bounds.
        {"c1888", -1, 0.0,
         {-1.0, 9.1, -1.0, 1.0, 4.0, -1.0},
         {0.0, 1.0, 0.0, -kInf, -3.0, -kInf},
         {kInf, kInf, kInf, kInf, -3.0, 4.0},
         {
             {-kInf, 18.0, {{1, 1.02}}},
             {70000.0, 70000.5, {{0, 0.001}, {1, -100000.0}, {2, 8.83}, {3, 3.0}, {4, -5.0}, {5, 0.001}}},
             {-2.0, 3.0, {{0, -1.0}, {1, -4.0}, {3, 6.0}}},
             {60390.0, kInf, {{0, 9.0}, {4, -0.001}, {5, 0.96}}},
             {4.0, 14.0, {{4, -2.3333333333333335}, {5, 100000.0}}},
         },
         -24463.13811},
        {"c393", -1, 3.0,
         {3.0, -5.0, 1.0, -5.0, -3.0, 1.0, 1.0},
         {-kInf, 3.0, 0.5, -2.0, 0.0, -kInf, -kInf},
         {3.0, kInf, 2.25, 1.0, kInf, kInf, 3.0},
         {
             {9.0, 9.0, {{1, -0.06}, {2, 3.13}, {3, -0.001}, {4, 6.0}, {6, 6.0}}},
             {0.976, 0.976, {{0, 3.54}, {1, -0.001}, {2, 2.3333333333333335}, {4, 0.001}, {5, 2.0}, {6, 6.71}}},
             {1.379, kInf, {{0, 2.3333333333333335}, {1, 3.0}, {2, 8.92}, {3, 2.3333333333333335}, {4, 0.001}, {5, 6.0}}},
             {-kInf, 70000.5, {{1, 2.3333333333333335}, {3, 6.0}, {4, 100000.0}}},
             {-kInf, 0.4059999999999999, {{2, -4.0}, {3, 9.0}, {5, -5.0}}},
             {-6.0, kInf, {{1, -2.0}, {3, 2.3333333333333335}}},
         },
         -12.55195575},
        // The complementary point of c1007 meets the absolute checks but
        // widens the relative objective gap beyond the optimality tolerance:
        // the interior point stays.
        {"c1007", -1, 0.0,
         {2.0, 2.3333333333333335, -3.0, 0.0, -2.0, -3.0, -5.0},
         {-3.0, -kInf, -1.0, -kInf, -4.0, 0.0, 0.0},
         {-1.0, 7.0, -1.0, 3.0, kInf, kInf, kInf},
         {
             {-kInf, 9.0, {{1, -4.0}, {2, 100000.0}, {3, 4.0}, {4, -3.0}, {5, -1.02}, {6, -4.0}}},
             {4.0, 4.0, {{1, -2.0}, {6, 2.3333333333333335}}},
             {-6.0, kInf, {{1, 7.09}, {2, -3.75}, {5, -9.66}, {6, -2.0}}},
             {1.26, kInf, {{0, 5.0}, {3, -5.0}, {4, -5.0}, {5, -1.93}, {6, 4.24}}},
             {1.602, kInf, {{0, -6.04}, {3, 0.001}, {5, 100000.0}}},
         },
         2.724422004},
        // Presolved, the iterates of the primal form stall (c924: free
        // columns beside entries 3e5 that the substitution of an equation
        // made; c1256: values of 6e11); the dual form converges.
        {"c924", 1, 0.0,
         {1.0, -5.0, -3.0, -3.0, 3.0, -2.0},
         {-kInf, -kInf, 0.0, 0.0, 0.0, -kInf},
         {kInf, kInf, kInf, kInf, 1.0, kInf},
         {
             {-30000.0, kInf, {{0, -100000.0}, {2, 3.53}, {3, 9.0}, {4, 5.0}, {5, -3.0}}},
             {-60000.0, kInf, {{0, 4.0}, {1, 5.0}, {3, 4.0}, {4, -2.0}, {5, -5.0}}},
             {50000.0, 50000.0, {{0, -9.39}, {1, -2.0}, {2, -5.0}, {4, 100000.0}, {5, 1.0}}},
             {8.0, kInf, {{1, -1.0}, {3, -100000.0}, {4, -1.0}}},
             {8.601, kInf, {{2, 100000.0}, {3, -3.0}, {4, 9.0}}},
             {-kInf, -6.0, {{0, -2.3333333333333335}, {1, 1.81}, {3, -4.0}, {4, -2.3333333333333335}}},
         },
         -61162.99714},
        {"c1256", 1, 0.0,
         {0.0, -5.0, 3.0, -1.0, 2.0},
         {-kInf, 0.0, -4.0, -kInf, -kInf},
         {1.25, kInf, -2.0, kInf, kInf},
         {
             {70000.0, kInf, {{0, 9.57}, {1, -0.001}, {2, 5.0}, {3, 5.68}}},
             {5.0, 6.0, {{0, 3.0}, {1, -0.001}, {2, -1.11}, {3, 0.001}}},
             {20000.0, 20000.0, {{2, -100000.0}, {3, -0.001}}},
             {-kInf, -89995.0, {{0, 6.0}, {1, -2.3333333333333335}, {3, -5.0}, {4, 8.91}}},
             {7.0, 17.0, {{1, -4.0}, {2, -3.0}, {3, 2.3333333333333335}, {4, -0.001}}},
         },
         -1.268972213e+12},
        // Entries 1e5 beside values near 1e8: the residuals of the last
        // iterates cycle at the rounding level of the rows' activities, and
        // only some of them pass; ten iterations past the first feasible and
        // optimal point ended on one that did not. (Presolved, the activity
        // the engine recomputes misses its bound by one rounding unit of 1e9.)
        {"c510", -1, 0.0,
         {1.0, -5.0, -2.0, -2.0, -1.0, -1.0, -5.0},
         {-kInf, -1.0, 0.0, -kInf, -kInf, -kInf, -0.5},
         {kInf, kInf, kInf, -1.0, kInf, -2.0, kInf},
         {
             {-kInf, -2.0, {{0, 2.0}, {1, -0.18}, {2, 100000.0}, {3, 5.0}, {4, -100000.0}, {5, 2.3333333333333335}}},
             {-40000.0, kInf, {{2, 1.27}, {3, 0.001}, {6, 0.001}}},
             {3.0, 5.0, {{1, 2.0}, {2, -4.0}}},
             {9.0, 9.5, {{0, 5.8}, {2, -0.001}, {3, -1.0}, {4, -1.0}, {5, 2.0}, {6, 0.001}}},
             {-kInf, 5.719, {{0, 6.65}, {1, -0.001}, {2, 2.3333333333333335}, {3, 6.0}, {4, 9.48}}},
             {-kInf, 86065.0, {{0, 4.0}, {1, 100000.0}, {2, -3.0}, {3, -5.56}, {4, 3.0}, {5, 4.0}, {6, 6.0}}},
         },
         290622356.9,
         {"false"}},
        // Terms of 2e10 cancel in a boxed row beside a dual: their rounded
        // products are multiples of 3.8e-6, and the activity of the interior
        // columns nearest the bound lies 1.5e-7 off it. Columns at their
        // bounds with small entries in that row move within the tolerance.
        {"c1305", 1, 0.0,
         {-100000.0, -2.0, -2.0, -3.0, 2.3333333333333335, 2.0, 2.0},
         {-kInf, 1.5, 0.0, 0.0, -4.0, -kInf, -kInf},
         {6.0, 6.25, kInf, kInf, -2.0, 4.0, 0.25},
         {
             {-8.0, -3.0, {{0, 9.76}, {1, -0.001}, {2, 4.18}, {3, 3.0}, {4, 100000.0}, {5, 0.001}}},
             {0.0, 2.0, {{0, 1.0}, {2, 0.001}, {4, -100000.0}}},
             {-kInf, 60010.0, {{1, -1.0}, {2, -2.3333333333333335}, {4, 6.0}, {5, -5.82}, {6, -0.28}}},
             {-kInf, 2.5, {{4, -8.96}, {5, -0.001}, {6, 5.0}}},
             {-2.0, -1.0, {{0, 100000.0}, {1, -2.11}, {2, 100000.0}, {4, 100000.0}, {5, -2.21}}},
             {-kInf, -19999.0, {{0, 9.0}, {1, -3.0}, {2, -0.001}, {5, -8.04}}},
         },
         20014336906.3674},
        // Presolved, these end optimal; undoing the reductions without a
        // basis leaves rows off their bounds beside duals, or duals of the
        // wrong sign (c1128: a free column rebuilt from a row with terms 5e4
        // leaves a row 1.2e-7 off beside a dual 1.1e-4; c1324, c1800: row
        // duals near 2 and 3 on rows that are not tight), or the reduced LP
        // itself ends unknown (c889). Unreduced, each ends optimal: the
        // model is solved again without presolve.
        {"c1128", 1, 0.0,
         {3.0, -5.0, 2.0, 0.0, -3.0, -5.0},
         {-kInf, 3.0, -kInf, -kInf, -kInf, -kInf},
         {kInf, 4.0, 3.0, kInf, 2.0, kInf},
         {
             {0.0, 0.0, {{3, -5.22}, {4, 100000.0}}},
             {-1.0, -1.0, {{0, -0.001}, {2, 1.23}, {3, 6.0}, {4, 8.97}, {5, 5.38}}},
             {2.0, kInf, {{0, 3.0}, {2, -4.0}, {3, -5.0}, {4, -4.0}, {5, 2.64}}},
             {-kInf, 1.3670000000000009, {{1, 4.0}, {2, 4.0}}},
             {-50000.0, -50000.0, {{0, -4.55}, {2, 5.0}, {3, 3.0}, {4, -0.001}}},
             {-2.0, -1.0, {{0, -100000.0}, {1, 0.001}, {2, -4.0}, {4, 4.09}, {5, -5.0}}},
         },
         -92949.8127109},
        {"c889", 1, -2.5,
         {3.0, -1.0, 2.3333333333333335, -3.0, 2.0},
         {-kInf, 3.0, 0.0, 1.5, 0.0},
         {kInf, 9.0, kInf, 6.25, kInf},
         {
             {-kInf, 60002.0, {{0, -100000.0}, {2, -100000.0}, {3, -2.3333333333333335}, {4, -2.3333333333333335}}},
             {-kInf, 30001.0, {{0, 1.0}, {1, 100000.0}, {2, -6.76}, {3, 0.001}, {4, -8.38}}},
             {-5.614, kInf, {{0, 2.3333333333333335}, {1, 0.001}, {2, 0.34}, {3, 1.0}, {4, 3.0}}},
             {-kInf, -3.0, {{1, 2.0}, {4, -0.001}}},
             {10000.0, 10000.0, {{0, 0.27}, {3, 100000.0}}},
         },
         343335.537479},
        {"c606", 1, 3.0,
         {2.3333333333333335, 4.0, 3.0, 0.0, 9.0, -100000.0, 2.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, -kInf, 0.0},
         {kInf, kInf, kInf, kInf, kInf, 3.0, kInf},
         {
             {5.015, kInf, {{0, -100000.0}, {3, -6.59}, {5, 5.0}}},
             {-9.0, -9.0, {{0, 3.0}, {1, -2.0}, {2, 2.3333333333333335}, {3, -2.0}, {4, 6.0}, {6, 9.0}}},
             {55460.0, 55460.0, {{0, -3.0}, {1, 2.0}, {2, -100000.0}, {4, 1.99}, {6, -100000.0}}},
             {-30000.0, -30000.0, {{0, 1.08}, {2, -2.81}, {5, 2.3333333333333335}}},
             {-kInf, 14.364, {{0, -8.44}, {3, -1.0}}},
         },
         2806279341.09},
        {"c1324", 1, 0.0,
         {-1.0, -5.0, -5.0, -3.0, 100000.0, 2.0, -3.0, -5.0},
         {2.0, -1.5, -2.5, 1.5, -kInf, 3.0, -0.5, -kInf},
         {2.0, -1.5, -2.5, 6.25, -2.0, kInf, kInf, kInf},
         {
             {-2.49, kInf, {{1, -1.0}, {3, -1.0}, {4, 5.0}, {5, -2.0}, {6, 100000.0}}},
             {4.0, kInf, {{0, -2.3333333333333335}, {1, -0.001}, {5, 2.3333333333333335}, {7, -2.0}}},
             {-7.0, -7.0, {{0, -100000.0}, {1, 3.0}, {2, -3.0}, {3, -5.0}, {4, -5.0}, {5, -2.0}, {6, 6.0}}},
             {20000.0, kInf, {{0, 6.0}, {2, -0.001}, {3, 4.0}, {4, -1.0}, {6, -2.0}, {7, 0.87}}},
             {90000.0, kInf, {{0, -2.3333333333333335}, {1, -100000.0}, {2, 1.0}, {3, 9.58}, {4, 2.3333333333333335}, {5, 9.0}, {6, -0.001}}},
             {9.0, kInf, {{0, -2.3333333333333335}, {1, -100000.0}, {3, 9.0}, {5, -2.3333333333333335}, {6, -4.66}}},
             {-kInf, 14.0, {{0, -5.32}, {2, 100000.0}, {3, 1.0}, {4, 3.32}, {7, 5.0}}},
         },
         -6571916199.42},
        {"c1352", -1, 0.0,
         {4.33, -5.0, -2.0, 0.0, -2.0, 0.0, -1.0},
         {-kInf, 2.0, -kInf, -2.5, -kInf, 0.0, 0.0},
         {kInf, 7.0, kInf, kInf, -2.0, kInf, kInf},
         {
             {-50000.0, -50000.0, {{1, -1.05}, {2, 0.001}, {3, -9.73}, {5, 5.0}, {6, -0.001}}},
             {9.0, 11.0, {{0, 1.49}, {1, -0.001}, {2, -2.3333333333333335}, {3, 3.0}, {6, -0.001}}},
             {11410.0, 11415.0, {{0, -4.49}, {1, -2.3333333333333335}, {2, 0.22}, {3, -100000.0}, {4, 3.0}, {5, -100000.0}, {6, -1.0}}},
             {8.0, 8.0, {{0, -2.3333333333333335}, {1, 4.08}, {2, -9.66}, {5, -8.02}, {6, -6.31}}},
             {9.0, 11.0, {{0, -1.0}, {1, -100000.0}, {2, -100000.0}, {3, 1.0}, {4, 100000.0}, {5, 4.0}, {6, -2.0}}},
         },
         -74572393.1808},
        {"c1753", 1, 3.0,
         {2.0, -5.0, -3.0, 2.0, 3.0, 0.0, 1.0, -5.0},
         {0.0, 0.0, 1.0, -kInf, -4.0, 2.5, -kInf, -4.0},
         {kInf, kInf, 1.0, kInf, kInf, kInf, kInf, -4.0},
         {
             {-kInf, -0.2400000000000002, {{1, -3.0}, {2, 100000.0}, {3, -1.0}, {4, 0.001}, {6, -5.29}, {7, -1.0}}},
             {3.0, kInf, {{0, 1.36}, {1, 2.0}, {2, -4.0}, {3, 100000.0}, {4, -4.0}, {5, 2.3333333333333335}, {6, -8.36}}},
             {6.0, 6.0, {{0, 9.0}, {2, 4.0}, {3, 2.0}, {4, -100000.0}, {5, -100000.0}, {7, 2.3333333333333335}}},
             {-6.0, -6.0, {{0, 1.0}, {1, -4.0}, {2, -100000.0}, {3, -2.0}, {4, 3.43}, {5, -3.93}, {6, 0.001}, {7, 1.0}}},
         },
         218878.442514},
        {"c1800", -1, -2.5,
         {-2.0, -3.0, 4.0, -2.0, -5.0, -3.0, -5.0, 4.0},
         {0.0, -kInf, 0.0, 0.0, 2.0, 0.0, -kInf, -4.0},
         {kInf, kInf, kInf, kInf, kInf, kInf, 6.0, -3.0},
         {
             {-kInf, -46928.99999999999, {{0, -1.0}, {1, -100000.0}, {3, -1.94}, {4, 100000.0}, {6, -3.0}, {7, 0.001}}},
             {-60000.0, -60000.0, {{0, -3.0}, {1, -0.23}, {5, -0.07}, {7, 6.0}}},
             {-kInf, 7.069, {{2, -1.0}, {4, -3.0}, {5, -100000.0}, {7, 2.0}}},
             {4.0, 4.5, {{1, -100000.0}, {3, -3.0}, {4, 6.0}, {5, 1.0}, {7, 4.0}}},
             {-kInf, 10.0, {{0, -2.3333333333333335}, {1, 6.0}, {2, -1.0}, {3, -100000.0}, {4, 0.001}, {6, 0.001}, {7, 9.0}}},
             {60000.0, 60000.0, {{0, 9.0}, {1, 7.09}, {2, -3.72}, {3, 1.0}, {4, -3.0}, {6, 1.0}, {7, 6.69}}},
         },
         -649729.798008},
        // Values of 1e9 and 2e8 beside entries 6 and -4 in a row with a dual:
        // the row moves by rounding units of 1e-6, and the rounded vertex
        // misses it by 6.7e-7 as the engine sums; offsets of four values by
        // at most 8 units of their last place meet every tight row within
        // 6e-8.
        {"c645", -1, 0.0,
         {0.001, -2.0, -100000.0, 1.0, 2.0, 2.0, 3.0},
         {-kInf, 0.0, 0.0, -kInf, -kInf, 0.0, -kInf},
         {kInf, 5.0, kInf, 4.0, 6.0, kInf, kInf},
         {
             {0.0, 2.0, {{1, -2.3333333333333335}, {2, -4.0}, {3, 100000.0}, {5, -5.79}}},
             {-kInf, -2.0, {{0, -4.0}, {1, 5.0}, {2, 3.0}, {3, -100000.0}, {4, 5.0}, {5, -100000.0}, {6, 6.0}}},
             {-kInf, 1.6839999999999993, {{0, 6.0}, {1, -2.0}, {2, -100000.0}, {3, 0.001}, {4, -4.96}}},
             {7.0, 7.0, {{1, 1.0}, {2, -100000.0}, {6, 1.0}}},
             {-30000.0, kInf, {{2, 2.0}, {3, 8.59}, {4, -0.04}, {5, 2.0}}},
         },
         2294012841.68},
        // An inactive row of activity -1.3e10 (a value -1.3e5 beside an entry
        // 1e5): its slack lies 1.9e-6 off the activity, rounding units of
        // 1e10, which the relative primal residual (1.4e-7 against bounds of
        // norm 13) counted as imprecise; the point meets the engine's check.
        {"c1966", 1, 0.0,
         {-2.0, -2.0, -100000.0, 4.0},
         {-0.5, -kInf, -kInf, 0.0},
         {kInf, -1.0, 5.0, kInf},
         {
             {8.0, 13.0, {{0, 6.0}, {2, 4.0}}},
             {-kInf, -7.5, {{2, -2.3333333333333335}, {3, -4.0}}},
             {-kInf, 0.064, {{0, 4.58}, {1, 100000.0}, {3, 0.001}}},
             {-kInf, 3.682, {{1, 3.0}, {2, 100000.0}}},
             {-7.0, kInf, {{0, 2.0}, {1, -5.24}, {2, 6.0}}},
             {-7.0, -5.0, {{0, -3.83}, {1, 2.0}, {2, 0.001}, {3, 100000.0}}},
         },
         -133324.121788},
        // Values of 3.2e5 beside entries 1e5 put the terms of row 6 on a grid
        // of 3.8e-6 as the engine sums: the double values of the vertex (glpsol
        // --exact) leave that row, which carries a dual, 1.7e-6 or more off its
        // bound however their last places are offset. The column at its upper
        // bound with a dual of 3.9e5 moved 1.6e-8 inside it, the columns off
        // their bounds solved again on the rows that must meet their rhs,
        // meets every check; the objective moves by 6e-3 (5e-9 relative).
        {"c352", -1, 0.0,
         {0.0, 2.0, 0.0, 9.0, 2.0, 100000.0, 1.0},
         {-kInf, -kInf, -kInf, 0.0, -kInf, -kInf, 2.5},
         {-3.0, 5.0, 3.0, kInf, kInf, kInf, 3.25},
         {
             {8.0, kInf, {{0, -0.001}, {1, 1.0}, {2, 3.0}, {3, 0.001}, {4, -100000.0}, {5, 0.001}, {6, 0.001}}},
             {9.0, kInf, {{0, 2.3333333333333335}, {3, -1.0}, {4, 7.14}, {6, 100000.0}}},
             {0.0, 0.0, {{0, 100000.0}, {1, 4.0}, {2, -4.0}, {4, 2.3333333333333335}, {5, 6.0}}},
             {7.0, kInf, {{1, 3.0}, {2, -3.0}, {4, -0.001}, {6, 1.0}}},
             {-30000.0, kInf, {{0, 8.86}, {1, 9.0}}},
             {0.0, 5.0, {{2, -4.0}, {3, -9.13}, {4, -3.0}, {5, -100000.0}, {6, 5.0}}},
             {2.138, kInf, {{0, -100000.0}, {2, 100000.0}, {3, 100000.0}, {4, 0.001}, {5, 3.0}, {6, -1.0}}},
         },
         1257419.8045404975, {"true", "false"}, 3e-8},
        // Entries 1e5 beside values 1.4e4 put the equality row 1 on a grid of
        // 2.4e-7 as the engine sums, 1.14e-7 and 1.24e-7 the nearest it comes
        // to its rhs with the column at its lower bound; that column (dual
        // 7.9e4) 2.9e-8 above the bound, the others solved again, meets every
        // check; the objective moves by 2.3e-3 (1.5e-8 relative).
        {"c1957", 1, -2.5,
         {-1.0, 4.0, -2.0, -1.0, 9.0, -3.0, 2.0, 1.0},
         {0.0, 1.0, -2.0, 3.5, -kInf, -kInf, -kInf, -kInf},
         {kInf, 1.0, 1.0, 3.5, kInf, 3.0, kInf, kInf},
         {
             {-7.0, -7.0, {{0, -0.001}, {4, 2.0}, {6, -2.08}, {7, -5.0}}},
             {0.0, 0.0, {{0, -2.3333333333333335}, {1, 2.12}, {4, -100000.0}, {7, 100000.0}}},
             {-kInf, -89990.0, {{0, 100000.0}, {1, 100000.0}, {3, -2.3333333333333335}, {4, 8.29}, {5, 7.59}, {6, 4.0}, {7, -7.11}}},
             {-kInf, 13.0, {{0, 5.77}, {1, -4.97}, {2, 2.3333333333333335}, {4, -2.3333333333333335}, {5, -1.99}}},
             {-kInf, -2.0, {{2, 100000.0}, {5, 0.001}}},
         },
         149745.38539249322, {"true", "false"}, 3e-8},
    };
    return table;
}

// One interior solve of a fixture without crossover: optimal, at the exact
// optimum, with a point that passes the absolute checks. A form of 0 leaves
// the choice of the primal or dual form to the solver.
void expectOptimalAnswer(const Fixture& f, const char* presolve, int form) {
    const std::string what = std::string(f.name) + " form " + std::to_string(form) + " presolve " + presolve;
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.setOptionValue("solver", "ipm");
    t.setOptionValue("run_crossover", "false");
    if (form != 0) t.setOptionValue("ipk_dualize_strategy", form);
    t.setOptionValue("presolve", presolve);
    const HgLp lp = makeLp(f);
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk) << what;
    EXPECT_EQ(t.run(), HgStatus::kOk) << what;
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal) << what;
    EXPECT_NEAR(t.getInfo().objective_function_value, f.optimum,
                f.objective_tolerance * std::fabs(f.optimum) + 1e-4) << what;
    expectOptimalPoint(lp, t.getSolution(), 1e-7, what);
}

TEST(IpmNoCrossover, BadlyScaledRowsEndOptimalWithAFeasiblePoint) {
    for (const Fixture& f : fixtures())
        for (const char* presolve : f.presolve) expectOptimalAnswer(f, presolve, 0);
}

// Solved in the dual form, the boxed row of c1305 has a slack column whose
// dual differs from the row's by its dual residual, 1.7e-12; beside entries
// 1e5 the reduced costs computed with the slack's dual missed the columns'
// duals by 1.7e-7. Either form (1 dual, -1 primal) gives an optimal answer.
TEST(IpmNoCrossover, EitherFormEndsOptimalWithAFeasiblePoint) {
    const auto& table = fixtures();
    const auto f = std::find_if(table.begin(), table.end(),
                                [](const Fixture& x) { return std::string(x.name) == "c1305"; });
    ASSERT_NE(f, table.end());
    for (int form : {1, -1})
        for (const char* presolve : f->presolve) expectOptimalAnswer(*f, presolve, form);
}

}  // namespace

namespace {

// Presolved, the unbounded c1289 ends optimal on the reduced LP, whose
// postsolved point has dual infeasibilities near 0.86; the model itself,
// solved unreduced, shows the ray (glpsol --exact: unbounded).
TEST(IpmNoCrossover, UnboundedLpEndsUnboundedWithPresolveOnAndOff) {
    const Fixture f = {"c1289", -1, 0.0,
                       {-1.0, -2.0, 4.0, 3.0, -3.0, -5.0, -3.0},
                       {3.0, -kInf, 3.0, 0.0, -kInf, -kInf, -kInf},
                       {7.0, 2.25, 3.0, kInf, 0.0, kInf, 0.0},
                       {
                           {-8.0, kInf, {{0, -9.97}, {1, -4.89}, {2, 9.0}, {3, 4.0}, {6, 9.0}}},
                           {-kInf, 6.0, {{0, -4.0}, {1, -4.0}, {2, -3.0}, {3, -1.58}, {4, -5.0}, {5, 6.83}}},
                           {-kInf, 14.0, {{0, 6.0}, {1, 2.0}, {2, 4.21}, {3, 9.0}, {4, 8.91}, {5, -1.1}, {6, 4.0}}},
                           {-8.881, kInf, {{0, -5.0}, {1, 1.13}, {2, 2.0}, {3, -1.0}, {6, -1.0}}},
                       },
                       kInf};
    for (const char* presolve : f.presolve) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.setOptionValue("solver", "ipm");
        t.setOptionValue("run_crossover", "false");
        t.setOptionValue("presolve", presolve);
        ASSERT_EQ(t.passModel(makeLp(f)), HgStatus::kOk) << presolve;
        EXPECT_EQ(t.run(), HgStatus::kOk) << presolve;
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kUnbounded) << presolve;
    }
}

}  // namespace
