// The cutting-plane machinery of the MIP: the shared sort, row aggregation,
// the transformed LP and cut generation. Cover and rounding cuts of single
// rows are checked against every integer-feasible point of the row; cuts of
// small models are checked against their enumerated feasible points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_pdqsort.h"
#include "tarvos/mip/cuts/hg_separation.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

// ---------------------------------------------------------------------------
// Sorting

TEST(MipCutsSort, PatternDefeatingQuicksortOrdersEveryPattern) {
    std::mt19937 gen(7);
    for (int n : {0, 1, 2, 23, 24, 25, 128, 129, 1000, 20000}) {
        for (int pattern = 0; pattern < 6; ++pattern) {
            std::vector<int> v(n);
            for (int i = 0; i < n; ++i) {
                switch (pattern) {
                    case 0: v[i] = static_cast<int>(gen() % 100000); break;
                    case 1: v[i] = i; break;                      // sorted
                    case 2: v[i] = n - i; break;                  // reversed
                    case 3: v[i] = static_cast<int>(gen() % 3); break;  // few keys
                    case 4: v[i] = i % 2 ? i : n - i; break;      // organ pipe
                    default: v[i] = 5; break;                     // all equal
                }
            }
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            pdqsort(v.begin(), v.end());
            EXPECT_EQ(v, expected) << "n " << n << " pattern " << pattern;
        }
    }
    // A total comparator (descending key, then ascending index) gives the
    // same order as any other sort.
    std::vector<std::pair<double, int>> p(5000);
    for (int i = 0; i < 5000; ++i) p[i] = {static_cast<double>(gen() % 40), i};
    auto comp = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    std::vector<std::pair<double, int>> q = p;
    pdqsort(p.begin(), p.end(), comp);
    std::sort(q.begin(), q.end(), comp);
    EXPECT_EQ(p, q);
}

// ---------------------------------------------------------------------------
// Cover and rounding cuts of one row in the bound-substituted space

struct BoundedRow {
    std::vector<double> coefs;
    double rhs = 0;
    std::vector<double> range;
    std::vector<std::uint8_t> integral;
};

// Every integer point of the row's integer columns with the continuous
// columns (negative coefficients only, so the row wants them high) at the
// ends of the interval that keeps the row feasible.
template <class F>
void forEachFeasiblePoint(const BoundedRow& row, F&& visit) {
    const int n = static_cast<int>(row.coefs.size());
    std::vector<double> x(n, 0.0);
    std::vector<int> ints, conts;
    for (int j = 0; j < n; ++j) (row.integral[j] ? ints : conts).push_back(j);
    for (;;) {
        double act = 0;
        for (int j : ints) act += row.coefs[j] * x[j];
        // continuous columns: all at their upper end, then (one at a time) at
        // the least value that keeps the row feasible
        double contMin = 0;
        for (int j : conts) contMin += std::min(0.0, row.coefs[j]) * row.range[j];
        if (act + contMin <= row.rhs + 1e-9) {
            for (int j : conts) x[j] = row.coefs[j] < 0 ? row.range[j] : 0;
            visit(x);
            for (int j : conts) {
                if (row.coefs[j] >= 0) continue;
                // least x_j with the others at their best
                const double others = contMin - row.coefs[j] * row.range[j];
                const double need = (row.rhs - act - others) / row.coefs[j];
                x[j] = std::max(0.0, need);
                visit(x);
                x[j] = row.range[j];
            }
        }
        int k = 0;
        while (k < static_cast<int>(ints.size()) && x[ints[k]] + 1 > row.range[ints[k]]) {
            x[ints[k]] = 0;
            ++k;
        }
        if (k == static_cast<int>(ints.size())) break;
        x[ints[k]] += 1;
    }
}

// A fractional vertex of the row: maximise a random positive objective over
// the LP relaxation of the row (greedy by ratio).
std::vector<double> lpPointOfRow(const BoundedRow& row, std::mt19937& gen) {
    const int n = static_cast<int>(row.coefs.size());
    std::vector<double> x(n, 0.0);
    std::vector<std::pair<double, int>> order;
    double slack = row.rhs;
    for (int j = 0; j < n; ++j) {
        if (row.coefs[j] < 0) {
            x[j] = row.range[j];
            slack -= row.coefs[j] * row.range[j];
            continue;
        }
        const double profit = 1 + static_cast<double>(gen() % 100) / 25.0;
        order.emplace_back(profit / row.coefs[j], j);
    }
    std::sort(order.rbegin(), order.rend());
    for (const auto& o : order) {
        const int j = o.second;
        const double take = std::min(row.range[j], slack / row.coefs[j]);
        x[j] = std::max(0.0, take);
        slack -= row.coefs[j] * x[j];
    }
    return x;
}

