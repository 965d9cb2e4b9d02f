/*
 * Sets up an encoder, collects its variables and constraints, and offers side services such as
 * witness comparison, test runs of a text and text dumps. init_encoder comes first: it makes the
 * dictionary that declarations need and reads the settings that new constraints receive. Each
 * added constraint becomes a compiler object that shares the dictionary and the optional metrics
 * store and joins the ordered list. Most failures are logged and reported as false.
 */
#include "encoder/pipeline/formula_encoder.h"

#include "cnf/cnf_storage.h"
#include "cnf/var_mapping.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

bool formula_encoder_impl::init_encoder(const std::string& n) {
    name = n;
    dictionary = std::make_shared<var_dictionary>();
    if (!dictionary) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::formula_encoder_impl::init_encoder",
               "Unable to allocate memory for %s", "business_vars or wordbook");
        return false;
    }
    // The dictionary gets this one-element entry before any variable of the caller, so it holds
    // the first place in declaration order.
    dictionary->add_new_variable("dummy_var", {1});
    if (!init_params()) {
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::formula_encoder_impl::init_encoder",
               "formula encoder failed to initialize.");
        return false;
    }
    return true;
}

// Without a manager holder both file switches stay false and the members keep their initial
// values, so the function can still succeed. An empty log path is an error only if one of the text
// files is wanted, because their names are derived from it.
bool formula_encoder_impl::init_params() {
    holder_ptr h = global_manager_holder();
    const std::string path = h ? h->get_log_manager().get_log_file() : std::string();
    bool hard_file = false, soft_file = false;
    if (h) {
        auto& p = h->get_param_manager();
        hard_file = p.get_bool(prm::hard_constr_to_file);
        soft_file = p.get_bool(prm::soft_constr_to_file);
        show_expression = p.get_bool(prm::show_expression);
        clear_compiles = p.get_bool(prm::clear_compiles_after_generat);
        automatic_threads = p.get_bool(prm::multithreading_auto);
        ast_threads = p.get_int(prm::generate_ast_threads);
        check_threads = p.get_int(prm::checking_ast_threads);
        foralls_threads = p.get_int(prm::generate_forall_threads);
        template_threads = p.get_int(prm::generate_template_threads);
        constraint_threads = p.get_int(prm::generate_constraint_threads);
        // A metrics store when encd.metrics_log_level names a level above none.
        metrics_level level = metrics_level::none;
        const std::string& level_name = p.get_string(prm::metrics_log_level);
        // An unknown level name costs only the metrics, not the initialisation. A store that was
        // attached earlier is kept, with its own level.
        if (!metrics_level_from_text(level_name, level)) {
            ZK_LOG(level_type::warning, category_type::encd, "zk::enc::formula_encoder_impl::init_params",
                   "Unknown metrics level <%s>; no metrics are kept", level_name);
        } else if (level != metrics_level::none && !metrics) {
            metrics = std::make_shared<metrics_store>(level);
        }
    }
    if ((hard_file || soft_file) && path.empty()) {
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::formula_encoder_impl::init_params",
               "Log file name is empty! Unable to create file name for hard or soft constraints.");
        return false;
    }
    // The suffix goes after the complete log name, extension included: "run.log" gives
    // "run.log_hard_constr.txt".
    if (hard_file) hard_text_file = path + "_hard_constr" + "." + "txt";
    if (soft_file) soft_text_file = path + "_soft_constr" + "." + "txt";
    // These settings are handed to each compiler when its constraint is added, so they have to be
    // filled before the first one.
    settings.fill_from_param_mng();
    return true;
}

