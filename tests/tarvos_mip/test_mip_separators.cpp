// The LP separators (tableau, path aggregation, mod-k) and the clique cuts
// on small MIPs whose feasible points are enumerated here: every cut the
// pool receives must hold at every feasible point (integer columns
// enumerated, a continuous column at both ends of its feasible interval),
// and each separator must find cuts on the models built for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/cuts/hg_clique_separator.h"
#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_modk_separator.h"
#include "tarvos/mip/cuts/hg_path_separator.h"
#include "tarvos/mip/cuts/hg_tableau_density.h"
#include "tarvos/mip/cuts/hg_tableau_separator.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

enum class Sepa { kTableau, kPath, kModk };

const char* sepaName(Sepa s) {
    switch (s) {
        case Sepa::kTableau: return "tableau";
        case Sepa::kPath: return "path";
        default: return "mod-k";
    }
}

// A cut as handed to the pool.
struct PoolCut {
    // inds[k] is a column index and vals[k] its coefficient, so both vectors have equal length;
    // the cut reads sum of vals[k] * x[inds[k]] <= rhs.
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs;
};

// The context is the address of a fixture's `cuts` vector. Both arrays are copied over their given
// length, so a record does not depend on the caller's buffers after the call.
void recordCut(void* context, const HgMipSolver&, const int* inds, const double* vals, int length, double rhs,
               bool) {
    auto* cuts = static_cast<std::vector<PoolCut>*>(context);
    cuts->push_back(PoolCut{std::vector<int>(inds, inds + length), std::vector<double>(vals, vals + length), rhs});
}

// The MIP working data of a model after set-up, with its root LP solved;
// every cut handed to the pool meanwhile is recorded.
struct SeparationFixture {
    // The observer holds the address of this vector for the fixture's whole life. It is declared
    // before `solver`, so it is still there while the solver is being destroyed.
    std::vector<PoolCut> cuts;
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    // Stays false when set-up proves the model infeasible, when the caller asked for no LP, or
    // when the LP ends in a status other than optimal; tests that need an LP point check it first.
    bool lpSolved = false;

    // Brings the solver to the state a separation round starts from: initialise, presolve step,
    // optional row cliques, set-up, root LP. The steps build on each other, so their order
    // matters. A soft limit of 10000 keeps the pool far from full on these small models.
    explicit SeparationFixture(const DenseMip& d, bool solveLp = true, int poolSoftLimit = 10000,
                               bool rowCliques = false) {
        // Registered before the solver exists, so cuts handed over during set-up and the root LP
        // are recorded along with those of the separator under test.
        hg_cut_access::setCutObserver(recordCut, &cuts);
        lp = toLp(d);
        options.output_flag = false;
        options.presolve = "false";  // the working data of the model as given
        options.mip_pool_soft_limit = poolSoftLimit;
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        solver->mipdata_->init();
        solver->mipdata_->runPresolve(-1);
        // Done between presolve and set-up, so the clique table already holds the row cliques when
        // set-up runs.
        if (rowCliques) extractRowCliquesAsProbingDoes(*solver);
        solver->mipdata_->runSetup();
        HgMipSolverData& md = data();
        if (md.domain.infeasible() || !solveLp) return;
        // The separators see the LP point without an incumbent from rounding it.
        md.lpRelaxation->setOfferRoundedPoints(false);
        const HgLpRelaxation::Status status = md.lpRelaxation->resolveForDomain(&md.domain);
        lpSolved = status == HgLpRelaxation::Status::kOptimal;
    }
    // The destructor body runs before the members are destroyed, so the observer is gone before
    // `cuts` is. It clears whatever observer is registered, without checking whose it is, so
    // fixtures should live one at a time.
    ~SeparationFixture() { hg_cut_access::setCutObserver(nullptr, nullptr); }
    // A copy would have its own `cuts` while the observer still points to the first one, and
    // destroying either would end the recording for both.
    SeparationFixture(const SeparationFixture&) = delete;
    SeparationFixture& operator=(const SeparationFixture&) = delete;
    HgMipSolverData& data() { return *solver->mipdata_; }
    const HgLp& model() const { return *solver->model; }

    // One run of the separator on the round's transformed LP and aggregator.
    void runSeparator(HgSeparator& sepa) {
        HgMipSolverData& md = data();
        HgLpRelaxation& lpr = *md.lpRelaxation;
        // Built before the infeasibility check, so a domain that is infeasible by the end of the
        // construction also stops the run, before the call is counted.
        HgTransformedLp transLp(lpr, md.implications);
        if (md.domain.infeasible()) return;
        HgLpAggregator aggregator(lpr);
        // Counted here because run() is called directly. The tableau separator's row budget grows
        // with this number, so the count has to be raised before the run.
        ++sepa.numCalls;
        sepa.run(lpr, aggregator, transLp, md.cutPool);
    }
    void runSeparator(Sepa which) {
        // A new separator per call starts with fresh counters. Tests that follow numTries or
        // numCalls across runs keep their own object and use the other overload.
        std::unique_ptr<HgSeparator> sepa;
        switch (which) {
            case Sepa::kTableau: sepa = std::make_unique<HgTableauSeparator>(*solver); break;
            case Sepa::kPath: sepa = std::make_unique<HgPathSeparator>(*solver); break;
            case Sepa::kModk: sepa = std::make_unique<HgModkSeparator>(*solver); break;
        }
        runSeparator(*sepa);
    }
};

