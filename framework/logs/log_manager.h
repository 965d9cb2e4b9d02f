#pragma once
// The process's log service: level, category and depth filters, then up to
// four sinks (debugger output, console, a log file per run, syslog).
//
// File lines are kept pending and written in batches: after the 26th pending
// line, at start and finish, and when the application's control thread asks.
// The file is opened for appending at each flush and closed again.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/logs/log_types.h"
#include "framework/logs/syslog_sender.h"

namespace zk::fs {
class i_file_system;
}

namespace zk::logs {

using message_producer = std::function<const char*()>;

// Whether an alert, critical or error line is echoed to standard error while
// the console sink is off. A reason (the default) explains a refusal or a
// failure to the person running the program; a note is an error-level
// observation of a search that goes on to its answer, and it reaches only the
// sinks the filters pick (console when on, log file, syslog).
enum class error_echo : std::uint8_t { reason, note };

class i_log_manager {
public:
    virtual bool init() = 0;
    virtual void close_syslog() = 0;
    virtual void finish() = 0;
    virtual bool set_log_file(const std::string& path) = 0;
    virtual void enable_stdout_file(bool on) = 0;
    virtual std::int64_t get_start_time_mks() const = 0;
    virtual std::string get_log_file() = 0;
    virtual std::string get_stdout_file() = 0;
    virtual std::string get_stderr_file() = 0;
    virtual void enable_vs_output(bool on) = 0;
    virtual void enable_console_output(bool on) = 0;
    virtual void enable_file_output(bool on) = 0;
    virtual void enable_syslog_output(bool on) = 0;
    virtual bool is_vs_output_enabled() const = 0;
    virtual bool is_console_output_enabled() const = 0;
    virtual bool is_file_output_enabled() const = 0;
    virtual bool is_syslog_output_enabled() const = 0;
    virtual bool init_syslog(const std::string& host, int port) = 0;
    // The sender's open flag; `socket` (when given) receives a copy of its socket record.
    virtual bool get_syslog_socket(zk::net::socket_info* socket) const = 0;
    bool is_syslog_open() const { return get_syslog_socket(nullptr); }
    virtual void clear_log_file() = 0;
    virtual void set_console_level(level_type level) = 0;
    virtual level_type get_console_level() const = 0;
    virtual void set_file_level(level_type level) = 0;
    virtual level_type get_file_level() const = 0;
    virtual void set_syslog_level(level_type level) = 0;
    virtual level_type get_syslog_level() const = 0;
    virtual void set_category_mask(std::uint32_t mask) = 0;
    virtual std::uint32_t get_category_mask() const = 0;
    virtual void add_category_mask(std::uint32_t bits) = 0;
    virtual void set_debug_depth(category_type category, int depth) = 0;
    virtual int get_debug_depth(category_type category) const = 0;
    virtual bool flush_log_file() = 0;
    virtual bool send_syslog_lines() = 0;
    virtual bool is_log_enabled(level_type level, category_type category, int depth) const = 0;
    virtual void log(level_type level, category_type category, int depth, const char* function, int line,
                     const message_producer& producer, error_echo echo = error_echo::reason) = 0;
    virtual ~i_log_manager() = default;
};

class log_manager final : public i_log_manager {
public:
    log_manager();
    ~log_manager() override;
    log_manager(const log_manager&) = delete;
    log_manager& operator=(const log_manager&) = delete;

