/*
 * Turns fractional LP points into candidate solutions by rounding and propagation, and keeps the
 * column order, fixing-rate draw and work counters that go with it. The rounding entry points fix
 * integer columns one at a time in a copy of the global domain; completePoint then checks the
 * result or solves an LP for the continuous columns. Infeasible copies go to conflict analysis, so
 * failed tries still yield information. orderIntegerColumns must run before the rounding methods,
 * which walk integer_columns. Counters gather locally until transferStatistics moves them to the
 * MIP data.
 */
#include "tarvos/mip/heuristics/hg_primal_heuristics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgPrimalHeuristics::HgPrimalHeuristics(HgMipSolver& solver) : mipsolver(solver) {
    // Seeding from the options makes the random thresholds below repeatable for the same seed and
    // the same sequence of calls.
    random.reseed(static_cast<std::uint32_t>(solver.options->random_seed));
}

// Before the first set-up the current lists are counted instead, so a caller gets a usable number
// at any time.
std::int64_t HgPrimalHeuristics::setupColumnCount() const {
    if (setup_column_count_ >= 0) return setup_column_count_;
    const HgMipSolverData& d = *mipsolver.mipdata_;
    return static_cast<std::int64_t>(d.integralColumns.size() + d.continuousColumns.size());
}

void HgPrimalHeuristics::orderIntegerColumns() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    // Called once per set-up, with the column lists as the set-up built them.
    setup_column_count_ = static_cast<std::int64_t>(d.integralColumns.size() + d.continuousColumns.size());
    integer_columns = d.integerColumns;
    const double feastol = d.feastol;
    const int n = static_cast<int>(integer_columns.size());
    struct Key {
        double locks, cliques;
        std::uint64_t hash;
        int col;
    };
    std::vector<Key> keys(n);
    // A clique table sized for a different column count cannot be indexed with these columns. All
    // implication counts then stay 0 and the hash decides between columns with equal locks.
    const bool cliques_ready = d.cliqueTable.numCols() == mipsolver.model->num_col_;
    for (int k = 0; k < n; ++k) {
        const int c = integer_columns[k];
        int up_implications = 0, down_implications = 0;
        if (cliques_ready) {
            // a literal implies one per clique it is in; the larger cliques add theirs
            const HgCliqueTable::CliqueVar up(c, 1), down(c, 0);
            up_implications = d.cliqueTable.cliqueCount(up);
            down_implications = d.cliqueTable.cliqueCount(down);
            d.cliqueTable.accumulateNumImplications(up, up_implications);
            d.cliqueTable.accumulateNumImplications(down, down_implications);
        }
        // Adding feastol keeps a zero factor from wiping out the other one. With feastol 1e-6,
        // locks 3 and 0 give about 3e-6, which ranks above 0 and 0 (1e-12) but far below 1 and 1
        // (about 1). Columns locked in both directions therefore come first.
        keys[k] = Key{(d.upLocks[c] + feastol) * (d.downLocks[c] + feastol),
                      (up_implications + feastol) * (down_implications + feastol),
                      HgHashing::hash64(static_cast<std::uint64_t>(c)), c};
    }
    // The column index as last key makes this a total order, so the result does not depend on how
    // std::sort treats equal elements.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.locks != b.locks) return a.locks > b.locks;
        if (a.cliques != b.cliques) return a.cliques > b.cliques;
        if (a.hash != b.hash) return a.hash > b.hash;
        return a.col > b.col;
    });
    for (int k = 0; k < n; ++k) integer_columns[k] = keys[k].col;
}

// With no outcomes yet both ends are 0.6 and the rate is fixed. Infeasible sub-MIPs set the upper
// end to 0.9 of their mean rate, and successes widen the interval to include 0.9 to 1.1 of theirs.
// Example: an infeasible mean of 0.7 gives [0.6, 0.63]; a success mean of 0.5 then lowers the low
// end to 0.45, giving [0.45, 0.63].
double HgPrimalHeuristics::drawTargetFixingRate() {
    double low = 0.6, high = 0.6;
    if (infeasible_count > 0) {
        high = 0.9 * infeasible_weight / infeasible_count;
        low = std::min(0.6, high);
    }
    if (success_count > 0) {
        const double s = success_weight / success_count;
        low = std::min(low, 0.9 * s);
        high = std::max(high, 1.1 * s);
    }
    return random.drawReal(low, high);
}

