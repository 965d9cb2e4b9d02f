#pragma once
// The record of the framework's managers and its process-wide publication.
//
// A holder is shared: readers take a strong reference for the length of one
// call (a log call, a parameter read), so no thread ever uses a destroyed
// holder. The newest published holder is the current one; when it is
// unpublished the next newest still published holder becomes current again.
#include <memory>

#include "framework/events/dispatcher.h"
#include "framework/fs/file_system.h"
#include "framework/logs/log_manager.h"
#include "framework/net/network_manager.h"
#include "framework/params/param_manager.h"
#include "framework/threads/thread_manager.h"

namespace zk {

class i_application;

class manager_holder {
public:
    explicit manager_holder(i_application* app = nullptr);
    // Stops the dispatcher, closes the syslog sink, ends every thread, shuts
    // the network down and finishes the log manager, in that order; then the
    // members go in reverse order of construction.
    ~manager_holder();
    manager_holder(const manager_holder&) = delete;
    manager_holder& operator=(const manager_holder&) = delete;

    i_application* get_application() const { return application_; }
    events::dispatcher& get_dispatcher() { return dispatcher_; }
    fs::file_system& get_file_system() { return file_system_; }
    logs::log_manager& get_log_manager() { return log_manager_; }
    net::network_manager& get_network_manager() { return network_manager_; }
    store::param_manager& get_param_manager() { return param_manager_; }
    threads::thread_manager& get_thread_manager() { return thread_manager_; }

private:
    i_application* application_;         // owning application, not owned; may be null
    events::dispatcher dispatcher_;       // in-process queues and timers; uses thread_manager_
    fs::file_system file_system_;         // files and folders
    logs::log_manager log_manager_;       // every log line of the process
    net::network_manager network_manager_;  // sockets
    store::param_manager param_manager_;  // parameter tables and values
    threads::thread_manager thread_manager_;  // named threads and the worker pool
};

using holder_ptr = std::shared_ptr<manager_holder>;

// The current holder (empty when none is published). Keep the reference only
// for the length of one call.
holder_ptr global_manager_holder();

// Makes holder the current one.
void publish_manager_holder(const holder_ptr& holder);

// The process has one set of managers that the solvers reach: a second
// application that runs while another one is live would share its holder's
// parameters and log. An application claims the process before it runs and
// releases it when it stops; while it holds the claim its holder stays the
// current one (a holder published by another application meanwhile goes
// below it). claim_process returns false, and leaves the claim where it is,
// when another application holds it; claiming again is a no-op.
bool claim_process(const i_application* app, const holder_ptr& holder);
// Gives the claim up when app holds it; nothing otherwise.
void release_process(const i_application* app);
// The application holding the claim, or null.
const i_application* process_owner();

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
