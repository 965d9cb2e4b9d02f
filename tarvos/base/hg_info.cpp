/*
 * Keeps the results of a run as plain fields plus a table of records, each holding a name, a
 * description, a type and a pointer to one field of the same object. initRecords builds the table;
 * the getInfoValue overloads look a value up by name, the writers walk the table to print it, and
 * debugNoInfo compares two tables entry by entry. Because the records point into their own object,
 * copying transfers the field values and never the table. A record's type tag selects the
 * static_cast to its concrete class, so tag and class must agree.
 */
#include "tarvos/base/hg_info.h"

#include <cmath>
#include <limits>

#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_text.h"

// Puts the fields into their no-result state: -1 for counts, 0 for statuses, the objective and the
// dual bound, infinity for the gap and the violations. debugNoInfo takes its reference from these
// values, so a change here also changes what that check accepts.
void HgInfoStruct::invalidate() {
    const double inf = std::numeric_limits<double>::infinity();
    valid = false;
    mip_node_count = -1;
    simplex_iteration_count = -1;
    ipm_iteration_count = -1;
    crossover_iteration_count = -1;
    pdhg_iteration_count = -1;
    qp_iteration_count = -1;
    primal_solution_status = 0;
    dual_solution_status = 0;
    basis_validity = 0;
    objective_function_value = 0;
    mip_dual_bound = 0;
    mip_gap = inf;
    max_integrality_violation = inf;
    num_primal_infeasibilities = -1;
    max_primal_infeasibility = inf;
    sum_primal_infeasibilities = inf;
    num_dual_infeasibilities = -1;
    max_dual_infeasibility = inf;
    sum_dual_infeasibilities = inf;
    max_complementarity_violation = inf;
    sum_complementarity_violations = inf;
    primal_dual_integral = -inf;
}

HgInfo::HgInfo() { initRecords(); }

HgInfo::HgInfo(const HgInfo& info) : HgInfoStruct(info) {
    // initRecords passes field addresses and defaults to the record constructors. Saving the
    // values first and restoring them afterwards gives the copy the source's values whatever those
    // constructors write.
    HgInfoStruct saved(info);
    initRecords();
    HgInfoStruct::operator=(saved);
}

HgInfo& HgInfo::operator=(const HgInfo& info) {
    // The table stays as it was built: its pointers lead to this object's fields, while the
    // source's pointers would lead into the other object and dangle once that is gone.
    if (this != &info) HgInfoStruct::operator=(info);
    return *this;
}

HgInfo::~HgInfo() { deleteRecords(); }

void HgInfo::deleteRecords() {
    // The table owns its records through raw pointers. Clearing it after the deletes leaves a
    // second call nothing to delete.
    for (InfoRecord* r : records) delete r;
    records.clear();
}

// The order here is the order of the written output. A new field needs an entry to be found by
// name, written to a file or compared by debugNoInfo.
void HgInfo::initRecords() {
    const bool a = false;
    auto addInt = [&](const char* n, const char* d, int* v, int dv) { records.push_back(new InfoRecordInt(n, d, a, v, dv)); };
    auto addDouble = [&](const char* n, const char* d, double* v, double dv) {
        records.push_back(new InfoRecordDouble(n, d, a, v, dv));
    };
    records.reserve(22);
    addInt("simplex_iteration_count", "Iteration count for simplex solver", &simplex_iteration_count, 0);
    addInt("ipm_iteration_count", "Iteration count for IPM solver", &ipm_iteration_count, 0);
    addInt("crossover_iteration_count", "Iteration count for crossover", &crossover_iteration_count, 0);
    addInt("pdhg_iteration_count", "Iteration count for PDHG solver", &pdhg_iteration_count, 0);
    addInt("qp_iteration_count", "Iteration count for QP solver", &qp_iteration_count, 0);
    addInt("primal_solution_status",
           "Model primal solution status: 0 => No solution; 1 => Infeasible point; 2 => Feasible point",
           &primal_solution_status, 0);
    addInt("dual_solution_status",
           "Model dual solution status: 0 => No solution; 1 => Infeasible point; 2 => Feasible point",
           &dual_solution_status, 0);
    addInt("basis_validity", "Model basis validity: 0 => Invalid; 1 => Valid", &basis_validity, 0);
    addDouble("objective_function_value", "Objective function value", &objective_function_value, 0.0);
    // Pushed directly because addInt takes an int pointer and a default value, while this field is
    // 64 bits wide and its record gets no default here.
    records.push_back(new InfoRecordInt64("mip_node_count", "MIP solver node count", a, &mip_node_count));
    addDouble("mip_dual_bound", "MIP solver dual bound", &mip_dual_bound, 0.0);
    addDouble("mip_gap", "MIP solver gap (%)", &mip_gap, 0.0);
    addDouble("max_integrality_violation", "Max integrality violation", &max_integrality_violation, 0.0);
    addInt("num_primal_infeasibilities", "Number of primal infeasibilities", &num_primal_infeasibilities, -1);
    addDouble("max_primal_infeasibility", "Maximum primal infeasibility", &max_primal_infeasibility, 0.0);
    addDouble("sum_primal_infeasibilities", "Sum of primal infeasibilities", &sum_primal_infeasibilities, 0.0);
    addInt("num_dual_infeasibilities", "Number of dual infeasibilities", &num_dual_infeasibilities, -1);
    addDouble("max_dual_infeasibility", "Maximum dual infeasibility", &max_dual_infeasibility, 0.0);
    addDouble("sum_dual_infeasibilities", "Sum of dual infeasibilities", &sum_dual_infeasibilities, 0.0);
    addDouble("max_complementarity_violation", "Max complementarity violation", &max_complementarity_violation, 0.0);
    addDouble("sum_complementarity_violations", "Sum of complementarity violations", &sum_complementarity_violations,
              0.0);
    addDouble("primal_dual_integral", "Primal-dual integral", &primal_dual_integral, 0.0);
}