void HgPrimalHeuristics::addRelaxationIterations(std::int64_t iterations) { lp_iterations += iterations; }

// The counters are zeroed after being added, so repeated calls count no work twice. lp_iterations
// goes into both the heuristic count and the total, while repair iterations go only into their own
// counter.
void HgPrimalHeuristics::transferStatistics() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    d.repairLpCount += static_cast<std::uint64_t>(repair_lps);
    d.repairLpFeasibleCount += static_cast<std::uint64_t>(repair_lps_feasible);
    d.repairLpIterations += static_cast<std::uint64_t>(repair_lp_iterations);
    d.heuristicLpIterations += lp_iterations;
    d.lpIterations += lp_iterations;
    repair_lps = repair_lps_feasible = repair_lp_iterations = lp_iterations = 0;
}

// Fixes by raising the lower bound, propagating, then lowering the upper bound and propagating
// again. For a column in [0, 5] and v = 3 both bounds change; for v = 7 the clamp gives 5 and only
// the lower one does. On false the copy stays in its infeasible state, which the callers pass to
// analyzeConflict.
bool HgPrimalHeuristics::fixAndPropagate(HgDomain& copy, int col, double v) {
    // Propagation of earlier columns may have moved the bounds past the wanted value; clamping
    // takes the nearest value still allowed instead of failing at once.
    v = std::max(copy.col_lower_[col], std::min(v, copy.col_upper_[col]));
    if (copy.col_lower_[col] < v) {
        copy.changeBound(HgBoundType::kLower, col, v, kHgReasonBranching);
        if (copy.infeasible()) return false;
        copy.propagate();
    }
    // Catches a conflict found by the propagation above before another bound change is made on an
    // infeasible domain.
    if (copy.infeasible()) return false;
    if (v < copy.col_upper_[col]) {
        copy.changeBound(HgBoundType::kUpper, col, v, kHgReasonBranching);
        if (copy.infeasible()) return false;
    }
    copy.propagate();
    return !copy.infeasible();
}

// Expects every integer column of copy to be fixed already. In a pure integer model the lower
// bounds are then the whole point, and no LP is needed.
int HgPrimalHeuristics::completePoint(HgDomain& copy, bool pure_integer, int source, const char* origin) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (pure_integer) return d.checkAndAddSolution(copy.col_lower_, source) ? 1 : 0;
    const HgOptions& o = *mipsolver.options;
    const int n = mipsolver.model->num_col_;
    HgLpRelaxation lp(mipsolver);
    lp.buildFromModel();
    // Allows twice the first root LP's iterations but at least 10000: 3000 root iterations give
    // 10000, and 8000 give 16000. The cap below keeps the value within int.
    const std::int64_t limit = std::max<std::int64_t>(10000, 2 * d.firstRootLpIterations);
    lp.setSimplexIterationLimit(static_cast<int>(std::min<std::int64_t>(limit, 2147483647)));
    lp.setBounds(copy.col_lower_, copy.col_upper_);
    // The integer division makes this true from one fifth integer columns upwards: 20 of 100 gives
    // 100 / 100 = 1, while 19 gives 95 / 100 = 0. With that many columns fixed, presolve has much
    // to remove; otherwise the root basis serves as a warm start.
    const bool use_presolve = !o.mip_root_presolve_only && (5 * static_cast<std::int64_t>(integer_columns.size())) / n >= 1;
    if (use_presolve) {
        lp.lpSolver().setOptionValue("presolve", std::string("true"));
    } else {
        const HgBasis& b = d.rootLpBasis;
        // A basis fits only an LP of the same shape, so both status vectors must match this LP's
        // columns and rows. Without a match the solve starts with no basis set here.
        if (b.valid && static_cast<int>(b.col_status.size()) == lp.numCols() &&
            static_cast<int>(b.row_status.size()) == lp.numRows())
            lp.lpSolver().setBasis(b, origin);
    }
    const HgLpRelaxation::Status status = lp.resolveForDomain(nullptr);
    switch (status) {
        case HgLpRelaxation::Status::kInfeasible:
            // The proof of the infeasible LP explains why these fixings
            // cannot hold together: it enters the cut pool as a conflict cut.
            if (lp.proofStored() && !lp.proofIndices().empty()) {
                std::vector<int> inds = lp.proofIndices();
                std::vector<double> vals = lp.proofValues();
                double rhs = lp.proofRhs();
                HgCutGenerator cutGen(lp, d.cutPool);
                cutGen.conflictFromProof(copy, inds, vals, rhs);
            }
            return 0;
        case HgLpRelaxation::Status::kOptimal:
        case HgLpRelaxation::Status::kPrimalFeasibleOnly: {
            // The LP's point has the integer columns at their fixed values;
            // the incumbent check in the original space decides on it.
            const std::vector<double>& x = lp.colValues();
            if (static_cast<int>(x.size()) != n) return 0;
            // The result 1 means that the point was handed on, not that it became the incumbent.
            d.acceptSolution(x, lp.objective(), source, false);
            return 1;
        }
        // Any other ending, such as an iteration limit, says nothing about the fixings.
        // tryRoundedPoint answers -1 with a last direct check, and randomizedRounding ignores it.
        default: return -1;
    }
}

