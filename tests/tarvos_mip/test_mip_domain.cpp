// The MIP domain: bound changes and their undo, incremental activities
// against recomputation, bound derivation and its acceptance tests, watched
// conflicts, the cut pool against a plain model of it with propagation in
// two registered domains, objective propagation over a clique partition,
// coefficient tightening, and everything that conflict analysis and
// objective propagation learn during full solves checked against the
// enumerated feasible points of small binary MIPs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

struct Mip : SetUpMip {
    using SetUpMip::SetUpMip;
    HgDomain& global() { return solver->mipdata_->domain; }
    double feastol() const { return solver->feastol(); }
};

DenseMip binaryRows(const std::vector<double>& cost, const std::vector<std::vector<double>>& rows,
                    const std::vector<double>& lower, const std::vector<double>& upper) {
    const std::size_t n = cost.size();
    return DenseMip{"binary", 1, cost, std::vector<double>(n, 0.0), std::vector<double>(n, 1.0), rows, lower, upper,
                    std::vector<int>(n, 1)};
}

// Stored row and cut activities equal a recomputation from the bounds.
void expectActivitiesExact(const HgDomain& dom, const HgMipSolverData& d) {
    if (dom.infeasible()) return;
    for (int r = 0; r < static_cast<int>(dom.activitymin_.size()); ++r) {
        int ninf;
        HgDoubleDouble act;
        dom.rowMinActivity(d.rowStart[r], d.rowStart[r + 1], d.rowIndex.data(), d.rowValue.data(), ninf, act);
        ASSERT_EQ(ninf, dom.activitymininf_[r]) << "row " << r;
        if (ninf == 0) {
            ASSERT_NEAR(act.value(), dom.activitymin_[r].value(), 1e-9) << "row " << r;
        }
        dom.rowMaxActivity(d.rowStart[r], d.rowStart[r + 1], d.rowIndex.data(), d.rowValue.data(), ninf, act);
        ASSERT_EQ(ninf, dom.activitymaxinf_[r]) << "row " << r;
        if (ninf == 0) {
            ASSERT_NEAR(act.value(), dom.activitymax_[r].value(), 1e-9) << "row " << r;
        }
    }
    for (const HgDomain::CutPoolPropagator& p : dom.cutpoolprop_) {
        const HgCutPool& pool = *p.cutpool;
        for (int c = 0; c < pool.getNumRows(); ++c) {
            if (!p.coversCut(c) || pool.isDeleted(c) || !pool.rows.rowLinked[c]) continue;
            int ninf;
            HgDoubleDouble act;
            dom.rowMinActivity(pool.rowStart(c), pool.rowEnd(c), pool.rows.entryColumns.data(),
                               pool.rows.entryValues.data(), ninf, act);
            ASSERT_EQ(ninf, p.activitycutsinf_[c]) << "cut " << c;
            if (ninf == 0) {
                ASSERT_NEAR(act.value(), p.activitycuts_[c].value(), 1e-9) << "cut " << c;
            }
        }
    }
}

// A random bound change on one of the first ncols columns, to an integer
// value within its bounds (an infinite bound taken as -range or range).
HgBoundChange randomBoundChange(const HgDomain& dom, std::mt19937& gen, int ncols, double range) {
    const int j = std::uniform_int_distribution<int>(0, ncols - 1)(gen);
    const double lo = std::isinf(dom.col_lower_[j]) ? -range : dom.col_lower_[j];
    const double up = std::isinf(dom.col_upper_[j]) ? range : dom.col_upper_[j];
    const double v = std::round(std::uniform_real_distribution<double>(lo, up)(gen));
    const HgBoundType t = gen() & 1 ? HgBoundType::kLower : HgBoundType::kUpper;
    return HgBoundChange{v, j, t};
}

bool holds(const std::vector<double>& x, const HgBoundChange& c) {
    return c.boundtype == HgBoundType::kLower ? x[c.column] >= c.boundval - 1e-9 : x[c.column] <= c.boundval + 1e-9;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(MipDomain, BoundChangeEdgeCases) {
    // x0, x1 integer in [0, 5], x2 continuous in [0, 10]; one loose row
    Mip m(DenseMip{"edge", 1, {1, 1, 1}, {0, 0, 0}, {5, 5, 10}, {{1, 1, 1}}, {-kInf}, {100}, {1, 1, 0}});
    HgDomain dom(m.global());
    const double tol = m.feastol();
    // non-branching change that does not tighten: no effect
    dom.changeBound(HgBoundType::kLower, 0, 0.0, kHgReasonUnknown);
    EXPECT_EQ(dom.stackSize(), 0);
    // a branching change that does not tighten is pushed with the current bound
    dom.changeBound(HgBoundType::kLower, 0, -1.0, kHgReasonBranching);
    ASSERT_EQ(dom.stackSize(), 1);
    EXPECT_EQ(dom.changeStack()[0].boundval, 0.0);
    EXPECT_EQ(dom.branchingPositions(), std::vector<int>{0});
    // a lower bound a little above the upper bound snaps to it
    dom.changeBound(HgBoundType::kUpper, 2, 4.0, kHgReasonUnknown);
    dom.changeBound(HgBoundType::kLower, 2, 4.0 + 0.1 * tol, kHgReasonUnknown);
    EXPECT_EQ(dom.col_lower_[2], 4.0);
    const int fixed = dom.stackSize();
    dom.changeBound(HgBoundType::kLower, 2, 4.0 + 0.1 * tol, kHgReasonUnknown);
    EXPECT_EQ(dom.stackSize(), fixed);
    // crossing by 1: infeasible with the index of the change
    dom.changeBound(HgBoundType::kLower, 1, 3.0, kHgReasonBranching);
    dom.changeBound(HgBoundType::kUpper, 1, 2.0, kHgReasonUnknown);
    EXPECT_TRUE(dom.infeasible());
    EXPECT_EQ(dom.infeasibleReason().type, kHgReasonConflictingBounds);
    EXPECT_EQ(dom.infeasibleReason().index, dom.stackSize() - 1);
    const HgBoundChange b = dom.backtrack();
    EXPECT_FALSE(dom.infeasible());
    EXPECT_EQ(b.column, 1);
    EXPECT_EQ(b.boundval, 3.0);
    EXPECT_EQ(dom.col_lower_[1], 0.0);
    EXPECT_EQ(dom.col_upper_[1], 5.0);
    // every undone column is in the changed-column list
    for (int j : {0, 1, 2}) EXPECT_EQ(dom.changedcolsflags_[j], j == 0 ? 0 : 1) << j;
    dom.backtrack();
    EXPECT_EQ(dom.stackSize(), 0);
    // no branching left: the whole stack goes and column -1 comes back
    dom.changeBound(HgBoundType::kUpper, 0, 2.0, kHgReasonUnknown);
    EXPECT_EQ(dom.backtrack().column, -1);
    EXPECT_EQ(dom.stackSize(), 0);
    EXPECT_EQ(dom.col_upper_[0], 5.0);
    EXPECT_EQ(dom.colUpperPos_[0], -1);
    // a replayed branching equal to the bound with no recorded change is kept
    dom.replayNodeChanges({{0.0, 0, HgBoundType::kLower}, {0.0, 0, HgBoundType::kLower}}, {0, 1});
    EXPECT_EQ(dom.stackSize(), 1);
    EXPECT_EQ(dom.branchingPositions().size(), 1u);
    // a copy starts without redundant rows and recording, registered with the pools
    dom.recordRedundantRows_ = true;
    HgDomain copy(dom);
    EXPECT_FALSE(copy.recordRedundantRows_);
    EXPECT_EQ(m.data().cutPool.propagationDomains.size(), 3u);
    EXPECT_EQ(m.data().conflictPool.propagationDomains().size(), 3u);
}

TEST(MipDomain, BackToTheGlobalBoundsInPlace) {
    Mip m(DenseMip{"sync", 1, {1, 1, 1}, {0, 0, 0}, {5, 5, 5}, {{1, 1, 1}}, {-kInf}, {12}, {1, 1, 1}});
    HgDomain& global = m.global();
    HgDomain local(global);
    local.changeBound(HgBoundType::kLower, 0, 4.0, kHgReasonBranching);
    local.changeBound(HgBoundType::kUpper, 1, 2.0, kHgReasonBranching);
    global.changeBound(HgBoundType::kUpper, 2, 3.0, kHgReasonUnknown);
    global.propagate();
    EXPECT_TRUE(local.backtrackToGlobal(global));
    EXPECT_EQ(local.col_lower_, global.col_lower_);
    EXPECT_EQ(local.col_upper_, global.col_upper_);
    expectActivitiesExact(local, m.data());
    // a base tighter than the global bounds cannot be undone: the global domain is copied
    HgDomain tight(global);
    tight.resetToChangeStack({{1.0, 1, HgBoundType::kLower}});
    tight.resetToChangeStack({});
    EXPECT_FALSE(tight.backtrackToGlobal(global));
    EXPECT_EQ(tight.col_lower_, global.col_lower_);
    expectActivitiesExact(tight, m.data());
}

TEST(MipDomain, RandomChangesKeepActivitiesExact) {
    std::mt19937 gen(7);
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        DenseMip model = randomMip(seed, 8, 6);
        // a continuous column with an infinite bound and a free one
        model.integer[0] = 0;
        model.upper[0] = kInf;
        model.integer[1] = 0;
        model.lower[1] = -kInf;
        Mip m(model);
        HgMipSolverData& d = m.data();
        if (m.global().infeasible()) continue;
        // two propagated cuts over the columns
        std::vector<int> ci{2, 3, 4};
        std::vector<double> cv{1, -2, 1};
        d.cutPool.addCut(*m.solver, ci.data(), cv.data(), 3, 4.0);
        ci = {0, 5, 6};
        cv = {1, 1, 1};
        d.cutPool.addCut(*m.solver, ci.data(), cv.data(), 3, 6.0);
        HgDomain dom(m.global());
        dom.undoAllChanges();  // the copy carries the global stack: start from its base
        const std::vector<double> lower0 = dom.col_lower_, upper0 = dom.col_upper_;
        expectActivitiesExact(dom, d);
        std::string history;
        for (int step = 0; step < 200; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 9)(gen);
            history += std::to_string(op) + " ";
            SCOPED_TRACE(history);
            if (op < 6) {
                const HgBoundChange c = randomBoundChange(dom, gen, 8, 5);
                const int j = c.column;
                const double v = c.boundval;
                const HgBoundType t = c.boundtype;
                history += "(" + std::to_string(j) + (t == HgBoundType::kLower ? ">=" : "<=") + std::to_string(v) +
                           (dom.infeasible() ? " inf" : "") + ") ";
                dom.changeBound(t, j, v, op < 3 ? kHgReasonBranching : kHgReasonUnknown);
            } else if (op < 8) {
                dom.propagate();
            } else if (op == 8) {
                dom.backtrack();
            } else {
                dom.undoAllChanges();
                EXPECT_EQ(dom.col_lower_, lower0);
                EXPECT_EQ(dom.col_upper_, upper0);
                for (int j = 0; j < 8; ++j) EXPECT_TRUE(dom.colLowerPos_[j] == -1 && dom.colUpperPos_[j] == -1);
            }
            if (!dom.infeasible()) expectActivitiesExact(dom, d);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// A binary fixing adds the coefficient and then the product's zero low part
// to an activity; for a finite high part that second addition is taken as
// hi + 0.0 and +0.0 + lo. Both forms agree bit for bit, signed zeros and
// subnormal parts included.
TEST(MipDomain, ZeroLowPartAdditionBitForBit) {
    std::mt19937_64 gen(3);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 1e-310, -1e-310, 1e300, -1e300, 3.5, -2.25, 1e-16};
    for (int k = 0; k < 200; ++k) values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(gen),
                                                             std::uniform_int_distribution<int>(-1070, 1000)(gen)));
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (double hi : values) {
        for (double lo : values) {
            HgDoubleDouble general(hi, lo);
            general += 0.0;
            const double shortHi = hi + 0.0, shortLo = 0.0 + lo;
            EXPECT_EQ(bits(general.hi), bits(shortHi)) << hi << " " << lo;
            EXPECT_EQ(bits(general.lo), bits(shortLo)) << hi << " " << lo;
        }
    }
}