BoundedRow randomRow(std::mt19937& gen, bool general, bool continuous, bool wide = false) {
    BoundedRow row;
    const int n = 4 + static_cast<int>(gen() % 4);
    double weight = 0;
    for (int j = 0; j < n; ++j) {
        const double a = 1 + static_cast<double>(gen() % 20);
        double u = general && gen() % 2 ? 1 + static_cast<double>(gen() % 3) : 1;
        if (wide && j < 2) u = 5 + static_cast<double>(gen() % 26);  // two wide general columns
        row.coefs.push_back(a);
        row.range.push_back(u);
        row.integral.push_back(1);
        weight += a * u;
    }
    row.rhs = std::floor(weight * (0.3 + 0.4 * static_cast<double>(gen() % 100) / 100.0)) + 0.5 * (gen() % 2);
    if (continuous) {
        row.coefs.push_back(-(1 + static_cast<double>(gen() % 8)));
        row.range.push_back(1 + static_cast<double>(gen() % 3));
        row.integral.push_back(0);
    }
    return row;
}

TEST(MipCutsGeneration, CoverAndRoundingCutsHoldAtEveryFeasiblePointAndCutTheLpPoint) {
    std::mt19937 gen(2024);
    const HgCutGenerator::CutKind kinds[] = {HgCutGenerator::CutKind::kCoverOnly,
                                             HgCutGenerator::CutKind::kCmirOnly, HgCutGenerator::CutKind::kBest};
    struct Case {
        bool general, continuous, wide;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                 {true, true, false},   {true, false, true},  {true, true, true}};
    for (const Case& c : cases) {
        int found[3] = {0, 0, 0};
        for (int trial = 0; trial < 150; ++trial) {
            const BoundedRow row = randomRow(gen, c.general, c.continuous, c.wide);
            const std::vector<double> point = lpPointOfRow(row, gen);
            for (int k = 0; k < 3; ++k) {
                HgCutGenerator generator(1e-6, 1e-9, static_cast<std::uint32_t>(trial));
                std::vector<double> coefs = row.coefs;
                double rhs = row.rhs;
                if (!generator.cutFromBoundedRow(coefs, rhs, row.range, point, row.integral, kinds[k])) continue;
                ++found[k];
                double atPoint = -rhs;
                for (std::size_t j = 0; j < coefs.size(); ++j) atPoint += coefs[j] * point[j];
                EXPECT_GT(atPoint, 1e-6) << "kind " << k << " trial " << trial;
                forEachFeasiblePoint(row, [&](const std::vector<double>& x) {
                    double act = -rhs;
                    for (std::size_t j = 0; j < coefs.size(); ++j) act += coefs[j] * x[j];
                    EXPECT_LE(act, 1e-7) << "kind " << k << " trial " << trial << " general " << c.general
                                         << " continuous " << c.continuous;
                });
            }
        }
        // Each kind finds cuts on a fair share of the rows.
        for (int k = 0; k < 3; ++k)
            EXPECT_GT(found[k], 10) << "kind " << k << " general " << c.general << " continuous " << c.continuous
                                    << " wide " << c.wide;
    }
}

TEST(MipCutsGeneration, KnapsackCoverLiftingOfTheWorkedRows) {
    struct Case {
        std::vector<double> coefs;
        std::vector<double> expected;
        double expectedRhs;
    } cases[] = {
        // cover 5, 4, 3 (rhs 9); the column of weight 6 is lifted to 1
        {{5, 4, 3, 6}, {1, 1, 1, 1}, 2},
        // the column of weight 3 outside the cover gets the half: doubled row
        {{5, 4, 3, 3}, {2, 2, 2, 1}, 4},
    };
    for (const Case& c : cases) {
        HgCutGenerator generator(1e-6, 1e-9, 0);
        std::vector<double> coefs = c.coefs;
        double rhs = 9;
        const std::vector<double> range(4, 1.0), point = {1, 1, 0.34, 0};
        const std::vector<std::uint8_t> integral(4, 1);
        bool integralCut = false;
        ASSERT_TRUE(generator.cutFromBoundedRow(coefs, rhs, range, point, integral,
                                                HgCutGenerator::CutKind::kCoverOnly, false, &integralCut));
        EXPECT_EQ(coefs, c.expected);
        EXPECT_DOUBLE_EQ(rhs, c.expectedRhs);
        EXPECT_TRUE(integralCut);
    }
}

TEST(MipCutsGeneration, RowsThatCannotBeViolatedGiveNoCut) {
    HgCutGenerator generator(1e-6, 1e-9, 0);
    // maximal activity 3 equals the right-hand side
    std::vector<double> coefs = {1, 1, 1};
    double rhs = 3;
    EXPECT_FALSE(generator.cutFromBoundedRow(coefs, rhs, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}));
    // only continuous columns
    coefs = {1, -1};
    rhs = 0.5;
    EXPECT_FALSE(generator.cutFromBoundedRow(coefs, rhs, {1, 1}, {0.5, 0}, {0, 0}));
}