bool formula_encoder_impl::create_variables(const std::string& n, const std::vector<int>& dims) {
    if (!dictionary) {
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::formula_encoder_impl::create_variables",
               "formula encoder is not initialized: variable <%s> not added", n);
        variable_refusal_ = "the formula encoder is not initialized (create it with manager.create_formula_encoder)";
        return false;
    }
    const bool added = dictionary->add_new_variable(n, dims);
    // The reason is replaced on each call, so variable_refusal() speaks only of the latest
    // declaration and is empty after a successful one.
    variable_refusal_ = added ? std::string() : dictionary->last_refusal();
    holder_ptr h = global_manager_holder();
    // Either the encoder's own switch or the manager's general debug mode turns on this line. Both
    // are read at each declaration, so a change takes effect at once. Dimensions {3, 4} are listed
    // as "3, 4".
    if (h && (h->get_param_manager().get_bool(prm::debug_mode_use) || h->get_param_manager().is_debug_mode())) {
        std::string list;
        for (std::size_t i = 0; i < dims.size(); ++i) list += (i ? ", " : "") + std::to_string(dims[i]);
        ZK_LOG(level_type::info, category_type::encd, "zk::enc::formula_encoder_impl::create_variables",
               "    add new var : %s[%s]", n, list);
    }
    if (metrics && metrics->at(metrics_level::generation_info)) metrics->add_variable(static_string_t<120>(n), dims);
    return added;
}

std::shared_ptr<compiler> formula_encoder_impl::add_base_constraint(type_expr kind, const std::string& text,
                                                                    const std::string& foralls) {
    if (show_expression) {
        ZK_LOG(level_type::notice, category_type::encd, "zk::enc::formula_encoder_impl::add_base_constraint",
               "expression: %s", text);
        ZK_LOG(level_type::notice, category_type::encd, "zk::enc::formula_encoder_impl::add_base_constraint",
               "   foralls: %s", foralls);
    }
    auto c = std::make_shared<compiler>(kind);
    // The shared objects are attached before init runs. Since the dictionary is shared and not
    // copied, variables declared after this constraint are in the same dictionary its compiler
    // uses.
    c->metrics = metrics;
    c->dictionary = dictionary;
    if (metrics && metrics->at(metrics_level::generation_info))
        c->metric_index = static_cast<std::int64_t>(metrics->add_constraint(text, foralls));
    // The size is taken before push_back and is therefore the constraint's zero-based position:
    // with two compilers in the list the new one gets 2. Moving the push_back up would shift the
    // numbers by one.
    c->init(compilers.size(), settings);
    c->expression_text = text;
    c->foralls_text = foralls;
    compilers.push_back(c);
    // The list and the caller share the object, so a caller can still complete it, as
    // add_soft_constraint does with the weight.
    return c;
}

// Drops the constraints but keeps the dictionary, settings and metrics store, so new constraints
// can use the variables already declared and are numbered from 0 again. The storage object
// survives with its data reset, which anyone who obtained it through get_cnf_storage also sees.
void formula_encoder_impl::reset() {
    if (storage) storage->reset_data();
    compilers.clear();
    another_witness.clear();
}

std::shared_ptr<var_mapping> formula_encoder_impl::get_var_mapping() const {
    return dictionary ? dictionary->get_var_mapping() : nullptr;
}

// Compares the first business_total() - 1 entries of both witnesses. With a total of 4, three
// entries count: {1, -2, 3, 9} against {1, -2, 3} logs the size difference but still returns true.
bool formula_encoder_impl::check_another_witness() const {
    constexpr const char* f = "zk::enc::formula_encoder_impl::check_another_witness";
    if (!dictionary) return false;
    const std::uint64_t n = dictionary->business_total();
    if (witness.size() != another_witness.size())
        ZK_LOG(level_type::warning, category_type::encd, f, "Count witness cpp != python");
    // This guarantees that witness[i] exists in the loop below. Adding 1 on the left instead of
    // subtracting it from n avoids unsigned wraparound when the total is 0.
    if (witness.size() + 1 < n) {
        ZK_LOG(level_type::warning, category_type::encd, f, "Count business var cpp > witness cpp");
        return false;
    }
    // Without a second witness there is nothing to compare, which counts as agreement; the size
    // check on the first witness has been made by then.
    if (another_witness.empty()) return true;
    for (std::uint64_t i = 0; i + 1 < n; ++i) {
        // The second witness may be shorter, so its bound is tested before the element is read; a
        // missing entry counts as a difference.
        if (i >= another_witness.size() || witness[i] != another_witness[i]) {
            ZK_LOG(level_type::warning, category_type::encd, f, "Witness python != witness cpp");
            return false;
        }
    }
    return true;
}

