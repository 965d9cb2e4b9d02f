/*
 * Keeps one process-wide set of object addresses, guarded by one mutex. A busy_scope adds its
 * addresses for as long as it lives, and ensure_idle looks an address up and throws if it is
 * there, without reserving it. Null addresses never count as busy.
 */
#include "python/module/busy_guard.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace zk::py {
namespace {

std::mutex busy_mutex;
std::unordered_set<const void*>& busy_objects() {
    static std::unordered_set<const void*> objects;
    return objects;
}

[[noreturn]] void throw_busy(const char* method) {
    throw std::runtime_error(std::string(method) +
                             ": the object is in use by a call running on another thread; "
                             "call it again after that call has returned");
}

}  // namespace

void ensure_idle(const void* object, const char* method) {
    std::lock_guard<std::mutex> lock(busy_mutex);
    if (object && busy_objects().count(object)) throw_busy(method);
}

busy_scope::busy_scope(const void* first, const void* second, const char* method) : first_(first), second_(second) {
    std::lock_guard<std::mutex> lock(busy_mutex);
    auto& objects = busy_objects();
    // Both addresses are tested before either is inserted, because a constructor that throws runs
    // no destructor and a mark already made would stay for good.
    if ((first_ && objects.count(first_)) || (second_ && objects.count(second_))) throw_busy(method);
    if (first_) objects.insert(first_);
    if (second_) objects.insert(second_);
}

busy_scope::~busy_scope() {
    std::lock_guard<std::mutex> lock(busy_mutex);
    if (first_) busy_objects().erase(first_);
    if (second_) busy_objects().erase(second_);
}

}  // namespace zk::py
