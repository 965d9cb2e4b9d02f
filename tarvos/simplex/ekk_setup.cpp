// Opening and closing of one simplex solve: the consistent start state,
// the choice of the simplex variant and its concurrency, the random vectors
// and the statistics of the solve.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/simplex/ekk_simplex.h"

// Brings basis, factor, costs, bounds, values and objectives into one consistent state before the
// first iteration. The order matters: nonbasic values come from the bounds, primal values from the
// nonbasic ones, and infeasibilities and objectives from the values. Returns the result of
// entering the start basis in the visited set.
bool EkkSimplex::setUpForSolve() {
    // Values remembered from an earlier solve are dropped before the memo is switched on;
    // returnFromSolve() drops them again and switches it off.
    dropDualValuesMemo();
    dual_values_memo_on_ = true;
    initialiseSimplexLpBasisAndFactor(false);
    info_.dual_simplex_cost_perturbation_multiplier = options_->dual_simplex_cost_perturbation_multiplier;
    info_.primal_simplex_bound_perturbation_multiplier = options_->primal_simplex_bound_perturbation_multiplier;
    // Only the request is recorded, so a solve that ends early does not pay for the shuffles.
    deferRandomVectors();
    // The row-wise matrix, partitioned by this basis, is built by the first
    // solver that prices (ensureRowwiseMatrix): nothing between here and
    // there changes the basis, and a solve that ends here never needs it.
    allocateWorkArrays();
    initialiseCosts(kSimplexAlgorithmPrimal, kSolvePhaseUnknown, false);
    initialiseBounds(kSimplexAlgorithmPrimal, kSolvePhaseUnknown, false);
    setNonbasicValuesAndMoves();
    computePrimalValues();
    computeDualValues();
    computePrimalInfeasibilities();
    computeDualInfeasibilities();
    computeDualObjectiveValue(kSolvePhase2);
    computePrimalObjectiveValue();
    status_.initialised_for_solve = true;
    // The set is emptied first, so that it knows the start basis and none from an earlier solve.
    visited_basis_.clear();
    const bool new_hash = visited_basis_.insert(basis_.hash);
    model_status_ = HgModelStatus::kNotset;
    // A start basis without infeasibilities of either kind is already optimal, and is marked so
    // before any iteration.
    if (info_.num_primal_infeasibilities == 0 && info_.num_dual_infeasibilities == 0)
        model_status_ = HgModelStatus::kOptimal;
    return new_hash;
}

// Settles the strategy first, since the concurrency depends on it, and then writes both to info.
// Limits from the options that cannot be met lead to warnings, not to a failure.
void EkkSimplex::chooseStrategyAndConcurrency(const HgOptions& options, SimplexWorkData& info) {
    int strategy = options.simplex_strategy;
    // The open choice takes the dual simplex when the start point is primal infeasible, and the
    // primal simplex otherwise. A dual chosen here can still become the multi variant below.
    if (strategy == kSimplexStrategyChoose)
        strategy = info.num_primal_infeasibilities > 0 ? kSimplexStrategyDual : kSimplexStrategyPrimal;
    info.min_concurrency = 1;
    info.max_concurrency = 1;
    // Without a scheduler the calling thread counts as the one worker.
    const int num_threads = HgTaskScheduler::hasScheduler() ? HgTaskScheduler::getNumWorkers() : 1;
    int concurrency = 0;
    bool set_concurrency = true;
    if (options.parallel == "true" && strategy == kSimplexStrategyDual && num_threads >= 1) {
        strategy = kSimplexStrategyDualMulti;
        concurrency = 1;
    } else if (strategy == kSimplexStrategyDualTasks) {
        concurrency = 3;
    } else if (strategy == kSimplexStrategyDualMulti) {
        concurrency = 1;
    } else {
        // A serial strategy ignores the limits of the options, so a requested minimum above one
        // shows up in the first warning below.
        info.num_concurrency = 1;
        set_concurrency = false;
    }
    if (set_concurrency) {
        // The needs of the strategy win over the limits of the user. The task variant needs 3, so
        // with option limits 1 and 2 both bounds become 3, and the second warning reports that 3
        // exceeds 2.
        info.min_concurrency = std::max(concurrency, options.simplex_min_concurrency);
        info.max_concurrency = std::max(info.min_concurrency, options.simplex_max_concurrency);
        info.num_concurrency = info.max_concurrency;
    }
    info.simplex_strategy = strategy;
    const HgLogOptions& log = options.log_options;
    if (info.num_concurrency < options.simplex_min_concurrency)
        hgUserLog(log, HgLogType::kWarning,
                  "Using concurrency of %d for parallel strategy rather than minimum number (%d) specified in "
                  "options\n",
                  info.num_concurrency, options.simplex_min_concurrency);
    if (info.num_concurrency > options.simplex_max_concurrency)
        hgUserLog(log, HgLogType::kWarning,
                  "Using concurrency of %d for parallel strategy rather than maximum number (%d) specified in "
                  "options\n",
                  info.num_concurrency, options.simplex_max_concurrency);
    if (num_threads < info.num_concurrency)
        hgUserLog(log, HgLogType::kWarning,
                  "Number of threads available = %d < %d = Simplex concurrency to be used: Parallel performance "
                  "may be less than anticipated\n",
                  num_threads, info.num_concurrency);
}