// The feasible points of a model with bounded integer columns and at most
// one continuous column: the continuous column at both ends of its feasible
// interval for each integer assignment.
std::vector<std::vector<double>> feasiblePoints(const HgLp& m) {
    const int n = m.num_col_;
    // The column-wise matrix is spread into dense rows, because the enumeration evaluates one row
    // at a time.
    std::vector<std::vector<double>> rows(m.num_row_, std::vector<double>(n, 0.0));
    const HgSparseMatrix& a = m.a_matrix_;
    for (int j = 0; j < n; ++j)
        for (int p = a.start_[j]; p < a.start_[j + 1]; ++p) rows[a.index_[p]][j] = a.value_[p];
    int cont = -1;
    for (int j = 0; j < n; ++j)
        if (m.integrality_[j] == HgVarType::kContinuous) {
            // The expectation does not stop the function: with two continuous columns the last one
            // is used as `cont` and the earlier one is stepped through integer values.
            EXPECT_EQ(cont, -1) << "at most one continuous column";
            cont = j;
        }
    std::vector<std::vector<double>> points;
    std::vector<double> x(n, 0.0);
    // The enumeration starts at the smallest integer within the bounds of each integer column.
    for (int j = 0; j < n; ++j) x[j] = j == cont ? 0.0 : std::ceil(m.col_lower_[j]);
    for (;;) {
        // The interval starts at the column's own bounds and the rows shrink it. Without a
        // continuous column it is [0, 0], so the interval test below passes and only `ok` decides.
        double ylo = cont >= 0 ? m.col_lower_[cont] : 0.0;
        double yhi = cont >= 0 ? m.col_upper_[cont] : 0.0;
        bool ok = true;
        for (int i = 0; i < m.num_row_ && ok; ++i) {
            // x[cont] may still hold the end point stored for the previous assignment, so the
            // activity leaves that column out.
            double act = 0;
            for (int j = 0; j < n; ++j)
                if (j != cont) act += rows[i][j] * x[j];
            const double c = cont >= 0 ? rows[i][cont] : 0.0;
            // What the integer part leaves for the continuous term: lo <= c * y <= hi. In
            // fixedChargeFlow with x0 = x1 = 1 the second row has act = -8, so y <= 8, and with
            // the demand y lies in [5, 8]. With x0 = 1 and x1 = 0 it gives y <= 4 against y >= 5,
            // and the assignment is dropped.
            const double lo = m.row_lower_[i] - act, hi = m.row_upper_[i] - act;
            if (c == 0.0) {
                // The continuous column is not in this row, so the integer part alone has to
                // satisfy it, within 1e-9.
                ok = lo <= 1e-9 && hi >= -1e-9;
            } else if (c > 0) {
                ylo = std::max(ylo, lo / c);
                yhi = std::min(yhi, hi / c);
            } else {
                // Dividing by a negative coefficient reverses the inequalities, so the upper limit
                // gives the lower end and the lower limit the upper end.
                ylo = std::max(ylo, hi / c);
                yhi = std::min(yhi, lo / c);
            }
        }
        if (ok && ylo <= yhi + 1e-9) {
            if (cont >= 0) {
                // A cut is linear, so over the interval its activity is largest at one of the two
                // ends; testing both covers the points between. When the ends coincide the point
                // is simply stored twice.
                x[cont] = ylo;
                points.push_back(x);
                x[cont] = yhi;
            }
            points.push_back(x);
        }
        // Counts like an odometer: columns at their upper bound go back to the lower one and the
        // next column is raised. Two binaries run through (0,0), (1,0), (0,1), (1,1). Running past
        // the last column ends the enumeration, so an infinite upper bound on an integer column
        // would keep it from ending.
        int j = 0;
        while (j < n && (j == cont || x[j] + 1 > std::floor(m.col_upper_[j]))) {
            if (j != cont) x[j] = std::ceil(m.col_lower_[j]);
            ++j;
        }
        if (j == n) break;
        x[j] += 1;
    }
    return points;
}

double activity(const PoolCut& c, const std::vector<double>& x) {
    double act = 0;
    for (std::size_t k = 0; k < c.inds.size(); ++k) act += c.vals[k] * x[c.inds[k]];
    return act;
}

// Messages about a violated cut begin with this text, and the check of the LP oracle compares that
// prefix.
std::string describe(const PoolCut& c) {
    std::string s;
    for (std::size_t k = 0; k < c.inds.size(); ++k)
        s += " " + std::to_string(c.vals[k]) + "*x" + std::to_string(c.inds[k]);
    return s + " <= " + std::to_string(c.rhs);
}

// The cuts that some feasible point violates, as text.
std::vector<std::string> invalidCuts(const std::vector<PoolCut>& cuts, const std::vector<std::vector<double>>& points) {
    std::vector<std::string> bad;
    for (const PoolCut& c : cuts) {
        for (const auto& x : points) {
            const double act = activity(c, x);
            // The tolerance is absolute up to |rhs| = 1 and relative above: for rhs 4 an activity
            // up to 4 + 4e-6 passes.
            if (act > c.rhs + 1e-6 * std::max(1.0, std::fabs(c.rhs))) {
                bad.push_back(describe(c) + " violated by a feasible point, activity " + std::to_string(act));
                // One violating point is enough, so a cut is reported at most once.
                break;
            }
        }
    }
    return bad;
}