namespace {

const char* infoTypeText(HgInfoType type) {
    if (type == HgInfoType::kInt64) return "int64_t";
    if (type == HgInfoType::kInt) return "HgInt";
    return "double";
}

// Index of the name, or -1 after the unknown-name message.
int findInfo(const HgLogOptions& log_options, const std::string& name, const InfoRecords& records) {
    // The comparison is exact and case-sensitive, and the first match wins.
    for (int i = 0; i < static_cast<int>(records.size()); ++i)
        if (records[i]->name == name) return i;
    hgUserLog(log_options, HgLogType::kError, "getInfoIndex: Info \"%s\" is unknown\n", name.c_str());
    return -1;
}

}  // namespace

// The type of value picks the overload, and all three return the same codes: 0 for success, 1 for
// an unknown name, 2 for a type mismatch, 3 for info that is not valid. value is written only on
// 0. Nothing is converted: asking for simplex_iteration_count, an int entry, with an int64_t
// returns 2 although the number would fit.
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 std::int64_t& value) {
    int i = findInfo(log_options, name, records);
    if (i < 0) return 1;
    // Validity is tested before the type, so a wrong type on invalid info returns 3 and logs
    // nothing.
    if (!valid) return 3;
    if (records[i]->type != HgInfoType::kInt64) {
        hgUserLog(log_options, HgLogType::kError, "getInfoValue: Info \"%s\" requires value of type %s, not int64_t\n",
                  name.c_str(), infoTypeText(records[i]->type));
        return 2;
    }
    // static_cast does no check at run time; the type test above is what makes it correct.
    value = *static_cast<InfoRecordInt64*>(records[i])->value;
    return 0;
}

// Accepts int entries such as basis_validity. mip_node_count returns 2 here, so a 64-bit count is
// not silently narrowed.
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 int& value) {
    int i = findInfo(log_options, name, records);
    if (i < 0) return 1;
    if (!valid) return 3;
    if (records[i]->type != HgInfoType::kInt) {
        hgUserLog(log_options, HgLogType::kError, "getInfoValue: Info \"%s\" requires value of type %s, not %s\n",
                  name.c_str(), infoTypeText(records[i]->type), "HgInt");
        return 2;
    }
    value = *static_cast<InfoRecordInt*>(records[i])->value;
    return 0;
}

// Integer entries are not widened either: num_dual_infeasibilities asked for as a double returns
// 2.
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 double& value) {
    int i = findInfo(log_options, name, records);
    if (i < 0) return 1;
    if (!valid) return 3;
    if (records[i]->type != HgInfoType::kDouble) {
        hgUserLog(log_options, HgLogType::kError, "getInfoValue: Info \"%s\" requires value of type %s, not double\n",
                  name.c_str(), infoTypeText(records[i]->type));
        return 2;
    }
    value = *static_cast<InfoRecordDouble*>(records[i])->value;
    return 0;
}

using tarvo::text::fprint;