bool RowwiseMatrixSource::matches(const HgSparseMatrix& a) const {
    if (!recorded || !a.isColwise() || a.num_col_ != num_col || a.num_row_ != num_row) return false;
    if (static_cast<int>(a.start_.size()) <= num_col ||
        std::memcmp(a.start_.data(), start.data(), start.size() * sizeof(int)) != 0)
        return false;
    const std::size_t nnz = index.size();
    // Without entries the data pointers may be null, and memcmp must not be given those.
    if (nnz == 0) return true;
    return std::memcmp(a.index_.data(), index.data(), nnz * sizeof(int)) == 0 &&
           std::memcmp(a.value_.data(), value.data(), nnz * sizeof(double)) == 0;
}

// Copies the used part of a column-wise matrix for later comparison. The flag is cleared first and
// set last, so that a copy broken off by an exception cannot match, and the derived row-wise forms
// are dropped with the old matrix.
void RowwiseMatrixSource::record(const HgSparseMatrix& a) {
    recorded = false;
    has_rowwise = false;
    has_partitioned = false;
    num_col = a.num_col_;
    num_row = a.num_row_;
    const int nnz = a.start_[a.num_col_];
    start.assign(a.start_.begin(), a.start_.begin() + a.num_col_ + 1);
    index.assign(a.index_.begin(), a.index_.begin() + nnz);
    value.assign(a.value_.begin(), a.value_.begin() + nnz);
    recorded = true;
}

void RowwiseMatrixSource::clear() {
    recorded = false;
    num_col = num_row = 0;
    start.clear();
    index.clear();
    value.clear();
    rowwise.clear();
    has_rowwise = false;
    partitioned.clear();
    partition_flags.clear();
    has_partitioned = false;
}

// The status flag alone decides whether to build, so code that changes the matrix has to clear it,
// as dualize() and undualize() do.
void EkkSimplex::ensureRowwiseMatrix() {
    if (status_.has_ar_matrix) return;
    analysis_.simplexTimerStart(matrixSetupClock);
    setUpRowwiseMatrix();
    analysis_.simplexTimerStop(matrixSetupClock);
}