// The reduced change stack against a walk over the whole stack: the last
// change of each column bound, in stack order, marked as a branching when a
// branching changed that bound anywhere on the stack.
TEST(MipDomain, ReducedChangeStackMatchesAWalkOverTheStack) {
    auto walk = [](const HgDomain& dom, std::vector<HgBoundChange>& changes, std::vector<int>& branchings) {
        changes.clear();
        branchings.clear();
        for (int i = 0; i < dom.stackSize(); ++i) {
            const HgBoundChange& c = dom.domchgstack_[i];
            const int cur = c.boundtype == HgBoundType::kLower ? dom.colLowerPos_[c.column] : dom.colUpperPos_[c.column];
            if (cur != i) continue;
            bool branched = false;
            for (int k = 0; k <= i; ++k) {
                const HgBoundChange& e = dom.domchgstack_[k];
                branched |= e.column == c.column && e.boundtype == c.boundtype &&
                            dom.domchgreason_[k].type == kHgReasonBranching;
            }
            if (branched) branchings.push_back(static_cast<int>(changes.size()));
            changes.push_back(c);
        }
    };
    auto same = [](const std::vector<HgBoundChange>& a, const std::vector<HgBoundChange>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].column != b[i].column || a[i].boundtype != b[i].boundtype || a[i].boundval != b[i].boundval)
                return false;
        return true;
    };
    std::mt19937 gen(11);
    std::size_t longest = 0, mostBranchings = 0, deepest = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        DenseMip model = randomMip(seed, 8, 5);
        model.lower[2] = -kInf;
        model.upper[3] = kInf;
        Mip m(model);
        if (m.global().infeasible()) continue;
        HgDomain dom(m.global());
        dom.undoAllChanges();
        std::vector<HgBoundChange> got, want;
        std::vector<int> gotBranchings, wantBranchings;
        std::string history;
        for (int step = 0; step < 400; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 11)(gen);
            history += std::to_string(op) + " ";
            if (op < 7) {
                dom.changeBound(randomBoundChange(dom, gen, 8, 6), op < 3 ? kHgReasonBranching : kHgReasonUnknown);
            } else if (op == 7) {
                dom.propagate();
            } else if (op == 8) {
                dom.backtrack();
            } else if (op == 9) {
                dom.backtrackToPosition(std::uniform_int_distribution<int>(0, dom.stackSize())(gen));
            } else if (op == 10) {
                HgDomain copy(dom);  // copies carry the stack along
                dom = copy;
            } else if (gen() % 4 == 0) {
                dom.undoAllChanges();
            } else if (gen() % 8 == 0) {
                dom.resetToChangeStack({});  // the current bounds become the base
            }
            SCOPED_TRACE(history);
            dom.reducedChangeStack(got, gotBranchings);
            walk(dom, want, wantBranchings);
            ASSERT_TRUE(same(got, want));
            ASSERT_EQ(gotBranchings, wantBranchings);
            longest = std::max(longest, got.size());
            mostBranchings = std::max(mostBranchings, gotBranchings.size());
            deepest = std::max(deepest, static_cast<std::size_t>(dom.stackSize()));
        }
        // after the base is reset, nothing is left to hand over
        dom.resetToChangeStack({});
        dom.reducedChangeStack(got, gotBranchings);
        EXPECT_TRUE(got.empty() && gotBranchings.empty());
    }
    // the walks saw long stacks that reduce to many changes
    EXPECT_GE(deepest, 20u);
    EXPECT_GE(longest, 8u);
    EXPECT_GE(mostBranchings, 4u);
}

TEST(MipDomain, DerivedBoundsAndTheirAcceptance) {
    // x0 integer [0, 10], x1 continuous [0, 10], x2 continuous [-inf, 10]
    Mip m(DenseMip{"derive", 1, {0, 0, 0}, {0, 0, -kInf}, {10, 10, 10}, {{1, 1, 1}}, {-kInf}, {1e9}, {1, 0, 0}});
    HgDomain& dom = m.global();
    bool accept;
    struct Case {
        int col;
        double bound;
        bool upper;
        bool accepted;
        double value;
    };
    const Case cases[] = {
        {0, 6.9999999, true, true, 7.0},  {0, 7.0000004, true, true, 7.0},  {0, 10.0000001, true, false, 10.0},
        {1, 8.0, true, false, 8.0},       {1, 6.0, true, true, 6.0},        {2, 6.0, true, true, 6.0},
        {2, 8.0, true, false, 8.0},       {0, 2.0000001, false, true, 2.0}, {1, 2.0, false, false, 2.0},
        {1, 4.0, false, true, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col * 100 + c.bound);
        const double v = c.upper ? dom.candidateUpperBound(c.col, HgDoubleDouble(c.bound), accept)
                                 : dom.candidateLowerBound(c.col, HgDoubleDouble(c.bound), accept);
        EXPECT_EQ(accept, c.accepted);
        EXPECT_NEAR(v, c.value, 1e-12);
    }
    // 7.0000004 against an upper bound already at 7 is rejected
    HgDomain local(dom);
    local.changeBound(HgBoundType::kUpper, 0, 7.0, kHgReasonBranching);
    local.candidateUpperBound(0, HgDoubleDouble(7.0000004), accept);
    EXPECT_FALSE(accept);

    // rows: two infinite terms derive nothing, one infinite term only for its column
    const int inds[3] = {0, 1, 2};
    const double vals[3] = {1, 1, -1};
    HgBoundChange out[3];
    HgDoubleDouble act;
    int ninf;
    dom.rowMinActivity(0, 3, inds, vals, ninf, act);  // -x2 has its upper 10 finite: min uses -10
    EXPECT_EQ(ninf, 0);
    const double vals2[3] = {1, 1, 1};
    dom.rowMinActivity(0, 3, inds, vals2, ninf, act);  // x2 at -inf
    EXPECT_EQ(ninf, 1);
    const int n1 = dom.deriveFromUpperSide(inds, vals2, 3, 5.0, act, ninf, out);
    ASSERT_EQ(n1, 1);
    EXPECT_EQ(out[0].column, 2);
    EXPECT_EQ(out[0].boundtype, HgBoundType::kUpper);
    EXPECT_DOUBLE_EQ(out[0].boundval, 5.0);
    EXPECT_EQ(dom.deriveFromUpperSide(inds, vals2, 3, 5.0, act, 2, out), 0);
    // a derived bound of huge magnitude is never produced
    const double big[3] = {1e-12, 1, 1};
    HgDomain l2(dom);
    l2.changeBound(HgBoundType::kLower, 2, 0.0, kHgReasonBranching);
    l2.rowMinActivity(0, 3, inds, big, ninf, act);
    HgBoundChange out2[3];
    const int n2 = l2.deriveFromUpperSide(inds, big, 3, 1e9, act, ninf, out2);
    for (int k = 0; k < n2; ++k) EXPECT_NE(out2[k].column, 0);
    // a x0 + 2 x1 <= 20 + 3a - 1e-14 with x1 >= 10: x0 = 3 meets the row but
    // for 1e-14; through a = 2.25e-9 that rounding is 4.4e-6 of x0, and the
    // integer bound 2 would cut x0 = 3 off: no bound is derived through it
    HgDomain l3(dom);
    l3.changeBound(HgBoundType::kLower, 1, 10.0, kHgReasonBranching);
    const int two[2] = {0, 1};
    for (const double a : {1.0, 2.25e-9}) {
        const double coefs[2] = {a, 2};
        l3.rowMinActivity(0, 2, two, coefs, ninf, act);
        HgBoundChange out3[2];
        const int n3 = l3.deriveFromUpperSide(two, coefs, 2, 20 + 3 * a - 1e-14, act, ninf, out3);
        const HgBoundChange* x0 = nullptr;
        for (int k = 0; k < n3; ++k)
            if (out3[k].column == 0) x0 = &out3[k];
        if (a == 1.0) {
            ASSERT_NE(x0, nullptr);
            EXPECT_EQ(x0->boundval, 3.0);
        } else {
            EXPECT_EQ(x0, nullptr) << "x0 <= " << x0->boundval;
        }
    }
}

