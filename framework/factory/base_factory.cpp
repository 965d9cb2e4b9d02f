#include "framework/factory/base_factory.h"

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
    base_factory::stop();
    interpreter_.reset();
    algorithms_.clear();
}

bool base_factory::create_algorithms() {
    // The solvers that are part of this build replace their placeholder here.
    bool ok = create_one_algorithm<cdst::cdst_algorithm>(algorithm_type::cdst, algorithms_);
    ok = create_one_algorithm<glcs::glcs_algorithm>(algorithm_type::glcs, algorithms_) && ok;
    ok = create_one_algorithm<kis::ksat_algorithm>(algorithm_type::ksat, algorithms_) && ok;
    ok = create_one_algorithm<omsat::msat_algorithm>(algorithm_type::msat, algorithms_) && ok;
    ok = create_one_algorithm<linear::linear_algorithm>(algorithm_type::linr, algorithms_) && ok;
    ok = create_one_algorithm<tarvo::tarvos_algorithm>(algorithm_type::trvs, algorithms_) && ok;
    return ok;
}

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
    if (get_log_app_name() == module_name) holder_->get_param_manager().set_bool(store::fw::py_module_mode, true);
    if (!create_algorithms()) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init", "Unable to create algorithms!");
        return false;
    }
    if (algorithms_.empty()) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::init", "No algorithm has been created!");
        return false;
    }
    enc::init_encoder_params(holder_->get_param_manager());
    arguments_applied_.exchange(apply_arguments(arguments));
    initialised_.exchange(true);
    return true;
}

bool base_factory::set_params(const argument_map& values) {
    if (!holder_) return false;
    if (!values.empty()) holder_->get_param_manager().set_values_from_map(values);
    return true;
}

bool base_factory::save_config_file(const std::string& path, bool with_description) {
    if (!holder_) return false;
    return holder_->get_param_manager().save_config_file(path, with_description, store::param_set(), true);
}

void base_factory::stop() {
    for (auto& [type, handle] : algorithms_) {
        if (handle && handle->get_impl()) {
            handle->get_impl()->stop();
            handle->drop_impl();
        }
    }
    encoders_.clear();
    interpreter_.reset();
    application::stop();
}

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
    encoders_[name] = encoder;
    return encoder;
}

std::shared_ptr<enc::formula_encoder> base_factory::get_formula_encoder(const std::string& name) const {
    auto it = encoders_.find(name);
    return it == encoders_.end() ? nullptr : it->second;
}

void base_factory::log(const std::string& text) {
    logs::log_message(level_type::info, category_type::pyth, 0, "zk::base_factory::log", 322,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

void base_factory::logl(const std::string& text, level_type level) {
    logs::log_message(level, category_type::pyth, 0, "zk::base_factory::logl", 328,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

void base_factory::log_py_encoder(const std::string& text, level_type level) {
    logs::log_message(level, category_type::penc, 0, "zk::base_factory::log_py_encoder", 334,
                      [&]() -> const char* { return ring_format("%s", text).c_str(); });
}

}  // namespace zk