// ---------------------------------------------------------------------------
// Aggregation, transformed LP and cuts of small models

struct Model : SetUpMip {
    using SetUpMip::SetUpMip;
    HgLpRelaxation& lpRelaxation() { return *data().lpRelaxation; }
    // Set-up got as far as the LP (no infeasibility or empty model found).
    bool ready() const { return solver->mipdata_->lpRelaxation && solver->modelStatus == HgModelStatus::kNotset; }
};

// 3 x0 + 4 x1 + 5 x2 + 2 x3 <= 8 and x0 + x1 + x3 - x4 <= 1, x binary, x4 in
// [0, 1] continuous; maximise 4 x0 + 5 x1 + 6 x2 + 2 x3 + x4.
DenseMip knapsackModel() {
    return DenseMip{"knap", -1, {4, 5, 6, 2, 1}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1},
                    {{3, 4, 5, 2, 0}, {1, 1, 0, 1, -1}}, {-kInf, -kInf}, {8, 1}, {1, 1, 1, 1, 0}};
}

TEST(MipCutsAggregation, RowsCombineWithTheirSlacksAndReadBackPruned) {
    Model m(knapsackModel());
    HgLpRelaxation& lp = m.lpRelaxation();
    lp.resolveForDomain(&m.data().domain);
    const int n = lp.numCols();
    HgLpAggregator aggregator(lp);
    std::vector<int> inds;
    std::vector<double> vals;
    // w and -w cancel: the columns are dropped, the slack stays at 2^-1022
    aggregator.addRow(0, 1.5);
    aggregator.addRow(0, -1.5);
    aggregator.getAggregatedRow(inds, vals, false);
    ASSERT_EQ(inds.size(), 1u);
    EXPECT_EQ(inds[0], n + 0);
    EXPECT_EQ(vals[0], 2.2250738585072014e-308);
    aggregator.clear();
    aggregator.getAggregatedRow(inds, vals, false);
    EXPECT_TRUE(inds.empty());
    // two rows; a negated read gives the same order with opposite values
    aggregator.addRow(0, 1.0);
    aggregator.addRow(1, 2.0);
    aggregator.getAggregatedRow(inds, vals, false);
    std::vector<int> inds2;
    std::vector<double> vals2;
    aggregator.getAggregatedRow(inds2, vals2, true);
    EXPECT_EQ(inds, inds2);
    std::vector<double> expected(n + 2, 0.0);
    const double row0[] = {3, 4, 5, 2, 0}, row1[] = {1, 1, 0, 1, -1};
    for (int j = 0; j < n; ++j) expected[j] = row0[j] + 2 * row1[j];
    expected[n] = -1;
    expected[n + 1] = -2;
    for (std::size_t k = 0; k < inds.size(); ++k) {
        EXPECT_DOUBLE_EQ(vals[k], expected[inds[k]]) << inds[k];
        EXPECT_EQ(vals2[k], -vals[k]);
    }
    // x2 has coefficient 5 in row 0 only; x4 has -2 from row 1 only; every
    // nonzero is listed
    EXPECT_EQ(inds.size(), 7u);
    aggregator.clear();
}

TEST(MipCutsTransformedLp, TransformAndUntransformOfSimpleBounds) {
    Model m(knapsackModel());
    HgLpRelaxation& lp = m.lpRelaxation();
    ASSERT_EQ(lp.resolveForDomain(&m.data().domain), HgLpRelaxation::Status::kOptimal);
    HgTransformedLp trans(lp, m.data().implications);
    // a free-of-slack row over columns: 2 x0 - x4 <= 1
    std::vector<int> inds = {0, 4};
    std::vector<double> vals = {2, -1};
    std::vector<double> upper, solval;
    double rhs = 1;
    bool intsPositive = true;
    ASSERT_TRUE(trans.transform(vals, upper, solval, inds, rhs, intsPositive, false));
    EXPECT_TRUE(intsPositive);
    // the transformed row holds at the LP point's distances like the original
    const std::vector<double>& x = lp.colValues();
    double lhs = 0;
    for (std::size_t k = 0; k < inds.size(); ++k) lhs += vals[k] * solval[k];
    EXPECT_LE(lhs, rhs + 1e-9);
    double orig = 2 * x[0] - x[4];
    EXPECT_LE(orig, 1 + 1e-9);
    // untransform of a column at kSimpleUpper with coefficient 2, upper 1:
    // coefficient -2 on the column, rhs lower by 2
    trans.boundTypes[1] = HgTransformedLp::kSimpleUpper;
    inds = {1};
    vals = {2};
    rhs = 3;
    ASSERT_TRUE(trans.untransform(vals, inds, rhs));
    ASSERT_EQ(inds.size(), 1u);
    EXPECT_EQ(inds[0], 1);
    EXPECT_DOUBLE_EQ(vals[0], -2);
    EXPECT_DOUBLE_EQ(rhs, 1);
}