// The row derivations skip entries whose bound cannot tighten by a quick
// estimate; what they derive must be what the entry-by-entry test derives,
// also for slacks within rounding of the acceptance limits.
TEST(MipDomain, RowDerivationsMatchTheEntryByEntryTest) {
    // integers 0..3, continuous 4..7
    const std::vector<double> lower = {0, 0, -3, 0, 0, -5, 0, 0};
    const std::vector<double> upper = {1, 1, 5, 20, 10, 5, 1e4, 1e-3};
    Mip m(DenseMip{"screen", 1, std::vector<double>(8, 0.0), lower, upper, {std::vector<double>(8, 1.0)}, {-kInf},
                   {1e9}, {1, 1, 1, 1, 0, 0, 0, 0}});
    const double feastol = m.feastol();
    std::mt19937 rng(7);
    const double coefs[] = {1, -1, 2.5, -0.003, 7, -1000, 0.1, 3};
    const double offsets[] = {0, 1e-12, -1e-12, 1e-9, -1e-9, 0.4e-6, -0.4e-6, 0.6e-6, -0.6e-6, 1e-3, -1e-3, 0.5, -0.5};
    // The reference: every entry through the exact quotient and the acceptance test.
    const auto reference = [&](const HgDomain& dom, const int* inds, const double* vals, int len, double rhs,
                               const HgDoubleDouble& act, int ninf, bool upperSide, std::vector<HgBoundChange>& out) {
        out.clear();
        if (ninf > 1) return;
        for (int k = 0; k < len; ++k) {
            const int j = inds[k];
            const double a = vals[k];
            const double b = (a > 0) == upperSide ? dom.col_lower_[j] : dom.col_upper_[j];
            const bool inf = std::isinf(b) || std::isinf(a * b);
            if ((ninf == 1) != inf) continue;
            const HgDoubleDouble residual = ninf == 1 ? act : act - HgDoubleDouble(a) * b;
            HgDoubleDouble bound = HgDoubleDouble(rhs) - residual;
            if (HgDomain::roundingExceedsTolerance(rhs, residual, a, feastol)) continue;
            bound /= a;
            if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
            bool accept;
            if ((a > 0) == upperSide) {
                const double v = dom.candidateUpperBound(j, bound, accept);
                if (accept) out.push_back(HgBoundChange{v, j, HgBoundType::kUpper});
            } else {
                const double v = dom.candidateLowerBound(j, bound, accept);
                if (accept) out.push_back(HgBoundChange{v, j, HgBoundType::kLower});
            }
        }
    };
    int derived = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        HgDomain dom(m.global());
        // some columns tightened (the integers stay integral)
        for (int j = 0; j < 8; ++j) {
            if (rng() % 3 != 0) continue;
            const double lo = dom.col_lower_[j], up = dom.col_upper_[j];
            double v = lo + (up - lo) * (rng() % 5) / 8.0;
            if (j < 4) v = std::floor(v);
            if (v > lo) dom.changeBound(HgBoundType::kLower, j, v, kHgReasonBranching);
        }
        int inds[8];
        double vals[8];
        const int len = 2 + static_cast<int>(rng() % 7);
        for (int k = 0; k < len; ++k) {
            inds[k] = (trial + 3 * k) % 8;
            vals[k] = coefs[rng() % 8];
        }
        std::sort(inds, inds + len);
        if (std::unique(inds, inds + len) != inds + len) continue;
        int ninfmin, ninfmax;
        HgDoubleDouble amin, amax;
        dom.rowMinActivity(0, len, inds, vals, ninfmin, amin);
        dom.rowMaxActivity(0, len, inds, vals, ninfmax, amax);
        // a slack at an entry's full range, moved by an offset
        const int k = static_cast<int>(rng() % len);
        const double range = (dom.col_upper_[inds[k]] - dom.col_lower_[inds[k]]) * std::fabs(vals[k]);
        const double slack = range * (1 + offsets[rng() % 13]) + offsets[rng() % 13];
        std::vector<HgBoundChange> want;
        HgBoundChange got[8];
        const double rhs = amin.value() + slack;
        reference(dom, inds, vals, len, rhs, amin, ninfmin, true, want);
        const auto expectSame = [&](int n, const char* side) {
            ASSERT_EQ(n, static_cast<int>(want.size())) << side << " side, trial " << trial;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(got[i].column, want[i].column);
                EXPECT_EQ(got[i].boundtype, want[i].boundtype);
                EXPECT_EQ(got[i].boundval, want[i].boundval);
            }
            derived += n;
        };
        expectSame(dom.deriveFromUpperSide(inds, vals, len, rhs, amin, ninfmin, got), "upper");
        const double lhs = amax.value() - slack;
        reference(dom, inds, vals, len, lhs, amax, ninfmax, false, want);
        expectSame(dom.deriveFromLowerSide(inds, vals, len, lhs, amax, ninfmax, got), "lower");
    }
    EXPECT_GT(derived, 1000);  // the cases reach the acceptance limits, not only rows that derive nothing
}

TEST(MipDomain, InfeasibleChangeLeavesActivitiesAsBefore) {
    // x + y <= 1 and x + y >= 1 over binaries
    Mip m(binaryRows({1, 1}, {{1, 1}, {1, 1}}, {-kInf, 1}, {1, kInf}));
    HgDomain dom(m.global());
    dom.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
    const std::vector<HgDoubleDouble> before = dom.activitymin_;
    const std::vector<int> beforeInf = dom.activitymininf_;
    dom.changeBound(HgBoundType::kLower, 1, 1.0, kHgReasonBranching);
    ASSERT_TRUE(dom.infeasible());
    EXPECT_EQ(dom.infeasibleReason().type, kHgReasonModelRowUpper);
    EXPECT_EQ(dom.infeasibleReason().index, 0);
    EXPECT_EQ(dom.infeasiblePosition(), 1);
    for (std::size_t r = 0; r < before.size(); ++r) {
        EXPECT_EQ(dom.activitymin_[r].value(), before[r].value());
        EXPECT_EQ(dom.activitymininf_[r], beforeInf[r]);
    }
    dom.backtrack();
    EXPECT_FALSE(dom.infeasible());
    expectActivitiesExact(dom, m.data());
    // the lower side: both at 0
    HgDomain low(m.global());
    low.changeBound(HgBoundType::kUpper, 0, 0.0, kHgReasonBranching);
    low.changeBound(HgBoundType::kUpper, 1, 0.0, kHgReasonBranching);
    ASSERT_TRUE(low.infeasible());
    EXPECT_EQ(low.infeasibleReason().type, kHgReasonModelRowLower);
    EXPECT_EQ(low.infeasibleReason().index, 1);
}

// The last of a few bound changes leaves a row missing its side by about the
// feasibility tolerance, at magnitudes where the activity carries rounding:
// the domain turns infeasible exactly when the miss exceeds the tolerance.
// Over binaries x, y, z: a x + y + z >= L with L = a + miss (y and z dropped
// to 0 leave the maximum activity a; x is at 1 in every point), and
// a x + y + z <= U with U = a + 2 - miss (x, y and z raised to 1 leave the
// minimum activity a + 2). The reference misses are exact in long double.
TEST(MipDomain, RowsMissedByAboutTheToleranceAfterAChange) {
    const double ft = 1e-6;  // the default mip_feasibility_tolerance
    const double as[] = {1.0, 0.75, 7.0, 1e-3, 1e8, 3e12, 1e15};
    const double misses[] = {2e-6, 0.5e-6, 0.9e-6, 1.02e-6, 1.0000001e-6, 2e-3, 0.25};
    for (double a : as) {
        for (double miss : {misses[0], misses[1], misses[2], misses[3], misses[4], misses[5], misses[6],
                            std::nextafter(ft, 1.0), std::nextafter(ft, 0.0), ft}) {
            // a row of integral coefficients over binaries takes a side within
            // the tolerance of an integer as that integer (a miss of one unit
            // beside the tolerance is then none): those probes are left to the
            // fractional coefficients
            if (a == std::floor(a) && miss < 1.001 * ft && miss > 0.999 * ft) continue;
            SCOPED_TRACE(testing::Message() << a << " " << miss);
            const double L = a + miss;
            const double U = (a + 2.0) - miss;
            const bool lowerMissed = static_cast<long double>(L) - static_cast<long double>(a) > ft;
            const bool upperMissed = (static_cast<long double>(a) + 2.0L) - static_cast<long double>(U) > ft;
            {
                Mip m(binaryRows({1, 1, 1}, {{a, 1, 1}}, {L}, {kInf}));
                HgDomain low(m.global());
                ASSERT_FALSE(low.infeasible());
                ASSERT_EQ(low.col_upper_[1], 1.0);
                ASSERT_EQ(low.col_upper_[2], 1.0);
                low.changeBound(HgBoundType::kUpper, 1, 0.0, kHgReasonBranching);
                ASSERT_FALSE(low.infeasible());
                low.changeBound(HgBoundType::kUpper, 2, 0.0, kHgReasonBranching);
                EXPECT_EQ(low.infeasible(), lowerMissed);
            }
            {
                Mip m(binaryRows({1, 1, 1}, {{a, 1, 1}}, {-kInf}, {U}));
                HgDomain up(m.global());
                ASSERT_FALSE(up.infeasible());
                ASSERT_EQ(up.col_lower_[0], 0.0);
                ASSERT_EQ(up.col_upper_[0], 1.0);
                up.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
                up.changeBound(HgBoundType::kLower, 1, 1.0, kHgReasonBranching);
                ASSERT_FALSE(up.infeasible());
                up.changeBound(HgBoundType::kLower, 2, 1.0, kHgReasonBranching);
                EXPECT_EQ(up.infeasible(), upperMissed);
            }
        }
    }
}

