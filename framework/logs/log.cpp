#include "framework/logs/log.h"

#include "framework/app/manager_holder.h"

namespace zk::logs {

void log_message(level_type level, category_type category, int depth, const char* function, int line,
                 const text_producer& producer) {
    holder_ptr h = global_manager_holder();
    if (h) h->get_log_manager().log(level, category, depth, function, line, producer);
}

void log_note(level_type level, category_type category, const char* function, int line, const text_producer& producer) {
    holder_ptr h = global_manager_holder();
    if (h) h->get_log_manager().log(level, category, 0, function, line, producer, error_echo::note);
}

bool would_log(level_type level, category_type category, int depth) {
    holder_ptr h = global_manager_holder();
    return h && h->get_log_manager().is_log_enabled(level, category, depth);
}

}  // namespace zk::logs
