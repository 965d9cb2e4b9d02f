// Model input and output of the solver object: whole models (records or
// arrays), Hessians, additional linear objectives, names, model and basis
// files.
#include <algorithm>
#include <cmath>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/io/hg_filereader.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tarvos/model/hg_lp_reports.h"
#include "tarvos/model/hg_solution_files.h"

namespace {
// A Hessian without nonzeros is no Hessian; one that stays covers every column.
void dropEmptyHessian(const HgLogOptions& log, int num_col, HgHessian& hessian) {
    if (hessian.dim_ <= 0) return;
    // dim_ above zero is what marks a quadratic model elsewhere: addLinearObjective refuses to add
    // to one. A Hessian of dimension 5 with no entries would block it for nothing, so it is
    // cleared instead of kept.
    if (hessian.numNz() == 0) {
        hgUserLog(log, HgLogType::kInfo, "Hessian has dimension %d but no nonzeros, so is ignored\n", hessian.dim_);
        hessian.clear();
    } else {
        extendHessianDimension(num_col, hessian);
    }
}
}  // namespace

// The LP form, the array form and readModel all end here. The record is taken by value, so a
// caller that moves its model in gives up the arrays, and one that passes a copy keeps its own.
HgStatus Tarvos::passModel(HgModel model) {
    // A refused model is not kept in part: the object is left with an empty model.
    const HgStatus status = passModelChecked(std::move(model));
    // The error returns of passModelChecked all come after it has moved the new data into model_,
    // so one clear here covers each of them. The model held before the call is gone in that case
    // too.
    if (status == HgStatus::kError) clearModel();
    return status;
}

// Installs the model first and then checks and normalises it in place, so an error return leaves
// refused data in model_. Call it through passModel, which clears that up.
HgStatus Tarvos::passModelChecked(HgModel model) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    // Bit 0 of analysis_level asks for the report. It runs on the argument, so it sees the data as
    // passed, before any of the normalising below.
    if (options_.analysis_level & 1) analyseLpData(log, model.lp_);
    clearModel();
    model_.lp_ = std::move(model.lp_);
    model_.hessian_ = std::move(model.hessian_);
    HgLp& lp = model_.lp_;
    HgHessian& hessian = model_.hessian_;
    // The format matters only when there is a matrix to read. A value cast from an integer outside
    // the known formats is refused here without a log message.
    if (lp.num_col_ > 0 && lp.num_row_ > 0) {
        const MatrixFormat f = lp.a_matrix_.format_;
        if (f != MatrixFormat::kColwise && f != MatrixFormat::kRowwise && f != MatrixFormat::kRowwisePartitioned)
            return HgStatus::kError;
    } else {
        hgUserLog(log, HgLogType::kInfo,
                  "Model has either no columns or no rows, so ignoring user constraint matrix data and initialising "
                  "empty matrix\n");
        lp.a_matrix_.format_ = MatrixFormat::kColwise;
        // With 3 columns and no rows the starts become four zeros, an empty matrix that still has
        // one start per column and the end. The max keeps a negative column count from asking for
        // a huge vector; the dimension check below deals with the count itself.
        lp.a_matrix_.start_.assign(std::max(lp.num_col_, 0) + 1, 0);
        lp.a_matrix_.p_end_.clear();
        lp.a_matrix_.index_.clear();
        lp.a_matrix_.value_.clear();
    }
    // The matrix's own dimensions are overwritten from the LP, since a caller such as the array
    // form fills only the LP's counts. This has to precede the checks and the conversion to
    // column-wise storage.
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.num_row_ = lp.num_row_;
    lp.scale_.clear();
    // The sizes are checked before assessLp goes through the contents, because the contents can be
    // read only if the arrays are as long as the counts say.
    if (!assessLpDimensions("passModel", lp, log)) return HgStatus::kError;
    if (hessian.format_ != HessianFormat::kTriangular && hessian.format_ != HessianFormat::kSquare)
        return HgStatus::kError;
    HgStatus status = hgMergeCallStatus(log, assessLp(lp, options_), HgStatus::kOk, "assessLp");
    if (status == HgStatus::kError) return status;
    // From here on the stored model is column-wise, whichever way the caller passed it. The
    // conversion waits until assessLp has accepted the matrix.
    lp.a_matrix_.ensureColwise();
    status = hgMergeCallStatus(log, assessHessian(hessian, options_), status, "assessHessian");
    if (status == HgStatus::kError) return status;
    // Only an assessed Hessian gets here, so counting its entries and extending it to num_col work
    // on a consistent record.
    dropEmptyHessian(log, lp.num_col_, hessian);
    // Presolve results and solver data describe the previous model. They must go before the new
    // one can be solved, or a later run could start from data of other dimensions.
    clearPresolve();
    invalidateSolverData();
    status = hgMergeCallStatus(log, returnFromHg(HgStatus::kOk), status, "clearSolver");
    status = hgMergeCallStatus(log, optionChangeAction(), status, "optionChangeAction");
    return returnFromHg(status);
}

