#pragma once
// The application object: builds, owns and publishes the manager holder,
// applies the argument map and the ".cfg" file, names the log file, starts
// and stops a run with its control thread, and keeps the input paths and the
// CNF storage handed in from Python.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/application/i_application.h"
#include "framework/platform/banner.h"
#include "framework/util/time_utils.h"

namespace zk {

class algorithm_base;

// A framework switch; false, without a warning, before the framework table is registered.
bool read_flag(const store::param_manager& pm, store::param p);

class application : public i_application {
public:
    application();
    // stop, then unpublish and destroy the holder.
    ~application() override;
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    void set_app_name(const std::string& name) override { facts_.app_name = name; }
    void set_config_file(const std::string& path) override { config_file_ = path; }
    // The input given last is the one solved: a CNF file set now replaces
    // the storage set before (logged), and a storage set now is solved
    // instead of the file until it is released (set_cnf_storage(nullptr))
    // or a file is set again.
    void set_cnf_file(const std::string& path) override;
    void set_lp_file(const std::string& path) override { lp_file_ = path; }
    void set_cnf_storage(std::shared_ptr<cnf_storage> storage) override;
    std::shared_ptr<cnf_storage> get_cnf_storage() override { return cnf_storage_; }
    bool init_managers() override;
    bool apply_arguments(const argument_map& arguments) override;
    bool load_config_file() override;
    bool init_uuid(const std::string& text, bool parse) override;
    bool start() override;
    void stop() override;
    // Claims the process for this application (see zk::claim_process);
    // false while another application holds it. stop and destruction give
    // the claim up.
    bool claim_process();
    bool is_started() const override { return started_.load(); }
    void set_running() override;
    void stop_running() override;
    bool is_running() const override { return running_.load(); }
    threads::qthread* control_thread_run() override;
    void control_tick() override;
    void wait_for_destroy_completion() override;
    const std::string& get_data_folder() const override { return data_folder_; }
    const std::string& get_uuid() const override { return uuid_text_; }
    std::string get_syslog_server() const override;
    const std::string& get_log_app_name() const override { return facts_.log_app_name; }
    const std::string& get_app_name() const override { return facts_.app_name; }
    const std::string& get_app_full_path() const override { return facts_.app_full_path; }
    const std::string& get_app_full_dir() const override { return facts_.app_full_dir; }
    const std::string& get_exec_app_name() const override { return facts_.exec_app_name; }
    const std::string& get_current_dir() const override { return facts_.current_dir; }
    const std::string& get_user_name() const override { return banner_.user_name; }
    const std::string& get_domain_name() const override { return banner_.domain_name; }
    bool check_local_time() const override;

    // JSON configuration message; false when it is empty or sets nothing.
    bool change_configuration(const std::string& json);
    // The values of the settings that only the log set-up of init applies
    // (sink switches, sink levels, log folder), in a fixed order; after a
    // change of parameters, report_unapplied_log_setup warns about each one
    // that now differs while the manager is initialised, since it takes
    // effect only at the next init.
    std::vector<std::string> log_setup_values() const;
    void report_unapplied_log_setup(const std::vector<std::string>& before, const char* function) const;
    // The current values of the given parameters as texts, in their order.
    std::vector<std::string> param_texts(const store::param* params, std::size_t count) const;
    // Log file base "<folder>/<date>_<app>_[<pid>]" handed to the log manager.
    void init_log_file_name();
    // One algorithm's part in a run: 0 when not enabled, -1 when it cannot
    // prepare, else its app_main result.
    int run_algorithm_solvers(algorithm_base& algorithm);

    void begin_one();
    void begin_two();
    void begin_three();
    void finished();

    // The holder this application built (never empty while it lives).
    const holder_ptr& get_holder() const { return holder_; }
    const std::string& get_config_file() const { return config_file_; }
    const std::string& get_cnf_file() const { return cnf_file_; }
    const std::string& get_lp_file() const { return lp_file_; }
    bool is_initialised() const { return initialised_.load(); }
    bool is_finished() const { return finished_.load(); }
    const unsigned char (&get_uuid_bytes() const)[16] { return uuid_; }
    const std::string& get_control_thread_name() const { return control_thread_name_; }

    static constexpr const char* control_thread_default_name = "application_control_thread";

protected:
    void set_log_app_name(const std::string& name) { facts_.log_app_name = name; }
    void set_data_folder(const std::string& folder) { data_folder_ = folder; }

    banner_facts facts_;                      // names and paths printed by the banner
    std::string config_file_;                 // ".cfg" path; "(no)" reads none
    std::string data_folder_;                 // program data folder
    std::string uuid_text_;                   // uuid as given to init_uuid
    unsigned char uuid_[16] = {};             // parsed uuid bytes, text order
    std::string incoming_queue_name_;         // copy of the uuid text
    holder_ptr holder_;                       // the managers; published process-wide
    banner_state banner_;                     // banner flags, times, user and domain
    std::atomic<bool> initialised_{false};    // set by the factory's init, cleared by stop
    std::atomic<bool> arguments_applied_{false};  // result of apply_arguments in init; cleared by stop
    std::atomic<bool> running_{false};        // between set_running and stop_running
    std::atomic<bool> started_{false};        // cleared by stop; nothing sets it
    std::atomic<bool> finished_{false};       // set at the end of stop; cleared by set_running
    const std::string control_thread_name_ = control_thread_default_name;
    std::int64_t last_log_flush_ = 0;         // run-time microseconds of the control thread's last flush
    std::mutex run_mutex_;                    // held across start and stop
    std::mutex tick_mutex_;                   // pairs with tick_cv_
    std::condition_variable tick_cv_;         // wakes the control thread's tick when the run ends
    std::string cnf_file_;                    // CNF input path (argument "cnf" or set_cnf_file)
    std::string lp_file_;                     // LP input path (argument "lp")
    std::shared_ptr<cnf_storage> cnf_storage_;  // storage set from Python; may be empty
};

}  // namespace zk