TEST(MipDomain, WatchedConflicts) {
    // integers x0..x3 in [0, 5] with one loose row
    Mip m(DenseMip{"watch", 1, {1, 1, 1, 1}, {0, 0, 0, 0}, {5, 5, 5, 5}, {{1, 1, 1, 1}}, {-kInf}, {100},
                   {1, 1, 1, 1}});
    HgMipSolverData& d = m.data();
    HgDomain a(m.global());
    HgDomain b(m.global());
    a.changeBound(HgBoundType::kLower, 0, 2.0, kHgReasonBranching);
    a.changeBound(HgBoundType::kUpper, 1, 3.0, kHgReasonBranching);
    // x0 >= 2 and x1 <= 3 and x2 >= 1 cannot all hold
    const std::vector<HgDomain::PositionedChange> conflict{{0, {2.0, 0, HgBoundType::kLower}},
                                                           {1, {3.0, 1, HgBoundType::kUpper}},
                                                           {2, {1.0, 2, HgBoundType::kLower}}};
    d.conflictPool.addConflictCut(a, conflict);
    // in a, one literal is open: its negation x2 <= 0 is implied
    a.propagate();
    EXPECT_EQ(a.col_upper_[2], 0.0);
    EXPECT_EQ(a.reasons().back().type, a.numCutPoolPropagators() + 0);
    // in b nothing holds: nothing derived
    b.propagate();
    EXPECT_EQ(b.col_upper_[2], 5.0);
    // making all literals hold in b is infeasible
    b.changeBound(HgBoundType::kLower, 2, 1.0, kHgReasonBranching);
    b.changeBound(HgBoundType::kUpper, 1, 3.0, kHgReasonBranching);
    b.propagate();
    EXPECT_EQ(b.col_upper_[0], 1.0);  // implied by the conflict: x0 <= 2 - 1
    b.changeBound(HgBoundType::kLower, 0, 2.0, kHgReasonBranching);
    b.propagate();
    EXPECT_TRUE(b.infeasible());
    // undoing reopens the literals; the conflict propagates again after a
    // new change
    b.backtrack();
    b.backtrack();
    EXPECT_FALSE(b.infeasible());
    b.propagate();
    EXPECT_EQ(b.col_upper_[0], 5.0);
    b.changeBound(HgBoundType::kUpper, 1, 2.0, kHgReasonBranching);
    b.propagate();
    EXPECT_EQ(b.col_upper_[0], 1.0);
    // deleting the conflict marks it in both domains
    d.conflictPool.removeConflict(0);
    EXPECT_TRUE(a.conflictprop_[0].isDeleted(0));
    EXPECT_TRUE(b.conflictprop_[0].isDeleted(0));
}

TEST(MipDomain, WatchedConflictOnAContinuousColumn) {
    // x0 integer in [0, 5], x1 continuous in [0, 5]
    Mip m(DenseMip{"watchc", 1, {1, 1}, {0, 0}, {5, 5}, {{1, 1}}, {-kInf}, {100}, {1, 0}});
    HgMipSolverData& d = m.data();
    HgDomain a(m.global());
    a.changeBound(HgBoundType::kLower, 0, 2.0, kHgReasonBranching);
    d.conflictPool.addConflictCut(a, {{0, {2.0, 0, HgBoundType::kLower}}, {1, {1.5, 1, HgBoundType::kLower}}});
    // stored as x1 >= 1.5 + feastol; its negation shifted back by feastol
    a.propagate();
    EXPECT_NEAR(a.col_upper_[1], 1.5, 1e-12);
    EXPECT_LT(a.col_upper_[1], 1.5 + m.feastol());
}

// The values of continuous literals are stored moved by feastol, and few
// such values are floats. A check must compare the bounds with the stored
// value itself: a column whose bound equals the stored value exactly, where
// the nearest float lies on the open side, holds its literal, and the
// conflict's last open literal is implied.
TEST(MipDomain, CheckedConflictsCompareWithTheStoredValueExactly) {
    // x0 continuous in [-10, 10], x1 integer in [0, 5]
    Mip m(DenseMip{"watchexact", 1, {1, 1}, {-10, 0}, {10, 5}, {{1, 1}}, {-kInf}, {100}, {0, 1}});
    HgMipSolverData& d = m.data();
    const double ft = m.feastol();
    for (const HgBoundType t : {HgBoundType::kLower, HgBoundType::kUpper}) {
        const bool lower = t == HgBoundType::kLower;
        SCOPED_TRACE(lower ? "lower literal" : "upper literal");
        // a value whose stored form (moved by feastol) rounds to a float on
        // its open side: above it for a lower literal, below for an upper
        double given = 0, stored = 0;
        for (int i = 1; i < 1000; ++i) {
            given = 0.1 * i;
            stored = lower ? given + ft : given - ft;
            const double f = static_cast<float>(stored);
            if (lower ? f > stored : f < stored) break;
        }
        ASSERT_NE(static_cast<double>(static_cast<float>(stored)), stored);
        const int slot = d.conflictPool.numSlots();
        d.conflictPool.addConflictCut(m.global(), {{0, {given, 0, t}}, {1, {2.0, 1, HgBoundType::kLower}}});
        ASSERT_EQ(d.conflictPool.entries()[d.conflictPool.range(slot).first].boundval, stored);
        HgDomain a(m.global());
        // x0 at exactly the stored value: its literal holds, x1 >= 2 is the
        // last open one and x1 <= 1 follows
        a.changeBound(lower ? HgBoundType::kLower : HgBoundType::kUpper, 0, stored, kHgReasonBranching);
        a.propagate();
        EXPECT_FALSE(a.infeasible());
        EXPECT_EQ(a.col_upper_[1], 1.0);
        // one step short of it the literal is open again: nothing implied
        HgDomain b(m.global());
        b.changeBound(lower ? HgBoundType::kLower : HgBoundType::kUpper, 0,
                      std::nextafter(stored, lower ? -kInf : kInf), kHgReasonBranching);
        b.propagate();
        EXPECT_EQ(b.col_upper_[1], 5.0);
        d.conflictPool.removeConflict(slot);
    }
}

// A conflict over two free continuous columns and an integer one, checked in
// every combination of its literals holding, open at a finite bound and
// open at an infinite one: nothing open is infeasible, one open literal
// gives its negation, two or more give nothing.
TEST(MipDomain, WatchedConflictOverInfiniteBounds) {
    Mip m(DenseMip{"watchinf", 1, {1, 1, 1}, {-kInf, -kInf, 0}, {kInf, kInf, 5}, {{1, 1, 1}}, {-kInf}, {kInf},
                   {0, 0, 1}});
    HgMipSolverData& d = m.data();
    const double ft = m.feastol();
    // x0 >= 1 and x1 <= 2 and x2 >= 3 cannot all hold (the continuous
    // literals stored as x0 >= 1 + feastol and x1 <= 2 - feastol)
    d.conflictPool.addConflictCut(m.global(), {{0, {1.0, 0, HgBoundType::kLower}},
                                               {1, {2.0, 1, HgBoundType::kUpper}},
                                               {2, {3.0, 2, HgBoundType::kLower}}});
    // per literal: holds, open at a finite bound, open at the model's bound
    const double x0Lower[3] = {2.0, 0.5, -kInf};
    const double x1Upper[3] = {1.0, 2.5, kInf};
    const double x2Lower[3] = {3.0, 2.0, 0.0};
    for (int s0 = 0; s0 < 3; ++s0)
        for (int s1 = 0; s1 < 3; ++s1)
            for (int s2 = 0; s2 < 3; ++s2) {
                SCOPED_TRACE(testing::Message() << "states " << s0 << s1 << s2);
                HgDomain a(m.global());
                if (s0 != 2) a.changeBound(HgBoundType::kLower, 0, x0Lower[s0], kHgReasonBranching);
                if (s1 != 2) a.changeBound(HgBoundType::kUpper, 1, x1Upper[s1], kHgReasonBranching);
                if (s2 != 2) a.changeBound(HgBoundType::kLower, 2, x2Lower[s2], kHgReasonBranching);
                a.propagate();
                const int open = (s0 != 0) + (s1 != 0) + (s2 != 0);
                EXPECT_EQ(a.infeasible(), open == 0);
                if (open == 0) continue;
                if (open == 1 && s0 != 0) EXPECT_NEAR(a.col_upper_[0], 1.0, 2 * ft * 1e-6);
                else EXPECT_EQ(a.col_upper_[0], kInf);
                if (open == 1 && s1 != 0) EXPECT_NEAR(a.col_lower_[1], 2.0, 2 * ft * 1e-6);
                else EXPECT_EQ(a.col_lower_[1], -kInf);
                if (open == 1 && s2 != 0) EXPECT_EQ(a.col_upper_[2], 2.0);
                else EXPECT_EQ(a.col_upper_[2], 5.0);
            }
}