// A separator for the tests: every LP row alone (and negated) as a base row.
class SingleRowSeparator : public HgSeparator {
public:
    explicit SingleRowSeparator(HgMipSolver& mipsolver) : HgSeparator(mipsolver, "Single-row sepa") {}
    void run(HgLpRelaxation& lp, HgLpAggregator& aggregator, HgTransformedLp& transLp, HgCutPool& pool) override {
        HgCutGenerator generator(lp, pool);
        std::vector<int> inds;
        std::vector<double> vals;
        for (int r = 0; r < lp.numRows(); ++r) {
            for (bool negate : {false, true}) {
                aggregator.addRow(r, 1.0);
                aggregator.getAggregatedRow(inds, vals, negate);
                aggregator.clear();
                double rhs = 0;
                ++tried;
                generator.cutFromAggregatedRow(transLp, inds, vals, rhs, false);
            }
        }
    }
    int tried = 0;
};

struct CutCheck {
    std::vector<std::vector<double>> feasible;  // enumerated feasible points
    int cuts = 0;
    int violatedFeasible = 0;
};

void checkCut(void* context, const HgMipSolver&, const int* inds, const double* vals, int length, double rhs,
              bool) {
    CutCheck& check = *static_cast<CutCheck*>(context);
    ++check.cuts;
    for (const std::vector<double>& x : check.feasible) {
        double act = 0;
        for (int k = 0; k < length; ++k) act += vals[k] * x[inds[k]];
        if (act > rhs + 1e-6) ++check.violatedFeasible;
    }
}

// Feasible points of a model whose continuous columns (if any) are set to
// both ends of their bounds: enough for rows where each continuous column
// sits in one row with a negative coefficient.
std::vector<std::vector<double>> feasiblePoints(const DenseMip& d) {
    std::vector<std::vector<double>> points;
    const int n = static_cast<int>(d.cost.size());
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = d.lower[j];
    for (;;) {
        bool ok = true;
        for (std::size_t i = 0; i < d.rows.size() && ok; ++i) {
            double act = 0;
            for (int j = 0; j < n; ++j) act += d.rows[i][j] * x[j];
            ok = act >= d.row_lower[i] - 1e-9 && act <= d.row_upper[i] + 1e-9;
        }
        if (ok) points.push_back(x);
        int j = 0;
        while (j < n && x[j] + 1 > d.upper[j]) {
            x[j] = d.lower[j];
            ++j;
        }
        if (j == n) break;
        x[j] = d.integer[j] ? x[j] + 1 : d.upper[j];
    }
    return points;
}

TEST(MipCutsSeparation, RoundCutsHoldAtEveryEnumeratedFeasiblePoint) {
    std::vector<DenseMip> models = {knapsackModel()};
    for (std::uint32_t seed = 1; seed <= 12; ++seed) models.push_back(randomMip(seed, 6, 3));
    int totalCuts = 0, lpRowsAdded = 0;
    for (const DenseMip& d : models) {
        Model m(d);
        if (!m.ready()) continue;
        CutCheck check;
        check.feasible = feasiblePoints(d);
        hg_cut_access::setCutObserver(checkCut, &check);
        HgLpRelaxation& lp = m.lpRelaxation();
        HgLpRelaxation::Status status = lp.resolveForDomain(&m.data().domain);
        if (!HgLpRelaxation::scaledOptimal(status)) continue;
        HgSeparationDriver driver(*m.solver);
        driver.setLpRelaxation(&lp);
        auto separator = std::make_unique<SingleRowSeparator>(*m.solver);
        SingleRowSeparator* single = separator.get();
        driver.separators.push_back(std::move(separator));
        const int rowsBefore = lp.numRows();
        const int added = driver.separationRound(m.data().domain, status);
        hg_cut_access::setCutObserver(nullptr, nullptr);
        EXPECT_EQ(check.violatedFeasible, 0) << d.name;
        EXPECT_EQ(single->numCalls, 1);
        EXPECT_EQ(single->tried, 2 * rowsBefore);
        // the pool's selection entered the LP as cut rows after the model rows
        EXPECT_LE(lp.numRows() - rowsBefore, added);
        for (int r = rowsBefore; r < lp.numRows(); ++r)
            EXPECT_EQ(lp.rowRecord(r).origin, HgLpRelaxation::kCutRow);
        totalCuts += check.cuts;
        lpRowsAdded += lp.numRows() - rowsBefore;
    }
    EXPECT_GT(totalCuts, 0);
    EXPECT_GT(lpRowsAdded, 0);
}

}  // namespace

