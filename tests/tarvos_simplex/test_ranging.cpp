// Ranging of optimal bases: refused without an optimal solve; on random
// small LPs a cost moved inside its range keeps the basis optimal and moved
// just beyond it does not (dense check); on the netlib models with glpsol's
// optimal bases the cost ranges agree with glpsol's sensitivity report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "tarvos/api/tarvos.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;
using simplex_test::kInf;

// Is the basis optimal for the LP (minimisation), judged by dense reduced costs?
bool basisIsOptimal(const HgLp& lp, const HgBasis& basis, double tolerance = 1e-9) {
    // Variables are numbered with columns first, then rows: row i is num_col_ + i. The order in
    // which they are collected here is the column order of the basis matrix, and so also the order
    // of cb below.
    std::vector<int> basic;
    for (int j = 0; j < lp.num_col_; j++)
        if (basis.col_status[j] == HgBasisStatus::kBasic) basic.push_back(j);
    for (int i = 0; i < lp.num_row_; i++)
        if (basis.row_status[i] == HgBasisStatus::kBasic) basic.push_back(lp.num_col_ + i);
    const int m = lp.num_row_;
    // The basis must name num_row_ basic variables, because the loop over k reads basic[k] for
    // each k below m. A singular basis matrix has no multipliers y and counts as not optimal.
    factor_test::DenseLu lu(factor_test::denseBasis(lp, basic), m);
    if (lu.singular) return false;
    std::vector<double> cb(m, 0.0);
    for (int k = 0; k < m; k++) cb[k] = basic[k] < lp.num_col_ ? lp.col_cost_[basic[k]] : 0;
    // Solves B'y = cb for the row multipliers; basic row variables enter cb with cost 0.
    const std::vector<double> y = lu.solveTranspose(cb);
    for (int j = 0; j < lp.num_col_; j++) {
        // A basic column has reduced cost zero by construction, and a fixed one cannot move, so
        // the sign of its reduced cost does not matter.
        if (basis.col_status[j] == HgBasisStatus::kBasic || lp.col_lower_[j] == lp.col_upper_[j]) continue;
        double d = lp.col_cost_[j];
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
            d -= lp.a_matrix_.value_[el] * y[lp.a_matrix_.index_[el]];
        // At its lower bound a column can only rise, which must not lower the objective, so d may
        // not be negative. At the upper bound the sign turns round.
        if (basis.col_status[j] == HgBasisStatus::kLower && d < -tolerance) return false;
        if (basis.col_status[j] == HgBasisStatus::kUpper && d > tolerance) return false;
    }
    for (int i = 0; i < lp.num_row_; i++) {
        if (basis.row_status[i] == HgBasisStatus::kBasic || lp.row_lower_[i] == lp.row_upper_[i]) continue;
        // The row variable has cost 0 and equals the row's activity, so its reduced cost is y[i]
        // itself and the same sign rules apply.
        if (basis.row_status[i] == HgBasisStatus::kLower && y[i] < -tolerance) return false;
        if (basis.row_status[i] == HgBasisStatus::kUpper && y[i] > tolerance) return false;
    }
    // Primal feasibility is not tested. It does not depend on the costs, so a caller that changes
    // only costs on an already solved LP needs just the sign tests above.
    return true;
}