bool HgPrimalHeuristics::tryRoundedPoint(const std::vector<double>& point, int source) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    if (d.domain.infeasible() || static_cast<int>(point.size()) != n) return false;
    // Each try works on its own copy, so its fixings never reach the global domain and a failed
    // try needs no undoing.
    HgDomain copy(d.domain);
    for (int c : integer_columns) {
        // A value at an infinite bound (a rounding towards a point with an
        // infinite entry) is no integer: such a point is no candidate. Fixed
        // at it, the column kept its unbounded range in the completion LP,
        // whose fractional point was then offered as a solution.
        const double v = std::max(copy.col_lower_[c], std::min(point[c], copy.col_upper_[c]));
        if (!std::isfinite(v)) return false;
        // fixAndPropagate repeats the clamp on the same bounds, so it fixes the column at the v
        // tested above. The bounds come from copy and thus include what earlier columns implied.
        if (!fixAndPropagate(copy, c, point[c])) {
            analyzeConflict(copy, d.conflictPool);
            return false;
        }
    }
    const int r = completePoint(copy, static_cast<int>(integer_columns.size()) == n, source,
                                "HgPrimalHeuristics::tryRoundedPoint");
    if (r >= 0) return r == 1;
    // Reached only when the completion LP gave no verdict. The lower bounds hold the fixed integer
    // values and put each continuous column at its lower bound, which may happen to satisfy the
    // rows.
    return d.checkAndAddSolution(copy.col_lower_, source);
}

// Moves alpha from 0 towards 1 and tries one rounding per stop, jumping between values of alpha
// where a rounding may change. It ends at the first success, when all roundings match those of
// point2, or when alpha reaches 1.
bool HgPrimalHeuristics::roundAlongSegment(const std::vector<double>& point1, const std::vector<double>& point2,
                                           int source) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    if (d.domain.infeasible() || static_cast<int>(point1.size()) != n || static_cast<int>(point2.size()) != n)
        return false;
    const double feastol = d.feastol;
    // Continuous entries stay 0; tryRoundedPoint reads only the integer columns.
    std::vector<double> rounded(n, 0.0);
    double alpha = 0.0;
    for (;;) {
        bool reached = true;
        double next = 1.0;
        for (int c : integer_columns) {
            // Without up-locks no row blocks raising the column, so the larger endpoint is rounded
            // up; without down-locks the smaller one is rounded down. Neither depends on alpha, so
            // such columns do not affect reached. The feastol shift keeps 2.0000001 at 2 rather
            // than 3.
            if (d.upLocks[c] == 0) {
                rounded[c] = std::ceil(std::max(point1[c], point2[c]) - feastol);
            } else if (d.downLocks[c] == 0) {
                rounded[c] = std::floor(std::min(point1[c], point2[c]) + feastol);
            } else {
                rounded[c] = std::floor((1.0 - alpha) * point1[c] + alpha * point2[c] + 0.5);
                if (rounded[c] != std::floor(point2[c] + 0.5)) {
                    reached = false;
                    // Example for a column rising from 0.2 to 2.4: at alpha 0 it rounds to 0, and
                    // t = (0.5 - 0.2) / 2.2, about 0.136, where it first rounds to 1. From there t
                    // is about 0.591, where it rounds to 2, the value for point2.
                    const double t = (rounded[c] + 0.5 + feastol - point1[c]) / std::fabs(point2[c] - point1[c]);
                    // The smallest such t over the columns is the next stop. Requiring more than
                    // 0.01 of progress bounds the loop to about a hundred tries, even with many
                    // columns changing close together.
                    if (t < next && t > alpha + 0.01) next = t;
                }
            }
        }
        if (tryRoundedPoint(rounded, source)) return true;
        if (reached) return false;
        alpha = next;
        if (!(alpha < 1.0)) return false;
    }
}