// The cuts that some feasible point violates, for models with bounded
// integer columns (enumerated) and any number of continuous columns: per
// integer assignment an LP over the continuous columns maximises each cut's
// activity.
std::vector<std::string> invalidCutsByLp(const HgLp& m, const std::vector<PoolCut>& cuts) {
    std::vector<std::string> bad;
    if (cuts.empty()) return bad;
    const int n = m.num_col_;
    // contPos[j] is the position of column j in the LP over the continuous columns, or -1 for an
    // integer column.
    std::vector<int> intCols, contCols, contPos(n, -1);
    for (int j = 0; j < n; ++j) {
        if (m.integrality_[j] == HgVarType::kContinuous) {
            contPos[j] = static_cast<int>(contCols.size());
            contCols.push_back(j);
        } else {
            intCols.push_back(j);
        }
    }
    const HgSparseMatrix& a = m.a_matrix_;
    // The continuous part of the matrix, column-wise.
    HgLp sub;
    sub.num_col_ = static_cast<int>(contCols.size());
    sub.num_row_ = m.num_row_;
    // Zero costs turn the first solve for an integer assignment into a pure feasibility check; the
    // costs of a cut are set later.
    sub.col_cost_.assign(sub.num_col_, 0.0);
    sub.a_matrix_.format_ = MatrixFormat::kColwise;
    sub.a_matrix_.num_col_ = sub.num_col_;
    sub.a_matrix_.num_row_ = m.num_row_;
    // Column starts need one entry more than there are columns: a leading 0, then the end of each
    // column once its entries are appended.
    sub.a_matrix_.start_.assign(1, 0);
    for (int j : contCols) {
        sub.col_lower_.push_back(m.col_lower_[j]);
        sub.col_upper_.push_back(m.col_upper_[j]);
        for (int p = a.start_[j]; p < a.start_[j + 1]; ++p) {
            sub.a_matrix_.index_.push_back(a.index_[p]);
            sub.a_matrix_.value_.push_back(a.value_[p]);
        }
        sub.a_matrix_.start_.push_back(static_cast<int>(sub.a_matrix_.index_.size()));
    }
    std::vector<double> x(n, 0.0);
    for (int j : intCols) x[j] = std::ceil(m.col_lower_[j]);
    // Keeps a cut from being reported again when further integer assignments violate it too.
    std::vector<std::uint8_t> reported(cuts.size(), 0);
    for (;;) {
        // Row activity of the integer columns alone, computed afresh for each assignment. It is
        // moved into the row limits below, so the LP has only the continuous columns.
        std::vector<double> act(m.num_row_, 0.0);
        for (int j : intCols)
            for (int p = a.start_[j]; p < a.start_[j + 1]; ++p) act[a.index_[p]] += a.value_[p] * x[j];
        bool rowsOk = true;
        sub.row_lower_.resize(m.num_row_);
        sub.row_upper_.resize(m.num_row_);
        for (int i = 0; i < m.num_row_; ++i) {
            sub.row_lower_[i] = m.row_lower_[i] - act[i];
            sub.row_upper_[i] = m.row_upper_[i] - act[i];
        }
        // With no continuous columns there is nothing to optimise: the rows hold exactly when zero
        // lies between the shifted limits.
        if (contCols.empty()) {
            for (int i = 0; i < m.num_row_ && rowsOk; ++i)
                rowsOk = sub.row_lower_[i] <= 1e-9 && sub.row_upper_[i] >= -1e-9;
        }
        Tarvos lpsolver;
        bool feasible = rowsOk;
        if (rowsOk && !contCols.empty()) {
            lpsolver.setOptionValue("output_flag", false);
            lpsolver.passModel(sub);
            lpsolver.run();
            // With zero costs a feasible LP is optimal at any feasible point, so any other status
            // makes this assignment contribute no feasible point.
            feasible = lpsolver.getModelStatus() == HgModelStatus::kOptimal;
        }
        // An infeasible assignment skips the cuts altogether, but the enumeration below still
        // moves on.
        for (std::size_t c = 0; feasible && c < cuts.size(); ++c) {
            if (reported[c]) continue;
            const PoolCut& cut = cuts[c];
            double intPart = 0;
            std::vector<double> cost(contCols.size(), 0.0);
            bool hasCont = false;
            for (std::size_t k = 0; k < cut.inds.size(); ++k) {
                const int j = cut.inds[k];
                if (contPos[j] >= 0) {
                    // The LP minimises, so the negated coefficients maximise the continuous part
                    // of the cut; the optimum is subtracted from intPart below. A minimum of -6
                    // with intPart = 2 gives an activity of 8.
                    cost[contPos[j]] = -cut.vals[k];
                    hasCont = true;
                } else {
                    intPart += cut.vals[k] * x[j];
                }
            }
            // For a cut on integer columns only, intPart is already its activity and no further LP
            // is solved.
            double best = intPart;
            if (hasCont) {
                // Replaces the whole cost vector, so nothing of the previous cut's costs remains.
                // Rows and bounds stay as they are for this assignment.
                lpsolver.changeColsCost(0, static_cast<int>(contCols.size()) - 1, cost.data());
                lpsolver.run();
                // An activity without upper limit violates a cut with any finite right-hand side,
                // and infinity makes the comparison below report it.
                if (lpsolver.getModelStatus() == HgModelStatus::kUnbounded) best = kInf;
                else if (lpsolver.getModelStatus() == HgModelStatus::kOptimal)
                    best = intPart - lpsolver.getInfo().objective_function_value;
            }
            if (best > cut.rhs + 1e-6 * std::max(1.0, std::fabs(cut.rhs))) {
                reported[c] = 1;
                bad.push_back(describe(cut) + " violated by a feasible point, activity " + std::to_string(best));
            }
        }
        // The same odometer step as in feasiblePoints, over the integer columns only. With no
        // integer columns it stops after the single pass.
        std::size_t t = 0;
        while (t < intCols.size() && x[intCols[t]] + 1 > std::floor(m.col_upper_[intCols[t]])) {
            x[intCols[t]] = std::ceil(m.col_lower_[intCols[t]]);
            ++t;
        }
        if (t == intCols.size()) break;
        x[intCols[t]] += 1;
    }
    return bad;
}

