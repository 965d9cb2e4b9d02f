// Reduced-cost fixing: the lurking bounds stored from the root LP and the
// node tightenings are checked against the enumerated integer points of
// small models (no point below the cutoff may be lost), and the stored
// entries against hand-computed cutoffs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/search/hg_redcost_fixing.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"

using namespace mip_test;

namespace {

struct Point {
    std::vector<double> x;
    double obj;
};

// Every feasible integer point of a bounded pure-integer model.
std::vector<Point> feasiblePoints(const DenseMip& d) {
    std::vector<Point> pts;
    forEachFeasiblePoint(d, [&](const std::vector<double>& x, double obj) { pts.push_back({x, obj}); });
    return pts;
}

bool inside(const HgDomain& dom, const std::vector<double>& x) {
    for (std::size_t j = 0; j < x.size(); ++j)
        if (x[j] < dom.col_lower_[j] - 1e-9 || x[j] > dom.col_upper_[j] + 1e-9) return false;
    return true;
}

// Minimisation models whose working data is the model as given (so the
// internal objective is the model's).
DenseMip minimisingModel(std::uint32_t seed) {
    DenseMip d = randomMip(seed, 4 + seed % 2, 2 + seed % 2);
    d.sense = 1;
    return d;
}

struct Counts {
    int lost = 0;        // points below a cutoff cut off by a stored or applied bound
    int tightened = 0;   // bounds tightened by the lurking bounds
    int checked = 0;     // models with an optimal root LP
};

// Stores the root reduced costs (optionally with a planted wrong value:
// the largest nonzero one multiplied by `plant`) and checks the lurking
// entries and, for a falling sequence of cutoffs, the global domain after
// applyStoredBounds against the enumerated points below each cutoff.
void checkLurkingBounds(std::uint32_t seed, double plant, Counts& c) {
    const DenseMip dm = minimisingModel(seed);
    const std::vector<Point> pts = feasiblePoints(dm);
    if (pts.size() < 2) return;
    SetUpMip f(dm);
    HgMipSolverData& d = f.data();
    if (d.domain.infeasible() || d.presolvedModel.num_col_ != static_cast<int>(dm.cost.size())) return;
    d.upperBound = d.upperLimit = d.optimalityLimit = kHgInf;
    d.lowerBound = -kHgInf;
    if (d.lpRelaxation->resolveForDomain(&d.domain) != HgLpRelaxation::Status::kOptimal) return;
    ++c.checked;
    std::vector<double> redcost = d.lpRelaxation->colDuals();
    if (plant != 1.0) {
        int worst = -1;
        for (int j : d.integralColumns)
            if (std::fabs(redcost[j]) > d.feastol && (worst < 0 || std::fabs(redcost[j]) > std::fabs(redcost[worst])))
                worst = j;
        if (worst < 0) return;
        redcost[worst] *= plant;
    }
    const std::vector<double> lower0 = d.domain.col_lower_, upper0 = d.domain.col_upper_;
    d.redcostFixing.storeRootReducedCosts(*f.solver, redcost, d.lpRelaxation->objective());
    const HgReducedCostFixing& rc = d.redcostFixing;
    ASSERT_EQ(rc.lurkingUpperBounds.size(), dm.cost.size());
    for (int j : d.integralColumns) {
        for (const auto& [k, u] : rc.lurkingUpperBounds[j])
            for (const Point& p : pts)
                if (p.obj < k && p.x[j] > u) ++c.lost;
        for (const auto& [k, l] : rc.lurkingLowerBounds[j])
            for (const Point& p : pts)
                if (p.obj < k && p.x[j] < l) ++c.lost;
    }
    // Cutoffs halfway between the distinct objective values, from the top.
    std::vector<double> objs;
    for (const Point& p : pts) objs.push_back(p.obj);
    std::sort(objs.begin(), objs.end());
    objs.erase(std::unique(objs.begin(), objs.end()), objs.end());
    for (std::size_t i = objs.size(); i-- > 0;) {
        const double cutoff = objs[i] + 0.5;
        d.upperLimit = cutoff;
        d.redcostFixing.applyStoredBounds(*f.solver);
        for (const Point& p : pts)
            if (p.obj < cutoff && (d.domain.infeasible() || !inside(d.domain, p.x))) ++c.lost;
        if (d.domain.infeasible()) break;
    }
    for (std::size_t j = 0; j < lower0.size(); ++j)
        c.tightened += (d.domain.col_lower_[j] > lower0[j]) + (d.domain.col_upper_[j] < upper0[j]);
}

}  // namespace

