#pragma once
// Logging of the CNF data subsystem.
//
// Every message goes to the framework log (category core). A thread-local
// observer can also receive the formatted texts; the unit tests use it to see
// what a reader or writer reported while no log manager is alive.
#include <functional>
#include <string>

#include "framework/logs/log.h"

namespace zk::cnf_log {

using observer_fn = std::function<void(logs::level_type level, const std::string& text)>;

// Installs (or, with an empty function, removes) this thread's observer.
void set_observer(observer_fn fn);

// True when this thread has an observer.
bool has_observer();

// Passes a formatted text to the framework log and to the observer.
void emit(logs::level_type level, const char* function, int line, const char* text);

}  // namespace zk::cnf_log

// ZK_CNF_LOG(level, "qualified::name", format, args...): formats only when the
// message reaches the framework log or an observer.
#define ZK_CNF_LOG(level, function, ...)                                                          \
    do {                                                                                          \
        if (::zk::cnf_log::has_observer() ||                                                      \
            ::zk::logs::would_log((level), ::zk::logs::category_type::core, 0))                   \
            ::zk::cnf_log::emit((level), (function), __LINE__, ::zk::ring_format(__VA_ARGS__).c_str()); \
    } while (0)
