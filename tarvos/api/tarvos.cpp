// Lifecycle of the solver object: construction, the clear and invalidate
// family, the start-up banner, the file opener and the common exit.
#include "tarvos/api/tarvos.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_assess.h"

namespace {
// Serves as the "not known" value for the infeasibility maxima and sums, next to -1 for the
// counts.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

Tarvos::Tarvos() {
    callback_.stop_request = stop_source_;
    // The index returned here is not kept, and returnFromHg stops the run clock as clock 0, so
    // this definition has to stay ahead of the others.
    timer_.defineClock("Run Tarvos");
    presolve_clock = timer_.defineClock("Presolve");
    solve_clock = timer_.defineClock("Solve");
    postsolve_clock = timer_.defineClock("Postsolve");
    model_.hessian_.clear();
    presolved_model_.hessian_.clear();
    callback_.clear();
    basis_.invalidate();
    info_.invalidate();
    // A fresh object reports every count as 0 and no infeasibility count.
    static_cast<HgInfoStruct&>(info_) = HgInfoStruct();
    // Has to follow the reset above, which would overwrite it. -1 means "not known", while 0 would
    // claim that no infeasibilities were found.
    info_.num_primal_infeasibilities = -1;
    info_.num_dual_infeasibilities = -1;
}

// Reads the count from the start array, whose entry after the last vector is the total. With three
// columns and starts {0, 2, 3, 5} the result is start_[3] = 5. A start array without that closing
// entry, such as an empty one, gives 0.
int Tarvos::getNumNz() const {
    const HgSparseMatrix& a = model_.lp_.a_matrix_;
    const int num_vec = a.format_ == MatrixFormat::kColwise ? model_.lp_.num_col_ : model_.lp_.num_row_;
    if (static_cast<int>(a.start_.size()) <= num_vec) return 0;
    return a.start_[num_vec];
}

// The LP is cleared before returnFromHg runs, because that call sizes the solution and basis
// vectors from the LP's dimensions.
HgStatus Tarvos::clearModel() {
    model_.lp_.clear();
    model_.hessian_.clear();
    multi_linear_objective_.clear();
    clearPresolve();
    invalidateSolverData();
    return returnFromHg(HgStatus::kOk);
}

// Keeps the model and drops what was derived from it. The solution vectors keep their old numbers;
// the cleared valid flags tell readers not to use them.
HgStatus Tarvos::clearSolver() {
    clearPresolve();
    invalidateSolverData();
    return returnFromHg(HgStatus::kOk);
}

// Also drops the dual and primal ray records held by the simplex instance, so no ray outlives the
// presolve data.
void Tarvos::clearPresolve() {
    model_presolve_status_ = HgPresolveStatus::kNotPresolved;
    presolved_model_.lp_.clear();
    presolved_model_.hessian_.clear();
    presolve_.clear();
    ekk_instance_.dual_ray_record_.clear();
    ekk_instance_.primal_ray_record_.clear();
}

void Tarvos::invalidateInfo() { info_.invalidate(); }

void invalidateIis(HgIis& iis) {
    iis.valid = false;
    iis.strategy = 0;
    iis.col_index.clear();
    iis.row_index.clear();
    iis.col_bound.clear();
    iis.row_bound.clear();
    iis.info.clear();
}

// Full invalidation: unlike invalidateResultsKeepingBasis, it also gives up the basis and the
// simplex instance's status.
void Tarvos::invalidateSolverData() {
    model_status_ = HgModelStatus::kNotset;
    invalidateInfo();
    solution_.value_valid = false;
    solution_.dual_valid = false;
    basis_.invalidate();
    ranging_.valid = false;
    ekk_instance_.clearStatus();
    invalidateIis(iis_);
}

// Leaves basis_ and the simplex instance's status alone, so a later solve can still start from
// them.
void Tarvos::invalidateResultsKeepingBasis() {
    model_status_ = HgModelStatus::kNotset;
    invalidateInfo();
    solution_.value_valid = false;
    solution_.dual_valid = false;
    ranging_.valid = false;
    invalidateIis(iis_);
}

// Records a model status that comes with no solution or basis. Counts become -1 and measures
// infinite, so nobody can read them as a feasible point.
void Tarvos::setStatusWithoutSolution(HgModelStatus model_status) {
    model_status_ = model_status;
    info_.primal_solution_status = kSolutionStatusNone;
    info_.dual_solution_status = kSolutionStatusNone;
    info_.basis_validity = kBasisValidityInvalid;
    info_.num_primal_infeasibilities = -1;
    info_.num_dual_infeasibilities = -1;
    info_.max_primal_infeasibility = kInf;
    info_.sum_primal_infeasibilities = kInf;
    info_.max_dual_infeasibility = kInf;
    info_.sum_dual_infeasibilities = kInf;
    solution_.value_valid = false;
    solution_.dual_valid = false;
    basis_.invalidate();
    // The info block itself is valid here: its entries correctly say that nothing is known.
    info_.valid = true;
}

void Tarvos::logHeader() {
    // With output off the flag stays false, so the banner still appears on the first call after
    // output is turned on.
    if (written_log_header_ || !options_.output_flag) return;
    hgUserLog(options_.log_options, HgLogType::kInfo, "Tarvos has started, version: %s", version());
    written_log_header_ = true;
}

// Brings vector sizes in line with the LP, then checks consistency. The incoming status is passed
// through or changed to kError; an error is never turned back into success.
HgStatus Tarvos::returnFromHg(HgStatus status) {
    const HgLp& lp = model_.lp_;
    solution_.col_value.resize(lp.num_col_, 0.0);
    solution_.col_dual.resize(lp.num_col_, 0.0);
    solution_.row_value.resize(lp.num_row_, 0.0);
    solution_.row_dual.resize(lp.num_row_, 0.0);
    // Must be worked out before the resizes below, after which the sizes always match.
    const bool basis_resized = static_cast<int>(basis_.col_status.size()) != lp.num_col_ ||
                               static_cast<int>(basis_.row_status.size()) != lp.num_row_;
    basis_.col_status.resize(lp.num_col_, HgBasisStatus::kLower);
    basis_.row_status.resize(lp.num_row_, HgBasisStatus::kLower);
    // Entries added by the resize are only kLower filler and a shrink may drop basic variables, so
    // a resized basis can't be relied on.
    if (basis_resized) {
        basis_.valid = false;
        basis_.usable = false;
    }
    if (options_.debug_level > 0 && basis_.valid) {
        if (!basisFitsModel(basis_, lp.num_col_, lp.num_row_)) {
            hgUserLog(options_.log_options, HgLogType::kError,
                      "returnFromHg: Supposed to be a Tarvos10 basis, but not consistent\n");
            status = HgStatus::kError;
        }
    }
    if (ekk_instance_.debugRetainedDataOk(lp) == kCheckLogicalError) {
        hgUserLog(options_.log_options, HgLogType::kError, "returnFromHg: Retained data not OK\n");
        status = HgStatus::kError;
    }
    if (!called_return_from_run)
        hgDevLog(options_.log_options, HgLogType::kError,
                 "Tarvos::returnFromHg() called with called_return_from_run false\n");
    if (timer_.isRunning(0)) timer_.stop(0);
    if (!assessLpDimensions("returnFromHg", lp, options_.log_options)) {
        hgDevLog(options_.log_options, HgLogType::kError, "LP Dimension error in returnFromHg()\n");
        status = HgStatus::kError;
    }
    // A factor built for another row count can't serve this LP, so the simplex data is discarded.
    // The returned status is not changed.
    if (ekk_instance_.status_.has_nla && ekk_instance_.simplex_nla_.factor_.num_row != lp.num_row_) {
        hgDevLog(options_.log_options, HgLogType::kError,
                 "initialiseSimplexLpBasisAndFactor: LP(%6d, %6d) has factor_num_row = %d\n",
                 ekk_instance_.lp_.num_col_, lp.num_row_, ekk_instance_.simplex_nla_.factor_.num_row);
        hgDevLog(options_.log_options, HgLogType::kWarning,
                 "Tarvos::returnFromHg(): LP and HFactor have inconsistent numbers of rows\n");
        ekk_instance_.clearData();
    }
    return status;
}

// An empty name selects stdout. On success the caller owns the stream and should hand it to
// closeWriteFile, which knows not to close stdout.
HgStatus Tarvos::openWriteFile(const std::string& filename, const std::string& method, FILE*& file,
                               int& file_type) {
    file_type = 1;
    if (filename.empty()) {
        file = stdout;
        return HgStatus::kOk;
    }
    file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(options_.log_options, HgLogType::kError, "Cannot open writable file \"%s\" in %s\n",
                  filename.c_str(), method.c_str());
        return HgStatus::kError;
    }
    const std::size_t dot = filename.find_last_of('.');
    // Only the text after the last dot counts, and case matters: "a.mps" gives 2, "a.mps.gz" and
    // "a.MPS" stay 1. A name whose only dot comes first, like ".lp", also stays 1.
    if (dot != std::string::npos && dot > 0) {
        const std::string extension = filename.substr(dot + 1);
        if (extension == "mps") file_type = 2;
        else if (extension == "lp") file_type = 3;
        else if (extension == "md") file_type = 4;
    }
    return HgStatus::kOk;
}

