/*
 * Defines the option values and the typed records that describe them. A record's constructor
 * stores the default through its value pointer, so building the table also initialises the options
 * it covers. From then on a change through a record and a change to the plain member are the same
 * change, as both reach one variable. HgOptions has its own copy operations because those pointers
 * must stay tied to the object that holds the table.
 */
#pragma once
// The engine's option set.
//
// HgOptionsStruct holds one plain member per option; HgOptions adds the table
// of 128 typed records (key, description, advanced flag, default, bounds and a
// pointer to the member). Everything that handles options by key goes through
// the table (hg_option_access.h).
#include <limits>
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"

inline constexpr double kHgInf = std::numeric_limits<double>::infinity();
// The largest int plays the part of infinity for integers, but it is finite: adding 1 overflows,
// so compare with it before doing arithmetic.
inline constexpr int kHgIInf = std::numeric_limits<int>::max();

// Stored in the record so that code holding an OptionRecord pointer can tell which derived type to
// cast it to.
enum class HgOptionType : int { kBool = 0, kInt = 1, kDouble = 2, kString = 3 };

class OptionRecord {
public:
    HgOptionType type;
    std::string name;
    std::string description;
    bool advanced;

    OptionRecord(HgOptionType t, std::string n, std::string d, bool a)
        : type(t), name(std::move(n)), description(std::move(d)), advanced(a) {}
    // HgOptions deletes its records through OptionRecord pointers, so this has to be virtual for
    // the derived parts to be destroyed.
    virtual ~OptionRecord() = default;
};

class OptionRecordBool : public OptionRecord {
public:
    // Not owned: it points to the variable that holds the option, which must outlive any use of
    // the record.
    bool* value;
    bool default_value;
    // Writes the default through v at once, so v must point to a live bool, and whatever it held
    // before is lost.
    OptionRecordBool(std::string n, std::string d, bool a, bool* v, bool dv)
        : OptionRecord(HgOptionType::kBool, std::move(n), std::move(d), a), value(v), default_value(dv) {
        *value = default_value;
    }
    ~OptionRecordBool() override = default;
};

class OptionRecordInt : public OptionRecord {
public:
    int* value;
    int lower_bound;
    int default_value;
    int upper_bound;
    // Bounds and default come in the order lower, default, upper: 0, 4, 8 sets the variable to 4.
    // All three are ints, so a swapped pair still compiles.
    OptionRecordInt(std::string n, std::string d, bool a, int* v, int lb, int dv, int ub)
        : OptionRecord(HgOptionType::kInt, std::move(n), std::move(d), a),
          value(v), lower_bound(lb), default_value(dv), upper_bound(ub) {
        *value = default_value;
    }
    ~OptionRecordInt() override = default;
};

class OptionRecordDouble : public OptionRecord {
public:
    double* value;
    double lower_bound;
    double upper_bound;
    double default_value;
    // The arguments run lower, default, upper, although the members are declared lower, upper,
    // default. Follow the argument order when adding a record.
    OptionRecordDouble(std::string n, std::string d, bool a, double* v, double lb, double dv, double ub)
        : OptionRecord(HgOptionType::kDouble, std::move(n), std::move(d), a),
          value(v), lower_bound(lb), upper_bound(ub), default_value(dv) {
        *value = default_value;
    }
    ~OptionRecordDouble() override = default;
};

class OptionRecordString : public OptionRecord {
public:
    std::string* value;
    std::string default_value;
    // dv is moved into default_value, so the assignment in the body reads default_value; dv no
    // longer holds a known text by then.
    OptionRecordString(std::string n, std::string d, bool a, std::string* v, std::string dv)
        : OptionRecord(HgOptionType::kString, std::move(n), std::move(d), a), value(v), default_value(std::move(dv)) {
        *value = default_value;
    }
    ~OptionRecordString() override = default;
};

