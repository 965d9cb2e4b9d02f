/*
 * Keeps a mutex-guarded list of shared holders whose last entry is the current one, plus at most
 * one application's claim that pins its holder to the end. Publishing, claiming and withdrawing
 * edit list and claim under one lock; readers copy the last pointer under it and work on their
 * copy after the lock is gone. The scope class at the end runs the whole cycle for one block:
 * initialise, publish, withdraw, destroy.
 */
#include "framework/app/manager_holder.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/params/framework_params.h"

namespace zk {
namespace {

// Published holders, oldest first; the last one is current. Never destroyed,
// so that log calls made during process exit find a valid (empty) registry.
struct holder_registry {
    // Guards the three fields below together: the list order depends on the claim.
    std::mutex mutex;
    std::vector<holder_ptr> published;
    const i_application* owner = nullptr;  // application holding the process claim
    holder_ptr owner_holder;               // its holder, kept current while claimed
};

holder_registry& registry() {
    static holder_registry* r = new holder_registry;
    return *r;
}

}  // namespace

// Wired in the body because thread_manager_ is declared after dispatcher_; here all members are
// constructed.
manager_holder::manager_holder(i_application* app) : application_(app) {
    dispatcher_.set_thread_manager(&thread_manager_);
    log_manager_.set_file_system(&file_system_);
    param_manager_.set_file_system(&file_system_);
}

// The thread manager is the last member and so the first destroyed, hence the dispatcher that
// points to it stops before anything else.
manager_holder::~manager_holder() {
    dispatcher_.stop();
    log_manager_.close_syslog();
    thread_manager_.destroy();
    network_manager_.deinit();
    log_manager_.finish();
}

holder_ptr global_manager_holder() {
    holder_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.published.empty() ? holder_ptr() : r.published.back();
}

void publish_manager_holder(const holder_ptr& holder) {
    if (!holder) return;
    holder_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& v = r.published;
    // Keeps a holder in the list at most once: publishing A on [A, B] gives [B, A].
    v.erase(std::remove(v.begin(), v.end(), holder), v.end());
    // While another application holds the claim, its holder stays current.
    if (r.owner_holder && r.owner_holder != holder) {
        // With O claimed, publishing B on [A, O] gives [A, B, O]. The search finds O because a
        // claim appends its holder and unpublishing drops both.
        auto at = std::find(v.begin(), v.end(), r.owner_holder);
        v.insert(at, holder);
        return;
    }
    v.push_back(holder);
}

bool claim_process(const i_application* app, const holder_ptr& holder) {
    if (!app || !holder) return false;
    holder_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.owner && r.owner != app) return false;
    r.owner = app;
    r.owner_holder = holder;
    auto& v = r.published;
    v.erase(std::remove(v.begin(), v.end(), holder), v.end());
    v.push_back(holder);
    return true;
}

void release_process(const i_application* app) {
    holder_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!app || r.owner != app) return;
    r.owner = nullptr;
    r.owner_holder.reset();
}

const i_application* process_owner() {
    holder_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.owner;
}

bool unpublish_manager_holder(const holder_ptr& holder, unsigned wait_ms) {
    if (!holder) return true;
    {
        holder_registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto& v = r.published;
        v.erase(std::remove(v.begin(), v.end(), holder), v.end());
        // The claim's reference must go too, or the count below could not fall to 1.
        if (r.owner_holder == holder) {
            r.owner = nullptr;
            r.owner_holder.reset();
        }
    }
    // Readers hold a reference only for one call; wait for them to let go.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // The 1 is the caller's own pointer, taken by reference and so not counted again. A second
    // copy kept by the caller would use up the whole wait.
    while (holder.use_count() > 1) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

manager_holder_scope::manager_holder_scope(bool register_framework_table, i_application* app)
    : holder_(std::make_shared<manager_holder>(app)) {
    holder_->get_file_system().init();
    holder_->get_log_manager().init();
    holder_->get_param_manager().init();
    holder_->get_thread_manager().init();
    if (register_framework_table) store::register_framework_params(holder_->get_param_manager());
    // Published last, so other threads do not get this holder before its managers are initialised.
    publish_manager_holder(holder_);
}

manager_holder_scope::~manager_holder_scope() {
    unpublish_manager_holder(holder_);
    holder_.reset();
}

}  // namespace zk
