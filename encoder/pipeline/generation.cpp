// The generation pipeline of a formula encoder: seven stages over all
// compilers, the pooled ones on the application's worker pool, then the
// weighted CNF in a fixed order (hard clauses by constraint, soft clauses by
// constraint, unit clauses of the second witness).
//
// This file only schedules the stages. The clauses themselves are made in
// stage 6, compiler::generate_all_constraints (compiler_stages.cpp), which
// runs one generate_constraint_iteration (constraint_iteration.cpp) per
// combination of a constraint's counter values.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "cnf/cnf_storage.h"
#include "cnf/var_mapping.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/formula_encoder.h"
#include "encoder/pipeline/metrics.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/util/time_utils.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

namespace {
constexpr const char* kGenerate = "zk::enc::formula_encoder_impl::generate_cnf";
constexpr std::int32_t kMaxThreads = 64;
}  // namespace

// A target adds no clause to the storage, so a target that could not be compiled leaves the
// storage as it would be and does not fail the generation (hard and soft constraints do: their
// clauses would be missing); report_failed_targets names it.
bool formula_encoder_impl::any_failed() const {
    for (const auto& c : compilers) {
        if (c->failed && c->kind != type_expr::target) return true;
    }
    return false;
}

void formula_encoder_impl::report_failed_targets() const {
    for (const auto& c : compilers) {
        if (c->failed && c->kind == type_expr::target)
            ZK_LOG(level_type::warning, category_type::encd, kGenerate,
                   "Target [%zd] <%s> could not be compiled (see the errors above); a target adds no clause to the "
                   "storage, so the generation goes on without it",
                   static_cast<std::ptrdiff_t>(c->index), c->expression_text);
    }
}

// The raised counts are kept and printed as computed, also beyond the parameters' range of 1 to 64;
// the pool that runs a stage never gets more than 64 workers (run_stage).
void formula_encoder_impl::raise_thread_counts() {
    const auto processors = static_cast<std::int32_t>(user_and_system_info::get_logical_processor_count());
    const std::size_t m = compilers.size() / 2;
    std::int32_t q = 0;
    if (m > 1) {
        std::size_t p = 1;
        while (p < m) p <<= 1;
        q = static_cast<std::int32_t>(std::min<std::size_t>(p / 2, static_cast<std::size_t>(INT32_MAX)));
    }
    const std::int32_t t = std::max(processors / 2, q);
    ast_threads = std::max(ast_threads, t);
    template_threads = std::max(template_threads, t);
    constraint_threads = std::max(constraint_threads, t / 2);
}

bool formula_encoder_impl::run_stage(int number, std::int32_t threads, const char* prefix, bool (compiler::*operation)(),
                                     int& items, std::uint64_t& completed) {
    stage = number;
    items = 0;
    completed = 0;
    std::vector<char> results(compilers.size(), 0);
    auto run_one = [this, operation](const std::shared_ptr<compiler>& c, char* result) {
        if (stop_requested.load(std::memory_order_relaxed)) {
            c->failed = true;  // not compiled: the generation was stopped
            *result = 0;
            return;
        }
        c->settings.stop = &stop_requested;
        try {
            *result = ((*c).*operation)() ? 1 : 0;
        } catch (const std::exception& e) {
            c->fail("zk::enc::formula_encoder_impl::run_stage", std::string("exception: ") + e.what());
            *result = 0;
        } catch (...) {
            c->fail("zk::enc::formula_encoder_impl::run_stage", "unknown exception");
            *result = 0;
        }
    };
    holder_ptr h = global_manager_holder();
    if (threads <= 1 || !h) {
        for (std::size_t i = 0; i < compilers.size(); ++i) run_one(compilers[i], &results[i]);
    } else {
        auto& pool = h->get_thread_manager().get_thread_pool();
        pool.init(static_cast<std::uint32_t>(std::min(threads, kMaxThreads)), "");
        for (std::size_t i = 0; i < compilers.size(); ++i) {
            auto c = compilers[i];
            char* slot = &results[i];
            pool.add_task(prefix + std::to_string(i), [run_one, c, slot]() { run_one(c, slot); });
        }
        pool.start();
        pool.wait_all();
        completed = pool.get_finished_tasks_count();
    }
    for (char r : results) items += r;
    return items == static_cast<int>(compilers.size());
}

