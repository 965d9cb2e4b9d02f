#pragma once
// The formula encoder: declared business-variable arrays, constraints added
// as texts of the constraint language, and the side services of one named
// encoder. formula_encoder is the handle Python holds; the state lives in
// formula_encoder_impl.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/pipeline/compiler.h"

namespace zk {
class var_mapping;
class wcnf_storage;
}  // namespace zk

namespace zk::enc {

class var_dictionary;
class metrics_store;

class formula_encoder_impl {
public:
    formula_encoder_impl() = default;

    bool init_encoder(const std::string& name);
    bool init_params();
    // False when the declaration was refused (the dictionary logs why) or the
    // encoder has no dictionary.
    bool create_variables(const std::string& name, const std::vector<int>& dims);
    // Why the last refused create_variables was refused; empty after one that declared.
    const std::string& variable_refusal() const { return variable_refusal_; }
    std::shared_ptr<compiler> add_base_constraint(type_expr kind, const std::string& text, const std::string& foralls);
    void reset();
    // Runs the seven stages over all added constraints and installs a fresh
    // storage; false (logged, no storage left behind) when a stage or a
    // constraint fails.
    bool generate_cnf();
    // Asks a running generate_cnf, from any thread, to stop: the constraints
    // and iterations not yet compiled are not compiled, and the generation
    // fails (no storage). The request is cleared when a generation starts.
    void request_stop() { stop_requested.store(true, std::memory_order_relaxed); }
    bool check_another_witness() const;
    bool run_print(const std::string& file_name);
    void append_hard_constraint_str_to_file(const std::string& text, const std::string& foralls) const;
    void append_soft_constraint_str_to_file(const std::string& text, const std::string& foralls, std::uint64_t weight,
                                            bool min) const;
    bool save_metrics_json(const std::string& file_name) const;
    bool save_metrics_csv(const std::string& file_name) const;
    // Attaches a metrics store; to be complete it is attached before anything is added.
    void set_metrics_store(std::shared_ptr<metrics_store> store) { metrics = std::move(store); }

    std::shared_ptr<var_mapping> get_var_mapping() const;
    bool has_dictionary() const { return dictionary != nullptr; }

    bool show_expression = false;      // encd.show_expression
    bool clear_compiles = true;        // encd.clear_compiles_after_generat
    bool automatic_threads = true;     // encd.multithreading_auto
    std::int32_t stage = 0;            // pipeline stage that runs or ran last, 1 to 7
    std::int32_t ast_threads = 1;      // encd.generate_ast_threads
    std::int32_t check_threads = 1;    // encd.checking_ast_threads
    std::int32_t foralls_threads = 1;  // encd.generate_forall_threads
    std::int32_t template_threads = 1; // encd.generate_template_threads
    std::int32_t constraint_threads = 1;  // encd.generate_constraint_threads
    std::string name;                  // the encoder's name; model name of the storage
    std::shared_ptr<metrics_store> metrics;       // optional
    std::vector<std::shared_ptr<compiler>> compilers;  // one per added constraint, in order
    std::shared_ptr<var_dictionary> dictionary;   // made by init_encoder
    std::shared_ptr<wcnf_storage> storage;        // made anew by every generation
    std::vector<std::int32_t> another_witness;    // set_another_witness ("witness python")
    std::vector<std::int32_t> witness;            // set_witness ("witness cpp")
    compiler_init_param settings;                 // copied into every new compiler
    std::string hard_text_file;                   // target of append_hard_constraint_str_to_file
    std::string soft_text_file;                   // target of append_soft_constraint_str_to_file
    std::atomic<bool> stop_requested{false};      // request_stop since the generation began

private:
    void raise_thread_counts();
    // One pooled stage: job per compiler; false when some compiler failed it.
    // completed: the pool's finished-job counter after the stage (it counts
    // from the pool's last re-creation, so it may include earlier stages'
    // jobs); 0 when the stage ran on the calling thread.
    bool run_stage(int number, std::int32_t threads, const char* prefix, bool (compiler::*operation)(), int& items,
                   std::uint64_t& completed);
    std::int32_t parse_workers(std::int32_t threads) const;
    void parse_all_python_constraint();
    void check_all_python_constraint();
    void compile_foralls();
    void compile_templates();
    void generate_offsets();
    void generate_constraints();
    void build_cnf_storage();
    // The end of a generation: the metrics report to the log and to files in the logs folder,
    // as encd.metrics_to_log and encd.metrics_to_file ask (read at every generation).
    void report_metrics();
    bool any_failed() const;  // a hard or soft constraint failed a stage
    void report_failed_targets() const;

    std::string variable_refusal_;
};

class formula_encoder {
public:
    formula_encoder() : impl_(std::make_shared<formula_encoder_impl>()) {}
    explicit formula_encoder(std::shared_ptr<formula_encoder_impl> impl) : impl_(std::move(impl)) {}

    formula_encoder_impl& impl() { return *impl_; }
    const std::shared_ptr<formula_encoder_impl>& get_impl() const { return impl_; }

    bool create_variables(const std::string& name, const std::vector<int>& dims) { return impl_->create_variables(name, dims); }
    const std::string& variable_refusal() const { return impl_->variable_refusal(); }
    void add_constraint(const std::string& text, const std::string& foralls) {
        impl_->add_base_constraint(type_expr::hard, text, foralls);
    }
    void add_soft_constraint(const std::string& text, const std::string& foralls, std::uint64_t weight, bool min);
    void add_target(const std::string& text) { impl_->add_base_constraint(type_expr::target, text, "Foralls: {}"); }
    void reset() { impl_->reset(); }
    bool generate_cnf() { return impl_->generate_cnf(); }
    void request_stop() { impl_->request_stop(); }
    std::shared_ptr<wcnf_storage> get_cnf_storage() const { return impl_->storage; }
    std::shared_ptr<var_mapping> get_var_mapping() const { return impl_->get_var_mapping(); }
    void set_witness(const std::vector<std::int32_t>& values) { impl_->witness = values; }
    void set_another_witness(const std::vector<std::int32_t>& values) { impl_->another_witness = values; }
    bool check_another_witness() const { return impl_->check_another_witness(); }
    bool run_print(const std::string& file_name) { return impl_->run_print(file_name); }
    void append_hard_constraint_str_to_file(const std::string& text, const std::string& foralls) const {
        impl_->append_hard_constraint_str_to_file(text, foralls);
    }
    void append_soft_constraint_str_to_file(const std::string& text, const std::string& foralls, std::uint64_t weight,
                                            bool min) const {
        impl_->append_soft_constraint_str_to_file(text, foralls, weight, min);
    }
    void save_metrics_json(const std::string& file_name) const { impl_->save_metrics_json(file_name); }
    void save_metrics_csv(const std::string& file_name) const { impl_->save_metrics_csv(file_name); }

private:
    std::shared_ptr<formula_encoder_impl> impl_;  // the encoder's state, shared
};

}  // namespace zk::enc