// A check of a conflict watches its first two open literals in stored order
// (a plain scan over the stored literals is the reference), with columns at
// finite and at infinite bounds; every watch list stays a consistent
// doubly linked list of the slots that hold its column's literals.
TEST(MipDomain, CheckedConflictsWatchTheFirstTwoOpenLiterals) {
    constexpr int n = 8;  // x0..x3 free continuous, x4..x7 integer in [0, 5]
    Mip m(DenseMip{"watchscan", 1, std::vector<double>(n, 1.0), {-kInf, -kInf, -kInf, -kInf, 0, 0, 0, 0},
                   {kInf, kInf, kInf, kInf, 5, 5, 5, 5}, {std::vector<double>(n, 1.0)}, {-kInf}, {kInf},
                   {0, 0, 0, 0, 1, 1, 1, 1}});
    HgMipSolverData& d = m.data();
    std::mt19937 gen(20261229);
    for (int c = 0; c < 40; ++c) {
        std::vector<int> cols(n);
        for (int j = 0; j < n; ++j) cols[j] = j;
        std::shuffle(cols.begin(), cols.end(), gen);
        const int len = 2 + static_cast<int>(gen() % 5);
        std::vector<HgDomain::PositionedChange> conflict;
        for (int k = 0; k < len; ++k) {
            const double v = std::uniform_int_distribution<int>(-2, 4)(gen);
            conflict.push_back({k, {v, cols[k], gen() & 1 ? HgBoundType::kLower : HgBoundType::kUpper}});
        }
        d.conflictPool.addConflictCut(m.global(), conflict);
    }
    const HgConflictPool& pool = d.conflictPool;
    HgDomain a(m.global());
    HgDomain::ConflictPoolPropagator& p = a.conflictprop_[0];
    const auto sameLiteral = [](const HgDomain::ConflictWatch& w, const HgBoundChange& l) {
        return w.column() == l.column && w.boundtype() == l.boundtype && w.boundval == l.boundval;
    };
    int checkedWithTwo = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        if (a.stackSize() > 0 && gen() % 4 == 0) {
            a.backtrackToPosition(static_cast<int>(gen() % a.stackSize()));
        } else {
            const HgBoundChange ch = randomBoundChange(a, gen, n, 4.0);
            const bool tightens = ch.boundtype == HgBoundType::kLower
                                      ? ch.boundval > a.col_lower_[ch.column] && ch.boundval <= a.col_upper_[ch.column]
                                      : ch.boundval < a.col_upper_[ch.column] && ch.boundval >= a.col_lower_[ch.column];
            if (tightens) a.changeBound(ch, kHgReasonBranching);
        }
        const int c = static_cast<int>(gen() % pool.numSlots());
        const auto range = pool.range(c);
        if (range.first < 0) continue;
        std::vector<int> open;
        for (int k = range.first; k < range.second && open.size() < 2; ++k) {
            const HgBoundChange& l = pool.entries()[k];
            if (l.boundtype == HgBoundType::kLower ? a.col_lower_[l.column] < l.boundval
                                                   : a.col_upper_[l.column] > l.boundval)
                open.push_back(k);
        }
        p.conflictFlag_[c] = 0;
        p.checkConflict(c);
        if (open.size() == 2) {
            ++checkedWithTwo;
            ASSERT_EQ(p.conflictFlag_[c], 2);
            ASSERT_TRUE(sameLiteral(p.watchedLiterals_[2 * c], pool.entries()[open[0]]));
            ASSERT_TRUE(sameLiteral(p.watchedLiterals_[2 * c + 1], pool.entries()[open[1]]));
        } else if (open.size() == 1) {
            ASSERT_EQ(p.conflictFlag_[c] & 3, 1);
        } else {
            ASSERT_TRUE(a.infeasible());
        }
        if (a.infeasible()) a.backtrackToPosition(0);
        ASSERT_FALSE(a.infeasible());
        // the watch lists: every linked slot holds a literal of its list's
        // column and type, previous links mirror next links, and every slot
        // holding a literal is in exactly one list
        int linked = 0;
        for (int j = 0; j < n; ++j)
            for (int t = 0; t < 2; ++t) {
                int prev = -1;
                for (int w = (t == 0 ? p.colLowerWatched_ : p.colUpperWatched_)[j]; w != -1;
                     w = p.watchedLiterals_[w].next) {
                    ASSERT_EQ(p.watchedLiterals_[w].literal, 2 * j + t);
                    ASSERT_EQ(p.watchPrev_[w], prev);
                    prev = w;
                    ++linked;
                }
            }
        int holding = 0;
        for (const HgDomain::ConflictWatch& w : p.watchedLiterals_) holding += w.literal >= 0;
        ASSERT_EQ(linked, holding);
    }
    EXPECT_GT(checkedWithTwo, 300);
}

// ---------------------------------------------------------------------------
// the cut pool

TEST(MipCutPool, StorageReusesRowsAndRanges) {
    HgCutPool pool(6, 30, 10000);
    const int i5[5] = {0, 1, 2, 3, 4};
    const double v5[5] = {1, 1, 1, 1, 1};
    const double m5[5] = {1, -1, 1, -1, 1};
    EXPECT_EQ(pool.insertMatrixRow(i5, v5, 3, true), 0);
    EXPECT_EQ(pool.insertMatrixRow(i5, m5, 5, true), 1);
    pool.deleteMatrixRow(0);
    EXPECT_EQ(pool.insertMatrixRow(i5, v5, 2, false), 0);
    EXPECT_EQ(pool.rowStart(0), 0);
    // the unlinked row is in no chain: column 0 holds only row 1's entry (position 3),
    // column 1 only row 1's negative one (position 4)
    EXPECT_EQ(pool.rows.positiveHead[0], 3);
    EXPECT_EQ(pool.rows.nextPositive[3], -1);
    EXPECT_EQ(pool.rows.positiveHead[1], -1);
    EXPECT_EQ(pool.rows.negativeHead[1], 4);
    EXPECT_EQ(pool.rows.freeRanges, (std::set<std::pair<int, int>>{{1, 2}}));
    // a longer row than every free range is appended
    EXPECT_EQ(pool.insertMatrixRow(i5, v5, 4, true), 2);
    EXPECT_EQ(pool.rowStart(2), 8);
    EXPECT_EQ(pool.rows.freeRanges.size(), 1u);
    // shortest sufficient free range first; deleted rows come back last in, first out
    pool.deleteMatrixRow(2);
    pool.deleteMatrixRow(0);
    EXPECT_EQ(pool.insertMatrixRow(i5, v5, 2, true), 0);
    EXPECT_EQ(pool.rowStart(0), 0);
    EXPECT_EQ(pool.insertMatrixRow(i5, v5, 1, true), 2);
    EXPECT_EQ(pool.rowStart(2), 2);
    // a row without links is not in the chains; deleting every linked row empties them
    pool.deleteMatrixRow(0);
    pool.deleteMatrixRow(1);
    pool.deleteMatrixRow(2);
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(pool.rows.positiveHead[c] == -1 && pool.rows.negativeHead[c] == -1);
    // age limit 0: ages 0 and 1 (a cut leaving the LP is counted at age 1)
    HgCutPool zero(3, 0, 10);
    EXPECT_EQ(zero.ageDistribution.size(), 2u);
    HgCutPool thirty(3, 30, 10);
    EXPECT_EQ(thirty.ageDistribution.size(), 31u);
    EXPECT_DOUBLE_EQ(thirty.minPropagatedRowLength, 0.3);
}

namespace {
struct PlainCut {
    std::vector<int> cols;
    std::vector<double> vals;
    double rhs;
    int age;  // -1 LP row
    bool live;
};
}  // namespace