void HgPrimalHeuristics::centralRounding() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    const std::vector<double>& centre = d.analyticCenter;
    if (static_cast<int>(centre.size()) != n || d.domain.infeasible()) return;
    // Falls back from the first LP solution to the root LP solution and then to the centre itself.
    // In the last case both ends coincide and the search amounts to rounding the centre.
    const std::vector<double>& point1 = static_cast<int>(d.firstLpSolution.size()) == n ? d.firstLpSolution
                                        : static_cast<int>(d.rootLpSolution.size()) == n    ? d.rootLpSolution
                                                                                             : centre;
    roundAlongSegment(point1, centre, kSolutionSourceCentralRounding);
}

void HgPrimalHeuristics::centralRounding(const std::vector<double>& point, const std::vector<double>& centre) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    if (static_cast<int>(centre.size()) != n || d.domain.infeasible()) return;
    roundAlongSegment(static_cast<int>(point.size()) == n ? point : centre, centre, kSolutionSourceCentralRounding);
}

void HgPrimalHeuristics::randomizedRounding(const std::vector<double>& point) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    if (d.domain.infeasible() || static_cast<int>(point.size()) != n) return;
    const double feastol = d.feastol;
    HgDomain copy(d.domain);
    for (int c : integer_columns) {
        double v;
        if (d.upLocks[c] == 0)
            v = std::ceil(point[c] - feastol);
        else if (d.downLocks[c] == 0)
            v = std::floor(point[c] + feastol);
        else
            v = std::floor(point[c] + random.drawReal(0.1, 0.9));
        if (!fixAndPropagate(copy, c, v)) {
            analyzeConflict(copy, d.conflictPool);
            return;
        }
    }
    completePoint(copy, static_cast<int>(d.integerColumns.size()) == n, kSolutionSourceRandomizedRounding,
                  "HgPrimalHeuristics::randomizedRounding");
}