// Parse workers for `threads` configured ones. The parser runtime guards its
// prediction caches with process-wide locks and a worker's first parses run
// with a cold cache (about 20 ms each), so a worker only pays off with enough
// text of its own: one worker per 32 KiB of constraint text, at most `threads`.
std::int32_t formula_encoder_impl::parse_workers(std::int32_t threads) const {
    constexpr std::size_t kTextPerWorker = 32 * 1024;
    std::size_t bytes = 0;
    for (const auto& c : compilers) bytes += c->expression_text.size() + c->foralls_text.size() + 1;
    const std::size_t useful = std::max<std::size_t>(1, bytes / kTextPerWorker);
    return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), useful));
}

void formula_encoder_impl::parse_all_python_constraint() {
    stopwatch watch;
    watch.start();
    int items = 0;
    std::uint64_t completed = 0;
    const bool ok = run_stage(1, parse_workers(ast_threads), "parse_py_constraint_thread_",
                              &compiler::parse_python_constraint, items, completed);
    for (auto& c : compilers) {
        if (!c->current_mission || !c->current_mission->formulas) c->failed = true;
    }
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "[%d]         AST generation completed (items = %d): parsing of all python constraints completed [%s]. "
           "{threads = %d (%zd)} Duration = %s",
           stage, items, ok ? "ok" : "fail", ast_threads, static_cast<std::ptrdiff_t>(completed), watch.elapsed_text());
}

void formula_encoder_impl::check_all_python_constraint() {
    stopwatch watch;
    watch.start();
    int items = 0;
    std::uint64_t completed = 0;
    const bool ok = run_stage(2, check_threads, "check_py_constrain_thread_", &compiler::check_ast, items, completed);
    for (auto& c : compilers) {
        if (!c->ast_checked) c->failed = true;
    }
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "[%d]       AST verification completed (items = %d): [%s]. {threads = %d (%zd)} Duration = %s", stage, items,
           ok ? "ok" : "fail", check_threads, static_cast<std::ptrdiff_t>(completed), watch.elapsed_text());
}

void formula_encoder_impl::compile_foralls() {
    stopwatch watch;
    watch.start();
    int with_ranges = 0;
    std::uint64_t completed = 0;
    run_stage(3, foralls_threads, "compile_foralls_thread_", &compiler::generate_foralls, with_ranges, completed);
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "[%d]     Foralls generation completed (items = %zd). Non-empty foralls = %d. {threads = %d (%zd)} Duration = %s",
           stage, compilers.size(), with_ranges, foralls_threads, static_cast<std::ptrdiff_t>(completed),
           watch.elapsed_text());
}

void formula_encoder_impl::compile_templates() {
    stopwatch watch;
    watch.start();
    int items = 0;
    std::uint64_t completed = 0;
    run_stage(4, template_threads, "compile_templates_thread_", &compiler::compile, items, completed);
    for (auto& c : compilers) {
        if (!c->template_expr && c->clauses.empty() && !c->template_is_true) c->failed = true;
    }
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "[%d]   Templates generation completed (items = %zd). {threads = %d (%zd)} Duration = %s", stage,
           compilers.size(), template_threads, static_cast<std::ptrdiff_t>(completed), watch.elapsed_text());
}

void formula_encoder_impl::generate_offsets() {
    stage = 5;
    if (compilers.empty()) return;
    stopwatch watch;
    watch.start();
    std::int64_t sum = 0;
    int logged = 0;
    const std::size_t n = compilers.size();
    const bool record = metrics && metrics->at(metrics_level::generation_detail);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::int64_t started = record ? get_run_time_mks() : 0;
        sum += compilers[k]->aux_total;
        if (sum > std::numeric_limits<std::int32_t>::max()) {
            compilers[k + 1]->fail("zk::enc::formula_encoder_impl::generate_offsets", "too many auxiliary variables");
            return;
        }
        compilers[k + 1]->aux_base = static_cast<std::int32_t>(sum);
        if (record) {
            if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(compilers[k + 1]->metric_index)))
                m->generated_offsets = static_cast<std::uint64_t>(get_run_time_mks() - started);
        }
        const int p = static_cast<int>(std::floor(100.0 * static_cast<double>(k) / static_cast<double>(n - 1)));
        if (p > logged) {
            logged = p;
            ZK_LOG(level_type::info, category_type::encd, "zk::enc::formula_encoder_impl::generate_offsets", "%d %%", p);
        }
    }
    ZK_LOG(level_type::info, category_type::encd, "zk::enc::formula_encoder_impl::generate_offsets",
           "[%d]     Offsets generation completed (items = %zd). Duration = %s", stage, n, watch.elapsed_text());
}