// The empty Hessian is passed along with the LP, so a Hessian held from an earlier model does not
// survive this call.
HgStatus Tarvos::passModel(HgLp lp) {
    HgModel model;
    model.lp_ = std::move(lp);
    model.hessian_.clear();
    return passModel(std::move(model));
}

// Copies the caller's arrays into a record and hands it to the record form. The errors found in
// this method return before that hand-over, so they leave the held model as it was, whereas an
// error from the record form leaves an empty model.
HgStatus Tarvos::passModel(int num_col, int num_row, int num_nz, int q_num_nz, int a_format, int q_format,
                           int sense, double offset, const double* col_cost, const double* col_lower,
                           const double* col_upper, const double* row_lower, const double* row_upper,
                           const int* a_start, const int* a_index, const double* a_value, const int* q_start,
                           const int* q_index, const double* q_value, const int* integrality) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    HgModel model;
    model.hessian_.clear();
    HgLp& lp = model.lp_;
    // The format is checked only when there are entries. With num_nz of 0 any format is accepted
    // and the empty matrix is stored column-wise.
    if (num_nz != 0 && a_format != static_cast<int>(MatrixFormat::kColwise) &&
        a_format != static_cast<int>(MatrixFormat::kRowwise)) {
        hgUserLog(log, HgLogType::kError, "Non-empty Constraint matrix has illegal format = %d\n", a_format);
        hgUserLog(log, HgLogType::kError, "Model has illegal constraint matrix format\n");
        return HgStatus::kError;
    }
    if (q_num_nz != 0 && q_format != static_cast<int>(HessianFormat::kTriangular)) {
        hgUserLog(log, HgLogType::kError, "Non-empty Hessian matrix has illegal format = %d\n", q_format);
        hgUserLog(log, HgLogType::kError, "Model has illegal Hessian matrix format\n");
        return HgStatus::kError;
    }
    // Negative counts would size vectors from garbage; the dimension check
    // of the HgModel form reports them.
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    // The column pointers are not read when num_col is 0 and may then be null. Otherwise each must
    // point to at least num_col values; the row pointers below follow the same rule with num_row.
    if (num_col > 0) {
        lp.col_cost_.assign(col_cost, col_cost + num_col);
        lp.col_lower_.assign(col_lower, col_lower + num_col);
        lp.col_upper_.assign(col_upper, col_upper + num_col);
    }
    if (num_row > 0) {
        lp.row_lower_.assign(row_lower, row_lower + num_row);
        lp.row_upper_.assign(row_upper, row_upper + num_row);
    }
    const bool rowwise = a_format == static_cast<int>(MatrixFormat::kRowwise) && num_nz > 0;
    // The number of vectors the starts run over: rows for a row-wise matrix, columns otherwise.
    const int num_vec = rowwise ? num_row : num_col;
    if (num_nz > 0) {
        if (num_vec > 0) lp.a_matrix_.start_.assign(a_start, a_start + num_vec);
        lp.a_matrix_.index_.assign(a_index, a_index + num_nz);
        lp.a_matrix_.value_.assign(a_value, a_value + num_nz);
    }
    lp.a_matrix_.start_.resize(std::max(num_vec, 0) + 1, 0);
    // The caller need supply only one start per vector; the closing entry comes from num_nz. With
    // 3 columns, starts 0, 2, 3 and num_nz 5, the stored starts are 0, 2, 3, 5.
    lp.a_matrix_.start_[std::max(num_vec, 0)] = std::max(num_nz, 0);
    lp.a_matrix_.format_ = rowwise ? MatrixFormat::kRowwise : MatrixFormat::kColwise;
    // Only -1 means maximise. Every other value, 0 included, is taken as minimise.
    lp.sense_ = sense == -1 ? ObjSense::kMaximize : ObjSense::kMinimize;
    lp.offset_ = offset;
    // A null integrality pointer leaves integrality_ empty, which is how a purely continuous model
    // is passed.
    if (num_col > 0 && integrality) {
        lp.integrality_.resize(num_col);
        for (int j = 0; j < num_col; ++j) {
            const int v = integrality[j];
            // The range is checked before the cast, so integrality_ receives no value outside 0 to
            // kSemiInteger. One bad entry refuses the whole model.
            if (v < 0 || v > static_cast<int>(HgVarType::kSemiInteger)) {
                hgDevLog(log, HgLogType::kError, "Model has illegal integer value of %d for integrality[%d]\n", v,
                         j);
                return HgStatus::kError;
            }
            lp.integrality_[j] = static_cast<HgVarType>(v);
        }
    }
    if (q_num_nz > 0) {
        HgHessian& hessian = model.hessian_;
        hessian.dim_ = num_col;
        hessian.format_ = HessianFormat::kTriangular;
        // As for the constraint matrix, q_start needs num_col entries and the closing one is
        // q_num_nz. The Hessian's dimension is not an argument: it is taken to be num_col.
        hessian.start_.assign(q_start, q_start + std::max(num_col, 0));
        hessian.start_.push_back(q_num_nz);
        hessian.index_.assign(q_index, q_index + q_num_nz);
        hessian.value_.assign(q_value, q_value + q_num_nz);
    }
    return passModel(std::move(model));
}