// A feasible, bounded LP: boxed columns and rows around the activity of a point in the box.
HgLp randomLp(std::mt19937& rng, int num_col, int num_row) {
    // All draws come from the caller's generator in a fixed order. Adding, dropping or moving a
    // draw changes every LP that follows from the same seed.
    std::uniform_real_distribution<double> unit(0, 1);
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    // The matrix is built by columns: start_ opens with 0 and each column then appends its end,
    // giving num_col + 1 entries.
    lp.a_matrix_.start_.assign(1, 0);
    std::vector<double> x(num_col), activity(num_row, 0.0);
    for (int j = 0; j < num_col; j++) {
        // The point lies in [0, 5], inside the box [0, 10], and its row activities are summed up
        // as entries are drawn.
        x[j] = 5 * unit(rng);
        lp.col_lower_.push_back(0);
        lp.col_upper_.push_back(10);
        lp.col_cost_.push_back(std::round(20 * unit(rng) - 10));
        for (int i = 0; i < num_row; i++) {
            if (unit(rng) < 0.6) {
                const double a = std::round(10 * unit(rng) - 5);
                // Rounding can give 0; such an entry is left out so that no explicit zero is
                // stored.
                if (a == 0) continue;
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back(a);
                activity[i] += a * x[j];
            }
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    for (int i = 0; i < num_row; i++) {
        // About three rows in ten have no lower limit, and those use one draw fewer. With activity
        // 4 and draws 0.5, 0.2 and 0.9 the row becomes [3.4, 6.7], which contains 4, so x
        // satisfies it.
        lp.row_lower_.push_back(unit(rng) < 0.3 ? -kInf : activity[i] - 3 * unit(rng));
        lp.row_upper_.push_back(activity[i] + 3 * unit(rng));
    }
    return lp;
}

TEST(Ranging, RefusedWithoutAnOptimalSolve) {
    tarvos_test::TrvsLog log;
    Engine e;
    e.options.output_flag = true;
    std::mt19937 rng(1);
    e.lp = randomLp(rng, 3, 2);
    HgRanging ranging;
    LpSolveContext context = e.context();
    EXPECT_EQ(computeRanging(ranging, context), HgStatus::kError);
    EXPECT_FALSE(ranging.valid);
    EXPECT_NE(log.all().find("Cannot get ranging without an optimal solution"), std::string::npos);
    // Setting the status by hand gets past the first refusal. Nothing has been solved, so the
    // second one, for the absent simplex instance, is reached.
    context.model_status_ = HgModelStatus::kOptimal;
    EXPECT_EQ(computeRanging(ranging, context), HgStatus::kError);
    EXPECT_NE(log.all().find("Cannot get ranging without a valid Simplex instance"), std::string::npos);
    writeRanging(stdout, e.lp, 0, e.basis, e.solution, ranging, 1);  // "None"
}

// Each finite range end is probed twice, halfway towards it and slightly past it, and the dense
// check judges the unchanged basis under the changed cost.
TEST(Ranging, CostInsideItsRangeKeepsTheBasisOptimal) {
    std::mt19937 rng(5);
    int ranges_checked = 0;
    for (int trial = 0; trial < 12; trial++) {
        Engine e;
        e.options.debug_level = 3;
        e.lp = randomLp(rng, 5, 3);
        // Odd trials set the scale strategy to 0 and even ones keep the default, so the ranges
        // must come out in the user's costs either way.
        if (trial % 2) e.options.simplex_scale_strategy = 0;
        LpSolveContext context = e.context();
        ASSERT_EQ(dispatchLpSolve(context, "ranging"), HgStatus::kOk);
        if (context.model_status_ != HgModelStatus::kOptimal) continue;
        // Copies are taken before ranging runs, so the probes are judged against the LP and basis
        // as the solve left them.
        const HgLp lp = e.lp;
        const HgBasis basis = e.basis;
        // If the dense check rejected the solver's basis at the original costs, the probes below
        // would prove nothing.
        ASSERT_TRUE(basisIsOptimal(lp, basis, 1e-7)) << trial;
        HgRanging ranging;
        ASSERT_EQ(computeRanging(ranging, context), HgStatus::kOk);
        ASSERT_TRUE(ranging.valid);
        EXPECT_EQ(ranging.col_cost_up.value_.size(), static_cast<size_t>(lp.num_col_ + lp.num_row_));
        for (int j = 0; j < lp.num_col_; j++) {
            const double c = lp.col_cost_[j];
            const double up = ranging.col_cost_up.value_[j];
            const double dn = ranging.col_cost_dn.value_[j];
            ASSERT_LE(dn, c + 1e-9);
            ASSERT_GE(up, c - 1e-9);
            for (int side = 0; side < 2; side++) {
                const double end = side ? up : dn;
                // An infinite end has nothing beyond it, and an end that coincides with the cost
                // leaves no interior to probe.
                if (std::isinf(end) || std::fabs(end - c) < 1e-6) continue;
                HgLp changed = lp;
                changed.col_cost_[j] = c + 0.5 * (end - c);
                EXPECT_TRUE(basisIsOptimal(changed, basis, 1e-7)) << trial << " col " << j;
                // The step past the end grows with its size. For cost 2 and upper end 5 the inner
                // probe is 3.5 and the outer one 5.006; for a lower end of -1 the outer probe is
                // -1.002.
                changed.col_cost_[j] = end + (side ? 1 : -1) * 1e-3 * (1 + std::fabs(end));
                // The tolerance is tighter here than for the inner probe, so that a small
                // wrong-signed reduced cost still counts.
                EXPECT_FALSE(basisIsOptimal(changed, basis, 1e-9)) << trial << " col " << j << " side " << side;
                ranges_checked++;
            }
        }
        // Row ranges are the negated, exchanged ranges of the logicals.
        for (int i = 0; i < lp.num_row_; i++) EXPECT_LE(ranging.row_bound_dn.value_[i], ranging.row_bound_up.value_[i]);
    }
    // Guards against passing with nearly all probes skipped.
    EXPECT_GT(ranges_checked, 10);
}

// glpsol's cost coefficient ranges of the columns, by column name.
std::map<std::string, std::pair<double, double>> glpsolCostRanges(const std::string& path, const std::string& tag) {
    std::map<std::string, std::pair<double, double>> ranges;
    // The process id and the tag keep test processes running at once from overwriting each other's
    // report.
    const std::string out = "/tmp/palvex_ranges_" + tag + "_" + std::to_string(::getpid()) + ".txt";
    const std::string cmd = "glpsol --mps '" + path + "' --ranges '" + out + "' > /dev/null 2>&1";
    // Failure of glpsol gives an empty map, which the caller asserts against.
    if (std::system(cmd.c_str()) != 0) return ranges;
    std::ifstream in(out);
    std::string line;
    bool columns = false;
    // The report prints a lone dot for zero; strtod reads its Inf entries as infinities.
    auto number = [](const std::string& t) { return t == "." ? 0.0 : std::strtod(t.c_str(), nullptr); };
    while (std::getline(in, line)) {
        if (line.find("Column name") != std::string::npos) columns = true;
        if (line.find("Row name") != std::string::npos) columns = false;
        if (!columns) continue;
        std::istringstream first(line);
        std::vector<std::string> t;
        for (std::string w; first >> w;) t.push_back(w);
        // Data lines start with a positive integer and have at least eight fields; this drops
        // headings, rules and blank lines.
        if (t.size() < 8 || std::atoi(t[0].c_str()) <= 0 || t[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string second_line;
        // Each column takes two lines. The second lacks number, name, status and activity, so the
        // cost range field is at index 7 in the first line (lower end) and index 3 in the second
        // (upper end).
        if (!std::getline(in, second_line)) break;
        std::istringstream second(second_line);
        std::vector<std::string> u;
        for (std::string w; second >> w;) u.push_back(w);
        if (u.size() < 4) continue;
        ranges[t[1]] = {number(t[7]), number(u[3])};
    }
    std::remove(out.c_str());
    return ranges;
}

TEST(Ranging, NetlibCostRangesAgreeWithGlpsol) {
    int compared = 0;
    for (const std::string name : {"afiro", "sc50a", "sc105", "adlittle", "blend", "share2b", "stocfor1", "israel"}) {
        const std::string path = std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps";
        HgLp lp;
        ASSERT_TRUE(factor_test::readModel(path, lp));
        const simplex_test::GlpsolSolution glpsol = simplex_test::glpsolSolution(path, lp, name);
        ASSERT_TRUE(glpsol.ok) << name;
        const auto glpsol_ranges = glpsolCostRanges(path, name);
        ASSERT_FALSE(glpsol_ranges.empty()) << name;
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_NE(t.readModel(path), HgStatus::kError);
        ASSERT_EQ(t.setBasis(glpsol.basis), HgStatus::kOk);
        ASSERT_EQ(t.run(), HgStatus::kOk) << name;
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        // Ranges belong to a basis, not just to a solution. Only when the solve starts from
        // glpsol's basis and makes no iteration do both reports describe the same one.
        if (t.getInfo().simplex_iteration_count != 0) continue;  // a different optimal basis
        HgRanging ranging;
        ASSERT_EQ(t.getRanging(ranging), HgStatus::kOk) << name;
        const HgLp& model = t.getLp();
        for (int j = 0; j < model.num_col_; j++) {
            auto it = glpsol_ranges.find(model.col_names_[j]);
            if (it == glpsol_ranges.end()) continue;
            const double lo = it->second.first, hi = it->second.second;
            const double dn = ranging.col_cost_dn.value_[j], up = ranging.col_cost_up.value_[j];
            auto close = [](double a, double b) {
                // Infinite ends must match in sign as well; a difference of infinities would give
                // no usable number.
                if (std::isinf(a) || std::isinf(b)) return a == b;
                // The report holds rounded decimals, hence the absolute part. For a value of 100
                // the allowed difference is 0.00102.
                return std::fabs(a - b) <= 2e-5 + 1e-5 * std::fabs(b);
            };
            EXPECT_TRUE(close(dn, lo)) << name << " " << model.col_names_[j] << ": " << dn << " vs " << lo;
            EXPECT_TRUE(close(up, hi)) << name << " " << model.col_names_[j] << ": " << up << " vs " << hi;
            compared++;
        }
    }
    EXPECT_GT(compared, 100);
}

TEST(Ranging, FixedFreeAndMaximisationCases) {
    // min x0 + x1 + 0 x2 s.t. x0 + x1 >= 3, x0 fixed at 2, x1 in [0, 10], x2 free without entries.
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 1;
    lp.col_cost_ = {1, 1, 0};
    lp.col_lower_ = {2, 0, -kInf};
    lp.col_upper_ = {2, 10, kInf};
    lp.row_lower_ = {3};
    lp.row_upper_ = {kInf};
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 1;
    // Column 2 starts and ends at 2, so it has no entries.
    lp.a_matrix_.start_ = {0, 1, 2, 2};
    lp.a_matrix_.index_ = {0, 0};
    lp.a_matrix_.value_ = {1, 1};
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    // The optimum is x0 = 2, x1 = 1 with the row at its lower bound, giving 2 + 1 + 0 = 3.
    const double g = t.getInfo().objective_function_value;
    EXPECT_NEAR(g, 3, 1e-12);
    HgRanging r;
    ASSERT_EQ(t.getRanging(r), HgStatus::kOk);
    EXPECT_EQ(r.col_cost_up.value_[0], kInf);  // fixed nonbasic column
    EXPECT_EQ(r.col_cost_dn.value_[0], -kInf);
    EXPECT_EQ(r.col_cost_up.in_var_[0], -1);
    EXPECT_EQ(r.col_cost_dn.ou_var_[0], -1);
    EXPECT_EQ(r.col_cost_up.objective_[0], kInf);
    EXPECT_EQ(r.col_cost_up.value_[2], 0);  // free nonbasic column: reduced cost taken as 0
    EXPECT_EQ(r.col_cost_dn.value_[2], 0);
    EXPECT_EQ(r.col_bound_up.value_[2], kInf);
    EXPECT_EQ(r.col_bound_dn.value_[2], -kInf);
    // x2 has cost 0 and is in no row, so moving it leaves the objective at g.
    EXPECT_EQ(r.col_bound_up.objective_[2], g);
    EXPECT_EQ(r.col_cost_up.value_.size(), 4u);  // one per simplex variable
    // The basic x1 = 1 may fall to 0 as the row bound falls to 2 (where x0 alone meets it).
    EXPECT_NEAR(r.row_bound_dn.value_[0], 2, 1e-12);
    EXPECT_NEAR(r.row_bound_dn.objective_[0], 2, 1e-12);
    // Tables: names default to C<i> and R<i>; an invalid ranging writes only "None".
    char buffer[8192] = {};
    // One byte less than the buffer is offered, so the last zero stays as terminator. The text is
    // read only after fclose has flushed it.
    FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
    writeRanging(f, t.getLp(), g, t.getBasis(), t.getSolution(), r, 0);
    fclose(f);
    const std::string raw(buffer);
    EXPECT_EQ(raw.rfind("Valid\nObjective 3\n", 0), 0u) << raw;
    // The numbers run: objective and cost at the lower end, then cost and objective at the upper
    // end. For C1, a cost of 0 gives 2 * 1 + 0 * 1 = 2, while raising it never changes the basis.
    EXPECT_NE(raw.find("\n# Cost ranging\nC0 -inf -inf inf inf\nC1 2 0 inf inf\nC2 3 0 0 3\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("# Rows\nR0 "), std::string::npos) << raw;
    // Cleared so that the shorter second output is not followed by remains of the first.
    std::memset(buffer, 0, sizeof buffer);
    f = fmemopen(buffer, sizeof buffer - 1, "w");
    writeRanging(f, t.getLp(), g, t.getBasis(), t.getSolution(), HgRanging(), 1);
    fclose(f);
    EXPECT_EQ(std::string(buffer), "None\n");
    // Maximisation: for the user's costs, up >= cost >= down still holds.
    HgLp max_lp = lp;
    max_lp.sense_ = ObjSense::kMaximize;
    max_lp.col_cost_ = {-1, -1, 0};
    ASSERT_EQ(t.passModel(max_lp), HgStatus::kOk);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    ASSERT_EQ(t.getRanging(r), HgStatus::kOk);
    for (int j = 0; j < 3; j++) {
        EXPECT_GE(r.col_cost_up.value_[j], max_lp.col_cost_[j]) << j;
        EXPECT_LE(r.col_cost_dn.value_[j], max_lp.col_cost_[j]) << j;
    }
    EXPECT_NEAR(r.col_cost_up.value_[1], 0, 1e-12);  // x1 stays basic until its cost rises to 0
}

}  // namespace