    // Resets the debug depths and marks the manager initialised.
    bool init() override;
    // Sends pending syslog records, then closes the sender.
    void close_syslog() override;
    // When initialised: close_syslog, last flush, clears the paths, closes
    // captured streams, clears the initialised flag.
    void finish() override;
    // Path of the log file without ".log"; creates its folder. False for an
    // empty path, a path without a directory part, or an uncreatable folder.
    bool set_log_file(const std::string& path) override;
    void enable_stdout_file(bool on) override;
    std::int64_t get_start_time_mks() const override { return start_time_; }
    std::string get_log_file() override;
    std::string get_stdout_file() override;
    std::string get_stderr_file() override;
    void enable_vs_output(bool on) override { vs_on_ = on; }
    void enable_console_output(bool on) override { console_on_ = on; }
    void enable_file_output(bool on) override { file_on_ = on; }
    void enable_syslog_output(bool on) override;
    bool is_vs_output_enabled() const override { return vs_on_; }
    bool is_console_output_enabled() const override { return console_on_; }
    bool is_file_output_enabled() const override { return file_on_; }
    bool is_syslog_output_enabled() const override { return syslog_on_; }
    // Opens the syslog sender (port -1 means 514); false without a sender.
    bool init_syslog(const std::string& host, int port) override;
    bool get_syslog_socket(zk::net::socket_info* socket) const override;
    void clear_log_file() override;
    void set_console_level(level_type level) override { console_level_ = level; }
    level_type get_console_level() const override { return console_level_; }
    void set_file_level(level_type level) override { file_level_ = level; }
    level_type get_file_level() const override { return file_level_; }
    void set_syslog_level(level_type level) override { syslog_level_ = level; }
    level_type get_syslog_level() const override { return syslog_level_; }
    void set_category_mask(std::uint32_t mask) override { category_mask_ = mask; }
    std::uint32_t get_category_mask() const override { return category_mask_; }
    void add_category_mask(std::uint32_t bits) override { category_mask_.fetch_or(bits); }
    void set_debug_depth(category_type category, int depth) override;
    int get_debug_depth(category_type category) const override;
    // Appends the pending lines to the log file; false when the sink is off,
    // no path is set, nothing is pending or the file cannot be opened (the
    // sink is then switched off and the lines dropped).
    bool flush_log_file() override;
    bool send_syslog_lines() override;
    bool is_log_enabled(level_type level, category_type category, int depth) const override;
    void log(level_type level, category_type category, int depth, const char* function, int line,
             const message_producer& producer, error_echo echo = error_echo::reason) override;

    // Line-content switches (normally taken from the framework parameters).
    void show_function_name(bool on) { show_func_ = on; }
    void show_thread_id(bool on) { show_thread_ = on; }
    void show_time(bool on) { show_time_ = on; }

    // The file system that makes the log folder and opens the log file; the
    // holder gives its own. Null restores the standalone one.
    void set_file_system(fs::i_file_system* file_system);

    // The syslog sender; none means the syslog sink stays off.
    void set_syslog_sender(std::shared_ptr<syslog_sender> sender);
    std::size_t pending_line_count();

    // Run-time stamp of e microseconds: "%02d:%02d:%02d.%03d", or with days
    // "%dd.%02d:%02d:%02d.%03d".
    static std::string run_time_stamp(std::int64_t elapsed_mks);

    static constexpr std::size_t flush_threshold = 25;  // flush when more are pending
    static constexpr std::size_t max_line_chars = 2042;

private:
    struct syslog_record {
        std::string text;  // at most 2042 characters
        level_type level;
    };
    void take_line_switches();

    std::atomic<bool> initialised_{false};
    std::atomic<bool> show_func_{false};    // function name and source line in file lines
    std::atomic<bool> show_thread_{false};  // thread tag in lines
    std::atomic<bool> show_time_{true};     // wall-clock stamp in file lines
    std::atomic<bool> vs_on_{true};         // debugger output sink (silent on this platform)
    std::atomic<bool> console_on_{true};    // console sink
    std::atomic<bool> file_on_{true};       // log file sink
    std::atomic<bool> syslog_on_{true};     // syslog sink
    std::atomic<level_type> console_level_{level_type::info};
    std::atomic<level_type> file_level_{level_type::info};
    std::atomic<level_type> syslog_level_{level_type::info};
    std::atomic<std::uint32_t> category_mask_{0xFFFFFFFFu};  // bit c mod 32 enables category c
    std::atomic<int> depths_[category_count];                // debug depth per category, 0-based
    std::string log_path_;     // log file path without ".log"; guarded by paths_mutex_
    std::string stdout_path_;  // standard-output capture file; guarded by paths_mutex_
    std::string stderr_path_;  // standard-error capture file; guarded by paths_mutex_
    bool stdout_captured_ = false;
    bool stderr_captured_ = false;
    std::atomic<bool> stdout_redirected_{false};  // a standard-output capture path is set
    std::mutex lines_mutex_;   // console/debugger output and pending_lines_
    std::mutex paths_mutex_;   // paths and a whole flush; taken before lines_mutex_
    mutable std::mutex syslog_mutex_;  // pending_syslog_, sender_ and sending
    std::vector<std::string> pending_lines_;      // file lines in arrival order, each <= 2042 chars
    std::vector<syslog_record> pending_syslog_;   // syslog records in arrival order
    std::int64_t start_time_;                     // run-time microseconds at construction
    std::shared_ptr<syslog_sender> sender_;       // may be empty
    fs::i_file_system* file_system_;              // never null; not owned
    std::atomic<bool> syslog_busy_{false};        // set while a syslog record is being sent
};

}  // namespace zk::logs