// Replaces the Hessian of the held model and leaves its LP in place. The new one is assessed
// inside model_, which is why the old one is kept aside until the last check has passed.
HgStatus Tarvos::passHessian(HgHessian hessian_in) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    HgHessian& hessian = model_.hessian_;
    // A refused Hessian must not stay in the model: later calls rely on the
    // model's Hessian being in normal form (a rejected one with indexes out
    // of range or a decreasing start corrupts memory in the solve). The
    // Hessian held before the call is put back.
    HgHessian previous = std::move(hessian);
    hessian = std::move(hessian_in);
    HgStatus status = hgMergeCallStatus(log, assessHessian(hessian, options_), HgStatus::kOk, "assessHessian");
    if (status == HgStatus::kError) {
        hessian = std::move(previous);
        return status;
    }
    dropEmptyHessian(log, model_.lp_.num_col_, hessian);
    const int scale = model_.lp_.user_cost_scale_;
    if (scale != 0 && hessian.dim_ > 0) {
        // Tested before any value is multiplied, so a scale that would push entries out of the
        // accepted range is refused as a whole and the previous Hessian returns.
        if (!hessianScaledValuesWithinLimits(hessian, scale, options_.small_matrix_value,
                                             options_.large_matrix_value)) {
            hgUserLog(log, HgLogType::kError, "User cost scaling yields zeroed or excessive Hessian values\n");
            hessian = std::move(previous);
            return HgStatus::kError;
        }
        // The factor is the power of two given by user_cost_scale_. With a scale of -3 it is
        // 0.125, so an entry of 4 is stored as 0.5. A power of two changes only the exponent, so
        // values in the normal range pick up no rounding error.
        const double f = std::ldexp(1.0, scale);
        for (int el = 0; el < hessian.numNz(); ++el) hessian.value_[el] *= f;
    }
    // The LP is unchanged, but its presolve results and solver data were made with the old Hessian
    // and no longer answer the new problem.
    clearPresolve();
    invalidateSolverData();
    status = hgMergeCallStatus(log, returnFromHg(HgStatus::kOk), status, "clearSolver");
    return returnFromHg(status);
}