TEST(MipCutPool, RandomOperationsMatchAPlainModel) {
    // ten binary columns, one loose row
    std::vector<std::vector<double>> row{std::vector<double>(10, 1.0)};
    Mip m(binaryRows(std::vector<double>(10, 1.0), row, {-kInf}, {10}));
    HgCutPool pool(10, 8, 10000);  // age limit 8: new cuts start at age 3
    std::mt19937 gen(5);
    std::vector<PlainCut> plain;  // by row index
    auto proportional = [](const PlainCut& c, const std::vector<int>& cols, const std::vector<double>& vals) {
        if (!c.live || c.cols != cols) return false;
        const double f = vals[0] / c.vals[0];
        if (!(f > 0)) return false;
        for (std::size_t k = 0; k < cols.size(); ++k)
            if (std::fabs(vals[k] - f * c.vals[k]) > 1e-12 * std::fabs(vals[k])) return false;
        return true;
    };
    int added = 0, refused = 0, lp = 0;
    for (int step = 0; step < 600; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(gen);
        if (op < 5) {
            // a cut over 2-3 columns with coefficients in {-2,-1,1,2}, maybe scaled by 2
            std::vector<int> cols;
            for (int j = 0; j < 10; ++j)
                if (gen() % 4 == 0) cols.push_back(j);
            if (cols.empty()) cols.push_back(static_cast<int>(gen() % 10));
            std::vector<double> vals;
            for (std::size_t k = 0; k < cols.size(); ++k) vals.push_back(std::array<double, 4>{-2, -1, 1, 2}[gen() % 4]);
            if (gen() & 1) for (double& v : vals) v *= 2;
            const double rhs = static_cast<double>(gen() % 3);
            bool dup = false;
            for (const PlainCut& c : plain) dup = dup || proportional(c, cols, vals);
            std::vector<int> ci = cols;
            std::vector<double> cv = vals;
            // shuffle the input order: the pool sorts by column
            for (std::size_t k = ci.size(); k > 1; --k) {
                const std::size_t s = gen() % k;
                std::swap(ci[k - 1], ci[s]);
                std::swap(cv[k - 1], cv[s]);
            }
            const int r = pool.addCut(*m.solver, ci.data(), cv.data(), static_cast<int>(ci.size()), rhs);
            ASSERT_EQ(r == -1, dup) << "step " << step;
            ASSERT_TRUE(std::is_sorted(ci.begin(), ci.end()));
            if (r == -1) {
                ++refused;
                continue;
            }
            ++added;
            if (r >= static_cast<int>(plain.size())) plain.resize(r + 1);
            plain[r] = PlainCut{cols, vals, rhs, 3, true};
        } else if (op < 7) {
            pool.ageCuts();
            for (PlainCut& c : plain) {
                if (!c.live || c.age < 0) continue;
                if (++c.age > 8) c.live = false;
            }
        } else if (op < 9) {
            std::vector<double> sol(10);
            for (double& v : sol) v = static_cast<double>(gen() % 3) / 2.0;
            HgCutSet cutset;
            pool.selectViolatedCuts(sol, m.global(), cutset, 1e-6);
            std::vector<char> selected(plain.size(), 0);
            for (int r : cutset.cutindices) selected[r] = 1;
            for (std::size_t r = 0; r < plain.size(); ++r) {
                PlainCut& c = plain[r];
                if (!c.live || c.age < 0) continue;
                double act = -c.rhs;
                for (std::size_t k = 0; k < c.cols.size(); ++k) act += sol[c.cols[k]] * c.vals[k];
                if (act <= 1e-6) {
                    ASSERT_FALSE(selected[r]);
                    if (++c.age >= 8) c.live = false;
                } else {
                    c.age = selected[r] ? -1 : 0;
                    lp += selected[r];
                }
            }
            // selected cuts are pairwise almost orthogonal
            for (int a : cutset.cutindices)
                for (int b : cutset.cutindices) {
                    if (a >= b) continue;
                    double dot = 0, na = 0, nb = 0;
                    std::map<int, double> va;
                    for (std::size_t k = 0; k < plain[a].cols.size(); ++k) va[plain[a].cols[k]] = plain[a].vals[k];
                    for (double v : plain[a].vals) na += v * v;
                    for (std::size_t k = 0; k < plain[b].cols.size(); ++k) {
                        nb += plain[b].vals[k] * plain[b].vals[k];
                        if (va.count(plain[b].cols[k])) dot += va[plain[b].cols[k]] * plain[b].vals[k];
                    }
                    EXPECT_LE(dot / std::sqrt(na * nb), 0.1 + 1e-12);
                }
            if (cutset.numCuts() > 0) {
                ASSERT_EQ(static_cast<int>(cutset.ARstart.size()), cutset.numCuts() + 1);
            }
        } else {
            // some LP rows leave the LP
            for (std::size_t r = 0; r < plain.size(); ++r)
                if (plain[r].live && plain[r].age == -1 && (gen() & 1)) {
                    pool.noteCutLeftLp(static_cast<int>(r));
                    plain[r].age = 1;
                }
        }
        // the pool's ages, deletions and histogram agree with the plain model
        std::vector<int> hist(pool.ageDistribution.size(), 0);
        int lpRows = 0;
        for (std::size_t r = 0; r < plain.size(); ++r) {
            const PlainCut& c = plain[r];
            ASSERT_EQ(pool.isDeleted(static_cast<int>(r)), !c.live) << "row " << r << " step " << step;
            if (!c.live) continue;
            ASSERT_EQ(pool.getAge(static_cast<int>(r)), c.age) << "row " << r << " step " << step;
            if (c.age >= 0) ++hist[c.age];
            else ++lpRows;
        }
        ASSERT_EQ(hist, pool.ageDistribution) << "step " << step;
        ASSERT_EQ(lpRows, pool.getNumLpCuts());
    }
    EXPECT_GT(added, 50);
    EXPECT_GT(refused, 5);
    EXPECT_GT(lp, 5);
}

TEST(MipCutPool, DuplicatesAndTheirVariants) {
    Mip m(binaryRows({1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}));
    HgCutPool& pool = m.data().cutPool;
    auto add = [&](std::vector<int> c, std::vector<double> v, double rhs) {
        return pool.addCut(*m.solver, c.data(), v.data(), static_cast<int>(c.size()), rhs);
    };
    const int r = add({0, 1}, {1, 2}, 2);
    EXPECT_GE(r, 0);
    EXPECT_EQ(add({0, 1}, {1, 2}, 1), -1);          // tighter rhs, same cut
    EXPECT_EQ(add({1, 0}, {4, 2}, 2), -1);          // doubled, given in another order
    EXPECT_GE(add({0, 1}, {1, -2}, 2), 0);          // one sign changed
    EXPECT_GE(add({0, 1}, {1, 2.001}, 2), 0);       // same support, other code words
    EXPECT_EQ(pool.getAge(r), 25);                  // age limit 30 - 5
    EXPECT_EQ(add({}, {}, 1), -1);                  // nothing to store
    EXPECT_EQ(add({2}, {0.0}, 1), -1);
}

TEST(MipCutPool, SoftLimitAndPropagatedNonzeroLimit) {
    // three binaries in one row: 3 model nonzeros, so at most 6 propagated
    Mip m(binaryRows({1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}));
    for (int soft : {3, 10}) {
        SCOPED_TRACE(soft);
        HgCutPool pool(3, 10, soft);
        for (int k = 0; k < 5; ++k) {
            std::vector<int> c{k % 3, (k + 1) % 3};
            std::vector<double> v{1.0, static_cast<double>(k + 1)};
            ASSERT_GE(pool.addCut(*m.solver, c.data(), v.data(), 2, 1.0, false, false, false), 0);
        }
        EXPECT_EQ(pool.ageDistribution[5], 5);
        pool.ageCuts();  // above the soft limit the limit falls to 5: all go
        EXPECT_EQ(pool.numCuts(), soft == 3 ? 0 : 5);
    }
    HgCutPool& pool = m.data().cutPool;
    HgDomain local(m.global());
    std::vector<int> rows;
    for (int k = 0; k < 4; ++k) {
        std::vector<int> c{k % 3, (k + 1) % 3};
        std::vector<double> v{1.0, static_cast<double>(k + 2)};
        rows.push_back(pool.addCut(*m.solver, c.data(), v.data(), 2, 2.0, false, true, false));
    }
    // the fourth cut pushed the count to 8: the oldest linked cut (highest
    // row among equal ages) leaves propagation but stays in the pool
    EXPECT_EQ(pool.propagatedNonzeros, 6);
    EXPECT_EQ(pool.numPropagated, 3);
    EXPECT_EQ(pool.rows.rowLinked[rows[2]], 0);
    EXPECT_EQ(pool.rows.rowLinked[rows[3]], 1);
    EXPECT_FALSE(pool.isDeleted(rows[2]));
    EXPECT_FALSE(local.cutpoolprop_[0].coversCut(rows[2]));
    EXPECT_TRUE(m.global().cutpoolprop_[0].coversCut(rows[2]));
    // still selectable for the LP: violated at (1, 1, 1), so selected or young again
    HgCutSet set;
    pool.selectViolatedCuts({1, 1, 1}, local, set, 1e-6);
    const bool selected = std::find(set.cutindices.begin(), set.cutindices.end(), rows[2]) != set.cutindices.end();
    EXPECT_TRUE(selected ? pool.getAge(rows[2]) == -1 : pool.getAge(rows[2]) == 0);
    EXPECT_FALSE(set.cutindices.empty());
}