// Fixed-charge transportation: supplies s_i, demands d_t, flows y_it
// continuous with y_it <= u_it x_it on arcs opened by binaries x_it; with
// `freeTotal` a free column t = sum of all flows, t <= total demand + 3.
DenseMip fixedChargeTransport(std::uint32_t seed, int sources, int sinks, bool freeTotal = false) {
    std::mt19937 gen(seed);
    // The draws share one generator, so the order of the pick calls determines the model of a
    // seed; an added or moved call changes the numbers drawn after it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const int arcs = sources * sinks;
    DenseMip d;
    d.name = "transport" + std::to_string(seed);
    d.sense = 1;
    for (int e = 0; e < arcs; ++e) {  // x_e
        d.cost.push_back(pick(5, 20));
        d.lower.push_back(0);
        d.upper.push_back(1);
        d.integer.push_back(1);
    }
    for (int e = 0; e < arcs; ++e) {  // y_e
        d.cost.push_back(pick(1, 4));
        d.lower.push_back(0);
        d.upper.push_back(kInf);
        d.integer.push_back(0);
    }
    const int cols = 2 * arcs;
    std::vector<int> demand(sinks);
    int totalDemand = 0;
    // demand[t] is assigned first and the assigned value is then added to the total.
    for (int t = 0; t < sinks; ++t) totalDemand += demand[t] = pick(2, 7);
    for (int i = 0; i < sources; ++i) {
        std::vector<double> row(cols, 0.0);
        // Flows follow the binaries, source by source: with 2 sources and 3 sinks the flow from
        // source 1 to sink 2 is column 6 + 1 * 3 + 2 = 11.
        for (int t = 0; t < sinks; ++t) row[arcs + i * sinks + t] = 1;
        d.rows.push_back(row);
        d.row_lower.push_back(-kInf);
        // Integer division plus at least 1 makes the supplies together exceed the total demand: a
        // demand of 13 over 2 sources gives 6 + 1 = 7 or more for each, at least 14 in total.
        d.row_upper.push_back(totalDemand / sources + pick(1, 4));
    }
    for (int t = 0; t < sinks; ++t) {
        std::vector<double> row(cols, 0.0);
        for (int i = 0; i < sources; ++i) row[arcs + i * sinks + t] = 1;
        d.rows.push_back(row);
        d.row_lower.push_back(demand[t]);
        // About half of the demand rows are equations, the rest only lower limits.
        d.row_upper.push_back(pick(0, 1) ? demand[t] : kInf);
    }
    for (int e = 0; e < arcs; ++e) {
        std::vector<double> row(cols, 0.0);
        row[arcs + e] = 1;
        // Gives y_e - u_e x_e <= 0. The flow has no finite upper bound of its own, so this row is
        // what forces it to 0 on a closed arc.
        row[e] = -pick(2, 6);
        d.rows.push_back(row);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(0);
    }
    if (freeTotal) {
        d.cost.push_back(0);
        d.lower.push_back(-kInf);
        d.upper.push_back(kInf);
        d.integer.push_back(0);
        // The rows built so far get a zero for the new column, so that they are as long as the two
        // rows added below.
        for (auto& row : d.rows) row.push_back(0);
        std::vector<double> total(cols + 1, 0.0);
        for (int e = 0; e < arcs; ++e) total[arcs + e] = -1;
        // The row reads t - sum of y_e = 0. It defines the free column, which has no bounds of its
        // own and is limited through the separate cap row.
        total[cols] = 1;
        d.rows.push_back(total);
        d.row_lower.push_back(0);
        d.row_upper.push_back(0);
        std::vector<double> cap(cols + 1, 0.0);
        cap[cols] = 1;
        d.rows.push_back(cap);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(totalDemand + 3);
    }
    return d;
}

// A random bounded model with n integer columns (some binary) and, when
// `continuous`, one continuous column linked to the integers by variable
// upper bound rows.
DenseMip randomMixedMip(std::uint32_t seed, int n, int m, bool continuous) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    DenseMip d;
    d.name = "mixed" + std::to_string(seed);
    d.sense = -1;
    const int cols = n + (continuous ? 1 : 0);
    for (int j = 0; j < n; ++j) {
        d.lower.push_back(0);
        // Two draws out of three give a binary, the third an upper bound of 2 or 3. The small
        // bounds keep the enumeration short.
        d.upper.push_back(pick(0, 2) ? 1 : pick(2, 3));
        d.cost.push_back(pick(1, 9));
        d.integer.push_back(1);
    }
    if (continuous) {
        d.lower.push_back(0);
        d.upper.push_back(pick(5, 12));
        d.cost.push_back(pick(1, 4));
        d.integer.push_back(0);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(cols, 0.0);
        for (int j = 0; j < n; ++j) row[j] = pick(0, 2) ? pick(1, 7) : 0;
        if (continuous && pick(0, 1)) row[n] = pick(1, 3);
        d.rows.push_back(row);
        // The lower bounds are 0 and the right-hand sides are not negative, also in the linking
        // row below, so the origin is feasible for any seed.
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(pick(4, 14));
    }
    if (continuous) {
        // y <= c_j x_j + ... : the continuous column needs the integers.
        std::vector<double> row(cols, 0.0);
        row[n] = 1;
        // If no integer column is drawn, the row is just y <= 0.
        for (int j = 0; j < n; ++j)
            if (pick(0, 1)) row[j] = -pick(2, 6);
        d.rows.push_back(row);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(0);
    }
    return d;
}