// Array form of the call above. Its own checks run before the model is touched, so an error from
// them leaves the held Hessian in place. Passing num_nz of 0 with the right dimension removes the
// held Hessian, because the record form drops one without entries.
HgStatus Tarvos::passHessian(int dim, int num_nz, int format, const int* start, const int* index,
                             const double* value) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    HgHessian hessian;
    hessian.clear();
    if (num_nz != 0 && format != static_cast<int>(HessianFormat::kTriangular)) {
        hgUserLog(log, HgLogType::kError, "Non-empty Hessian matrix has illegal format = %d\n", format);
        hgUserLog(log, HgLogType::kError, "Model has illegal Hessian matrix format\n");
        return HgStatus::kError;
    }
    // The dimension must match the held LP exactly, so the model has to be passed first. The
    // mismatch is reported only through the return status.
    if (dim != model_.lp_.num_col_) return HgStatus::kError;
    hessian.dim_ = dim;
    hessian.format_ = HessianFormat::kTriangular;
    if (dim > 0) {
        hessian.start_.assign(start, start + dim);
        hessian.start_.push_back(num_nz);
    }
    if (num_nz > 0) {
        hessian.index_.assign(index, index + num_nz);
        hessian.value_.assign(value, value + num_nz);
    }
    return passHessian(std::move(hessian));
}

// Every check comes before the push at the end, so a refused objective leaves the list as it was.
// The objective is copied, and the caller's record may change afterwards.
HgStatus Tarvos::addLinearObjective(const HgLinearObjective& objective) {
    const HgLogOptions& log = options_.log_options;
    if (model_.hessian_.dim_ != 0) {
        hgUserLog(log, HgLogType::kError, "Cannot define additional linear objective for QP\n");
        return HgStatus::kError;
    }
    // There must be one coefficient per column of the model held now, so the model has to be
    // passed before its objectives.
    if (static_cast<int>(objective.coefficients.size()) != model_.lp_.num_col_) {
        hgUserLog(log, HgLogType::kError,
                  "Coefficient vector for linear objective %s has size %d != %d = lp.num_col_\n", "",
                  static_cast<int>(objective.coefficients.size()), model_.lp_.num_col_);
        return HgStatus::kError;
    }
    // An infinite weight, offset or coefficient makes the blended or lexicographic objective
    // infinite or NaN at every point.
    bool finite = std::isfinite(objective.weight) && std::isfinite(objective.offset);
    for (double c : objective.coefficients) finite = finite && std::isfinite(c);
    if (!finite) {
        hgUserLog(log, HgLogType::kError,
                  "Linear objective has a weight, offset or coefficient that is not finite\n");
        return HgStatus::kError;
    }
    // Blending adds the objectives up, so equal priorities do no harm there. Lexicographic solving
    // needs a strict order, and priorities must differ. The first objective has nothing to clash
    // with.
    if (!options_.blend_multi_objectives && !multi_linear_objective_.empty()) {
        bool repeated = false;
        for (std::size_t a = 0; a < multi_linear_objective_.size() && !repeated; ++a) {
            if (multi_linear_objective_[a].priority == objective.priority) repeated = true;
            // Held objectives are also compared with each other, since a pair may have been added
            // while blending was on. With held priorities 1 and 1 and blending switched off since,
            // adding one of priority 2 is refused.
            for (std::size_t b = a + 1; b < multi_linear_objective_.size(); ++b)
                if (multi_linear_objective_[a].priority == multi_linear_objective_[b].priority) repeated = true;
        }
        if (repeated) {
            hgUserLog(log, HgLogType::kError, "Repeated priorities for lexicographic optimization is illegal\n");
            return HgStatus::kError;
        }
    }
    multi_linear_objective_.push_back(objective);
    return HgStatus::kOk;
}

HgStatus Tarvos::clearLinearObjectives() {
    multi_linear_objective_.clear();
    return HgStatus::kOk;
}