void formula_encoder_impl::generate_constraints() {
    stage = 6;
    if (compilers.empty()) return;
    stopwatch watch;
    watch.start();
    int items = 0;
    std::uint64_t completed = 0;
    run_stage(6, constraint_threads, "gen_constraint_thread_", &compiler::generate_all_constraints, items, completed);
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "[%d] Constraints generation completed (items = %d). {threads = %d (%zd)} Duration = %s", stage,
           static_cast<int>(compilers.size()), constraint_threads, static_cast<std::ptrdiff_t>(completed),
           watch.elapsed_text());
}

void formula_encoder_impl::build_cnf_storage() {
    stage = 7;
    stopwatch watch;
    watch.start();
    holder_ptr h = global_manager_holder();
    const bool debug = h && (h->get_param_manager().get_bool(prm::debug_mode_use) || h->get_param_manager().is_debug_mode());
    auto mapping = dictionary->get_var_mapping();
    if (debug) {
        mapping->build_inverse_map();
        const auto& inverse = mapping->get_inverse_map();
        bool valid = !inverse.empty();
        for (const auto& name : inverse) valid = valid && !name.empty();
        if (!valid) ZK_LOG(level_type::warning, category_type::encd, "zk::enc::formula_encoder_impl::build_cnf_storage",
                           "Invalid inverse map in var dictionary");
    }
    auto result = std::make_shared<wcnf_storage>();
    result->set_model_name(name);
    // One reservation for the whole hard stream (literals, closing zeros and
    // the witness units), so no clause copies the stream built so far.
    std::size_t hard_ints = 2 * another_witness.size();
    const auto holds_hard = [](const compiler& c) {
        return c.kind == type_expr::hard || (c.kind == type_expr::soft && c.relaxed && c.weight != 0);
    };
    for (const auto& c : compilers) {
        if (!holds_hard(*c)) continue;
        for (const auto& clause : c->clauses)
            if (!clause.empty()) hard_ints += clause.size() + 1;
    }
    result->reserve_input_lits(hard_ints);
    std::vector<std::int32_t> sorted;
    for (const auto& c : compilers) {
        if (c->kind == type_expr::hard || (c->kind == type_expr::soft && c->relaxed)) {
            if (c->kind == type_expr::soft && c->weight == 0) continue;  // nothing to relax: no cost
            for (const auto& clause : c->clauses) {
                if (clause.empty()) continue;
                if (c->kind == type_expr::soft && clause.size() == 1) {  // the unit -r of one iteration
                    result->add_soft_clause(soft_clause(clause, static_cast<double>(c->weight)));
                    continue;
                }
                sorted.assign(clause.begin(), clause.end());
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](std::int32_t a, std::int32_t b) { return std::abs(a) < std::abs(b); });
                result->add_clause(sorted);
            }
        } else if (c->kind == type_expr::soft) {
            // Every soft clause goes to the storage, which drops weight 0; a
            // clause without literals is falsified by every model and costs
            // its weight in every answer.
            for (const auto& clause : c->clauses) {
                if (c->weight == 0) continue;
                result->add_soft_clause(soft_clause(clause, static_cast<double>(c->weight)));
            }
        }
    }
    const auto total = static_cast<std::int64_t>(dictionary->business_total());
    for (std::int32_t v : another_witness) {
        if (v == 0 || std::abs(static_cast<std::int64_t>(v)) >= total) continue;
        result->add_clause({v});
    }
    // The header counts every declared business variable (indexes 1 to N - 1;
    // 0 is dummy_var), also one that no clause holds: the answer then gives
    // each a value, and the witness reads back into all declared arrays.
    const std::uint64_t declared = total > 0 ? static_cast<std::uint64_t>(total) - 1 : 0;
    result->set_variable_count(std::max<std::uint64_t>(result->get_max_variable(), declared));
    result->set_clause_count(static_cast<std::uint32_t>(result->get_received_clauses_count()));
    storage = result;
    ZK_LOG(level_type::info, category_type::encd, "zk::enc::formula_encoder_impl::build_cnf_storage",
           "[%d] CNF storage generation completed (items = %zd): max vars = %zd. Duration = %s", stage,
           compilers.size(), static_cast<std::ptrdiff_t>(result->get_max_variable()), watch.elapsed_text());
}

