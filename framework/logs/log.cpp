#include "framework/logs/log.h"

namespace zk::logs {

// Interim: messages are dropped until the log manager is wired in.
void log_message(level_type, category_type, int, const char*, int, const text_producer&) {}

bool would_log(level_type, category_type, int) { return false; }

}  // namespace zk::logs
