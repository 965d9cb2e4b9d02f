#pragma once
// The per-constraint worker of the formula encoder: its texts, settings and
// output file names, the parse into a mission (stage 1) and the data of the
// later stages.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <string>
#include <vector>

#include "bxpr/context.h"
#include "encoder/pipeline/counter_values.h"
#include "pb/pb_constraint.h"
#include "encoder/front/mission.h"
#include "encoder/pipeline/metrics.h"
#include "pb/aux_var_manager.h"

namespace zk::enc {

class var_dictionary;

// Kind of an added constraint.
enum class type_expr : std::uint8_t { hard = 0, soft = 1, target = 2 };

// Settings of a compiler, copied by value from the encoder.
struct compiler_init_param {
    bool min_flag = false;                 // soft constraint's min flag (set per compiler)
    bool enable_simplification = false;    // encd.enable_simplification
    bool enable_tseytin = true;            // encd.enable_tseytin
    std::int32_t constraint_threads = 1;   // encd.generate_constraint_threads
    bool result_to_file = false;           // encd.result_to_file
    bool var_indexes_to_file = false;      // encd.var_indexes_to_file
    bool constraint_ids_to_file = false;   // encd.constraint_ids_to_file
    std::string log_file_path;             // current log file path; empty when none is open
    const std::atomic<bool>* stop = nullptr;  // the encoder's stop request, read between iterations

    // Fills every field but min_flag from the parameter and log managers.
    void fill_from_param_mng();
};

class compiler {
public:
    explicit compiler(type_expr kind);
    compiler(const compiler&) = delete;
    compiler& operator=(const compiler&) = delete;

    // Stores index and settings and builds the output file names; false when
    // a file is asked for but no log file is open.
    bool init(std::uint64_t index, const compiler_init_param& settings);
    // Parses text into a new mission; false when the parser, mission or
    // listener could not be made or the text was refused.
    bool create_mission(const std::string& text);
    // Stage 1: parses expression + "\n" + foralls; true when a formulas statement results.
    bool parse_python_constraint();

    std::int64_t index = -1;                      // position among the encoder's compilers
    std::string expression_text;                  // the constraint text
    std::string foralls_text;                     // its Foralls line
    std::shared_ptr<var_dictionary> dictionary;   // the encoder's business variables
    std::int64_t metric_index = 0;                // this constraint's record in the metrics store
    type_expr kind;                               // hard, soft or target
    std::uint64_t weight = 0;                     // soft constraints only
    compiler_init_param settings;                 // copy of the encoder's settings
    bool ast_checked = false;                     // set by the tree check
    bool generated = false;                       // set by clause generation
    std::shared_ptr<mission> current_mission;     // the last parse; null until create_mission succeeds
    std::shared_ptr<metrics_store> metrics;       // the encoder's store; may be null
    bxpr::Context context;                        // names the constraint's variables
    AuxVarManager aux_vars{1};                    // local numbering of auxiliary variables, from 1
    std::string result_file;                      // output files; empty unless asked for
    std::string var_indexes_file;
    std::string constraint_ids_file;

    // --- syntax-tree check (stage 2) -------------------------------------------
    bool check_ast();
    bool check_ast_formula_same_one_index(const base_expression* node, std::map<std::string, std::string>& scope,
                                          bool use_flag);

    // --- foralls, templates and clause generation (stages 3, 4, 6) ---------------
    bool generate_foralls();
    bool compile();
    bool generate_all_constraints();
    bool generate_constraints_by_foralls(const std::vector<range_data>& ranges);

    // --- template compilation -------------------------------------------------------
    using bx_ptr = std::shared_ptr<const bxpr::BaseExpr>;
    bx_ptr get_bx_from_expr(const base_expression* node, counter_values& counters);
    bx_ptr compile_bx_under_foralls(const base_expression* node, counter_values& counters);
    bx_ptr compile_bx_function(const bx_expr* node, counter_values& counters);
    bx_ptr get_bx_from_operation(const base_expression* node, counter_values& counters);
    bx_ptr get_bx_from_negation(const base_expression* node, counter_values& counters);
    bx_ptr get_bx_from_element(const base_expression* node, counter_values& counters, bool negate);
    bool collect_range_data(const std::vector<range_ptr>& list, std::vector<range_data>& out);
    void compile_statement(const base_expression* node);
    void compile_bx_statement(const base_expression* node, counter_values& counters);
    bool compile_template();
    int count_tseytin_vars(const bx_ptr& e) const;
    void update_aux_var_total();
    bool compile_element_array(const base_expression* node);
    bx_ptr compile_inequality(const base_expression* node, counter_values& counters);
    bool compile_operation_statement(const base_expression* node);
    void encode_pb_constraint(const std::vector<PBL::WeightedLit>& lits, PBL::Comparator comparator, std::int64_t bound,
                              std::vector<std::vector<std::int32_t>>& clauses, std::string& text);
    bx_ptr clauses_to_bx(const std::vector<std::vector<std::int32_t>>& clauses);
    void relax_soft_template();
    // Marks the constraint failed with a logged reason (error, category encd).
    void fail(const char* function, const std::string& reason);

    std::vector<range_data> range_store;          // ranges of the Foralls line (stage 3)
    bx_ptr template_expr;                          // the compiled template; empty while none
    std::vector<bx_ptr> items;                     // the template split into generated pieces
    std::int32_t pb_count = 0;                     // pseudo-Boolean auxiliaries per iteration
    std::int32_t tseytin_count = 0;                // Tseitin auxiliaries per iteration
    std::int32_t aux_base = 0;                     // first auxiliary offset of this constraint (stage 5)
    std::int32_t aux_total = 0;                    // (pb_count + tseytin_count) x iteration estimate
    std::vector<PBL::WeightedLit> weighted_lits;   // left-hand side of the last comparison
    std::map<int, std::string> element_table;      // variable number -> element text or pb name
    std::vector<std::vector<std::int32_t>> clauses;  // generated clauses, in order
    bool template_is_true = false;                 // the template was the constant true (no clauses needed)
    // A soft constraint of several clauses per iteration: its clauses are hard,
    // each with the iteration's relaxation variable r added, and its one soft
    // clause per iteration is the unit -r (the only unit clause it generates).
    bool relaxed = false;
    bool has_comparison = false;                   // a comparison was compiled into the template
    bool failed = false;                           // some stage failed for this constraint (reason logged)
};

}  // namespace zk::enc