void formula_encoder_impl::report_metrics() {
    constexpr const char* fn = "zk::enc::formula_encoder_impl::report_metrics";
    holder_ptr h = global_manager_holder();
    if (!h) return;
    auto& p = h->get_param_manager();
    const bool to_log = p.get_bool(prm::metrics_to_log);
    const bool to_file = p.get_bool(prm::metrics_to_file);
    if (!to_log && !to_file) return;
    if (!metrics) {
        // Without a store there is nothing to report: say so rather than leave the switch without effect.
        ZK_LOG(level_type::warning, category_type::encd, fn,
               "formula encoder <%s>: encd.metrics_to_log or encd.metrics_to_file is set, but no metrics are kept "
               "(encd.metrics_log_level was <%s> when the encoder was created; name a level above none)",
               name, p.get_string(prm::metrics_log_level));
        return;
    }
    if (to_log) {
        // One log entry holds at most about 2000 characters: the report goes in consecutive pieces,
        // each cut after its last line break (or at the piece size inside a longer line) and
        // numbered, so that the pieces put together in order give the report text unchanged.
        constexpr std::size_t kPiece = 1800;
        const std::string report = metrics->json_text();
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < report.size();) {
            std::size_t end = std::min(report.size(), at + kPiece);
            if (end < report.size()) {
                const std::size_t line_end = report.rfind('\n', end - 1);
                if (line_end != std::string::npos && line_end >= at) end = line_end + 1;
            }
            pieces.push_back(report.substr(at, end - at));
            at = end;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i)
            ZK_LOG(level_type::info, category_type::encd, fn, "formula encoder <%s> metrics (%zu of %zu):\n%s", name,
                   i + 1, pieces.size(), pieces[i]);
    }
    if (to_file) {
        const std::string path = h->get_log_manager().get_log_file();
        if (path.empty()) {
            ZK_LOG(level_type::warning, category_type::encd, fn,
                   "Log file name is empty! Unable to create file name for metrics.");
            return;
        }
        metrics->save_json(path + "_metrics" + "." + "json");
        metrics->save_csv(path + "_metrics" + "." + "csv");
    }
}

bool formula_encoder_impl::generate_cnf() {
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "--------------------------------------------------------------------------- [formula encoder starts]");
    ZK_LOG(level_type::notice, category_type::encd, kGenerate, "formula encoder : CNF generation is starting.");
    if (!dictionary) {
        ZK_LOG(level_type::error, category_type::encd, kGenerate, "formula encoder is not initialized");
        return false;
    }
    if (automatic_threads) raise_thread_counts();
    stop_requested.store(false, std::memory_order_relaxed);
    stopwatch watch;
    watch.start();
    dictionary->get_var_mapping()->build_inverse_map();
    bool ok = false;
    storage.reset();
    try {
        parse_all_python_constraint();
        check_all_python_constraint();
        compile_foralls();
        compile_templates();
        generate_offsets();
        report_failed_targets();
        if (!any_failed()) generate_constraints();
        ok = !any_failed();
        if (ok) build_cnf_storage();
        if (ok && metrics && metrics->at(metrics_level::generation_info)) metrics->add_generation_totals();
    } catch (const std::exception& e) {
        ZK_LOG(level_type::error, category_type::encd, kGenerate, "Exception: %s", e.what());
        ok = false;
    } catch (...) {
        ZK_LOG(level_type::error, category_type::encd, kGenerate, "Unknown exception: %d", 0);
        ok = false;
    }
    if (!ok && stop_requested.load(std::memory_order_relaxed))
        ZK_LOG(level_type::notice, category_type::encd, kGenerate, "formula encoder : CNF generation stopped on request");
    if (!ok) {
        storage.reset();
        std::size_t failed = 0;
        for (const auto& c : compilers) failed += c->failed && c->kind != type_expr::target ? 1 : 0;
        ZK_LOG(level_type::error, category_type::encd, kGenerate,
               "formula encoder : CNF generation failed (%zu of %zu constraints failed); no storage is left", failed,
               compilers.size());
    }
    watch.stop();
    report_metrics();
    if (clear_compiles) compilers.clear();
    ZK_LOG(level_type::notice, category_type::encd, kGenerate, "formula encoder : CNF generation completed. Duration = %s",
           duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    ZK_LOG(level_type::info, category_type::encd, kGenerate,
           "------------------------------------------------------------------------- [formula encoder finished]");
    return ok;
}

}  // namespace zk::enc