// Kept apart from the table so that the defaulted assignment copies values and no record pointers.
// The initialisers serve a bare struct; where a record covers a member, building the table
// replaces them with the record's default.
struct HgOptionsStruct {
    std::string presolve;
    std::string solver;
    std::string parallel;
    std::string run_crossover;
    double time_limit = 0;
    std::string solution_file;
    std::string write_model_file;
    int random_seed = 0;
    std::string ranging;
    double infinite_cost = 0;
    double infinite_bound = 0;
    double small_matrix_value = 0;
    double large_matrix_value = 0;
    double primal_feasibility_tolerance = 0;
    double dual_feasibility_tolerance = 0;
    double ipm_optimality_tolerance = 0;
    double primal_residual_tolerance = 0;
    double dual_residual_tolerance = 0;
    double objective_bound = 0;
    double objective_target = 0;
    int threads = 0;
    int user_bound_scale = 0;
    int user_cost_scale = 0;
    int debug_level = 0;
    int analysis_level = 0;
    int simplex_strategy = 0;
    int simplex_scale_strategy = 0;
    int simplex_crash_strategy = 0;
    int simplex_dual_edge_weight_strategy = 0;
    int simplex_primal_edge_weight_strategy = 0;
    int simplex_iteration_limit = 0;
    int simplex_update_limit = 0;
    int simplex_min_concurrency = 0;
    int simplex_max_concurrency = 0;
    std::string log_file;
    bool write_model_to_file = false;
    bool write_presolved_model_to_file = false;
    bool write_solution_to_file = false;
    int write_solution_style = 0;
    int glpsol_cost_row_location = 0;
    std::string write_presolved_model_file;
    // HgOptions stores the address of this member in log_options, as it does for log_to_console
    // and log_dev_level, so readers of log_options see a change here at once.
    bool output_flag = true;
    bool log_to_console = true;
    bool timeless_log = false;
    int ipm_iteration_limit = 0;
    bool pdhg_native_termination = false;
    bool pdhg_scaling = false;
    int pdhg_iteration_limit = 0;
    int pdhg_e_restart_method = 0;
    double pdhg_d_gap_tol = 0;
    int qp_iteration_limit = 0;
    int qp_nullspace_limit = 0;
    int iis_strategy = 0;
    bool blend_multi_objectives = false;
    int log_dev_level = 0;
    bool solve_relaxation = false;
    bool allow_unbounded_or_infeasible = false;
    bool use_implied_bounds_from_presolve = false;
    bool lp_presolve_requires_basis_postsolve = false;
    bool mps_parser_type_free = false;
    bool use_warm_start = true;
    int keep_n_rows = 0;
    int cost_scale_factor = 0;
    int allowed_matrix_scale_factor = 0;
    int allowed_cost_scale_factor = 0;
    int ipk_dualize_strategy = 0;
    int simplex_dualize_strategy = 0;
    int simplex_permute_strategy = 0;
    int max_dual_simplex_cleanup_level = 0;
    int max_dual_simplex_phase1_cleanup_level = 0;
    int simplex_price_strategy = 0;
    int simplex_unscaled_solution_strategy = 0;
    int presolve_reduction_limit = 0;
    int restart_presolve_reduction_limit = 0;
    int presolve_substitution_maxfillin = 0;
    int presolve_rule_off = 0;
    bool presolve_rule_logging = false;
    bool presolve_remove_slacks = false;
    bool simplex_initial_condition_check = false;
    bool no_unnecessary_rebuild_refactor = false;
    double simplex_initial_condition_tolerance = 0;
    double rebuild_refactor_solution_error_tolerance = 0;
    double dual_steepest_edge_weight_error_tolerance = 0;
    double dual_steepest_edge_weight_log_error_threshold = 0;
    double dual_simplex_cost_perturbation_multiplier = 0;
    double primal_simplex_bound_perturbation_multiplier = 0;
    double dual_simplex_pivot_growth_tolerance = 0;
    double presolve_pivot_threshold = 0;
    double factor_pivot_threshold = 0;
    double factor_pivot_tolerance = 0;
    double start_crossover_tolerance = 0;
    bool less_infeasible_DSE_check = false;
    bool less_infeasible_DSE_choose_row = false;
    bool use_original_HFactor_logic = false;
    bool run_centring = false;
    int max_centring_steps = 0;
    double centring_ratio_tolerance = 0;
    bool icrash = false;
    bool icrash_dualize = false;
    std::string icrash_strategy;
    double icrash_starting_weight = 0;
    int icrash_iterations = 0;
    int icrash_approx_iter = 0;
    bool icrash_exact = false;
    bool icrash_breakpoints = false;
    bool mip_detect_symmetry = true;
    bool mip_allow_restart = false;
    int mip_max_nodes = 0;
    int mip_max_stall_nodes = 0;
    int mip_max_start_nodes = 0;
    int mip_max_leaves = 0;
    int mip_max_improving_sols = 0;
    int mip_lp_age_limit = 0;
    int mip_pool_age_limit = 0;
    int mip_pool_soft_limit = 0;
    int mip_pscost_minreliable = 0;
    int mip_min_cliquetable_entries_for_parallelism = 0;
    int mip_report_level = 0;
    double mip_feasibility_tolerance = 0;
    double mip_rel_gap = 0;
    double mip_abs_gap = 0;
    double mip_heuristic_effort = 0;
    double mip_min_logging_interval = 0;
    bool mip_improving_solution_save = false;
    bool mip_improving_solution_report_sparse = false;
    std::string mip_improving_solution_file;
    bool mip_root_presolve_only = false;
    int mip_lifting_for_probing = -1;
    // Holds pointers to three members of the option set. Defaulted copying takes them over
    // unchanged, so a plain struct copy still points into its source; HgOptions sets them again
    // with pointLogOptionsHere.
    HgLogOptions log_options;

    HgOptionsStruct() = default;
    HgOptionsStruct(const HgOptionsStruct&) = default;
    HgOptionsStruct& operator=(const HgOptionsStruct&) = default;
    virtual ~HgOptionsStruct() = default;
};

class HgOptions : public HgOptionsStruct {
public:
    std::vector<OptionRecord*> records;  // 128 owned records in table order; values point into this object

    HgOptions();
    // Makes a fresh table instead of copying the pointers, since two destructors would otherwise
    // delete the same records.
    HgOptions(const HgOptions& options);
    // Keeps an existing table, so record pointers held elsewhere stay valid across an assignment.
    // Assigning an object to itself changes nothing.
    HgOptions& operator=(const HgOptions& other);
    ~HgOptions() override;

private:
    // Appends to records, so it needs an empty table: a second run would add duplicates and reset
    // values to their defaults.
    void buildRecordTable();
    // Has to follow any copy of log_options from another object, or the pointers would follow that
    // object's flags and dangle once it is destroyed.
    void pointLogOptionsHere();
};