// Reads a whole file and has a throwaway compiler build a mission from its text; the result is
// that of create_mission. An empty name, an unopened or empty file and a short read each end with
// a warning and false.
bool formula_encoder_impl::run_print(const std::string& file_name) {
    constexpr const char* f = "zk::enc::formula_encoder_impl::run_print";
    if (file_name.empty()) {
        ZK_LOG(level_type::warning, category_type::encd, f, "run print: Eval (python) file name is empty.");
        return false;
    }
    holder_ptr h = global_manager_holder();
    fs::i_file_system& files = h ? h->get_file_system() : fs::standalone_file_system();
    auto file = files.open_read_file(file_name);
    const std::uint64_t size = file ? file->get_file_size() : 0;
    if (!file || size == 0) {
        ZK_LOG(level_type::warning, category_type::encd, f, "Unable to open and read eval(python) file: <%s>", file_name);
        return false;
    }
    std::string text;
    if (!file->read_all(text) || text.size() < size) {
        ZK_LOG(level_type::warning, category_type::encd, f, "Unable to read all data from eval(python) file: <%s>",
               file_name);
        return false;
    }
    // This compiler sees the declared variables through the shared dictionary but is not put in
    // the compilers list, so a generation does not process it. Its position 0 therefore does not
    // clash with the first real constraint.
    compiler temporary(type_expr::hard);
    temporary.dictionary = dictionary;
    temporary.init(0, settings);
    return temporary.create_mission(text);
}

namespace {
// The text files are named when the encoder is created and only while their switch is on; an append
// without a file name would drop the text without a word.
bool has_text_file(const std::string& file, const char* fn, const char* key) {
    if (!file.empty()) return true;
    ZK_LOG(level_type::warning, category_type::encd, fn,
           "No text file for the constraint: %s was off (or no log file was open) when the encoder was created; "
           "nothing is written",
           key);
    return false;
}
}  // namespace

void formula_encoder_impl::append_hard_constraint_str_to_file(const std::string& text, const std::string& foralls) const {
    if (!has_text_file(hard_text_file, "zk::enc::formula_encoder_impl::append_hard_constraint_str_to_file",
                       "encd.hard_constr_to_file"))
        return;
    // Each call appends two entries, the constraint text and its foralls, each ended by a line
    // break.
    util::append_text_to_file(hard_text_file, text + "\n" + foralls + "\n");
}

void formula_encoder_impl::append_soft_constraint_str_to_file(const std::string& text, const std::string& foralls,
                                                              std::uint64_t weight, bool min) const {
    if (!has_text_file(soft_text_file, "zk::enc::formula_encoder_impl::append_soft_constraint_str_to_file",
                       "encd.soft_constr_to_file"))
        return;
    std::string w;
    // Two special weights are written by name instead of as numbers: the largest signed 64-bit
    // value and the value with all 64 bits set. Any other weight is written in decimal, so weight
    // 5 with min false ends the record with the lines "5" and "min = false".
    if (weight == 0x7FFFFFFFFFFFFFFFull) {
        w = "hard_weight";
    } else if (weight == ~0ull) {
        w = "weight_max";
    } else {
        w = std::to_string(weight);
    }
    util::append_text_to_file(soft_text_file,
                              text + "\n" + foralls + "\n" + w + "\n" + (min ? "min = true" : "min = false") + "\n");
}

bool formula_encoder_impl::save_metrics_json(const std::string& file_name) const {
    // Without a metrics store nothing is written and the result is false, the same as for a failed
    // save.
    return metrics ? metrics->save_json(file_name) : false;
}

bool formula_encoder_impl::save_metrics_csv(const std::string& file_name) const {
    return metrics ? metrics->save_csv(file_name) : false;
}

void formula_encoder::add_soft_constraint(const std::string& text, const std::string& foralls, std::uint64_t weight,
                                          bool min) {
    auto c = impl_->add_base_constraint(type_expr::soft, text, foralls);
    // Weight and direction are set after add_base_constraint, which has already run init with the
    // encoder's common settings. The flag goes into this compiler's own copy, so other constraints
    // and the encoder's settings keep theirs.
    c->weight = weight;
    c->settings.min_flag = min;
}

}  // namespace zk::enc