namespace {

TEST(MipCutsConflict, ProofOfAnInfeasibleLocalDomainGivesAGloballyValidCut) {
    const DenseMip d = knapsackModel();
    Model m(d);
    ASSERT_TRUE(m.ready());
    CutCheck check;
    check.feasible = feasiblePoints(d);
    struct Seen {
        CutCheck* check;
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs = 0;
        bool conflict = false;
    } seen;
    seen.check = &check;
    hg_cut_access::setCutObserver(
        [](void* context, const HgMipSolver& solver, const int* inds, const double* vals, int length, double rhs,
           bool isConflict) {
            Seen& s = *static_cast<Seen*>(context);
            checkCut(s.check, solver, inds, vals, length, rhs, isConflict);
            s.inds.assign(inds, inds + length);
            s.vals.assign(vals, vals + length);
            s.rhs = rhs;
            s.conflict = isConflict;
        },
        &seen);
    HgLpRelaxation& lp = m.lpRelaxation();
    lp.resolveForDomain(&m.data().domain);
    // x0 = x1 = 1 locally: 3 x0 + 4 x1 + 5 x2 + 2 x3 <= 8 leaves no room for x2
    HgDomain local = m.data().domain;
    local.changeBound(HgBoundType::kLower, 0, 1, kHgReasonBranching);
    local.changeBound(HgBoundType::kLower, 1, 1, kHgReasonBranching);
    local.changeBound(HgBoundType::kLower, 2, 1, kHgReasonBranching);
    std::vector<int> inds = {0, 1, 2, 3};
    std::vector<double> vals = {3, 4, 5, 2};
    double rhs = 8;
    HgCutGenerator generator(lp, m.data().cutPool);
    generator.conflictFromProof(local, inds, vals, rhs);
    hg_cut_access::setCutObserver(nullptr, nullptr);
    ASSERT_EQ(check.cuts, 1);
    EXPECT_TRUE(seen.conflict);
    EXPECT_EQ(check.violatedFeasible, 0);
    // the local point x0 = x1 = x2 = 1 is cut off
    const double local_point[] = {1, 1, 1, 0, 0};
    double act = 0;
    for (std::size_t k = 0; k < seen.inds.size(); ++k) act += seen.vals[k] * local_point[seen.inds[k]];
    EXPECT_GT(act, seen.rhs + 1e-6);
}

}  // namespace

namespace {

// Every cut handed to the pool during whole solves, checked against every
// feasible point of the model of the solver that made it (the presolved
// model, or a sub-MIP's) whose objective lies below that solver's upper
// limit at that moment.
struct SolveCheck {
    int cuts = 0;
    int checked = 0;
    int violations = 0;
};

void checkCutOfSolve(void* context, const HgMipSolver& solver, const int* inds, const double* vals, int length,
                     double rhs, bool) {
    SolveCheck& check = *static_cast<SolveCheck*>(context);
    ++check.cuts;
    const HgLp& model = *solver.model;
    const int n = model.num_col_;
    double count = 1;
    for (int j = 0; j < n; ++j) {
        if (model.integrality_[j] == HgVarType::kContinuous) return;
        if (!std::isfinite(model.col_lower_[j]) || !std::isfinite(model.col_upper_[j])) return;
        count *= model.col_upper_[j] - model.col_lower_[j] + 1;
    }
    if (count > 5e4) return;
    ++check.checked;
    const double limit = solver.mipdata_->upperLimit;
    std::vector<double> rowact(model.num_row_);
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = model.col_lower_[j];
    const HgSparseMatrix& a = model.a_matrix_;
    for (;;) {
        std::fill(rowact.begin(), rowact.end(), 0.0);
        double obj = 0;
        for (int j = 0; j < n; ++j) {
            obj += model.col_cost_[j] * x[j];
            for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) rowact[a.index_[k]] += a.value_[k] * x[j];
        }
        bool feasible = obj < limit - 1e-6;
        for (int i = 0; i < model.num_row_ && feasible; ++i)
            feasible = rowact[i] >= model.row_lower_[i] - 1e-9 && rowact[i] <= model.row_upper_[i] + 1e-9;
        if (feasible) {
            double act = 0;
            for (int k = 0; k < length; ++k) act += vals[k] * x[inds[k]];
            if (act > rhs + 1e-6 * std::max(1.0, std::fabs(rhs))) ++check.violations;
        }
        int j = 0;
        while (j < n && x[j] + 1 > model.col_upper_[j]) {
            x[j] = model.col_lower_[j];
            ++j;
        }
        if (j == n) break;
        x[j] += 1;
    }
}

// A random knapsack-type model: binaries and small general integers with
// positive weights in <= rows.
DenseMip randomKnapsackMip(std::uint32_t seed, int n, int m) {
    std::mt19937 gen(seed);
    DenseMip d;
    d.name = "knapsack" + std::to_string(seed);
    d.sense = -1;
    for (int j = 0; j < n; ++j) {
        d.lower.push_back(0);
        d.upper.push_back(gen() % 3 ? 1 : 2 + gen() % 2);
        d.cost.push_back(1 + gen() % 20);
        d.integer.push_back(1);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n);
        double weight = 0;
        for (int j = 0; j < n; ++j) {
            row[j] = gen() % 4 ? 1 + gen() % 15 : 0;
            weight += row[j] * d.upper[j];
        }
        d.rows.push_back(row);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(std::floor(weight * 0.45));
    }
    return d;
}