// Triangle of pairwise conflicts among binaries plus a knapsack row:
// max x0 + x1 + x2 + x3 with x0 + x1 <= 1, x1 + x2 <= 1, x0 + x2 <= 1.
DenseMip oddCycle() {
    // The fourth row ties x3 to x2. Adding the three triangle rows gives 2 (x0 + x1 + x2) <= 3, so
    // integer points satisfy x0 + x1 + x2 <= 1, while 0.5 in each column satisfies the rows with a
    // sum of 1.5.
    DenseMip d{"oddcycle", -1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1},
               {{1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 0, 1, 1}},
               {-kInf, -kInf, -kInf, -kInf}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    return d;
}

// Odd cycles of general integer rows for mod-3: 2x0 + x1 <= 2 style rows.
DenseMip modThree() {
    // The rows are x0 + 2 x1 <= 4, x1 + 2 x2 <= 4 and 2 x0 + x2 <= 4. The LP optimum makes all
    // three tight at x0 = x1 = x2 = 4/3, and in their sum each coefficient is 3.
    DenseMip d{"modthree", -1, {2, 3, 2}, {0, 0, 0}, {3, 3, 3},
               {{1, 2, 0}, {0, 1, 2}, {2, 0, 1}},
               {-kInf, -kInf, -kInf}, {4, 4, 4}, {1, 1, 1}};
    return d;
}

// A demand y >= 5 met by two opened arcs, y <= 4 x0 + 4 x1 (x binary,
// y continuous in [0, 8]); aggregation along y gives 4 x0 + 4 x1 >= 5.
DenseMip fixedChargeFlow() {
    // The LP opens the cheaper arc fully, x1 = 1, and the other to x0 = 0.25, while 4 x0 + 4 x1 >=
    // 5 needs x0 + x1 >= 1.25 and hence both arcs at integer points.
    return DenseMip{"flow", 1, {3, 2, 0}, {0, 0, 0}, {1, 1, 8}, {{0, 0, 1}, {-4, -4, 1}},
                    {5, -kInf}, {kInf, 0}, {1, 1, 0}};
}

struct Case {
    std::string name;
    DenseMip mip;
};

std::vector<Case> separatorCases() {
    std::vector<Case> cases{{"oddcycle", oddCycle()}, {"modthree", modThree()}, {"flow", fixedChargeFlow()}};
    for (std::uint32_t seed = 1; seed <= 24; ++seed)
        cases.push_back({"mixed" + std::to_string(seed), randomMixedMip(seed, 5, 3, seed % 2 == 0)});
    return cases;
}

}  // namespace

TEST(MipSeparators, NoCutExcludesAFeasiblePoint) {
    for (Sepa which : {Sepa::kTableau, Sepa::kPath, Sepa::kModk}) {
        int cutsTotal = 0;
        for (const Case& c : separatorCases()) {
            SeparationFixture f(c.mip);
            if (!f.lpSolved) continue;
            f.runSeparator(which);
            cutsTotal += static_cast<int>(f.cuts.size());
            // The points come from the solver's own model, whose column numbering the recorded
            // cuts use.
            const auto points = feasiblePoints(f.model());
            for (const std::string& s : invalidCuts(f.cuts, points))
                ADD_FAILURE() << sepaName(which) << " on " << c.name << ": " << s;
        }
        // Without this a separator that never produces a cut would pass the validity loop above.
        EXPECT_GT(cutsTotal, 0) << sepaName(which) << " found no cut on any model";
    }
}

TEST(MipSeparators, NoCutExcludesAFeasiblePointOfAFlowModel) {
    int pathCuts = 0;
    for (Sepa which : {Sepa::kTableau, Sepa::kPath, Sepa::kModk}) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            // Seeds 7 to 10 add the free total column. These models have several continuous
            // columns, so the LP oracle checks them instead of feasiblePoints.
            const DenseMip d = fixedChargeTransport(seed, 2, 3, seed > 6);
            SeparationFixture f(d);
            if (!f.lpSolved) continue;
            f.runSeparator(which);
            if (which == Sepa::kPath) pathCuts += static_cast<int>(f.cuts.size());
            for (const std::string& s : invalidCutsByLp(f.model(), f.cuts))
                ADD_FAILURE() << sepaName(which) << " on " << d.name << ": " << s;
        }
    }
    EXPECT_GT(pathCuts, 0);

    // The oracle itself: total flow at most 0 is invalid, the arc bound of
    // the first arc, y_0 - u_0 x_0 <= 0, is valid.
    const DenseMip d = fixedChargeTransport(1, 2, 3);
    SeparationFixture f(d);
    const int arcs = 6;
    // Demands of at least 2 at each of the three sinks force a total flow of at least 6, so this
    // cut has to be reported.
    PoolCut noFlow{{}, {}, 0.0};
    for (int e = 0; e < arcs; ++e) {
        noFlow.inds.push_back(arcs + e);
        noFlow.vals.push_back(1.0);
    }
    // Row 5 is the first arc row, after 2 supply and 3 demand rows, and its entry in column 0 is
    // -u_0.
    const PoolCut arcBound{{0, arcs}, {d.rows[5][0], 1.0}, 0.0};
    const auto bad = invalidCutsByLp(f.model(), {noFlow, arcBound});
    ASSERT_EQ(bad.size(), 1u) << (bad.empty() ? "" : bad[0]);
    EXPECT_EQ(f.model().num_col_, 2 * arcs);
    // rfind from position 0 matches only at the start of the string, so this tests that the one
    // report is about noFlow.
    EXPECT_EQ(bad[0].rfind(describe(noFlow), 0), 0u) << bad[0];
}

