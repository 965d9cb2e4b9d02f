#pragma once
// The one log call every subsystem uses.
//
// A message goes to the log manager of the published manager holder; with no
// live manager it is dropped. The text producer runs only when the message
// passes the level, category and depth filters.
#include <functional>

#include "framework/logs/log_types.h"
#include "framework/text/ring_format.h"

namespace zk::logs {

using text_producer = std::function<const char*()>;

// level, category, debug depth, qualified function name, source line, producer.
void log_message(level_type level, category_type category, int depth, const char* function, int line,
                 const text_producer& producer);

// The same for an error-level note of a search that goes on to its answer:
// never echoed to standard error (see error_echo in the log manager).
void log_note(level_type level, category_type category, const char* function, int line, const text_producer& producer);

// True when a message of this level/category/depth would reach some sink.
bool would_log(level_type level, category_type category, int depth);

}  // namespace zk::logs

// ZK_LOG(level, category, "qualified::name", format, args...)
// Formats lazily into this source file's rotating text slots.
#define ZK_LOG(level, category, function, ...)                                                      \
    ::zk::logs::log_message((level), (category), 0, (function), __LINE__,                        \
                            [&]() -> const char* { return ::zk::log_format(__VA_ARGS__); })

// ZK_LOG_NOTE(level, category, "qualified::name", format, args...): as ZK_LOG,
// for an error-level line that is no reason of a refusal or a failure.
#define ZK_LOG_NOTE(level, category, function, ...)                                                 \
    ::zk::logs::log_note((level), (category), (function), __LINE__,                               \
                         [&]() -> const char* { return ::zk::log_format(__VA_ARGS__); })

// ZK_LOG_DEBUG(category, depth, "qualified::name", format, args...)
#define ZK_LOG_DEBUG(category, depth, function, ...)                                                \
    ::zk::logs::log_message(::zk::logs::level_type::debug, (category), (depth), (function), __LINE__, \
                            [&]() -> const char* { return ::zk::log_format(__VA_ARGS__); })
