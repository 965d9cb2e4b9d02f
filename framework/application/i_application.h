/*
 * Declares the calls through which a runtime is given its names and inputs, prepared, run and
 * queried, so callers need no concrete type. Inputs belong before the run, because application
 * hands an algorithm whatever it holds at that moment. Preparation steps report failure by
 * returning false, whereas stopping returns nothing.
 */
#pragma once
// Interface of the runtime under every solver and under the Python manager.
#include <map>
#include <memory>
#include <string>

namespace zk {

// A declaration suffices because only a shared_ptr to it appears here; code touching its members
// needs the full definition.
class cnf_storage;
namespace threads {
class qthread;
}

using argument_map = std::map<std::string, std::string>;

class i_application {
public:
    // Deleting through this interface must reach the derived destructor, which in application
    // stops the run and destroys the holder.
    virtual ~i_application() = default;

    virtual void set_app_name(const std::string& name) = 0;
    virtual void set_config_file(const std::string& path) = 0;
    virtual void set_cnf_file(const std::string& path) = 0;
    virtual void set_lp_file(const std::string& path) = 0;
    virtual void set_cnf_storage(std::shared_ptr<cnf_storage> storage) = 0;
    // Returned by value, so the caller shares ownership and keeps the storage alive even after it
    // is replaced.
    virtual std::shared_ptr<cnf_storage> get_cnf_storage() = 0;
    virtual bool init_managers() = 0;
    virtual bool apply_arguments(const argument_map& arguments) = 0;
    virtual bool load_config_file() = 0;
    virtual bool init_uuid(const std::string& text, bool parse) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool is_started() const = 0;
    virtual void set_running() = 0;
    virtual void stop_running() = 0;
    virtual bool is_running() const = 0;
    virtual threads::qthread* control_thread_run() = 0;
    virtual void control_tick() = 0;
    virtual void wait_for_destroy_completion() = 0;
    // In application these references point at its own members, so copy a text that must outlive
    // it.
    virtual const std::string& get_data_folder() const = 0;
    virtual const std::string& get_uuid() const = 0;
    virtual std::string get_syslog_server() const = 0;
    virtual const std::string& get_log_app_name() const = 0;
    virtual const std::string& get_app_name() const = 0;
    virtual const std::string& get_app_full_path() const = 0;
    virtual const std::string& get_app_full_dir() const = 0;
    virtual const std::string& get_exec_app_name() const = 0;
    virtual const std::string& get_current_dir() const = 0;
    virtual const std::string& get_user_name() const = 0;
    virtual const std::string& get_domain_name() const = 0;
    virtual bool check_local_time() const = 0;
};

// Reads a uuid text into 16 bytes (text order); false for a text shorter than
// 32 characters (output untouched) or one whose 16 bytes are all zero.
bool parse_uuid(unsigned char (&out)[16], const std::string& text);

}  // namespace zk