// Builds ar_matrix_ with the nonbasic columns first in each row, reusing as much as it can: a new
// matrix is transposed directly, a returning one is split from its kept row-wise copy, and one
// that returns with the same flags is copied whole.
void EkkSimplex::setUpRowwiseMatrix() {
    const HgSparseMatrix& a = lp_.a_matrix_;
    // Only the first num_col flags are read, those of the structural columns.
    const std::int8_t* in_partition = basis_.nonbasicFlag_.data();
    if (!a.isColwise()) {
        // No comparison is possible with a matrix that is not column-wise, so the old record is
        // given up.
        ar_source_.clear();
        ar_matrix_.createRowwisePartitioned(a, in_partition);
        status_.has_ar_matrix = true;
        return;
    }
    if (!ar_source_.matches(a)) {
        // A matrix met for the first time is transposed directly; its
        // row-wise copy is kept only once it comes back.
        ar_matrix_.createRowwisePartitioned(a, in_partition);
        status_.has_ar_matrix = true;
        ar_source_.record(a);
        return;
    }
    HgSparseMatrix& rows = ar_source_.rowwise;
    if (!ar_source_.has_rowwise) {
        // The kept copy is built without partition flags, so it stays usable for any later basis.
        rows.createRowwisePartitioned(a, nullptr);
        ar_source_.has_rowwise = true;
    }
    const std::size_t num_flags = static_cast<std::size_t>(rows.num_col_);
    // The kept partition holds only for the very same set of nonbasic columns.
    if (ar_source_.has_partitioned && ar_source_.partition_flags.size() == num_flags &&
        (num_flags == 0 || std::memcmp(ar_source_.partition_flags.data(), in_partition, num_flags) == 0)) {
        ar_matrix_ = ar_source_.partitioned;
        status_.has_ar_matrix = true;
        return;
    }
    // Each row: the entries in the partition in ascending columns, then the
    // others, in ascending columns as well (filled from the row's end and
    // turned round).
    const int nr = rows.num_row_;
    const int nnz = rows.start_[nr];
    ar_matrix_.format_ = MatrixFormat::kRowwisePartitioned;
    ar_matrix_.num_col_ = rows.num_col_;
    ar_matrix_.num_row_ = nr;
    ar_matrix_.start_.assign(rows.start_.begin(), rows.start_.begin() + nr + 1);
    ar_matrix_.p_end_.resize(nr);
    ar_matrix_.index_.resize(nnz);
    ar_matrix_.value_.resize(nnz);
    const int* from_index = rows.index_.data();
    const double* from_value = rows.value_.data();
    int* to_index = ar_matrix_.index_.data();
    double* to_value = ar_matrix_.value_.data();
    for (int r = 0; r < nr; ++r) {
        const int end = rows.start_[r + 1];
        // The two positions run towards each other and meet when the row is done. Columns 1, 3, 4,
        // 6 with 1 and 4 nonbasic are written as 1, 4, 6, 3; p_end_ marks the place after 4, and
        // the reversal turns 6, 3 into 3, 6.
        int in = rows.start_[r], out = end;
        for (int el = rows.start_[r]; el < end; ++el) {
            const int c = from_index[el];
            if (in_partition[c]) {
                to_index[in] = c;
                to_value[in] = from_value[el];
                ++in;
            } else {
                --out;
                to_index[out] = c;
                to_value[out] = from_value[el];
            }
        }
        ar_matrix_.p_end_[r] = in;
        std::reverse(to_index + in, to_index + end);
        std::reverse(to_value + in, to_value + end);
    }
    status_.has_ar_matrix = true;
    // A separate copy is stored, so later changes to ar_matrix_ do not reach it.
    ar_source_.partitioned = ar_matrix_;
    ar_source_.partition_flags.assign(in_partition, in_partition + num_flags);
    ar_source_.has_partitioned = true;
}