TEST(MipCutPool, PropagationInTwoRegisteredDomains) {
    // x0 + x1 + x2 <= 3 loose; the cut x0 + x1 + x2 <= 1 propagates
    Mip m(binaryRows({1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}));
    HgMipSolverData& d = m.data();
    HgDomain local(m.global());
    std::vector<int> ci{0, 1, 2};
    std::vector<double> cv{1, 1, 1};
    const int cut = d.cutPool.addCut(*m.solver, ci.data(), cv.data(), 3, 1.0, false, true, false);
    ASSERT_GE(cut, 0);
    EXPECT_TRUE(local.cutpoolprop_[0].coversCut(cut));
    EXPECT_TRUE(m.global().cutpoolprop_[0].coversCut(cut));
    local.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
    local.propagate();
    EXPECT_EQ(local.col_upper_[1], 0.0);
    EXPECT_EQ(local.col_upper_[2], 0.0);
    bool fromCut = false;
    for (const HgDomain::Reason& r : local.reasons()) fromCut = fromCut || (r.type == 0 && r.index == cut);
    EXPECT_TRUE(fromCut);
    EXPECT_EQ(m.global().col_upper_[1], 1.0);
    expectActivitiesExact(local, d);
    expectActivitiesExact(m.global(), d);
    // both at 1 in the other domain: infeasible by the cut
    HgDomain other(m.global());
    other.changeBound(HgBoundType::kLower, 1, 1.0, kHgReasonBranching);
    other.changeBound(HgBoundType::kLower, 2, 1.0, kHgReasonBranching);
    EXPECT_TRUE(other.infeasible());
    EXPECT_EQ(other.infeasibleReason().type, 0);
    EXPECT_EQ(other.infeasibleReason().index, cut);
    other.backtrack();
    expectActivitiesExact(other, d);
    // a queued cut whose slot is deleted before propagation derives nothing
    {
        std::vector<int> qi{0, 2};
        std::vector<double> qv{1, 1};
        const int q = d.cutPool.addCut(*m.solver, qi.data(), qv.data(), 2, 1.0, false, true, false);
        HgDomain queued(m.global());
        queued.changeBound(HgBoundType::kLower, 2, 1.0, kHgReasonBranching);
        EXPECT_FALSE(queued.cutpoolprop_[0].propagatecutinds_.empty());
        for (int k = 0; k < 6; ++k) d.cutPool.ageCuts();
        ASSERT_TRUE(d.cutPool.isDeleted(q));
        const int before = queued.stackSize();
        queued.propagate();
        for (int p = before; p < queued.stackSize(); ++p)
            EXPECT_FALSE(queued.reasons()[p].type == 0 && queued.reasons()[p].index == q);
    }
    // the propagation made the cut young; ageing then deletes it everywhere
    EXPECT_EQ(d.cutPool.getAge(cut), 0);
    for (int k = 0; k < 30; ++k) d.cutPool.ageCuts();
    EXPECT_FALSE(d.cutPool.isDeleted(cut));
    d.cutPool.ageCuts();
    EXPECT_TRUE(d.cutPool.isDeleted(cut));
    EXPECT_FALSE(local.cutpoolprop_[0].coversCut(cut));
    EXPECT_FALSE(m.global().cutpoolprop_[0].coversCut(cut));
    // a cut stored without propagation is followed only by the global domain
    ci = {0, 1};
    cv = {1, 1};
    const int quiet = d.cutPool.addCut(*m.solver, ci.data(), cv.data(), 2, 1.0, false, false);
    EXPECT_TRUE(m.global().cutpoolprop_[0].coversCut(quiet));
    EXPECT_FALSE(local.cutpoolprop_[0].coversCut(quiet));
    EXPECT_TRUE(local.cutpoolprop_[0].propagatecutinds_.empty());
}

// ---------------------------------------------------------------------------
// objective propagation

