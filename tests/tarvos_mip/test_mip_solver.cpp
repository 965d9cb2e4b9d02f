// The MIP solver through the solver object: small pure-integer MIPs against
// enumeration, mixed ones against glpsol's optima, infeasible MIPs, starts,
// limits, callbacks and saved solutions, and the quick MIPLIB instances
// checked against their original MPS files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

struct MipRun {
    HgStatus status;
    HgModelStatus model_status;
    double objective;
    std::vector<double> x;
};

MipRun solve(const HgLp& lp, const std::map<std::string, double>& options = {}) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    for (const auto& [k, v] : options) {
        if (k == "time_limit" || k == "objective_target" || k == "objective_bound" || k == "mip_rel_gap")
            t.setOptionValue(k, v);
        else
            t.setOptionValue(k, static_cast<int>(v));
    }
    t.passModel(lp);
    MipRun r;
    r.status = t.run();
    r.model_status = t.getModelStatus();
    r.objective = t.getInfo().objective_function_value;
    r.x = t.getSolution().col_value;
    return r;
}

DenseMip knapsack14() {
    DenseMip d;
    d.name = "knapsack14";
    d.sense = -1;
    const double w[14] = {23, 31, 29, 44, 53, 38, 63, 85, 89, 82, 12, 17, 41, 57};
    const double p[14] = {92, 57, 49, 68, 60, 43, 67, 84, 87, 72, 21, 30, 55, 61};
    d.rows.push_back(std::vector<double>(w, w + 14));
    d.row_lower = {-kInf};
    d.row_upper = {265};
    for (int j = 0; j < 14; ++j) {
        d.cost.push_back(p[j]);
        d.lower.push_back(0);
        d.upper.push_back(1);
        d.integer.push_back(1);
    }
    return d;
}

DenseMip setCover() {
    DenseMip d;
    d.name = "cover";
    d.cost = {3, 2, 4, 2, 5, 1, 3};
    d.lower.assign(7, 0);
    d.upper.assign(7, 1);
    d.integer.assign(7, 1);
    // elements covered by each set (rows = elements)
    d.rows = {{1, 0, 1, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0}, {0, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 1},
              {1, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 0, 1}};
    d.row_lower.assign(6, 1);
    d.row_upper.assign(6, kInf);
    return d;
}

DenseMip assignment() {
    DenseMip d;
    d.name = "assign";
    const double c[3][3] = {{4, 2, 8}, {4, 3, 7}, {3, 1, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            d.cost.push_back(c[i][j]);
            d.lower.push_back(0);
            d.upper.push_back(1);
            d.integer.push_back(1);
        }
    for (int i = 0; i < 3; ++i) {
        std::vector<double> r(9, 0), s(9, 0);
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = 1;
            s[3 * j + i] = 1;
        }
        d.rows.push_back(r);
        d.rows.push_back(s);
    }
    d.row_lower.assign(6, 1);
    d.row_upper.assign(6, 1);
    return d;
}

DenseMip negativeBounds() {
    DenseMip d;
    d.name = "negative";
    d.cost = {2, -3, 1, 4};
    d.lower = {-5, -4, -3, -2};
    d.upper = {3, 2, 4, 1};
    d.integer.assign(4, 1);
    d.rows = {{3, 2, -1, 1}, {-1, 4, 2, -3}, {1, 1, 1, 1}};
    d.row_lower = {-7.5, -kInf, -2};
    d.row_upper = {4.5, 5.5, 2};
    return d;
}

DenseMip equalities() {
    DenseMip d;
    d.name = "equalities";
    d.cost = {1, 1, 1, 1, 1};
    d.lower.assign(5, 0);
    d.upper.assign(5, 10);
    d.integer.assign(5, 1);
    d.rows = {{3, 5, 0, 0, 0}, {0, 0, 7, -4, 0}, {1, 0, 1, 0, 2}};
    d.row_lower = {19, 1, 9};
    d.row_upper = {19, 1, 9};
    return d;
}

DenseMip maximisation() {
    DenseMip d;
    d.name = "maximise";
    d.sense = -1;
    d.cost = {5, 4, 3, 7, 1, 2};
    d.lower.assign(6, 0);
    d.upper = {4, 3, 5, 2, 6, 3};
    d.integer.assign(6, 1);
    d.rows = {{2, 3, 1, 4, 1, 1}, {4, 1, 2, 3, 1, 2}, {3, 4, 2, 5, 0, 1}};
    d.row_lower.assign(3, -kInf);
    d.row_upper = {15.5, 17.2, 19.9};
    return d;
}

}  // namespace

TEST(MipSolver, SmallPureIntegerMipsMatchEnumeration) {
    std::vector<DenseMip> table = {knapsack14(), setCover(), assignment(), negativeBounds(), equalities(),
                                   maximisation()};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) table.push_back(randomMip(seed, 3 + seed % 4, 2 + seed % 3));
    int infeasible_seen = 0;
    for (const DenseMip& d : table) {
        SCOPED_TRACE(d.name);
        double best = 0;
        const bool feasible = enumerate(d, best);
        const HgLp lp = toLp(d);
        const MipRun r = solve(lp);
        if (!feasible) {
            ++infeasible_seen;
            EXPECT_EQ(r.model_status, HgModelStatus::kInfeasible);
            continue;
        }
        ASSERT_EQ(r.model_status, HgModelStatus::kOptimal);
        EXPECT_NEAR(r.objective, best, 1e-6);
        ASSERT_EQ(static_cast<int>(r.x.size()), lp.num_col_);
        const Violations v = check(lp, r.x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        EXPECT_NEAR(v.objective, best, 1e-6);
    }
    EXPECT_GT(infeasible_seen, 0);  // the random table holds infeasible cases too
}