namespace {
// The draws of HgRandomGenerator on a copy of its state kept in a register:
// the same xorshift step and hashes in the same order, so the values and the
// final state are those of drawInt and drawFraction. A draw below sup takes
// the first of the state's hashes below sup; the first two are computed
// together and chosen without a branch between them (one of them passes
// in the great majority of draws), the rest only when both fail.
inline std::uint64_t advanceState(std::uint64_t s) {
    // A state of zero would stay zero through all three steps, so the generator must never hold
    // one.
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s;
}

// Returns a value from 0 to sup - 1, advancing the state until a hash fits. sup must be at least
// 2, because a bit length of zero would make the shift 64, which is undefined.
inline std::uint32_t drawBelowInRegister(std::uint64_t& state, std::uint32_t sup) {
    // The shift keeps just the bits that sup - 1 needs. For sup = 6 these are 3 bits, so hashes
    // range from 0 to 7, and 6 and 7 are rejected.
    const int shift = 64 - hg_detail::bitLength(sup - 1);
    const std::uint64_t* c = hg_detail::kHashConstants;
    for (;;) {
        state = advanceState(state);
        const std::uint64_t low = state & 0xffffffffull;
        const std::uint64_t high = state >> 32;
        const std::uint64_t r0 = ((low + c[0]) * (high + c[1])) >> shift;
        const std::uint64_t r1 = ((low + c[2]) * (high + c[3])) >> shift;
        // The bitwise or evaluates both tests without a branch. The first hash has precedence if
        // both fit, as the order of the draws demands.
        if (__builtin_expect((r0 < sup) | (r1 < sup), 1)) return static_cast<std::uint32_t>(r0 < sup ? r0 : r1);
        for (int j = 2; j < 32; ++j) {
            // The skipped pair has to stay skipped, or the results would no longer follow the
            // sequence of drawInt.
            if (j == 8) continue;
            const std::uint64_t r = ((low + c[2 * j]) * (high + c[2 * j + 1])) >> shift;
            if (r < sup) return static_cast<std::uint32_t>(r);
        }
    }
}

// Fisher-Yates from the last position down: perm = 0 .. n-1, then for
// i = n down to 2 entries i-1 and drawInt(i) swap.
void shuffleIdentity(std::uint64_t& state, std::vector<int>& perm, int n) {
    perm.resize(n);
    int* p = perm.data();
    for (int i = 0; i < n; i++) p[i] = i;
    // Stopping at 2 keeps the bound of the draw valid, and means that zero or one entries use up
    // no random state.
    for (int i = n; i >= 2; i--) {
        const int j = static_cast<int>(drawBelowInRegister(state, static_cast<std::uint32_t>(i)));
        const int t = p[i - 1];
        p[i - 1] = p[j];
        p[j] = t;
    }
}
}  // namespace

void EkkSimplex::drawRandomVectors() {
    ensureRandomVectors();
    drawRandomVectorsOfSize(lp_.num_col_, numTot());
}

// Draws the column permutation, the permutation of all variables and the random fractions, in this
// order. All three consume the same state, so another order would change the results. Without
// columns, colPermutation_ keeps what it held.
void EkkSimplex::drawRandomVectorsOfSize(int num_col, int num_tot) {
    if (num_tot == 0) return;
    std::uint64_t state = random_.state;
    if (num_col > 0) shuffleIdentity(state, info_.colPermutation_, num_col);
    shuffleIdentity(state, info_.totPermutation_, num_tot);
    info_.totRandomValue_.resize(num_tot);
    double* fraction = info_.totRandomValue_.data();
    for (int i = 0; i < num_tot; i++) {
        // drawFraction
        state = advanceState(state);
        // u has 52 bits, and the factor is 2 to the power -52, so adding one gives fractions above
        // 0 and up to 1 inclusive. A zero cannot occur.
        const std::uint64_t u = ((hg_detail::pairHash(state, 1) >> 26) ^ hg_detail::pairHash(state, 0)) >> 12;
        fraction[i] = static_cast<double>(u + 1) * 2.2204460492503126e-16;
    }
    // The loops work on a local state, so it must be written back for the next draw to continue
    // from here.
    random_.state = state;
}

// Notes the sizes of a draw instead of making it. They are stored because the LP may have other
// dimensions by the time the draw is made.
void EkkSimplex::deferRandomVectors() {
    const int num_tot = numTot();
    if (num_tot == 0) return;  // a draw of nothing leaves everything as it is
    // A full list is worked off first, which frees the slot taken next and keeps the draws in
    // order.
    if (num_deferred_draws_ == kMaxDeferredDraws) makeDeferredDraws();
    DeferredDraw& draw = deferred_draws_[num_deferred_draws_++];
    draw.num_col = lp_.num_col_;
    draw.num_tot = num_tot;
    draw.cleared_after = false;
}