TEST(MipSeparators, ModkCutsTheOddCycle) {
    SeparationFixture f(oddCycle());
    ASSERT_TRUE(f.lpSolved);
    f.runSeparator(Sepa::kModk);
    ASSERT_FALSE(f.cuts.empty());
    // Every cut is violated by the LP point it was separated from.
    const std::vector<double>& x = f.data().lpRelaxation->colValues();
    for (const PoolCut& c : f.cuts) EXPECT_GT(activity(c, x), c.rhs + 1e-6) << describe(c);
}

TEST(MipSeparators, CliqueCutsAreValidAndViolated) {
    // Set packing rows over binaries; the LP point of the fractional
    // triangle has weight 1.5 on the clique {x0, x1, x2}.
    for (const DenseMip& d : {oddCycle(), randomMixedMip(77, 6, 4, false)}) {
        SeparationFixture f(d, true, 10000, true);
        ASSERT_TRUE(f.lpSolved);
        // A copy, so the point given to the separator is still the one the violation is measured
        // against afterwards.
        const std::vector<double> x = f.data().lpRelaxation->colValues();
        hgSeparateCliques(*f.solver, x, f.data().cutPool, f.data().feastol);
        const auto points = feasiblePoints(f.model());
        for (const std::string& s : invalidCuts(f.cuts, points)) ADD_FAILURE() << d.name << ": " << s;
        for (const PoolCut& c : f.cuts) EXPECT_GT(activity(c, x), c.rhs + f.data().feastol) << d.name << describe(c);
        // The fractional triangle must yield a cut; the random model may have no violated clique.
        if (d.name == "oddcycle") {
            EXPECT_GE(f.cuts.size(), 1u);
        }
    }
}

TEST(MipSeparators, CliqueSeparationStopsAtTheQueryBudget) {
    EXPECT_EQ(hgCliqueQueryBudget(0, 0), 1000000);
    // The budget has 1000 queries per LP iteration, 100 per unit of the second argument and a
    // fixed million: 7 * 1000 + 20 * 100 + 1000000.
    EXPECT_EQ(hgCliqueQueryBudget(7, 20), 7000 + 2000 + 1000000);
    SeparationFixture f(oddCycle());
    ASSERT_TRUE(f.lpSolved);
    // Sets the query counter one above the budget for the current iteration count and matrix size,
    // so the separator starts with nothing left to spend.
    f.data().cliqueTable.queries() =
        hgCliqueQueryBudget(f.data().lpIterations, static_cast<std::int64_t>(f.data().rowValue.size())) + 1;
    const std::vector<double> x = f.data().lpRelaxation->colValues();
    hgSeparateCliques(*f.solver, x, f.data().cutPool, f.data().feastol);
    EXPECT_TRUE(f.cuts.empty());
}

// Basic integer columns and slacks of integral rows whose LP value is at
// least 1000 feastol away from an integer, counted from the LP basis.
int fractionalBasicIntegral(SeparationFixture& f) {
    HgMipSolverData& md = f.data();
    const HgBasis& basis = md.lpRelaxation->lpSolver().getBasis();
    const HgSolution& sol = md.lpRelaxation->lpSolver().getSolution();
    const double tol = 1000 * md.feastol;
    int count = 0;
    for (int j = 0; j < f.model().num_col_; ++j)
        if (basis.col_status[j] == HgBasisStatus::kBasic && f.model().integrality_[j] != HgVarType::kContinuous &&
            std::fabs(sol.col_value[j] - std::round(sol.col_value[j])) >= tol)
            ++count;
    // A basic row status means that the row's slack is basic. The row activity is tested in place
    // of the slack, for rows marked integral only.
    for (int i = 0; i < f.model().num_row_; ++i)
        if (basis.row_status[i] == HgBasisStatus::kBasic && md.rowIntegral[i] &&
            std::fabs(sol.row_value[i] - std::round(sol.row_value[i])) >= tol)
            ++count;
    return count;
}

TEST(MipTableauSeparator, ExaminesEveryFractionalBasicIntegralVariable) {
    int withCandidates = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SeparationFixture f(randomMixedMip(seed, 6, 4, seed % 3 == 0));
        if (!f.lpSolved) continue;
        // Taken before the separator runs, so it describes the basis the separator starts from.
        const int expected = fractionalBasicIntegral(f);
        HgTableauSeparator sepa(*f.solver);
        f.runSeparator(sepa);
        EXPECT_EQ(sepa.numTries, expected) << "seed " << seed;
        // The same LP again: the budget of 50 (calls + 100) rows allows it.
        f.runSeparator(sepa);
        // The same object runs twice, so its counter adds up: the second run must examine the same
        // candidates again.
        EXPECT_EQ(sepa.numTries, 2 * expected) << "seed " << seed;
        if (expected > 0) ++withCandidates;
    }
    // At least four seeds must have a candidate, otherwise the equalities above could hold with
    // zero on both sides.
    EXPECT_GT(withCandidates, 3);
}