TEST(MipCutsSeparation, CutsOfWholeSolvesHoldAtEveryFeasiblePointBelowTheUpperLimit) {
    std::vector<DenseMip> models;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) models.push_back(randomKnapsackMip(seed, 8, 3));
    for (std::uint32_t seed = 20; seed <= 29; ++seed) models.push_back(randomMip(seed, 7, 4));
    SolveCheck check;
    hg_cut_access::setCutObserver(checkCutOfSolve, &check);
    for (const DenseMip& d : models) {
        double best = 0;
        const bool feasible = enumerate(d, best);
        HgOptions options;
        options.output_flag = false;
        HgCallback callback;
        const HgLp lp = toLp(d);
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.run();
        if (!feasible) {
            EXPECT_EQ(solver.modelStatus, HgModelStatus::kInfeasible) << d.name;
            continue;
        }
        ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal) << d.name;
        EXPECT_NEAR(solver.solutionObjective, best, 1e-6) << d.name;
    }
    hg_cut_access::setCutObserver(nullptr, nullptr);
    EXPECT_EQ(check.violations, 0);
    EXPECT_GT(check.checked, 20);
}

}  // namespace

namespace {

// A separator for the driver tests: adds the given cut (once per run) or
// nothing.
class FixedCutSeparator : public HgSeparator {
public:
    FixedCutSeparator(HgMipSolver& mipsolver, std::vector<int> inds, std::vector<double> vals, double rhs)
        : HgSeparator(mipsolver, "Fixed-cut sepa"), inds_(std::move(inds)), vals_(std::move(vals)), rhs_(rhs) {}
    void run(HgLpRelaxation&, HgLpAggregator&, HgTransformedLp&, HgCutPool& pool) override {
        if (inds_.empty()) return;
        std::vector<int> inds = inds_;
        std::vector<double> vals = vals_;
        pool.addCut(*mipsolver_, inds.data(), vals.data(), static_cast<int>(inds.size()), rhs_, true);
    }
    HgMipSolver* mipsolver_ = nullptr;

private:
    std::vector<int> inds_;
    std::vector<double> vals_;
    double rhs_;
};

TEST(MipCutsSeparation, RoundCountsAndEdgeCases) {
    // No two binaries of the knapsack row exceed 10 together, so the clique
    // table has nothing to separate; the cover x0 + x1 + x2 <= 2 cuts the LP
    // point (1, 1, 0.6, 0, 1).
    DenseMip d = knapsackModel();
    d.row_upper[0] = 10;
    struct Case {
        const char* name;
        bool infeasibleDomain;
        bool addCut;
    } cases[] = {
        {"nothing found", false, false},
        {"violated cut", false, true},
        {"infeasible domain", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m(d);
        ASSERT_TRUE(m.ready());
        HgLpRelaxation& lp = m.lpRelaxation();
        HgLpRelaxation::Status status = lp.resolveForDomain(&m.data().domain);
        ASSERT_EQ(status, HgLpRelaxation::Status::kOptimal);
        const std::vector<double>& x = lp.colValues();
        ASSERT_GT(x[0] + x[1] + x[2], 2 + 1e-6);
        HgSeparationDriver driver(*m.solver);
        driver.setLpRelaxation(&lp);
        driver.separators.clear();  // only the test separator runs
        auto sep = std::make_unique<FixedCutSeparator>(
            *m.solver, c.addCut ? std::vector<int>{0, 1, 2} : std::vector<int>{}, std::vector<double>{1, 1, 1}, 2.0);
        sep->mipsolver_ = m.solver.get();
        FixedCutSeparator* separator = sep.get();
        driver.separators.push_back(std::move(sep));
        HgDomain local = m.data().domain;
        if (c.infeasibleDomain) {
            for (int j : {0, 1, 2}) local.changeBound(HgBoundType::kLower, j, 1, kHgReasonBranching);
            local.propagate();
        }
        const std::int64_t iterations = lp.numLpIterations();
        const int rowsBefore = lp.numRows();
        const int result = driver.separationRound(c.infeasibleDomain ? local : m.data().domain, status);
        if (c.infeasibleDomain) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(status, HgLpRelaxation::Status::kInfeasible);
            EXPECT_TRUE(local.changedColumns().empty());
            EXPECT_EQ(separator->numCalls, 0);
        } else if (!c.addCut) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(status, HgLpRelaxation::Status::kOptimal);
            EXPECT_EQ(lp.numLpIterations(), iterations);  // no LP solve
            EXPECT_EQ(separator->numCalls, 1);
            EXPECT_EQ(separator->numCutsFound, 0);
        } else {
            EXPECT_EQ(separator->numCalls, 1);
            EXPECT_EQ(separator->numCutsFound, 1);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(lp.numRows(), rowsBefore + 1);
            EXPECT_TRUE(HgLpRelaxation::scaledOptimal(status));
            EXPECT_LE(lp.colValues()[0] + lp.colValues()[1] + lp.colValues()[2], 2 + 1e-6);
            // the same cut again is a duplicate: not counted
            driver.separationRound(m.data().domain, status);
            EXPECT_EQ(separator->numCalls, 2);
            EXPECT_EQ(separator->numCutsFound, 1);
        }
    }
}

}  // namespace

