/*
 * Hands each message to the calling thread's observer, if one is set, then to the framework log.
 */
#include "cnf/cnf_log.h"

namespace zk::cnf_log {

namespace {
thread_local observer_fn t_observer;  // this thread's observer; empty when none
}

void set_observer(observer_fn fn) { t_observer = std::move(fn); }

bool has_observer() { return static_cast<bool>(t_observer); }

void emit(logs::level_type level, const char* function, int line, const char* text) {
    // A std::string must not be built from null, so null text becomes empty.
    if (t_observer) t_observer(level, text ? std::string(text) : std::string());
    logs::log_message(level, logs::category_type::core, 0, function, line, [text]() { return text; });
}

}  // namespace zk::cnf_log
