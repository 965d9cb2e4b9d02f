// Settings and results of the interior-point solver: the parameter record
// copied into ipk::Control, the info record the solver fills, the status
// and input error codes and the "info." report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace ipk {

// The fixed int32_t type lets these values be stored in the status fields of Info without a cast.
// Zero must stay "not run", because that is what a fresh Info holds.
enum : int32_t {
  IPK_STATUS_not_run = 0,
  IPK_STATUS_optimal = 1,
  IPK_STATUS_imprecise = 2,
  // StalledStatus in ipm.cpp swaps this code with the dual one when the model was dualized, so the
  // verdict refers to the model before dualization.
  IPK_STATUS_primal_infeas = 3,
  IPK_STATUS_dual_infeas = 4,
  IPK_STATUS_user_interrupt = 5,
  IPK_STATUS_time_limit = 6,
  IPK_STATUS_iter_limit = 7,
  IPK_STATUS_no_progress = 8,
  IPK_STATUS_failed = 9,
  IPK_STATUS_debug = 10,
  IPK_STATUS_solved = 1000,
  IPK_STATUS_out_of_memory = 1003,
  IPK_STATUS_internal_error = 1004,
  IPK_STATUS_stopped = 1005,
  IPK_STATUS_no_model = 1006,
};

// These codes travel in Info::errflag, apart from the statuses. IPM::Run turns 998 and 999 into
// the user interrupt and time limit statuses and resets errflag to 0; another nonzero value stays
// set and gives the failed status.
enum : int32_t {
  IPK_ERROR_argument_null = 102,
  IPK_ERROR_invalid_dimension = 103,
  IPK_ERROR_invalid_matrix = 104,
  IPK_ERROR_invalid_vector = 105,
  IPK_ERROR_user_interrupt = 998,
  IPK_ERROR_time_limit = 999,
};

struct Parameters {
  int32_t print_output = 1;
  // Copying the record copies this address only, so the characters must outlive each copy that
  // still reads them.
  const char* log_file_name = nullptr;
  double log_interval = 5.0;
  double time_limit = -1.0;
  unsigned char solver_analysis = 0;
  int32_t dualize_choice = -1;
  int32_t scale_choice = 1;
  int32_t ipm_iteration_limit = 300;
  double ipm_feasibility_tolerance = 1e-6;
  double ipm_optimality_tolerance = 1e-8;
  double primal_drop_tolerance = 1e-9;
  double dual_drop_tolerance = 1e-9;
  // Scaled by the square root of mu in SolveNewtonSystem, so linear solves get tighter as the
  // iterate converges: mu = 1e-4 gives 0.01 * 0.3 = 0.003.
  double kkt_tolerance = 0.3;
  int32_t crash_basis_choice = 1;
  double dependency_tolerance = 1e-6;
  double volume_tolerance = 2.0;
  int32_t slice_rows = 10000;
  int32_t max_skipped_updates = 10;
  int32_t lu_kernel_choice = 0;
  double lu_pivot_tolerance = 0.0625;
  int32_t crossover_choice = 1;
  double start_crossover_tolerance = 1e-8;
  double crossover_primal_tolerance = 1e-7;
  double crossover_dual_tolerance = 1e-7;
  int32_t ipk_debug_level = 0;
  int32_t switch_iteration = -1;
  int32_t stop_after_switch = 0;
  int32_t update_rule = 1;
  int32_t pass_limit = -1;
  // Nonzero makes IPM::Run go on to Centring, but only after an optimal end and while
  // Info::centring_attempted is still 0.
  int32_t run_centring = 0;
  int32_t max_centring_steps = 5;
  double centring_ratio_tolerance = 100.0;
  double centring_ratio_shrink = 1.5;
  // Factor MakeStep applies to both step lengths when centring: a step of 0.8 becomes 0.4. Other
  // steps are capped at 0.999999 instead.
  double centring_step_scale = 0.5;
  int32_t bad_product_limit = 3;
  unsigned char engine_log = 0;
  // left unset by the engine's crossover entry; 0 until an entry sets it
  unsigned char timeless_log = 0;
  // Untyped so that this header needs no engine type; a reader has to cast it back.
  const void* log_options = nullptr;  // the engine's HgLogOptions
};

// Counters and times are added to in place, so a separate solve needs a fresh record.
struct Info {
  int32_t status = 0, status_ipm = 0, status_crossover = 0, errflag = 0;
  int32_t num_var = 0, num_constr = 0, num_entries = 0;
  int32_t num_rows_solver = 0, num_cols_solver = 0, num_entries_solver = 0;
  int32_t dualized = 0, dense_cols = 0;
  int32_t centring_attempted = 0, centring_reached = 0;
  int32_t dependent_rows = 0, dependent_cols = 0, rows_inconsistent = 0, cols_inconsistent = 0;
  int32_t primal_dropped = 0, dual_dropped = 0;
  double abs_presidual = 0, abs_dresidual = 0, rel_presidual = 0, rel_dresidual = 0;
  double pobjval = 0, dobjval = 0, rel_objgap = 0, complementarity = 0;
  double normx = 0, normy = 0, normz = 0;
  double objval = 0, primal_infeas = 0, dual_infeas = 0;
  // IPM::Run does not reset iter before testing it against the iteration limit, so a second run on
  // the same record continues the count.
  int32_t iter = 0, kktiter1 = 0, kktiter2 = 0, basis_repairs = 0;
  int32_t updates_start = 0, updates_ipm = 0, updates_crossover = 0;
  double time_total = 0, time_ipm1 = 0, time_ipm2 = 0, time_starting_basis = 0;
  double time_crossover = 0, time_kkt_factorize = 0, time_kkt_solve = 0, time_maxvol = 0;
  double time_cr1 = 0, time_cr1_AAt = 0, time_cr1_pre = 0;
  double time_cr2 = 0, time_cr2_NNt = 0, time_cr2_B = 0, time_cr2_Bt = 0;
  double ftran_sparse = 0, btran_sparse = 0, time_ftran = 0, time_btran = 0;
  double time_lu_invert = 0, time_lu_update = 0, mean_fill = 0, max_fill = 0;
  double time_symb_invert = 0;
  int32_t maxvol_updates = 0, maxvol_skipped = 0, maxvol_passes = 0, tbl_nnz = 0;
  double tbl_max = 0, frobnorm_squared = 0, lambdamax = 0, volume_increase = 0;
};

std::string StatusText(int32_t code);
// A double passed unformatted would select this overload and lose its fraction, 0.75 printing as
// 0; format it to text first.
std::ostream& WriteInfoLine(std::ostream& os, const char* name, int32_t value);
std::ostream& WriteInfoLine(std::ostream& os, const char* name, const std::string& value);
std::ostream& WriteInfo(std::ostream& os, const Info& info);

}  // namespace ipk