namespace {
// Sets one name of a column or row; duplicates map to -1 in the name map.
HgStatus passName(const HgLogOptions& log, int index, int dimension, const std::string& name,
                  std::vector<std::string>& names, HgNameMap& map, bool column) {
    if (index < 0 || index >= dimension) {
        hgUserLog(log, HgLogType::kError,
                  column ? "Index %d for column name %s is outside the range [0, num_col = %d)\n"
                         : "Index %d for row name %s is outside the range [0, num_row = %d)\n",
                  index, name.c_str(), dimension);
        return HgStatus::kError;
    }
    if (name.empty()) {
        hgUserLog(log, HgLogType::kError, column ? "Cannot define empty column names\n" : "Cannot define empty row names\n");
        return HgStatus::kError;
    }
    // The vector may still be empty when the first name arrives. Growing it to the full dimension
    // gives the unnamed entries empty strings and makes names[index] valid.
    names.resize(dimension);
    const std::string old_name = names[index];
    names[index] = name;
    // The map holds every name or none: one not formed yet is formed from all
    // names now, and so is one whose entry for the replaced name marks a
    // repeat (the name may be unique now). Otherwise the replaced name leaves
    // and the new one enters, marked -1 when another column (row) holds it.
    if (map.empty()) {
        hgFormNameMap(names, map);
        return HgStatus::kOk;
    }
    if (!old_name.empty()) {
        auto old = map.find(old_name);
        // With names a, a, b the map holds a as -1. Renaming entry 1 to c leaves a at entry 0
        // only, but -1 does not tell which entry that is, so the map is rebuilt from the names.
        if (old != map.end() && old->second == -1) {
            hgFormNameMap(names, map);
            return HgStatus::kOk;
        }
        // The entry is erased only if it points to this index, so an entry that belongs to another
        // column or row stays.
        if (old != map.end() && old->second == index) map.erase(old);
    }
    auto inserted = map.emplace(name, index);
    // emplace leaves an existing entry alone. With a at 0 and b at 1, renaming entry 1 to a first
    // erases b, then finds a at 0, which is not 1, and marks it -1. A name already marked -1 stays
    // so.
    if (!inserted.second && inserted.first->second != index) inserted.first->second = -1;
    return HgStatus::kOk;
}

HgStatus indexOfName(const HgLogOptions& log, const std::string& name, const std::vector<std::string>& names,
                     HgNameMap& map, int& index, const char* method) {
    // A model without names gives an error with no message; the failures further down are logged.
    if (names.empty()) return HgStatus::kError;
    // The map is formed on the first lookup and again whenever it has been emptied, as
    // writeLocalModel does after its check for repeats.
    if (map.empty()) hgFormNameMap(names, map);
    const auto it = map.find(name);
    if (it == map.end()) {
        hgUserLog(log, HgLogType::kError, "%s: name %s is not found\n", method, name.c_str());
        return HgStatus::kError;
    }
    // A repeated name is refused rather than answered with one of its holders, since the caller
    // could not tell that there are others.
    if (it->second == -1) {
        hgUserLog(log, HgLogType::kError, "%s: name %s is duplicated\n", method, name.c_str());
        return HgStatus::kError;
    }
    // The output is written only on success, so after an error the caller's variable keeps its old
    // value.
    index = it->second;
    return HgStatus::kOk;
}
}  // namespace

// The LP is taken without const because a lookup may have to form the name map first.
HgStatus Tarvos::getColByName(const std::string& name, int& col) {
    HgLp& lp = model_.lp_;
    return indexOfName(options_.log_options, name, lp.col_names_, lp.col_name_map_, col, "Tarvos::getColByName");
}

HgStatus Tarvos::getRowByName(const std::string& name, int& row) {
    HgLp& lp = model_.lp_;
    return indexOfName(options_.log_options, name, lp.row_names_, lp.row_name_map_, row, "Tarvos::getRowByName");
}

// Only the names and their map change, so solver data, basis and solution are left alone.
HgStatus Tarvos::passColName(int col, const std::string& name) {
    HgLp& lp = model_.lp_;
    return passName(options_.log_options, col, lp.num_col_, name, lp.col_names_, lp.col_name_map_, true);
}

HgStatus Tarvos::passRowName(int row, const std::string& name) {
    HgLp& lp = model_.lp_;
    return passName(options_.log_options, row, lp.num_row_, name, lp.row_names_, lp.row_name_map_, false);
}

