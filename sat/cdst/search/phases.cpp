// Phase brackets of the simplifiers and the progress report events.
#include "framework/app/manager_holder.h"
#include "framework/platform/system_info.h"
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
    report_seconds = opts.report_solve ? profiles.solve_time()
                                       : std::chrono::duration<double>(clock::now() - created_).count();
    (void)zk::user_and_system_info().get_app_ram_size(false);  // logs its warning on failure
    if (zk::holder_ptr h = zk::global_manager_holder()) h->get_log_manager().flush_log_file();
}

}  // namespace cdst