// Makes the pending draws oldest first, so the generator passes through the same states as if each
// had been made at once. Even a draw whose vectors are overwritten by the next has to be made for
// that.
void EkkSimplex::makeDeferredDraws() {
    const int num_draws = num_deferred_draws_;
    num_deferred_draws_ = 0;
    for (int k = 0; k < num_draws; k++) {
        const DeferredDraw& draw = deferred_draws_[k];
        drawRandomVectorsOfSize(draw.num_col, draw.num_tot);
        // The clearing is repeated at its place in the sequence. Otherwise a later draw without
        // columns would leave an old colPermutation_ behind.
        if (draw.cleared_after) {
            info_.totRandomValue_.clear();
            info_.totPermutation_.clear();
            info_.colPermutation_.clear();
        }
    }
}

// Closes what setUpForSolve() opened and passes the given status through unchanged. Iterations are
// added up over the solves, while the other statistics describe the latest one.
HgStatus EkkSimplex::returnFromSolve(HgStatus return_status) {
    dropDualValuesMemo();
    dual_values_memo_on_ = false;
    analysis_.simplexTimerStop(SimplexTotalClock);
    if (analysis_.analyse_simplex_clocks) analysis_.reportSimplexInnerClocksOfSet(0);
    solve_stats_iteration_count += iteration_count_;
    solve_stats_last_invert_num_el = simplex_nla_.factor_.invert_num_el;
    solve_stats_last_factored_basis_num_el = simplex_nla_.factor_.basis_matrix_num_el;
    solve_stats_col_aq_density = analysis_.col_aq_density;
    solve_stats_row_ep_density = analysis_.row_ep_density;
    solve_stats_row_ap_density = analysis_.row_ap_density;
    solve_stats_row_DSE_density = analysis_.row_DSE_density;
    solve_stats_valid_ = true;
    return return_status;
}

namespace {
// The analysis level saved by reportInnerClocks(-1), one for the process.
int g_saved_analysis_level = 0;
}  // namespace

// Works in three steps: mode -1 saves the analysis level, mode 0 switches the inner clocks on, and
// any other mode restores the level and reports. The saved level is shared by all instances, so
// two such sequences must not overlap.
void EkkSimplex::reportInnerClocks(int mode) {
    if (!options_) return;
    if (mode == -1) {
        g_saved_analysis_level = options_->analysis_level;
        return;
    }
    if (mode == 0) {
        // The value 8 is the bit for the inner clocks and is added only if the saved level lacks
        // it: 3 becomes 11, while 12 stays 12.
        if (!(g_saved_analysis_level & 8)) options_->analysis_level += 8;
        return;
    }
    // The level is restored before anything is printed, so this happens even when there are no
    // clocks to report.
    options_->analysis_level = g_saved_analysis_level;
    bool printed = false;
    if (!analysis_.simplex_clock_sets.empty()) {
        HgTimerClock clock;
        clock.timer_pointer = analysis_.simplex_clock_sets[0].timer_pointer_;
        clock.clock_ = analysis_.simplex_clock_sets[0].clock_;
        printed = reportSimplexInnerClocks(clock, 20);
    }
    analysis_.analyse_simplex_clocks = (g_saved_analysis_level & 8) != 0;
    if (printed) {
        // The log options hold pointers to these locals, which therefore have to live until the
        // report is written.
        bool output_flag = true, log_to_console = false;
        int log_dev_level = 3;
        HgLogOptions report_log;
        report_log.log_stream = stdout;
        report_log.output_flag = &output_flag;
        report_log.log_to_console = &log_to_console;
        report_log.log_dev_level = &log_dev_level;
        reportSimplexPhaseIterations(report_log, iteration_count_, info_);
    }
    std::fflush(stdout);
}