// Reads into a local record and installs it only after the reader has succeeded or warned. A
// missing or unparsable file therefore leaves the held model untouched, while a file that reads
// but fails the checks in passModel leaves an empty one.
HgStatus Tarvos::readModel(const std::string& filename) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    std::unique_ptr<Filereader> reader = Filereader::createForFile(log, filename);
    if (!reader) {
        hgUserLog(log, HgLogType::kError, "Model file %s not supported\n", filename.c_str());
        return HgStatus::kError;
    }
    HgModel model;
    model.hessian_.clear();
    const FilereaderRetcode code = reader->readModelFromFile(options_, filename, model);
    reader.reset();
    HgStatus status = HgStatus::kOk;
    if (code != FilereaderRetcode::kOk) {
        switch (code) {
            case FilereaderRetcode::kFileNotFound:
                hgUserLog(log, HgLogType::kError, "File %s not found\n", filename.c_str());
                break;
            case FilereaderRetcode::kParserError:
                hgUserLog(log, HgLogType::kError, "Parser error reading %s\n", filename.c_str());
                break;
            case FilereaderRetcode::kNotImplemented:
                hgUserLog(log, HgLogType::kError, "Parser not implemented for <%s>", filename.c_str());
                break;
            case FilereaderRetcode::kTimeout:
                hgUserLog(log, HgLogType::kError, "Parser reached timeout\n");
                break;
            // A warning from the reader also lands here without a message. It becomes a warning
            // status below, and the model is still passed on.
            default: break;
        }
        status = hgMergeCallStatus(log, code == FilereaderRetcode::kWarning ? HgStatus::kWarning : HgStatus::kError,
                                   HgStatus::kOk, "readModelFromFile");
        if (status == HgStatus::kError) return status;
    }
    // Set after reading, so the name drawn from the file name replaces one that the reader may
    // have stored.
    model.lp_.model_name_ = extractModelName(filename);
    status = hgMergeCallStatus(log, passModel(std::move(model)), status, "passModel");
    return returnFromHg(status);
}

HgStatus Tarvos::readBasis(const std::string& filename) {
    logHeader();
    const HgLogOptions& log = options_.log_options;
    // A file whose status part is "None" leaves the copy's statuses as they
    // are; they are installed when they form a basis of the model.
    HgBasis read_basis = basis_;
    // Reading goes into a copy, and anything but a clean kOk, a warning included, returns before
    // basis_ is touched.
    HgStatus status = hgMergeCallStatus(log, readBasisFile(log, read_basis, filename), HgStatus::kOk, "readBasis");
    if (status != HgStatus::kOk) return status;
    // A basis file can belong to another model, so the fit to the present dimensions is checked
    // before the statuses are installed.
    if (!basisFitsModel(read_basis, model_.lp_.num_col_, model_.lp_.num_row_)) {
        hgUserLog(log, HgLogType::kError, "readBasis: invalid basis\n");
        return HgStatus::kError;
    }
    basis_ = read_basis;
    basis_.valid = true;
    basis_.usable = true;
    // The simplex instance may still hold a basis of its own from an earlier solve, which no
    // longer agrees with the one just installed.
    ekk_instance_.invalidateBasisStatus();
    return HgStatus::kOk;
}

HgStatus Tarvos::writeModel(const std::string& filename) { return writeLocalModel(model_, filename); }

HgStatus Tarvos::writePresolvedModel(const std::string& filename) {
    return writeLocalModel(presolved_model_, filename);
}

