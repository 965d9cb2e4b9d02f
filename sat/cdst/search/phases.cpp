// Phase brackets of the simplifiers and the progress report events.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

void InternalState::stop_search_clocks() {
    profiles.stop_profiling_module(stable ? pm_stable : pm_unstable);
    profiles.stop_profiling_module(pm_search);
}

void InternalState::start_search_clocks() {
    profiles.start_profiling_module(pm_search);
    profiles.start_profiling_module(stable ? pm_stable : pm_unstable);
}

// A round started inside another (decomposition inside probing, say) only
// times its own module and sets its own bits.
bool InternalState::start_simplifier(profile_module m, std::uint32_t bits) {
    if (simplifier_depth++ == 0) {
        if (!preprocessing) {
            stop_search_clocks();
            mode &= ~mode_bit::search;
        }
        profiles.start_profiling_module(pm_simplify);
    }
    profiles.start_profiling_module(m);
    mode |= bits | mode_bit::simplify;
    return true;
}

bool InternalState::stop_simplifier(profile_module m, std::uint32_t bits) {
    profiles.stop_profiling_module(m);
    mode &= ~bits;
    if (--simplifier_depth == 0) {
        profiles.stop_profiling_module(pm_simplify);
        mode &= ~mode_bit::simplify;
        if (!preprocessing) {
            start_search_clocks();
            mode |= mode_bit::search;
        }
    }
    return true;
}

void InternalState::report(char event) {
    if (!opts.report) return;
    if (!opts.log1 && (opts.quiet_mode || opts.verbose_level == 0)) return;
    report_events[std::size_t(std::uint8_t(event)) & 127]++;
    // The time column of a progress line: the solving time when
    // cdst.report_solve asks for it, else the time since the solver started.
    if (!report_settings_read) {
        report_lines = !opts.quiet_mode && opts.verbose_level > 0;
        report_solve_time = opts.report_solve;
        report_settings_read = true;
    }
    report_seconds = report_solve_time ? profiles.solve_time()
                                       : std::chrono::duration<double>(clock::now() - created_).count();
    // logs its warning on failure; the size then counts as 0
    const std::uint64_t bytes = zk::user_and_system_info().get_app_ram_size(false);
    if (report_lines) {
        report_mb = double(bytes) / double(1 << 20);
        report_line(event);
    }
    if (zk::holder_ptr h = zk::global_manager_holder()) h->get_log_manager().flush_log_file();
}

// One progress line: the event code, then each value after one blank, padded
// on the left to its width; before it, when the countdown is 0, a header of
// three lines with the column names round-robin, each centred over its column.
void InternalState::report_line(char event) {
    using zk::logs::category_type;
    using zk::logs::level_type;
    struct column {
        const char* name;
        double value;
        int decimals, width;
        bool percent;
    };
    auto percent = [](double x, double of) { return of > 0 ? 100.0 * x / of : 0.0; };
    const double vars = double(max_var);
    const double external_vars = external ? double(external->max_var) : 0.0;
    const double active = double(active_variables());
    const mode_averages& a = averages.current;
    const column cols[] = {
        {"seconds", report_seconds, 2, 5, false},
        {"MB", report_mb, 0, 2, false},
        {"level", a.level.value, 0, 2, false},
        {"reductions", double(stats.reductions), 0, 1, false},
        {"restarts", double(stats.restarts), 0, 3, false},
        {"conflicts", double(stats.conflicts), 0, 4, false},
        {"redundant", double(stats.redundant_current), 0, 4, false},
        {"trail", percent(a.trail_slow.value, vars), 0, 2, true},
        {"glue", a.glue_slow.value, 0, 1, false},
        {"irredundant", double(stats.irredundant_current), 0, 4, false},
        {"variables", active, 0, 3, false},
        {"remaining", percent(active, external_vars), 0, 2, true},
        {"best", percent(double(best_trail_size), vars), 0, 2, true},
        {"target", percent(double(target_trail_size), vars), 0, 2, true},
        {"maxvar", external_vars, 0, 2, false},
    };
    std::string line = prefix;
    line += event;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // start and length of each value
    char buf[64];
    for (const column& c : cols) {
        std::snprintf(buf, sizeof buf, "%*.*f%s", c.percent ? c.width - 1 : c.width, c.decimals, c.value,
                      c.percent ? "%" : "");
        line += ' ';
        spans.emplace_back(line.size(), std::strlen(buf));
        line += buf;
    }
    constexpr const char* fn = "cdst::InternalState::report";
    if (report_countdown == 0) {
        std::string rows[3];
        std::size_t ends[3] = {0, 0, 0};  // names on one row stay a blank apart
        for (std::string& r : rows) r.assign(line.size(), ' ');
        for (std::size_t k = 0; k < spans.size(); k++) {
            const std::string name = cols[k].name;
            const std::size_t centre = spans[k].first + spans[k].second / 2;
            std::string& r = rows[k % 3];
            std::size_t from = centre >= name.size() / 2 ? centre - name.size() / 2 : 0;
            if (ends[k % 3] && from <= ends[k % 3]) from = ends[k % 3] + 1;
            ends[k % 3] = from + name.size();
            if (r.size() < from + name.size()) r.resize(from + name.size(), ' ');
            r.replace(from, name.size(), name);
        }
        for (std::string& r : rows) {
            while (!r.empty() && r.back() == ' ') r.pop_back();
            r.replace(0, std::min(prefix.size(), r.size()), prefix.substr(0, std::min(prefix.size(), r.size())));
            ZK_LOG(level_type::info, category_type::cdst, fn, "%s", r);
        }
        report_countdown = 19;
    } else {
        report_countdown--;
    }
    ZK_LOG(level_type::info, category_type::cdst, fn, "%s", line);
}

}  // namespace cdst