// Writers only see the stream; a write error that the stream recorded, or a
// failing close, turns the status into kError naming the file.
HgStatus Tarvos::closeWriteFile(FILE* file, HgStatus status, const std::string& filename) {
    if (!file || file == stdout) return status;
    // The error flag must be read before fclose, after which the stream may not be touched.
    bool ok = std::ferror(file) == 0;
    // fclose stands on the left of && so that it runs even when a write error was already found.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        hgUserLog(options_.log_options, HgLogType::kError, "Cannot write file \"%s\": %s\n", filename.c_str(),
                  std::strerror(errno));
        return HgStatus::kError;
    }
    return status;
}

// A basis fits when both sizes match and exactly num_row variables are basic, counting columns and
// rows together. With 2 columns and 3 rows, 3 of the 5 entries must be kBasic.
bool basisFitsModel(const HgBasis& basis, int num_col, int num_row) {
    if (static_cast<int>(basis.col_status.size()) != num_col || static_cast<int>(basis.row_status.size()) != num_row)
        return false;
    int num_basic = 0;
    for (HgBasisStatus s : basis.col_status) num_basic += s == HgBasisStatus::kBasic;
    for (HgBasisStatus s : basis.row_status) num_basic += s == HgBasisStatus::kBasic;
    return num_basic == num_row;
}

// The named labels are padded on the left to seven characters so that they line up in a column.
std::string iisBoundStatusToString(int bound_status) {
    switch (bound_status) {
        case kIisBoundStatusDropped: return "Dropped";
        case kIisBoundStatusNull: return "   Null";
        case kIisBoundStatusFree: return "   Free";
        case kIisBoundStatusLower: return "  Lower";
        case kIisBoundStatusUpper: return "  Upper";
        case kIisBoundStatusBoxed: return "  Boxed";
        default: return "*****";
    }
}