// Checks the whole matrix before any output is made. The model is not const: its matrix is turned
// column-wise, the matrix dimensions are reset from the LP and both name maps may be emptied,
// while the problem it describes stays the same.
HgStatus Tarvos::writeLocalModel(HgModel& model, const std::string& filename) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model.lp_;
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.num_row_ = lp.num_row_;
    lp.a_matrix_.ensureColwise();
    if (!assessLpDimensions("writeLocalModel", lp, log)) return HgStatus::kError;
    if (model.hessian_.dim_ > 0 && assessHessianDimensions(options_, model.hessian_) == HgStatus::kError)
        return HgStatus::kError;
    const std::vector<int>& start = lp.a_matrix_.start_;
    // The entry count is the closing start, so the reference to the starts must be taken after the
    // conversion to column-wise storage.
    const int num_nz = start[lp.num_col_];
    if (start[0] != 0) {
        hgUserLog(log, HgLogType::kError, "Matrix start[0] = %d, not 0\n", start[0]);
        return HgStatus::kError;
    }
    // With 3 columns and starts 0, 4, 2, 5 the loop stops at i = 2, since 2 is below 4. The
    // closing start is not visited as it is num_nz itself; the second test below keeps the last
    // column from starting past it.
    for (int i = 1; i < lp.num_col_; ++i) {
        if (start[i] < start[i - 1]) {
            hgUserLog(log, HgLogType::kError, "Matrix start[%d] = %d > %d = start[%d]\n", i - 1, start[i - 1],
                      start[i], i);
            return HgStatus::kError;
        }
        if (start[i] > num_nz) {
            hgUserLog(log, HgLogType::kError, "Matrix start[%d] = %d > %d = number of nonzeros\n", i, start[i],
                      num_nz);
            return HgStatus::kError;
        }
    }
    for (int el = 0; el < num_nz; ++el) {
        const int index = lp.a_matrix_.index_[el];
        if (index < 0 || index >= lp.num_row_) {
            hgUserLog(log, HgLogType::kError, "Matrix index[%d] = %d is not in legal range of [0, %d)\n", el, index,
                      lp.num_row_);
            return HgStatus::kError;
        }
    }
    // Borrows the model's name map as a scratch set. It stops at the first repeat, which leaves
    // the map partly filled, so the map is emptied again: empty means not formed, and the next
    // lookup or renaming builds it in full.
    auto repeated = [](const std::vector<std::string>& names, HgNameMap& map) {
        map.clear();
        bool found = false;
        for (std::size_t k = 0; k < names.size() && !found; ++k)
            if (!map.emplace(names[k], static_cast<int>(k)).second) found = true;
        map.clear();
        return found;
    };
    if (repeated(lp.col_names_, lp.col_name_map_)) {
        hgUserLog(log, HgLogType::kError, "Model has repeated column names\n");
        return returnFromHg(HgStatus::kError);
    }
    if (repeated(lp.row_names_, lp.row_name_map_)) {
        hgUserLog(log, HgLogType::kError, "Model has repeated row names\n");
        return returnFromHg(HgStatus::kError);
    }
    // An empty file name sends the model to the log instead of a file, the Hessian column by
    // column after the LP.
    if (filename.empty()) {
        logLpReport(log, lp);
        const HgHessian& q = model.hessian_;
        if (q.dim_ > 0) {
            hgUserLog(log, HgLogType::kInfo, "Hessian Index              Value\n");
            for (int j = 0; j < q.dim_; ++j) {
                hgUserLog(log, HgLogType::kInfo, "    %8d Start   %10d\n", j, q.start_[j]);
                for (int el = q.start_[j]; el < q.start_[j + 1]; ++el)
                    hgUserLog(log, HgLogType::kInfo, "          %8d %12g\n", q.index_[el], q.value_[el]);
            }
            hgUserLog(log, HgLogType::kInfo, "             Start   %10d\n", q.numNz());
        }
        return returnFromHg(HgStatus::kOk);
    }
    std::unique_ptr<Filereader> writer = Filereader::createForFile(log, filename);
    if (!writer) {
        hgUserLog(log, HgLogType::kError, "Model file <%s> not supported\n", filename.c_str());
        return HgStatus::kError;
    }
    hgUserLog(log, HgLogType::kInfo, "Writing LP model to file: <%s>\n", filename.c_str());
    const HgStatus status =
        hgMergeCallStatus(log, writer->writeModelToFile(options_, filename, model), HgStatus::kOk, "writeModelToFile");
    return returnFromHg(status);
}

HgStatus Tarvos::writeBasis(const std::string& filename) {
    FILE* file = nullptr;
    int file_type = 1;
    HgStatus status = hgMergeCallStatus(options_.log_options, openWriteFile(filename, "writebasis", file, file_type),
                                        HgStatus::kOk, "openWriteFile");
    // Only an error stops here. A warning from opening the file is carried on into the returned
    // status.
    if (status == HgStatus::kError) return status;
    if (!filename.empty())
        hgUserLog(options_.log_options, HgLogType::kInfo, "Writing the basis to %s\n", filename.c_str());
    // Standard output is flushed but not closed, since the process goes on using it. That is why
    // this branch returns before closeWriteFile.
    if (file == stdout) {
        // Written straight to standard output, whatever the log options say.
        writeBasisFile(stdout, basis_);
        std::fflush(stdout);
        return status;
    }
    writeBasisFile(file, basis_);
    // The status so far goes into the closing call, whose result is what the caller receives.
    return closeWriteFile(file, status, filename);
}