bool writeInfoRecord(FILE* file, const InfoRecordInt64& record, int file_type) {
    if (file_type == 1)
        return fprint(file, "\n# %s\n# [type: int64_t]\n%s = %lld\n", record.description.c_str(), record.name.c_str(),
                      static_cast<long long>(*record.value));
    // This layout describes the entry without its value, which is why writeInfoToFile allows it
    // for info that is not valid.
    if (file_type == 4)
        return fprint(file, "## %s\n- %s\n- Type: long integer\n", hgEscapeUnderscores(record.name).c_str(),
                      hgEscapeUnderscores(record.description).c_str());
    // Names are padded to 30 columns so that the equals signs line up: mip_node_count has 14
    // characters and gets 16 spaces. The longest name in the table,
    // sum_complementarity_violations, fills the 30 exactly.
    return fprint(file, "%-30s = %lld\n", record.name.c_str(), static_cast<long long>(*record.value));
}

// Same three layouts as for the 64-bit record; the type line uses the word HgInt, as the mismatch
// messages do.
bool writeInfoRecord(FILE* file, const InfoRecordInt& record, int file_type) {
    if (file_type == 1)
        return fprint(file, "\n# %s\n# [type: HgInt]\n%s = %d\n", record.description.c_str(), record.name.c_str(),
                      *record.value);
    if (file_type == 4)
        return fprint(file, "## %s\n- %s\n- Type: integer\n", hgEscapeUnderscores(record.name).c_str(),
                      hgEscapeUnderscores(record.description).c_str());
    return fprint(file, "%-30s = %d\n", record.name.c_str(), *record.value);
}

bool writeInfoRecord(FILE* file, const InfoRecordDouble& record, int file_type) {
    // Values are written in their shortest exact form so that they read back unchanged.
    std::string value = tarvo::text::roundTrip(*record.value);
    if (file_type == 1)
        return fprint(file, "\n# %s\n# [type: double]\n%s = %s\n", record.description.c_str(), record.name.c_str(),
                      value.c_str());
    if (file_type == 4)
        return fprint(file, "## %s\n- %s\n- Type: double\n", hgEscapeUnderscores(record.name).c_str(),
                      hgEscapeUnderscores(record.description).c_str());
    return fprint(file, "%-30s = %s\n", record.name.c_str(), value.c_str());
}

// Writes the records in table order to a stream that stays open for the caller. Returns kWarning
// with nothing written when the info is not valid and the layout would print values, and kError
// when a write or the flush failed.
HgStatus writeInfoToFile(FILE* file, bool valid, const InfoRecords& records, int file_type) {
    if (file_type != 4 && !valid) return HgStatus::kWarning;
    // In the loop the write call stands to the left of && ok, so it runs even after an earlier
    // failure. With the operands swapped, the first failure would skip all remaining records.
    bool ok = true;
    for (const InfoRecord* r : records) {
        if (r->type == HgInfoType::kInt64)
            ok = writeInfoRecord(file, *static_cast<const InfoRecordInt64*>(r), file_type) && ok;
        else if (r->type == HgInfoType::kInt)
            ok = writeInfoRecord(file, *static_cast<const InfoRecordInt*>(r), file_type) && ok;
        else
            ok = writeInfoRecord(file, *static_cast<const InfoRecordDouble*>(r), file_type) && ok;
    }
    // fflush with a null pointer would flush every open output stream, hence the test. Flushing
    // here brings out errors of buffered writes while the status can still report them.
    if (file && std::fflush(file) != 0) ok = false;
    return ok ? HgStatus::kOk : HgStatus::kError;
}

HgStatus writeInfoToFile(const std::string& filename, const HgLogOptions& log_options, bool valid,
                         const InfoRecords& records, int file_type) {
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(log_options, HgLogType::kError, "writeInfoToFile: Cannot open file \"%s\"\n", filename.c_str());
        return HgStatus::kError;
    }
    HgStatus status = writeInfoToFile(file, valid, records, file_type);
    // The file is closed before the status is examined, so the handle is released on every path. A
    // failed close counts as a write error, since buffered data may be lost there; kWarning is
    // passed on without a message.
    bool closed = std::fclose(file) == 0;
    if (status == HgStatus::kError || !closed) {
        hgUserLog(log_options, HgLogType::kError, "writeInfoToFile: Cannot write file \"%s\"\n", filename.c_str());
        return HgStatus::kError;
    }
    return status;
}