namespace {

TEST(MipCutsTransformedLp, BoundSubstitutionEdgeCases) {
    // x0 binary, x1 in [2, 10], x2 free and in no row, x3 fixed at 3, x4 in
    // [0, inf); x0 + x1 >= 0 and x0 + x1 + x4 <= 20. The LP point has x0 = 1,
    // x1 = 2, x4 = 0.
    const DenseMip d{"subst", 1, {-1, 1, 0, 0, 1}, {0, 2, -kInf, 3, 0}, {1, 10, kInf, 3, kInf},
                     {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}}, {0, -kInf}, {kInf, 20}, {1, 0, 0, 0, 0}};
    Model m(d);
    ASSERT_TRUE(m.ready());
    HgLpRelaxation& lp = m.lpRelaxation();
    ASSERT_EQ(lp.resolveForDomain(&m.data().domain), HgLpRelaxation::Status::kOptimal);
    ASSERT_NEAR(lp.colValues()[1], 2, 1e-9);
    HgTransformedLp trans(lp, m.data().implications);
    struct Case {
        const char* name;
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs;
        bool ok;
        std::vector<int> outInds;
        std::vector<double> outVals;
        double outRhs;
    } cases[] = {
        // the fixed column moves into the rhs; nothing is left
        {"fixed, rhs stays nonnegative", {3}, {2}, 7, false, {}, {}, 1},
        {"fixed, rhs below zero", {3}, {2}, 5, true, {}, {}, -1},
        // x1 sits at its lower bound 2: with +1 it is relaxed away, with -1
        // it stays as the distance x1 - 2
        {"continuous at lower, positive", {1, 0}, {1, 1}, 5, true, {0}, {1}, 3},
        {"continuous at lower, negative", {1, 0}, {-1, 1}, 5, true, {1, 0}, {-1, 1}, 7},
        {"free column", {2, 0}, {1, 1}, 5, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> inds = c.inds;
        std::vector<double> vals = c.vals, upper, solval;
        double rhs = c.rhs;
        bool intsPositive = true;
        const bool ok = trans.transform(vals, upper, solval, inds, rhs, intsPositive, false);
        EXPECT_EQ(ok, c.ok);
        if (std::string(c.name) == "free column") continue;
        EXPECT_DOUBLE_EQ(rhs, c.outRhs);
        ASSERT_EQ(inds.size(), c.outInds.size());
        for (std::size_t k = 0; k < inds.size(); ++k) {
            // order of the entries is the sum's order: compare by column
            const auto it = std::find(c.outInds.begin(), c.outInds.end(), inds[k]);
            ASSERT_NE(it, c.outInds.end());
            EXPECT_DOUBLE_EQ(vals[k], c.outVals[it - c.outInds.begin()]);
        }
    }
    // A coefficient in (small_matrix_value, feastol] left on x4 needs its
    // upper bound when negative: +inf, so the row cannot be mapped back;
    // when positive the lower bound 0 absorbs it.
    for (const double sign : {-1.0, 1.0}) {
        trans.boundTypes[4] = HgTransformedLp::kSimpleLower;
        std::vector<int> inds = {4, 4};
        std::vector<double> vals = {sign, -sign * (1 - 5e-7)};
        double rhs = 1;
        EXPECT_EQ(trans.untransform(vals, inds, rhs), sign > 0) << sign;
        if (sign > 0) { EXPECT_TRUE(inds.empty()); }
    }
}

}  // namespace

