/*
 * Builds and releases the parts of a solver factory: the algorithms, the encoder parameters and
 * the formula encoders kept by name. Initialisation sets up the managers first, then the
 * algorithms, then the encoder parameters, and applies the caller's arguments last. Parameter
 * changes are bracketed by two snapshots of the settings that encoders copy, so a change that
 * existing encoders will not see is logged. Stopping drops the algorithm implementations but
 * leaves their handles in the map, so code that walks algorithms_ must test get_impl().
 */
#include "framework/factory/base_factory.h"

#include <iterator>
#include <new>

#include "cnf/witness_interpreter.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/formula_encoder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "sat/cdst/cdst_algorithm.h"
#include "sat/glcs/glcs_algorithm.h"
#include "linear/linear_algorithm.h"
#include "sat/ksat/ksat_algorithm.h"
#include "tarvos/api/trvs_algorithm.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/platform/system_info.h"

namespace zk {

using logs::category_type;
using logs::level_type;

// The switch has no default, so a compiler can warn when a new type lacks a tag. A value outside
// the enumeration gives a single space.
const char* algorithm_category_tag(algorithm_type type) {
    switch (type) {
        case algorithm_type::cdst: return "cdst";
        case algorithm_type::glcs: return "glcs";
        case algorithm_type::ksat: return "ksat";
        case algorithm_type::msat: return "msat";
        case algorithm_type::linr: return "linr";
        case algorithm_type::trvs: return "trvs";
    }
    return " ";
}

base_factory::base_factory() {
    if (holder_) {
        set_log_app_name(module_name);
        set_data_folder(user_and_system_info().get_program_data_folder());
    }
}

base_factory::~base_factory() {
    // The qualified name calls this class's own stop, since any derived part is already destroyed
    // by now. It stops and drops the implementations before their handles are cleared below.
    base_factory::stop();
    interpreter_.reset();
    algorithms_.clear();
}

bool base_factory::create_algorithms() {
    // The solvers that are part of this build replace their placeholder here.
    bool ok = create_one_algorithm<cdst::cdst_algorithm>(algorithm_type::cdst, algorithms_);
    // The call stands to the left of && ok, so each algorithm is still attempted after an earlier
    // one failed, and a single failure makes the final result false.
    ok = create_one_algorithm<glcs::glcs_algorithm>(algorithm_type::glcs, algorithms_) && ok;
    ok = create_one_algorithm<kis::ksat_algorithm>(algorithm_type::ksat, algorithms_) && ok;
    ok = create_one_algorithm<omsat::msat_algorithm>(algorithm_type::msat, algorithms_) && ok;
    ok = create_one_algorithm<linear::linear_algorithm>(algorithm_type::linr, algorithms_) && ok;
    ok = create_one_algorithm<tarvo::tarvos_algorithm>(algorithm_type::trvs, algorithms_) && ok;
    return ok;
}

// A repeated call after success returns true at once and ignores its arguments. Every failure
// returns before initialised_ is set, so init can be tried again. For the key "c", a missing
// entry, an empty value and "(no)" all mean that no configuration file was named, and the
// existence check is skipped.
bool base_factory::init(const argument_map& arguments) {
    if (initialised_.load()) return true;
    if (!init_managers()) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init", "Unable to main init!");
        return false;
    }
    // A configuration file named by the caller must be there: its settings
    // would otherwise be missing from the run without a word.
    if (auto it = arguments.find("c"); it != arguments.end() && !it->second.empty() && it->second != "(no)" &&
                                       !holder_->get_file_system().check_access(it->second, 0)) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init",
               "Configuration file <%s> does not exist.", it->second);
        return false;
    }
    // The constructor sets the application name to module_name, so this holds unless another name
    // was set before init.
    if (get_log_app_name() == module_name) holder_->get_param_manager().set_bool(store::fw::py_module_mode, true);
    if (!create_algorithms()) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init", "Unable to create algorithms!");
        return false;
    }
    if (algorithms_.empty()) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init", "No algorithm has been created!");
        return false;
    }
    // Comes before apply_arguments so that the caller's values are applied last.
    enc::init_encoder_params(holder_->get_param_manager());
    // The outcome is only stored: init returns true even when applying the arguments reports a
    // failure.
    arguments_applied_.exchange(apply_arguments(arguments));
    initialised_.exchange(true);
    return true;
}

// False only when there is no holder; an empty map is a success that changes nothing.
bool base_factory::set_params(const argument_map& values) {
    if (!holder_) return false;
    if (values.empty()) return true;
    // Both snapshots have to be taken before the values are set, because the two reports below
    // compare them with the state afterwards.
    const std::vector<std::string> before = log_setup_values();
    const std::vector<std::string> encoder_before = encoder_setting_values();
    holder_->get_param_manager().set_values_from_map(values);
    report_unapplied_log_setup(before, "zk::base_factory::set_params");
    report_unapplied_encoder_settings(encoder_before, "zk::base_factory::set_params");
    return true;
}

