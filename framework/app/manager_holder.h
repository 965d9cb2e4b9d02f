#pragma once
// The record of the framework's managers and its process-wide publication.
//
// A holder is shared: readers take a strong reference for the length of one
// call (a log call, a parameter read), so no thread ever uses a destroyed
// holder. The newest published holder is the current one; when it is
// unpublished the next newest still published holder becomes current again.
#include <memory>

#include "framework/logs/log_manager.h"
#include "framework/params/param_manager.h"

namespace zk {

class i_application;

class manager_holder {
public:
    explicit manager_holder(i_application* app = nullptr);
    // Closes the syslog sink, then finishes the log manager.
    ~manager_holder();
    manager_holder(const manager_holder&) = delete;
    manager_holder& operator=(const manager_holder&) = delete;

    i_application* get_application() const { return application_; }
    logs::log_manager& get_log_manager() { return log_manager_; }
    store::param_manager& get_param_manager() { return param_manager_; }

private:
    i_application* application_;         // owning application, not owned; may be null
    logs::log_manager log_manager_;
    store::param_manager param_manager_;
};

using holder_ptr = std::shared_ptr<manager_holder>;

// The current holder (empty when none is published). Keep the reference only
// for the length of one call.
holder_ptr global_manager_holder();

// Makes holder the current one.
void publish_manager_holder(const holder_ptr& holder);

// Withdraws holder (which need not be current); the next newest published
// holder becomes current. Then waits, up to wait_ms, until no other thread
// holds a reference to it, so that its destruction runs on the caller's
// thread. Returns false when references remained after the wait.
bool unpublish_manager_holder(const holder_ptr& holder, unsigned wait_ms = 10000);

// A holder built, initialised and published for its scope: the managers'
// init, optionally the framework parameter table, then publication. The
// destructor unpublishes and destroys it. Meant for tests and for hosts that
// have no application object.
class manager_holder_scope {
public:
    explicit manager_holder_scope(bool register_framework_table = true, i_application* app = nullptr);
    ~manager_holder_scope();
    manager_holder_scope(const manager_holder_scope&) = delete;
    manager_holder_scope& operator=(const manager_holder_scope&) = delete;

    manager_holder& holder() { return *holder_; }
    logs::log_manager& log() { return holder_->get_log_manager(); }
    store::param_manager& params() { return holder_->get_param_manager(); }
    const holder_ptr& ptr() const { return holder_; }

private:
    holder_ptr holder_;
};

}  // namespace zk
