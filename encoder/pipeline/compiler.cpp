/*
 * Prepares a constraint's settings and output names, then parses its text into a mission.
 * parse_python_constraint joins the two texts and calls create_mission, which hands the mission
 * the compiler's index, metrics and dictionary; these must be set beforehand. When generation
 * metrics are on, the trees and the elapsed time also go into the constraint's record.
 */
#include "encoder/pipeline/compiler.h"

#include "encoder/front/text_parser.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

void compiler_init_param::fill_from_param_mng() {
    holder_ptr h = global_manager_holder();
    if (h) {
        auto& p = h->get_param_manager();
        enable_simplification = p.get_bool(prm::enable_simplification);
        enable_tseytin = p.get_bool(prm::enable_tseytin);
        constraint_threads = p.get_int(prm::generate_constraint_threads);
        result_to_file = p.get_bool(prm::result_to_file);
        var_indexes_to_file = p.get_bool(prm::var_indexes_to_file);
        constraint_ids_to_file = p.get_bool(prm::constraint_ids_to_file);
        log_file_path = h->get_log_manager().get_log_file();
    } else {
        *this = compiler_init_param{};
    }
    // A configured 0 or negative count becomes one thread.
    if (constraint_threads < 1) constraint_threads = 1;
    ZK_LOG(level_type::info, category_type::encd, "zk::enc::compiler_init_param::fill_from_param_mng",
           "formula encoder : Simplification = %s; Tseytin = %s; Constraint encoding threads = %d",
           enable_simplification ? "true" : "false", enable_tseytin ? "true" : "false", constraint_threads);
}

compiler::compiler(type_expr k) : kind(k) {}

bool compiler::init(std::uint64_t i, const compiler_init_param& s) {
    // Index and settings are stored even when the call then returns false for want of a log path.
    index = static_cast<std::int64_t>(i);
    settings = s;
    const std::string& path = settings.log_file_path;
    if ((settings.result_to_file || settings.var_indexes_to_file || settings.constraint_ids_to_file) && path.empty()) {
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::compiler::init",
               "Log file name is empty! Unable to create file name for result.");
        return false;
    }
    // The suffix follows the whole log path, extension included: run.log gives run.log_result.txt.
    if (settings.result_to_file) result_file = path + "_result" + "." + "txt";
    if (settings.var_indexes_to_file) var_indexes_file = path + "_var_indexes" + "." + "txt";
    if (settings.constraint_ids_to_file) constraint_ids_file = path + "_constraint_ids" + "." + "txt";
    return true;
}

bool compiler::create_mission(const std::string& text) {
    constexpr const char* fn = "zk::enc::compiler::create_mission";
    auto m = std::make_shared<mission>();
    m->compiler_index = index;
    m->metrics = metrics;
    m->dictionary = dictionary;
    // Replaces the former mission before the parse, so after a refused text this pointer is not
    // null; callers must go by the return value.
    current_mission = m;
    if (!current_mission) {
        ZK_LOG(level_type::error, category_type::encd, fn, "Unable to create <mission>!");
        return false;
    }
    // Auxiliary numbering restarts at 1 with each mission, so a repeated parse does not continue
    // the previous numbers.
    aux_vars.reset_aux_vars_to(1);
    std::shared_ptr<constraint_metric> metric;
    if (metrics && metrics->at(metrics_level::generation_info))
        metric = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index));
    text_parse_options options;
    // The parse tree is printed only when there is a record to keep it in.
    options.lexical_ast = metric != nullptr;
    text_parse_result r = parse_constraint_text(text, *m, options, fn);
    if (!r.ok) return false;
    if (metric) {
        metric->lexical_ast = r.lexical_ast;
        if (m->formulas) {
            json_box full, brief;
            m->formulas->fill_json(full);
            m->formulas->fill_json_short(brief);
            full.get_dump(metric->logical_ast);
            brief.get_dump(metric->logical_ast_short);
        }
    }
    return true;
}

bool compiler::parse_python_constraint() {
    constexpr const char* fn = "zk::enc::compiler::parse_python_constraint";
    stopwatch watch;
    watch.start();
    const std::string line = expression_text + " ___ " + foralls_text + "\n";
    // Written before the parse, so the line is handed over for refused texts too.
    util::append_text_to_file(constraint_ids_file, line);
    if (!create_mission(expression_text + "\n" + foralls_text)) {
        ZK_LOG(level_type::warning, category_type::encd, fn, "Mission creation failed for compiler [%zd]",
               static_cast<std::ptrdiff_t>(index));
        return false;
    }
    // The measured time covers the append above as well as the parse; a failed parse returns
    // earlier and records none.
    watch.stop();
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto metric = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index)))
            metric->generated_ast = static_cast<std::uint64_t>(watch.stop_time - watch.start_time);
    }
    // An accepted text may still hold no formulas statement, so success of create_mission alone is
    // not enough.
    if (!current_mission || !current_mission->formulas) {
        ZK_LOG(level_type::warning, category_type::encd, fn, "Error constraint parsing: formulas is empty!");
        return false;
    }
    return true;
}

}  // namespace zk::enc
