/*
 * Turns solver results into text: one function maps a status code to a short phrase, the others
 * print an Info record as labelled lines. WriteInfo is the driver; it passes integers directly to
 * the integer WriteInfoLine and doubles as already formatted text to the string one. Both
 * overloads put "info." before the bare field name and end the line. Nothing is kept between
 * calls, and the stream is handed back so that calls can be chained.
 */
#include "tarvos/ipm/ipk/ipk_records.h"

#include "tarvos/ipm/ipk/control.h"

namespace ipk {

// The codes jump from 10 to 1000, so they are matched by a switch instead of indexing a table.
// Input error codes such as 102 share no value with the cases and come out as "unknown".
std::string StatusText(int32_t code) {
  switch (code) {
    case IPK_STATUS_not_run: return "not run";
    case IPK_STATUS_optimal: return "optimal";
    case IPK_STATUS_imprecise: return "imprecise";
    case IPK_STATUS_primal_infeas: return "primal infeas";
    case IPK_STATUS_dual_infeas: return "dual infeas";
    case IPK_STATUS_time_limit: return "time limit";
    case IPK_STATUS_iter_limit: return "iter limit";
    case IPK_STATUS_no_progress: return "no progress";
    case IPK_STATUS_failed: return "failed";
    case IPK_STATUS_debug: return "debug";
    case IPK_STATUS_solved: return "solved";
    case IPK_STATUS_out_of_memory: return "out of memory";
    case IPK_STATUS_internal_error: return "internal error";
    case IPK_STATUS_stopped: return "stopped";
    case IPK_STATUS_no_model: return "no model";
    default: return "unknown";
  }
}

std::ostream& WriteInfoLine(std::ostream& os, const char* name, int32_t value) {
  os << FormatLabel(std::string("info.") + name) << value << '\n';
  return os;
}

std::ostream& WriteInfoLine(std::ostream& os, const char* name, const std::string& value) {
  os << FormatLabel(std::string("info.") + name) << value << '\n';
  return os;
}

std::ostream& WriteInfo(std::ostream& os, const Info& info) {
// Stringizing f gives the label and info.f the value, so a renamed member cannot keep an old
// label. The macros rely on the parameter names os and info.
#define IPK_INT(f) WriteInfoLine(os, #f, info.f)
#define IPK_SCI2(f) WriteInfoLine(os, #f, sci2(info.f))
#define IPK_SCI8(f) WriteInfoLine(os, #f, sci8(info.f))
#define IPK_FIX2(f) WriteInfoLine(os, #f, fix2(info.f))
  // Status fields are printed as raw numbers: an optimal run shows 1 here, not the phrase from
  // StatusText.
  IPK_INT(status); IPK_INT(status_ipm); IPK_INT(status_crossover); IPK_INT(errflag);
  IPK_INT(num_var); IPK_INT(num_constr); IPK_INT(num_entries);
  IPK_INT(num_rows_solver); IPK_INT(num_cols_solver); IPK_INT(num_entries_solver);
  IPK_INT(dualized); IPK_INT(dense_cols);
  IPK_INT(dependent_rows); IPK_INT(dependent_cols); IPK_INT(rows_inconsistent);
  IPK_INT(cols_inconsistent); IPK_INT(primal_dropped); IPK_INT(dual_dropped);
  IPK_SCI2(abs_presidual); IPK_SCI2(abs_dresidual); IPK_SCI2(rel_presidual);
  IPK_SCI2(rel_dresidual); IPK_SCI8(pobjval); IPK_SCI8(dobjval); IPK_SCI2(rel_objgap);
  IPK_SCI2(complementarity); IPK_SCI2(normx); IPK_SCI2(normy); IPK_SCI2(normz);
  IPK_SCI8(objval); IPK_SCI2(primal_infeas); IPK_SCI2(dual_infeas);
  IPK_INT(iter); IPK_INT(kktiter1); IPK_INT(kktiter2); IPK_INT(basis_repairs);
  IPK_INT(updates_start); IPK_INT(updates_ipm); IPK_INT(updates_crossover);
  IPK_FIX2(time_total); IPK_FIX2(time_ipm1); IPK_FIX2(time_ipm2);
  IPK_FIX2(time_starting_basis); IPK_FIX2(time_crossover); IPK_FIX2(time_kkt_factorize);
  IPK_FIX2(time_kkt_solve); IPK_FIX2(time_maxvol); IPK_FIX2(time_cr1);
  IPK_FIX2(time_cr1_AAt); IPK_FIX2(time_cr1_pre); IPK_FIX2(time_cr2); IPK_FIX2(time_cr2_NNt);
  IPK_FIX2(time_cr2_B); IPK_FIX2(time_cr2_Bt); IPK_FIX2(ftran_sparse); IPK_FIX2(btran_sparse);
  IPK_FIX2(time_ftran); IPK_FIX2(time_btran); IPK_FIX2(time_lu_invert);
  IPK_FIX2(time_lu_update); IPK_FIX2(mean_fill); IPK_FIX2(max_fill);
  IPK_FIX2(time_symb_invert);
  IPK_INT(maxvol_updates); IPK_INT(maxvol_skipped); IPK_INT(maxvol_passes); IPK_INT(tbl_nnz);
  IPK_SCI2(tbl_max); IPK_SCI2(frobnorm_squared); IPK_SCI2(lambdamax); IPK_SCI2(volume_increase);
#undef IPK_INT
#undef IPK_SCI2
#undef IPK_SCI8
#undef IPK_FIX2
  return os;
}

}  // namespace ipk