TEST(MipTableauSeparator, NoWorkWithoutAFactorOrWithAFullPool) {
    {
        SeparationFixture f(oddCycle(), false);
        HgTableauSeparator sepa(*f.solver);
        f.runSeparator(sepa);
        EXPECT_EQ(sepa.numTries, 0);
        EXPECT_TRUE(f.cuts.empty());
    }
    {
        // Two pool cuts outside the LP exceed a soft limit of 1.
        SeparationFixture f(oddCycle(), true, 1);
        ASSERT_TRUE(f.lpSolved);
        // Shows that there are rows to examine, so the zero tries below come from the full pool.
        ASSERT_GT(fractionalBasicIntegral(f), 0);
        int inds0[] = {0, 1, 2};
        double vals0[] = {1, 1, 1};
        int inds1[] = {1, 2, 3};
        double vals1[] = {1, 1, 2};
        f.data().cutPool.addCut(*f.solver, inds0, vals0, 3, 1.0, true, false, false, false);
        f.data().cutPool.addCut(*f.solver, inds1, vals1, 3, 2.0, true, false, false, false);
        ASSERT_EQ(f.data().cutPool.numCuts(), 2);
        HgTableauSeparator sepa(*f.solver);
        f.runSeparator(sepa);
        EXPECT_EQ(sepa.numTries, 0);
        // The record has to be empty despite the two addCut calls above, so this also relies on
        // those direct calls not reaching the observer.
        EXPECT_TRUE(f.cuts.empty());
    }
    {
        // An exhausted budget.
        SeparationFixture f(oddCycle());
        ASSERT_TRUE(f.lpSolved);
        HgTableauSeparator sepa(*f.solver);
        // Exactly the budget for zero calls: 5000 plus a tenth of the LP iterations. Reaching it
        // must already stop the separator, not only going beyond.
        sepa.numTries = 50 * 100 + f.data().lpIterations / 10;
        const std::int64_t before = sepa.numTries;
        --sepa.numCalls;  // the run counts itself: 50 (calls + 100) with calls 0
        f.runSeparator(sepa);
        EXPECT_EQ(sepa.numTries, before);
        EXPECT_TRUE(f.cuts.empty());
    }
}

// The density test before the aggregation of a tableau row: whenever it
// calls a combination too dense, the double-double aggregation of the same
// rows (the sum the separator would form, with entries at or below the drop
// tolerance pruned) keeps more column entries than the limit; and it finds
// the rows that plainly are.
TEST(MipTableauSeparator, DensityTestAgreesWithTheAggregation) {
    struct Case {
        const char* name;
        int kind;  // 0 dense, 1 exact cancellation, 2 sums at the drop tolerance, 3 short rows
        bool tooDense;
    };
    const Case cases[] = {{"dense", 0, true}, {"cancelling", 1, false}, {"at the tolerance", 2, false},
                          {"short rows", 3, false}};
    const double drop = 1e-9;
    const int n = 400;
    for (const Case& c : cases) {
        // Seeded anew for each case, so the coefficients do not depend on which cases ran before.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coef(-3.0, 3.0);
        std::vector<std::vector<int>> rowIndex;
        std::vector<std::vector<double>> rowValue;
        std::vector<std::pair<int, double>> multipliers;
        auto addRow = [&](const std::vector<int>& idx, const std::vector<double>& val, double weight) {
            // The multiplier takes the index the row is about to get, so it has to be stored
            // before the row is appended.
            multipliers.emplace_back(static_cast<int>(rowIndex.size()), weight);
            rowIndex.push_back(idx);
            rowValue.push_back(val);
        };
        std::vector<int> all(n);
        for (int j = 0; j < n; ++j) all[j] = j;
        if (c.kind == 0 || c.kind == 1 || c.kind == 2) {
            std::vector<double> v(n);
            for (double& a : v) a = coef(rng);
            if (c.kind == 0) {
                addRow(all, v, 0.7);
                for (double& a : v) a = coef(rng);
                addRow(all, v, -1.3);
            } else if (c.kind == 1) {
                // The same row with weights 0.1 and -0.1 cancels exactly in every column, so no
                // entry is kept although both rows are full.
                addRow(all, v, 0.1);
                addRow(all, v, -0.1);
            } else {
                // Per column 1e8 + 8e-9 - 1e8 - 7.5e-9 = 5e-10, at most the
                // tolerance: pruned by the aggregation, while the plain
                // double sum in this order is 7.4e-9.
                const double parts[] = {1e8, 8e-9, -1e8, -7.5e-9};
                for (const double p : parts) addRow(all, std::vector<double>(n, p), 1.0);
            }
        } else {
            // Row r covers columns r and r + 1, so the 30 rows touch 31 columns: 0.5 in column 0,
            // 0.5 - 1 = -0.5 in columns 1 to 29 and -1 in column 30. That exceeds the limit 10 but
            // not 200.
            for (int r = 0; r < 30; ++r) addRow({r, r + 1}, {1.0, -2.0}, 0.5);
        }
        const int m = static_cast<int>(rowIndex.size());
        // The callback hands out pointers into rowIndex and rowValue, so these must not grow once
        // the test object uses them; the rows are complete by now.
        HgTableauDensityTest test(n, m, drop, [&](int r, const int*& index, const double*& value, int& length) {
            index = rowIndex[r].data();
            value = rowValue[r].data();
            length = static_cast<int>(rowIndex[r].size());
        });
        HgSparseQuadSum sum;
        sum.setup(n);
        for (const auto& [r, weight] : multipliers)
            for (std::size_t k = 0; k < rowIndex[r].size(); ++k) sum.add(rowIndex[r][k], weight * rowValue[r][k]);
        // Counts the entries above the drop tolerance, the number the density verdict is measured
        // against.
        int kept = 0;
        for (int j : sum.nonzero_index)
            if (std::fabs(sum.values[j].lo + sum.values[j].hi) > drop) ++kept;
        for (const std::int64_t limit : {std::int64_t{10}, std::int64_t{n / 2}, std::int64_t{n - 1}}) {
            const bool dense = test.tooDense(multipliers, 0, m, limit);
            // One-sided: a verdict of too dense must be right, while a dense sum may go
            // undetected. Only at the limit n / 2 is the exact answer required.
            if (dense) { EXPECT_GT(kept, limit) << c.name << " limit " << limit; }
            if (limit == n / 2) { EXPECT_EQ(dense, c.tooDense) << c.name << ", kept " << kept; }
        }
    }
}