TEST(MipRedcostFixing, LurkingBoundsKeepEveryPointBelowTheirCutoff) {
    Counts c;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) checkLurkingBounds(seed, 1.0, c);
    EXPECT_EQ(c.lost, 0);
    EXPECT_GT(c.checked, 80);
    EXPECT_GT(c.tightened, 20);  // the check is not vacuous
    // The same check catches a wrong reduced cost: tripling the largest one
    // claims bounds that enumerated points below the cutoff violate.
    Counts planted;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) checkLurkingBounds(seed, 3.0, planted);
    EXPECT_GT(planted.lost, 0);
}

TEST(MipRedcostFixing, NodeTighteningKeepsEveryPointOfTheNodeBelowTheCutoff) {
    int lost = 0, tightened = 0, nodes = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const DenseMip dm = minimisingModel(seed);
        const std::vector<Point> pts = feasiblePoints(dm);
        if (pts.size() < 2) continue;
        std::vector<double> objs;
        for (const Point& p : pts) objs.push_back(p.obj);
        std::sort(objs.begin(), objs.end());
        // a cutoff that keeps about a third of the points
        const double cutoff = objs[objs.size() / 3] + 0.5;
        for (int side = 0; side < 2; ++side) {
            SetUpMip f(dm);
            HgMipSolverData& d = f.data();
            if (d.domain.infeasible() || d.presolvedModel.num_col_ != static_cast<int>(dm.cost.size())) continue;
            d.upperBound = d.upperLimit = d.optimalityLimit = cutoff;
            d.lowerBound = -kHgInf;
            // A node: the first column with a range split at its midpoint.
            HgDomain local(d.domain);
            const int j = 0;
            const double mid = std::floor(0.5 * (local.col_lower_[j] + local.col_upper_[j]));
            if (side == 0) local.changeBound(HgBoundType::kUpper, j, mid, HgDomain::Reason::branching());
            else local.changeBound(HgBoundType::kLower, j, mid + 1, HgDomain::Reason::branching());
            local.propagate();
            if (local.infeasible()) continue;
            const std::vector<double> lo0 = local.col_lower_, up0 = local.col_upper_;
            if (d.lpRelaxation->resolveForDomain(&local) != HgLpRelaxation::Status::kOptimal) continue;
            ++nodes;
            d.lpRelaxation->assignDegenerateDuals(kHgInf, nullptr);
            HgReducedCostFixing::propagateAtNode(*f.solver, local, *d.lpRelaxation);
            for (const Point& p : pts) {
                bool inNode = true;
                for (std::size_t k = 0; k < p.x.size(); ++k)
                    inNode = inNode && p.x[k] >= lo0[k] - 1e-9 && p.x[k] <= up0[k] + 1e-9;
                if (inNode && p.obj < cutoff && (local.infeasible() || !inside(local, p.x))) ++lost;
            }
            if (local.infeasible()) continue;
            for (std::size_t k = 0; k < lo0.size(); ++k)
                tightened += (local.col_lower_[k] > lo0[k]) + (local.col_upper_[k] < up0[k]);
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_GT(nodes, 60);
    EXPECT_GT(tightened, 10);
}

namespace {
// One integer column with the given bounds, in a free row.
DenseMip oneColumn(double lower, double upper) {
    DenseMip d;
    d.name = "one";
    d.cost = {1};
    d.lower = {lower};
    d.upper = {upper};
    d.integer = {1};
    d.rows = {{1}};
    d.row_lower = {-kInf};
    d.row_upper = {kInf};
    return d;
}
}  // namespace

TEST(MipRedcostFixing, StoredEntriesFollowTheReducedCostCutoffs) {
    const double F = 1e-6;
    {
        // [0, 10], d = 2, z = 5, lower bound 5: entries (2 (u + 1 - 10F) + 5, u)
        // for u = 0..9; the limit 8.99 makes x <= 1 valid.
        SetUpMip f(oneColumn(0, 10));
        HgMipSolverData& d = f.data();
        d.feastol = F;
        d.lowerBound = 5;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {2.0}, 5.0);
        const auto& ubs = d.redcostFixing.lurkingUpperBounds[0];
        ASSERT_EQ(ubs.size(), 10u);
        int u = 0;
        for (const auto& [k, v] : ubs) {
            EXPECT_EQ(v, u);
            EXPECT_NEAR(k, (u + 1 - 10 * F) * 2 + 5, 1e-12);
            ++u;
        }
        EXPECT_TRUE(d.redcostFixing.lurkingLowerBounds[0].empty());
        // A second store with the same reduced costs adds nothing.
        d.redcostFixing.storeRootReducedCosts(*f.solver, {2.0}, 5.0);
        EXPECT_EQ(ubs.size(), 10u);
        d.upperLimit = 8.99;
        d.redcostFixing.applyStoredBounds(*f.solver);
        EXPECT_EQ(d.domain.col_upper_[0], 1.0);
        EXPECT_EQ(d.domain.col_lower_[0], 0.0);
        // Raising the lower bound past the first entry's cutoff drops it.
        d.lowerBound = 7.5;
        d.redcostFixing.applyStoredBounds(*f.solver);
        EXPECT_EQ(ubs.size(), 9u);
        EXPECT_EQ(ubs.begin()->second, 1);
    }
    {
        // An unbounded column gets lurking upper bounds up to lb + 1024.
        SetUpMip f(oneColumn(0, kInf));
        HgMipSolverData& d = f.data();
        d.redcostFixing.storeRootReducedCosts(*f.solver, {1.0}, 0.0);
        const auto& ubs = d.redcostFixing.lurkingUpperBounds[0];
        ASSERT_EQ(ubs.size(), 1025u);
        EXPECT_EQ(ubs.rbegin()->second, 1024);
    }
    {
        // A range of 5000 values is walked with step (5000 + 1023) >> 10 = 5.
        SetUpMip f(oneColumn(0, 5001));  // u runs over 0..5000
        HgMipSolverData& d = f.data();
        d.redcostFixing.storeRootReducedCosts(*f.solver, {1.0}, 0.0);
        const auto& ubs = d.redcostFixing.lurkingUpperBounds[0];
        ASSERT_EQ(ubs.size(), 1001u);
        EXPECT_EQ(std::next(ubs.begin())->second, 5);
    }
    {
        // Negative reduced cost: lurking lower bounds start above the lower
        // bound -3 at -1 (truncation toward zero of -1.5).
        SetUpMip f(oneColumn(-3, 4));
        HgMipSolverData& d = f.data();
        d.feastol = F;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {-1.0}, 0.0);
        const auto& lbs = d.redcostFixing.lurkingLowerBounds[0];
        ASSERT_EQ(lbs.size(), 6u);
        // in increasing cutoff order the bounds fall from 4 to -1
        int l = 4;
        for (const auto& [k, v] : lbs) {
            EXPECT_EQ(v, l);
            EXPECT_NEAR(k, (l - 4 - 1 + 10 * F) * -1.0 - F, 1e-12);
            --l;
        }
        d.upperLimit = 2.5;  // entries with cutoff >= 2.5 hold: l = 2, 1, 0, -1
        d.redcostFixing.applyStoredBounds(*f.solver);
        EXPECT_EQ(d.domain.col_lower_[0], 2.0);
    }
    {
        // A global bound that is not integral (an implied-integer column, say)
        // has no integer value to count the steps from: truncating 2.5 to 2
        // would claim x <= 2 under cutoffs at which x = 3 still improves.
        SetUpMip f(oneColumn(0, 10));
        HgMipSolverData& d = f.data();
        d.feastol = F;
        d.domain.col_lower_[0] = 2.5;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {2.0}, 5.0);
        EXPECT_TRUE(d.redcostFixing.lurkingUpperBounds[0].empty());
        d.domain.col_lower_[0] = 0.0;
        d.domain.col_upper_[0] = 7.5;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {-2.0}, 5.0);
        EXPECT_TRUE(d.redcostFixing.lurkingLowerBounds[0].empty());
        // within the tolerance of an integer the bound counts as that integer
        d.domain.col_upper_[0] = 10.0;
        d.domain.col_lower_[0] = 3.0 - F / 2;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {2.0}, 5.0);
        ASSERT_FALSE(d.redcostFixing.lurkingUpperBounds[0].empty());
        EXPECT_EQ(d.redcostFixing.lurkingUpperBounds[0].begin()->second, 3);
    }
    {
        // An infinite reduced cost stores one entry of cutoff -inf, which
        // the next application removes unapplied.
        SetUpMip f(oneColumn(0, 10));
        HgMipSolverData& d = f.data();
        d.lowerBound = 0;
        d.redcostFixing.storeRootReducedCosts(*f.solver, {kInf}, 0.0);
        ASSERT_EQ(d.redcostFixing.lurkingUpperBounds[0].size(), 1u);
        EXPECT_EQ(d.redcostFixing.lurkingUpperBounds[0].begin()->first, -kInf);
        d.upperLimit = 100;
        d.redcostFixing.applyStoredBounds(*f.solver);
        EXPECT_TRUE(d.redcostFixing.lurkingUpperBounds[0].empty());
        EXPECT_EQ(d.domain.col_upper_[0], 10.0);
    }
}