namespace {
// A value truncated to int32, held at the type's ends beyond them (an
// infinite bound reached by a perturbation keeps a comparable key).
int saturatedInt32(double v) {
    // The negated comparison also catches NaN, which becomes 0. Values out of range must be
    // handled before the cast, since converting them to int is undefined behaviour.
    if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
    if (v >= 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}

// The standard library has no hash for vectors. The set still compares whole keys for equality, so
// a collision costs time but never makes two different roundings count as the same.
struct KeyHash {
    std::size_t operator()(const std::vector<int>& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (int v : key) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
}  // namespace

// Each round rounds the LP point, tries the segment between the two, then replaces the LP's costs
// and solves again from there. It runs until the LP point is integral, a solution is found, the
// budget or time is used up, or the roundings repeat without escape.
void HgPrimalHeuristics::feasibilityPump() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = mipsolver.model->num_col_;
    if (d.domain.infeasible() || !d.lpRelaxation) return;
    const std::vector<int>& intcols = d.integerColumns;
    const double feastol = d.feastol;
    // A private copy of the MIP's relaxation (rows, cuts and basis) with the
    // global bounds; its solves are booked as heuristic work.
    HgLpRelaxation lp(*d.lpRelaxation);
    lp.setBounds(d.domain.col_lower_, d.domain.col_upper_);
    HgLpRelaxation::Status status = lp.resolveForDomain(nullptr);
    if (status == HgLpRelaxation::Status::kInfeasible || status == HgLpRelaxation::Status::kError) {
        addRelaxationIterations(lp.numLpIterations());
        return;
    }
    lp.lpSolver().setOptionValue("simplex_strategy", 4);
    // The distance objectives are not the MIP's: no cutoff applies to them.
    lp.setObjectiveLimit(kHgInf);
    lp.lpSolver().setOptionValue("primal_simplex_bound_perturbation_multiplier", 0.0);
    const double avg = d.avgRootLpIterations;
    // With an average of 200 root iterations, a single solve may take 1000 and the loop stops once
    // the copy's count reaches 2000.
    lp.setSimplexIterationLimit(saturatedInt32(5 * avg));
    const double budget = 5 * avg + 1000;

    // Remembers each rounding tried, as integers in the order of intcols, so that a cycle shows up
    // as a repeated key.
    std::unordered_set<std::vector<int>, KeyHash> referenced;
    std::vector<double> rounded, cost(n, 0.0);
    std::vector<int> key;
    key.reserve(intcols.size());
    // Stays true when the loop ends without a solution or failure; the test after the loop then
    // still requires an integral LP point.
    bool final_step = true;
    while (!lp.fractionalColumns().empty()) {
        if (mipsolver.timer.read(0) >= mipsolver.options->time_limit) {
            final_step = false;
            break;
        }
        const std::vector<double>& x = lp.colValues();
        rounded = x;
        key.clear();
        HgDomain copy(d.domain);
        bool copy_ok = true;
        for (int c : intcols) {
            // A threshold between 0.4 and 0.6 is close to nearest rounding: 2.3 always goes down,
            // while 2.45 goes up when the draw is at least 0.55.
            double v = std::floor(rounded[c] + random.drawReal(0.4, 0.6));
            v = std::max(v, copy.col_lower_[c]);
            v = std::min(v, copy.col_upper_[c]);
            rounded[c] = v;
            key.push_back(saturatedInt32(v));
            // After the first conflict copy is no longer changed, but the remaining columns are
            // still rounded because the key and the distance costs need every entry.
            if (copy_ok && !fixAndPropagate(copy, c, v)) {
                analyzeConflict(copy, d.conflictPool);
                copy_ok = false;
            }
        }
        if (!referenced.insert(key).second) {
            bool escaped = false;
            // Up to two batches of ten random changes try to reach an unseen key; the second batch
            // builds on the first. The key is updated along with rounded, position by position.
            for (int attempt = 0; attempt < 2 && !escaped; ++attempt) {
                const int len = static_cast<int>(intcols.size());
                for (int k = 0; k < 10; ++k) {
                    const int pos = len >= 2 ? random.drawInt(len) : 0;
                    const int c = intcols[pos];
                    const double xc = x[c];
                    double v;
                    // Moves the value to the other side of the LP value: for 2.3, a rounding of 2
                    // becomes 3 and 3 becomes 2. If both agree, the column jumps to a bound, so a
                    // binary at 1 goes to 0.
                    if (rounded[c] > xc) v = saturatedInt32(std::floor(xc));
                    else if (rounded[c] < xc) v = saturatedInt32(std::ceil(xc));
                    else v = rounded[c] >= d.domain.col_upper_[c] ? d.domain.col_lower_[c] : d.domain.col_upper_[c];
                    rounded[c] = v;
                    key[pos] = saturatedInt32(v);
                }
                escaped = referenced.insert(key).second;
            }
            if (!escaped) {
                final_step = false;
                break;
            }
        }
        if (roundAlongSegment(x, rounded, kSolutionSourceFeasibilityPump)) {
            final_step = false;
            break;
        }
        if (static_cast<double>(lp.numLpIterations()) >= budget) break;
        std::fill(cost.begin(), cost.end(), 0.0);
        const std::vector<double>& xv = lp.colValues();
        for (int c : intcols) {
            // Columns free to move in one direction keep cost 0, since roundAlongSegment can round
            // them that way without violating a row. Continuous columns also have cost 0 here.
            if (d.upLocks[c] == 0 || d.downLocks[c] == 0) continue;
            const double r = random.drawReal(-0.0001, 0.0001);
            cost[c] = xv[c] > rounded[c] - feastol ? r - 1.0 : r + 1.0;
        }
        lp.lpSolver().changeColsCost(0, n - 1, cost.data());
        const std::int64_t before = lp.numLpIterations();
        status = lp.resolveForDomain(nullptr);
        // No iterations means the old basis is still optimal for the new costs, so the point has
        // not moved and another round would start from the same place.
        if (lp.numLpIterations() == before) break;
        if (status == HgLpRelaxation::Status::kInfeasible || status == HgLpRelaxation::Status::kError) {
            final_step = false;
            break;
        }
    }
    // Covers an LP point that became integral, including one that was integral after the first
    // solve, when the loop never ran. Such a point needs no rounding and is checked as it stands.
    if (final_step && lp.fractionalColumns().empty() &&
        (status == HgLpRelaxation::Status::kOptimal || status == HgLpRelaxation::Status::kPrimalFeasibleOnly)) {
        const std::vector<double>& xv = lp.colValues();
        if (static_cast<int>(xv.size()) == n) d.checkAndAddSolution(xv, kSolutionSourceFeasibilityPump);
    }
    // The loop leaves by break rather than return so that each ending books the copy's iterations
    // here.
    addRelaxationIterations(lp.numLpIterations());
}