TEST(MipObjectivePropagation, CliquePartitionOfThreeColumns) {
    // x0 + x1 + x2 <= 1, minimise -5 x0 - 3 x1 - x2
    Mip m(binaryRows({-5, -3, -1}, {{1, 1, 1}}, {-kInf}, {1}), true);
    HgMipSolverData& d = m.data();
    ASSERT_TRUE(d.objective);
    ASSERT_EQ(d.objective->numPartitions(), 1);
    ASSERT_TRUE(m.global().objectivePropagator().isActive());
    EXPECT_DOUBLE_EQ(m.global().propagatedObjectiveBound(), -5.0);
    {
        // without an incumbent nothing is derived
        HgDomain dom(m.global());
        dom.propagate();
        EXPECT_EQ(dom.stackSize(), 0);
    }
    struct Case {
        double slack;
        std::vector<double> lower, upper;
    };
    const Case cases[] = {{1.5, {1, 0, 0}, {1, 0, 0}}, {3.5, {0, 0, 0}, {1, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slack);
        d.upperLimit = -5.0 + c.slack;
        HgDomain dom(m.global());
        dom.propagate();
        EXPECT_EQ(dom.col_lower_, c.lower);
        EXPECT_EQ(dom.col_upper_, c.upper);
        bool objective = false;
        for (const HgDomain::Reason& r : dom.reasons()) objective = objective || r.type == kHgReasonObjective;
        EXPECT_TRUE(objective);
    }
    {
        // a finished pass stays good under a lower limit (a new incumbent)
        // until a bound change clears it; the next pass reads the new limit
        d.upperLimit = -5.0 + 3.5;
        HgDomain dom(m.global());
        dom.changeBound(HgBoundType::kUpper, 2, 0.0, kHgReasonBranching);
        dom.propagate();
        ASSERT_EQ(dom.col_lower_[0], 0.0);  // gap 5 - 3 = 2 within slack 3.5
        const int stack = dom.stackSize();
        d.upperLimit = -5.0 + 1.5;
        EXPECT_FALSE(dom.hasPropagationWork());
        dom.propagate();
        EXPECT_EQ(dom.col_lower_[0], 0.0);
        EXPECT_EQ(dom.stackSize(), stack);
        // undoing x2 <= 0 makes its literal possible again: under slack 1.5
        // the gap 2 fixes x0
        dom.backtrack();
        EXPECT_EQ(dom.col_upper_[2], 1.0);
        EXPECT_TRUE(dom.hasPropagationWork());
        dom.propagate();
        EXPECT_EQ(dom.col_lower_[0], 1.0);
    }
    // a change that lifts the bound above the limit: infeasible by the
    // objective, bound and trees as before
    d.upperLimit = -2.5;
    HgDomain dom(m.global());
    dom.propagate();
    EXPECT_EQ(dom.col_upper_[2], 0.0);
    dom.changeBound(HgBoundType::kUpper, 0, 0.0, kHgReasonBranching);
    EXPECT_FALSE(dom.infeasible());
    EXPECT_DOUBLE_EQ(dom.propagatedObjectiveBound(), -3.0);
    dom.changeBound(HgBoundType::kUpper, 1, 0.0, kHgReasonBranching);
    ASSERT_TRUE(dom.infeasible());
    EXPECT_EQ(dom.infeasibleReason().type, kHgReasonObjective);
    EXPECT_DOUBLE_EQ(dom.propagatedObjectiveBound(), -3.0);
    EXPECT_EQ(dom.objectivePropagator().partitionTrees[0].worst >= 0, true);
    dom.backtrack();
    dom.backtrack();
    EXPECT_DOUBLE_EQ(dom.propagatedObjectiveBound(), -5.0);
    // the cutoff row excluding the partition's only possible literal
    const int* inds;
    const double* vals;
    int len;
    double rhs;
    dom.changeBound(HgBoundType::kUpper, 1, 0.0, kHgReasonBranching);
    dom.objectivePropagator().objectiveRow(dom.stackSize() - 1, 0, inds, vals, len, rhs);
    EXPECT_EQ(len, 3);
    EXPECT_DOUBLE_EQ(rhs, -2.5);  // multiplier 0
    dom.objectivePropagator().objectiveRow(dom.stackSize() - 1, -1, inds, vals, len, rhs);
    EXPECT_DOUBLE_EQ(rhs, -2.5 + 5.0);  // multiplier 5 on the clique row x0 + x1 + x2 <= 1
}

TEST(MipObjectivePropagation, ObjectiveRecordOrder) {
    // costs on a continuous column, an integer in [0, 5] and a binary
    Mip m(DenseMip{"order", 1, {1, 2, 3}, {0, 0, 0}, {4, 5, 1}, {{1, 1, 1}}, {-kInf}, {100}, {0, 1, 1}});
    const HgObjectiveFunction& f = *m.data().objective;
    EXPECT_EQ(f.costColumns, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(f.integralCount, 2);
    EXPECT_EQ(f.binaryCount, 1);
    EXPECT_EQ(f.numPartitions(), 0);
    EXPECT_EQ(f.costValues, (std::vector<double>{3, 2, 1}));
}

TEST(MipObjectivePropagation, TwoInfiniteColumnsPropagateNothing) {
    Mip m(DenseMip{"inf", 1, {1, 1, 1}, {-kInf, -kInf, 0}, {10, 10, 1}, {{1, 1, 1}}, {-kInf}, {100}, {0, 0, 1}});
    m.data().upperLimit = 0.0;
    HgDomain dom(m.global());
    EXPECT_EQ(dom.propagatedObjectiveBound(), -kInf);
    dom.propagate();
    for (const HgDomain::Reason& r : dom.reasons()) EXPECT_NE(r.type, kHgReasonObjective);
    // with one infinite column its bound follows from the cutoff
    dom.changeBound(HgBoundType::kLower, 0, 2.0, kHgReasonBranching);
    dom.propagate();
    EXPECT_NEAR(dom.col_upper_[1], -2.0, 1e-9);
}

// ---------------------------------------------------------------------------
// conflict analysis and coefficient tightening

TEST(MipConflictAnalysis, ARowDerivationResolvesToTheBranching) {
    // x + y <= 1 and x - y <= 0, x binary, y continuous in [0, 1] (no cliques)
    Mip m(DenseMip{"example", 1, {0, 0}, {0, 0}, {1, 1}, {{1, 1}, {1, -1}}, {-kInf, -kInf}, {1, 0}, {1, 0}});
    HgMipSolverData& d = m.data();
    HgDomain dom(m.global());
    ASSERT_EQ(dom.col_upper_[0], 1.0);
    dom.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
    ASSERT_FALSE(dom.infeasible());
    dom.changeBound(HgBoundType::kLower, 1, 1.0, HgDomain::Reason::modelRowUpper(1));
    ASSERT_TRUE(dom.infeasible());
    EXPECT_EQ(dom.infeasibleReason().type, kHgReasonModelRowUpper);
    EXPECT_EQ(dom.infeasibleReason().index, 0);
    const int before = d.conflictPool.numConflicts();
    dom.analyzeConflict(d.conflictPool);
    ASSERT_EQ(d.conflictPool.numConflicts(), before + 1);
    const auto range = d.conflictPool.range(d.conflictPool.numSlots() - 1);
    ASSERT_EQ(range.second - range.first, 1);
    const HgBoundChange& e = d.conflictPool.entries()[range.first];
    EXPECT_EQ(e.column, 0);
    EXPECT_EQ(e.boundtype, HgBoundType::kLower);
    EXPECT_EQ(e.boundval, 1.0);
    // the global domain and a feasible domain learn nothing
    m.global().analyzeConflict(d.conflictPool);
    HgDomain feasible(m.global());
    feasible.analyzeConflict(d.conflictPool);
    EXPECT_EQ(d.conflictPool.numConflicts(), before + 1);
    // the stored conflict propagates: x is fixed to 0 in a fresh domain
    HgDomain fresh(m.global());
    fresh.propagate();
    EXPECT_EQ(fresh.col_upper_[0], 0.0);
}

// Reduced-cost fixing analyses several implied changes of one proof row and
// keeps the row's global minimum activity between the calls: it is reused
// while the global change stack keeps its size and recomputed once the
// global domain changed.
TEST(MipConflictAnalysis, ProofRowActivityReusedOnlyWhileTheGlobalStackIsUnchanged) {
    // x0 + x1 + x2 <= 1 over binaries; x3 is in no row
    Mip m(binaryRows({1, 1, 1, 1}, {{1, 1, 1, 0}}, {-kInf}, {1}));
    HgMipSolverData& d = m.data();
    const std::vector<int> inds{0, 1, 2};
    const std::vector<double> vals{1, 1, 1};
    const HgBoundChange implied{0.0, 1, HgBoundType::kUpper};  // x1 <= 0, implied by x0 = 1
    const auto learned = [&](HgDomain::ProofActivity* cache) {
        HgDomain local(m.global());
        local.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
        const int before = d.conflictPool.numConflicts();
        local.analyzeProofConflictGivenActivity(implied, inds.data(), vals.data(), 3, 1.0, d.conflictPool, cache);
        return d.conflictPool.numConflicts() - before;
    };
    const int plain = learned(nullptr);
    ASSERT_GE(plain, 1);
    HgDomain::ProofActivity cache;
    EXPECT_EQ(learned(&cache), plain);
    EXPECT_EQ(cache.globalStackSize, m.global().stackSize());
    EXPECT_EQ(cache.numInfinite, 0);
    EXPECT_EQ(cache.activity.value(), 0.0);
    // A kept activity with an infinite term stops the analysis while the
    // global stack is as it was ...
    cache.numInfinite = 1;
    EXPECT_EQ(learned(&cache), 0);
    // ... and is recomputed after a global change, even one outside the row.
    m.global().changeBound(HgBoundType::kUpper, 3, 0.0);
    ASSERT_FALSE(m.global().infeasible());
    EXPECT_EQ(learned(&cache), plain);
    EXPECT_EQ(cache.globalStackSize, m.global().stackSize());
    EXPECT_EQ(cache.numInfinite, 0);
}

TEST(MipConflictAnalysis, TightenRowCoefficients) {
    Mip m(binaryRows({0, 0}, {{1, 1}}, {-kInf}, {2}));
    int inds[2] = {0, 1};
    double vals[2] = {3, 1};
    double rhs = 3;
    m.global().tightenRowCoefficients(inds, vals, 2, rhs);
    EXPECT_EQ(vals[0], 1.0);
    EXPECT_EQ(vals[1], 1.0);
    EXPECT_EQ(rhs, 1.0);
    double v2[2] = {1, 1};
    double r2 = 1.5;
    m.global().tightenRowCoefficients(inds, v2, 2, r2);  // M - rhs = 0.5: x + y <= 1 scaled
    EXPECT_EQ(v2[0], 0.5);
    EXPECT_EQ(r2, 0.5);
    double v3[2] = {1, 1};
    double r3 = 2;
    m.global().tightenRowCoefficients(inds, v3, 2, r3);  // M - rhs = 0: unchanged
    EXPECT_EQ(v3[0], 1.0);
    EXPECT_EQ(r3, 2.0);
}

// ---------------------------------------------------------------------------
// what the solver learns, against enumeration

namespace {
struct Learned {
    std::vector<HgBoundChange> set;
    bool reconvergence = false;
    HgBoundChange implied;
    bool objectiveBound = false;
    double limit = kInf;
    std::vector<double> lower, upper;  // the domain an objective bound was derived in
};
std::vector<Learned> g_learned;
int g_numCol = 0;

void recordConflict(const HgDomain& dom, const std::vector<HgDomain::PositionedChange>& set,
                    const HgBoundChange* implied) {
    if (dom.mipsolver->submip || dom.mipsolver->model->num_col_ != g_numCol) return;
    Learned l;
    for (const auto& pc : set) l.set.push_back(pc.change);
    if (implied) {
        l.reconvergence = true;
        l.implied = *implied;
    }
    l.limit = dom.mipsolver->mipdata_->upperLimit;
    g_learned.push_back(l);
}

void recordObjectiveBound(const HgDomain& dom, const HgBoundChange& c, double limit) {
    if (dom.mipsolver->submip || dom.mipsolver->model->num_col_ != g_numCol || c.column < 0) return;
    Learned l;
    l.objectiveBound = true;
    l.implied = c;
    l.limit = limit;
    l.lower = dom.col_lower_;
    l.upper = dom.col_upper_;
    g_learned.push_back(l);
}

DenseMip randomBinaryMip(std::uint32_t seed, int n, int m) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    DenseMip d;
    d.name = "bin" + std::to_string(seed);
    for (int j = 0; j < n; ++j) {
        d.cost.push_back(pick(-9, 9));
        d.lower.push_back(0);
        d.upper.push_back(1);
        d.integer.push_back(1);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n);
        double pos = 0;
        for (int j = 0; j < n; ++j) {
            row[j] = pick(0, 1) ? pick(-5, 7) : 0;
            pos += std::max(0.0, row[j]);
        }
        d.rows.push_back(row);
        const double rhs = std::floor(pos * pick(25, 60) / 100.0);
        const bool ge = pick(0, 4) == 0;
        d.row_lower.push_back(ge ? rhs / 3 : -kInf);
        d.row_upper.push_back(ge ? kInf : rhs);
    }
    return d;
}
struct LearnedCounts {
    std::size_t conflicts = 0, reconvergence = 0, objective = 0;
};

// Solves the model with the observers on and checks everything learned
// against its enumerated integer points.
void checkLearning(const DenseMip& model, LearnedCounts& counts) {
    const int n = static_cast<int>(model.cost.size());
    g_numCol = n;
    g_learned.clear();
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.setOptionValue("presolve", "false");
    t.passModel(toLp(model));
    t.run();
    double best;
    const bool feasible = enumerate(model, best);
    ASSERT_EQ(t.getModelStatus(), feasible ? HgModelStatus::kOptimal : HgModelStatus::kInfeasible);
    if (feasible) {
        EXPECT_NEAR(t.getInfo().objective_function_value, best, 1e-6);
    }
    // every feasible point with its minimised objective
    std::vector<std::pair<std::vector<double>, double>> points;
    std::vector<double> x(model.lower);
    for (;;) {
        bool ok = true;
        for (std::size_t i = 0; i < model.rows.size() && ok; ++i) {
            double act = 0;
            for (int j = 0; j < n; ++j) act += model.rows[i][j] * x[j];
            ok = act >= model.row_lower[i] - 1e-9 && act <= model.row_upper[i] + 1e-9;
        }
        if (ok) {
            double obj = 0;
            for (int j = 0; j < n; ++j) obj += model.cost[j] * x[j];
            points.emplace_back(x, model.sense * obj);
        }
        int j = 0;
        while (j < n && x[j] >= model.upper[j]) {
            x[j] = model.lower[j];
            ++j;
        }
        if (j == n) break;
        x[j] += 1;
    }
    for (const Learned& l : g_learned) {
        counts.conflicts += !l.reconvergence && !l.objectiveBound;
        counts.reconvergence += l.reconvergence;
        counts.objective += l.objectiveBound;
        for (const auto& [p, obj] : points) {
            if (obj >= l.limit - 1e-6) continue;
            if (l.objectiveBound) {
                // a bound derived in a local domain holds for the points inside it
                bool inside = true;
                for (int j = 0; j < n; ++j) inside = inside && p[j] >= l.lower[j] && p[j] <= l.upper[j];
                if (!inside) continue;
                ASSERT_TRUE(holds(p, l.implied))
                    << "objective bound on column " << l.implied.column << " type "
                    << static_cast<int>(l.implied.boundtype) << " value " << l.implied.boundval << " limit " << l.limit
                    << " point objective " << obj;
                continue;
            }
            bool all = true;
            for (const HgBoundChange& c : l.set) all = all && holds(p, c);
            if (l.reconvergence) { ASSERT_FALSE(all && !holds(p, l.implied)) << "reconvergence cut"; }
            else ASSERT_FALSE(all) << "conflict of " << l.set.size();
        }
    }
}
}  // namespace

TEST(MipLearning, NothingLearnedExcludesAFeasiblePointBelowTheLimit) {
    setConflictObserver(recordConflict);
    setObjectiveBoundObserver(recordObjectiveBound);
    struct Kind {
        const char* name;
        int seeds;
    };
    // Separation closes many of the binary models at the root: enough of
    // them that the search still learns from a few dozen.
    for (const Kind kind : {Kind{"binary", 300}, Kind{"general integer", 500}}) {
        SCOPED_TRACE(kind.name);
        LearnedCounts counts;
        for (std::uint32_t seed = 1; seed <= static_cast<std::uint32_t>(kind.seeds); ++seed) {
            SCOPED_TRACE(seed);
            checkLearning(kind.name[0] == 'b' ? randomBinaryMip(seed, 12, 8) : randomMip(seed, 7, 6), counts);
            if (testing::Test::HasFatalFailure()) break;
        }
        EXPECT_GT(counts.conflicts, 20u);
        EXPECT_GT(counts.reconvergence, 10u);
        EXPECT_GT(counts.objective, 20u);
    }
    setConflictObserver(nullptr);
    setObjectiveBoundObserver(nullptr);
}