TEST(MipModkSeparator, IntegerFormOfATightRow) {
    // Columns 0-3 integer, column 4 continuous; right-hand sides under index 99.
    const std::vector<HgVarType> types{HgVarType::kInteger, HgVarType::kInteger, HgVarType::kInteger,
                                       HgVarType::kInteger, HgVarType::kContinuous};
    struct Case {
        const char* what;
        bool integral;
        std::vector<int> inds;
        // solval is the distance of a column from its bound in the LP: entries with 0 are left out
        // of the integer form.
        std::vector<double> vals, solval;
        double rhs;
        int maxRowLength;
        bool accepted;
        std::vector<std::int64_t> values;  // expected block, right-hand side last
        std::vector<int> index;
        double scale;
    };
    // In the scaled row, 0.5 and 1.5 with right-hand side 1 become 1, 3 and 2 under the scale 2.
    // In the long rows three entries exceed the length limit of 2: they are accepted with two
    // columns off their bounds and rejected with three.
    const Case cases[] = {
        {"integral row rounds halves away from zero", true, {0, 1, 2}, {1, 2.5, -2.5}, {0.5, 0.5, 0.5}, -2.5, 1000,
         true, {1, 3, -3, -3}, {0, 1, 2, 99}, 1.0},
        {"integral row drops entries at their bound, keeps continuous ones", true, {0, 1, 4}, {1, 1, 2},
         {0.0, 0.3, 0.7}, 1, 1000, true, {1, 2, 1}, {1, 4, 99}, 1.0},
        {"scaled row", false, {0, 1}, {0.5, 1.5}, {0.5, 0.5}, 1, 1000, true, {1, 3, 2}, {0, 1, 99}, 2.0},
        {"scaled row without its continuous entry", false, {0, 4}, {0.5, 0.3}, {0.5, 0.5}, 1, 1000, true, {1, 2},
         {0, 99}, 2.0},
        {"scale 1e6 is accepted", false, {0, 1}, {1e-6, 1}, {0.5, 0.5}, 0, 1000, true, {1, 1000000, 0},
         {0, 1, 99}, 1e6},
        {"scale above 1e6 is not", false, {0, 1}, {1e-7, 1}, {0.5, 0.5}, 0, 1000, false, {}, {}, 0},
        {"no scale", false, {0, 1}, {std::sqrt(2.0), 1}, {0.5, 0.5}, 0, 1000, false, {}, {}, 0},
        {"nothing to scale", false, {4}, {1}, {0.5}, 0, 1000, false, {}, {}, 0},
        {"long row with too many entries off their bounds", true, {0, 1, 2}, {1, 1, 1}, {0.5, 0.5, 0.5}, 1, 2,
         false, {}, {}, 0},
        {"long row with few entries off their bounds", true, {0, 1, 2}, {1, 1, 1}, {0.5, 0.5, 0}, 1, 2, true,
         {1, 1, 1}, {0, 1, 99}, 1.0},
        {"long row with none off its bounds and rhs 0", true, {0, 1, 2}, {1, 1, 1}, {0, 0, 0}, 0, 2, false, {}, {},
         0},
    };
    // 99 is the index under which the right-hand side is stored, larger than any column index
    // here. The length limit of 1000 is replaced by that of the case.
    const HgModkRowScaling base{1e-6, 1e-9, 1000, 99};
    for (const Case& c : cases) {
        HgModkRowScaling param = base;
        param.maxRowLength = c.maxRowLength;
        std::vector<double> scratch;
        // The leading 7 and 5 stand for blocks already stored; a call may only append behind them.
        std::vector<std::int64_t> values{7};  // blocks are appended behind what is there
        std::vector<int> index{5};
        std::int64_t intRhs = 0;
        double scale = 0;
        const bool accepted = hgModkIntegerRow(param, types, c.inds, c.vals, c.solval, c.rhs, c.integral, scratch,
                                               values, index, intRhs, scale);
        // Stops the test on a wrong verdict, because the comparisons below read the expected
        // block, which is empty for rejected rows.
        ASSERT_EQ(accepted, c.accepted) << c.what;
        if (!accepted) {
            // A rejected row must leave both vectors as they were, with no partly written block
            // behind.
            EXPECT_EQ(values.size(), 1u) << c.what;
            EXPECT_EQ(index.size(), 1u) << c.what;
            continue;
        }
        EXPECT_EQ(std::vector<std::int64_t>(values.begin() + 1, values.end()), c.values) << c.what;
        EXPECT_EQ(std::vector<int>(index.begin() + 1, index.end()), c.index) << c.what;
        // The right-hand side is returned separately as well and must equal the last entry of the
        // block.
        EXPECT_EQ(intRhs, c.values.back()) << c.what;
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.what;
    }
}