bool base_factory::set_params_from_json(const std::string& json) {
    const std::vector<std::string> encoder_before = encoder_setting_values();
    const bool set = change_configuration(json);
    // Runs whether or not change_configuration succeeded; a setting whose text did not change
    // produces no warning.
    report_unapplied_encoder_settings(encoder_before, "zk::base_factory::set_params_from_json");
    return set;
}

namespace {

// Copied by an encoder when it is created (its own settings and the settings
// it hands to every compiler); the other encoder keys are read at every use
// or by nobody.
constexpr store::param encoder_copied_params[] = {
    enc::prm::result_to_file,        enc::prm::var_indexes_to_file,          enc::prm::constraint_ids_to_file,
    enc::prm::hard_constr_to_file,   enc::prm::soft_constr_to_file,          enc::prm::enable_simplification,
    enc::prm::enable_tseytin,        enc::prm::show_expression,              enc::prm::clear_compiles_after_generat,
    enc::prm::multithreading_auto,   enc::prm::generate_ast_threads,         enc::prm::checking_ast_threads,
    enc::prm::generate_forall_threads, enc::prm::generate_template_threads, enc::prm::generate_constraint_threads,
    enc::prm::metrics_log_level};

}  // namespace

// An empty result means there is nothing to compare: no holder, no completed init, or no encoder
// that could hold copied values. Otherwise the texts stand in the order of encoder_copied_params,
// which lets the report match them by index.
std::vector<std::string> base_factory::encoder_setting_values() const {
    if (!holder_ || !initialised_.load() || encoders_.empty()) return {};
    return param_texts(encoder_copied_params, std::size(encoder_copied_params));
}

void base_factory::report_unapplied_encoder_settings(const std::vector<std::string>& before,
                                                     const char* function) const {
    const std::vector<std::string> now = encoder_setting_values();
    if (now.empty()) return;
    // The sizes differ when the first snapshot was empty and the second is not. Returning here
    // also keeps before[i] in range below.
    if (now.size() != before.size()) return;
    std::string names;
    // Two encoders a and b give the text "<a>, <b>", or the reverse, depending on the order of the
    // map.
    for (const auto& [name, encoder] : encoders_) names += (names.empty() ? "<" : ", <") + name + ">";
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == before[i]) continue;
        // Index i refers to the same setting in both snapshots and in encoder_copied_params, so
        // that table also supplies the key for the message.
        const std::string& key = holder_->get_param_manager().get_param_name(encoder_copied_params[i]);
        ZK_LOG(level_type::warning, category_type::fctr, function,
               "Parameter <%s> is copied by a formula encoder when it is created: the encoders %s keep the value "
               "they copied; the new value <%s> applies to encoders created from now on.", key, names, now[i]);
    }
}

bool base_factory::save_config_file(const std::string& path, bool with_description) {
    if (!holder_) return false;
    return holder_->get_param_manager().save_config_file(path, with_description, store::param_set(), true);
}

void base_factory::stop() {
    for (auto& [type, handle] : algorithms_) {
        if (handle && handle->get_impl()) {
            // The implementation is stopped while it still exists and only then dropped. A second
            // stop finds get_impl() empty and skips the algorithm.
            handle->get_impl()->stop();
            handle->drop_impl();
        }
    }
    encoders_.clear();
    interpreter_.reset();
    // Comes last, after the algorithms, encoders and interpreter of this class have been released.
    application::stop();
}

// Returns an empty pointer when the encoder cannot be built or init_encoder refuses the name; the
// map is then unchanged.
std::shared_ptr<enc::formula_encoder> base_factory::create_formula_encoder(const std::string& name) {
    std::shared_ptr<enc::formula_encoder> encoder;
    try {
        encoder = std::make_shared<enc::formula_encoder>();
    } catch (const std::exception&) {
        encoder.reset();
    }
    if (!encoder) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::create_formula_encoder",
               "Unable to create formula encoder <%s>!", name);
        return nullptr;
    }
    if (!encoder->impl().init_encoder(name)) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::create_formula_encoder",
               "Unable to initialize formula encoder <%s>!", name);
        return nullptr;
    }
    // Registered only once it is initialised. An encoder already stored under this name is
    // replaced in the map but lives on while a caller still holds it.
    encoders_[name] = encoder;
    return encoder;
}

// An unknown name gives an empty pointer; no encoder is created on lookup.
std::shared_ptr<enc::formula_encoder> base_factory::get_formula_encoder(const std::string& name) const {
    auto it = encoders_.find(name);
    return it == encoders_.end() ? nullptr : it->second;
}

// The text is passed as an argument to "%s", so percent signs in it are printed and not read as
// format directives.
void base_factory::log(const std::string& text) {
    logs::log_message(level_type::info, category_type::pyth, 0, "zk::base_factory::log", 322,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

void base_factory::logl(const std::string& text, level_type level) {
    logs::log_message(level, category_type::pyth, 0, "zk::base_factory::logl", 328,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

// Works like logl but logs under the category penc, which keeps encoder text apart from the pyth
// messages.
void base_factory::log_py_encoder(const std::string& text, level_type level) {
    logs::log_message(level, category_type::penc, 0, "zk::base_factory::log_py_encoder", 334,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

}  // namespace zk