namespace {

TEST(MipCutsTransformedLp, VariableUpperBoundSubstitution) {
    // min -x1 + 6 x0 with x1 <= 10 x0 and x1 <= 4: the LP point x0 = 0.4,
    // x1 = 4 sits on the variable upper bound x1 <= 10 x0, far from x1's
    // simple bound 10.
    const DenseMip d{"vub", 1, {6, -1}, {0, 0}, {1, 10}, {{-10, 1}, {0, 1}}, {-kInf, -kInf}, {0, 4}, {1, 0}};
    Model m(d);
    ASSERT_TRUE(m.ready());
    m.data().implications.addVarUpperBound(1, 0, 10, 0);
    HgLpRelaxation& lp = m.lpRelaxation();
    ASSERT_EQ(lp.resolveForDomain(&m.data().domain), HgLpRelaxation::Status::kOptimal);
    ASSERT_NEAR(lp.colValues()[0], 0.4, 1e-9);
    HgTransformedLp trans(lp, m.data().implications);
    ASSERT_EQ(trans.bestVub[1].first, 0);
    // The global bound x1 <= 4 (from the second row) tightens the bound to
    // x1 <= 4 x0 inside the transformation. -x1 <= 0 then reads, with
    // x1 = 4 x0 - z and z >= 0 relaxed away, -4 x0 <= 0, and x0
    // complemented: 4 (1 - x0) <= 4.
    std::vector<int> inds = {1};
    std::vector<double> vals = {-1}, upper, solval;
    double rhs = 0;
    bool intsPositive = true;
    ASSERT_TRUE(trans.transform(vals, upper, solval, inds, rhs, intsPositive, false));
    ASSERT_EQ(inds, std::vector<int>{0});
    EXPECT_DOUBLE_EQ(vals[0], 4);
    EXPECT_DOUBLE_EQ(rhs, 4);
    EXPECT_NEAR(solval[0], 0.6, 1e-9);
    EXPECT_TRUE(intsPositive);
    // and back: -4 x0 <= 0
    ASSERT_TRUE(trans.untransform(vals, inds, rhs));
    ASSERT_EQ(inds, std::vector<int>{0});
    EXPECT_DOUBLE_EQ(vals[0], -4);
    EXPECT_NEAR(rhs, 0, 1e-12);
}

}  // namespace

namespace {

// A conflict from a proof over integer columns that sit far from 0: the
// proof is shifted onto the columns' global bounds, rounded, and shifted
// back. Each shift is a product of a coefficient and a bound near 1e14; the
// cut it gives must hold at every integer point of the global box that
// meets the proof, judged exactly (double-double products of doubles).
TEST(MipCutsConflict, ProofShiftedByFarBoundsStaysValid) {
    int cases = 0, cuts = 0, cutOff = 0;
    for (const double c0 : {0.1, 0.3, 0.7, 1.1}) {
        for (int k = 0; k < 24; ++k) {
            const double gl = 999999999999990.0 - 7 * k;  // x0 in [gl, gl + 10]
            const double c1 = 0.3;
            // the proof holds exactly at x0 = gl + 3, x1 = 4, not at x1 = 5
            HgDoubleDouble exact = HgDoubleDouble(c0) * (gl + 3);
            exact += HgDoubleDouble(c1) * 4.0;
            const double rhs = std::nextafter(exact.value(), kInf);
            const DenseMip d{"far", 1, {0, 0}, {gl, 0}, {gl + 10, 10}, {{c0, c1}}, {-kInf}, {rhs}, {1, 1}};
            Model m(d);
            if (!m.ready()) continue;
            ++cases;
            struct Seen {
                std::vector<int> inds;
                std::vector<double> vals;
                double rhs = 0;
                int n = 0;
            } seen;
            hg_cut_access::setCutObserver(
                [](void* context, const HgMipSolver&, const int* inds, const double* vals, int length, double r,
                   bool) {
                    Seen& s = *static_cast<Seen*>(context);
                    s.inds.assign(inds, inds + length);
                    s.vals.assign(vals, vals + length);
                    s.rhs = r;
                    ++s.n;
                },
                &seen);
            HgLpRelaxation& lp = m.lpRelaxation();
            lp.resolveForDomain(&m.data().domain);
            HgDomain local = m.data().domain;
            local.changeBound(HgBoundType::kLower, 1, 9, kHgReasonBranching);
            std::vector<int> inds = {0, 1};
            std::vector<double> vals = {c0, c1};
            double r = rhs;
            HgCutGenerator generator(lp, m.data().cutPool);
            generator.conflictFromProof(local, inds, vals, r);
            hg_cut_access::setCutObserver(nullptr, nullptr);
            if (seen.n == 0) continue;
            ++cuts;
            for (int a = 0; a <= 10; ++a)
                for (int b = 0; b <= 10; ++b) {
                    const double x[2] = {gl + a, static_cast<double>(b)};
                    HgDoubleDouble proof = HgDoubleDouble(c0) * x[0];
                    proof += HgDoubleDouble(c1) * x[1];
                    if ((proof - rhs).value() > 0) continue;
                    HgDoubleDouble act;
                    for (std::size_t t = 0; t < seen.inds.size(); ++t) act += HgDoubleDouble(seen.vals[t]) * x[seen.inds[t]];
                    if ((act - seen.rhs).value() > 1e-6) {
                        ++cutOff;
                        ADD_FAILURE() << "c0 " << c0 << " gl " << gl << " cuts off x0 = gl + " << a << ", x1 = " << b
                                      << " by " << (act - seen.rhs).value();
                    }
                }
        }
    }
    EXPECT_GT(cases, 0);
    EXPECT_GT(cuts, 0);
    EXPECT_EQ(cutOff, 0);
}

}  // namespace