// Checks that the info agrees with the solution and the model status. Returns -1 when debugging is
// off, 6 at the first contradiction, and 0 when none is found or the status is not one that is
// checked.
int debugCheckInfo(const HgOptions& options, const HgSolution& solution, const HgInfo& info,
                   HgModelStatus model_status) {
    if (options.debug_level < 1) return -1;
    int ms = static_cast<int>(model_status);
    // Statuses 0 to 6 and 18 require the info to be in its invalidated state. Those from 7 to 16
    // go on to the checks below, and the rest, such as 17, pass unchecked.
    if ((ms >= 0 && ms <= 6) || ms == 18) return debugNoInfo(info);
    if (ms < 7 || ms > 16) return 0;
    const HgLogOptions& log = options.log_options;
    if (solution.value_valid) {
        // With primal values the count must be known, and it fixes the status: 3 infeasibilities
        // require status 1, and 0 require status 2. Without primal values the status must be 0.
        if (info.num_primal_infeasibilities < 0) {
            hgDevLog(log, HgLogType::kError, "Have primal solution but num_primal_infeasibilities = %d\n",
                     info.num_primal_infeasibilities);
            return 6;
        }
        if (info.num_primal_infeasibilities > 0 && info.primal_solution_status != 1) {
            hgDevLog(log, HgLogType::kError, "Have primal solution and infeasibilities but primal status = %d\n",
                     info.primal_solution_status);
            return 6;
        }
        if (info.num_primal_infeasibilities == 0 && info.primal_solution_status != 2) {
            hgDevLog(log, HgLogType::kError, "Have primal solution and no infeasibilities but primal status = %d\n",
                     info.primal_solution_status);
            return 6;
        }
    } else if (info.primal_solution_status != 0) {
        hgDevLog(log, HgLogType::kError, "Have no primal solution but primal status = %d\n",
                 info.primal_solution_status);
        return 6;
    }
    // The dual side follows the same rules on its own flag, so a run with primal values only needs
    // dual_solution_status 0 to pass.
    if (solution.dual_valid) {
        if (info.num_dual_infeasibilities < 0) {
            hgDevLog(log, HgLogType::kError, "Have dual solution but num_dual_infeasibilities = %d\n",
                     info.num_dual_infeasibilities);
            return 6;
        }
        if (info.num_dual_infeasibilities > 0 && info.dual_solution_status != 1) {
            hgDevLog(log, HgLogType::kError, "Have dual solution and infeasibilities but dual status = %d\n",
                     info.dual_solution_status);
            return 6;
        }
        if (info.num_dual_infeasibilities == 0 && info.dual_solution_status != 2) {
            hgDevLog(log, HgLogType::kError, "Have dual solution and no infeasibilities but dual status = %d\n",
                     info.dual_solution_status);
            return 6;
        }
    } else if (info.dual_solution_status != 0) {
        hgDevLog(log, HgLogType::kError, "Have no dual solution but dual status = %d\n", info.dual_solution_status);
        return 6;
    }
    return 0;
}

// Compares the info with a freshly invalidated one and returns 0 when they are equal, otherwise 6.
// A simplex_iteration_count of 0 already counts as a difference, because the reference holds -1.
int debugNoInfo(const HgInfo& info) {
    HgInfo no_info;
    no_info.invalidate();
    bool error_found = false;
    // Both tables come from initRecords, so index i stands for the same field in each.
    for (std::size_t i = 0; i < info.records.size() && i < no_info.records.size(); ++i) {
        const InfoRecord* r = info.records[i];
        const InfoRecord* n = no_info.records[i];
        if (r->type == HgInfoType::kInt64) {
            error_found |= *static_cast<const InfoRecordInt64*>(r)->value != *static_cast<const InfoRecordInt64*>(n)->value;
        } else if (r->type == HgInfoType::kInt) {
            error_found |= *static_cast<const InfoRecordInt*>(r)->value != *static_cast<const InfoRecordInt*>(n)->value;
        } else {
            double v = *static_cast<const InfoRecordDouble*>(r)->value;
            double w = *static_cast<const InfoRecordDouble*>(n)->value;
            // A NaN has its own branch so that its index is printed. Infinities need none: they
            // compare equal to themselves, so the untouched violation fields pass the test below.
            if (std::isnan(v)) {
                fprint(stdout, "debugNoInfo: Index %d has %g != %g \n", static_cast<int>(i), v, v);
                error_found = true;
            } else if (v != w) {
                error_found = true;
            }
        }
    }
    // valid has no record in the table, so the loop does not cover it.
    error_found |= no_info.valid != info.valid;
    return error_found ? 6 : 0;
}
