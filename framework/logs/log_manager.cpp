#include "framework/logs/log_manager.h"

#include <cstdio>
#include <cstring>

#include "framework/app/manager_holder.h"
#include "framework/fs/file_system.h"
#include "framework/logs/log_file_io.h"
#include "framework/logs/log_names.h"
#include "framework/params/framework_params.h"
#include "framework/platform/system_info.h"
#include "framework/text/ring_format.h"
#include "framework/util/time_utils.h"

// The manager's own messages go to itself, not through the published holder.
#define ZK_SELF_LOG(level, category, function, ...) \
    log((level), (category), 0, (function), __LINE__, [&]() -> const char* { return ::zk::ring_format(__VA_ARGS__).c_str(); })

namespace zk::logs {
namespace {

constexpr const char* kSetLogFile = "zk::logs::log_manager::set_log_file";
constexpr const char* kFlush = "zk::logs::log_manager::flush_log_file";
constexpr const char* kStdout = "zk::logs::log_manager::enable_stdout_file";

// Framework switches are read only when registered, so a manager whose holder
// has no framework table keeps its own settings and logs nothing here.
bool read_bool_param(store::param p, bool current) {
    holder_ptr h = global_manager_holder();
    if (!h) return current;
    store::param_manager& pm = h->get_param_manager();
    return pm.has_value(p, store::value_type::boolean) ? pm.get_bool(p) : current;
}

// Level named by a framework string parameter when it lies in [lo, hi].
level_type read_level_param(store::param p, level_type current, level_type lo, level_type hi) {
    holder_ptr h = global_manager_holder();
    if (!h) return current;
    store::param_manager& pm = h->get_param_manager();
    if (!pm.has_value(p, store::value_type::string)) return current;
    level_type l = level_from_name(pm.get_string(p));
    return (l >= lo && l <= hi) ? l : current;
}

// Formats like ring_format (at most 2042 characters kept) but into a private
// buffer: pieces of a line are never read back from the shared ring, where
// another thread's calls could rewrite them.
template <typename... Args>
std::string line_format(const char* format, const Args&... args) {
    char buffer[2058];
    std::snprintf(buffer, sizeof buffer, format, ring_detail::pass(args)...);
    buffer[sizeof buffer - 1] = '\0';
    std::size_t n = std::strlen(buffer);
    return std::string(buffer, n > log_manager::max_line_chars ? log_manager::max_line_chars : n);
}

std::string cut(const char* text) {
    std::size_t n = std::strlen(text);
    return std::string(text, n > log_manager::max_line_chars ? log_manager::max_line_chars : n);
}

}  // namespace

log_manager::log_manager() : start_time_(get_run_time_mks()), file_system_(&fs::standalone_file_system()) {
    for (auto& d : depths_) d.store(0);
}

log_manager::~log_manager() { finish(); }

bool log_manager::init() {
    for (auto& d : depths_) d.store(0);
    initialised_.store(true);
    // The other sinks work without it; only a missing syslog sender fails.
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    return sender_ != nullptr;
}

void log_manager::take_line_switches() {
    show_func_ = read_bool_param(store::fw::log_func_name, show_func_);
    show_thread_ = read_bool_param(store::fw::log_thread_id, show_thread_);
    show_time_ = read_bool_param(store::fw::log_time, show_time_);
}

void log_manager::set_file_system(fs::i_file_system* file_system) {
    std::lock_guard<std::mutex> lock(paths_mutex_);
    file_system_ = file_system ? file_system : &fs::standalone_file_system();
}

void log_manager::set_syslog_sender(std::shared_ptr<syslog_sender> sender) {
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    sender_ = std::move(sender);
}

void log_manager::enable_syslog_output(bool on) {
    syslog_on_ = on;
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    pending_syslog_.reserve(50);
}

bool log_manager::get_syslog_socket(zk::net::socket_info* socket) const {
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    if (!sender_) return false;
    if (socket) *socket = sender_->get_socket();
    return sender_->is_open();
}

void log_manager::set_debug_depth(category_type category, int depth) {
    auto c = static_cast<unsigned>(category);
    if (c < category_count) depths_[c].store(depth);
}

int log_manager::get_debug_depth(category_type category) const {
    auto c = static_cast<unsigned>(category);
    return c < category_count ? depths_[c].load() : 0;
}

std::string log_manager::get_log_file() {
    std::lock_guard<std::mutex> lock(paths_mutex_);
    return log_path_;
}

std::string log_manager::get_stdout_file() {
    std::lock_guard<std::mutex> lock(paths_mutex_);
    return stdout_path_;
}

std::string log_manager::get_stderr_file() {
    std::lock_guard<std::mutex> lock(paths_mutex_);
    return stderr_path_;
}

std::size_t log_manager::pending_line_count() {
    std::lock_guard<std::mutex> lock(lines_mutex_);
    return pending_lines_.size();
}

bool log_manager::set_log_file(const std::string& path) {
    take_line_switches();
    console_level_ = read_level_param(store::fw::log_console_output_level, console_level_, level_type::error,
                                      level_type::trace);
    flush_log_file();
    std::string folder;
    fs::i_file_system* file_system = nullptr;
    {
        std::lock_guard<std::mutex> lock(paths_mutex_);
        file_system = file_system_;
        log_path_.clear();
        stdout_path_.clear();
        stderr_path_.clear();
        stdout_redirected_ = false;
        if (path.empty()) return false;
        log_path_ = path;
        std::size_t sep = path.find_last_of("/\\");
        if (sep == std::string::npos) {
            log_path_.clear();
            return false;
        }
        folder = path.substr(0, sep + 1);
    }
    // Outside the locks: the file system reports its own failure through the log call.
    bool created = false;
    try {
        created = file_system->create_directories(folder);
    } catch (const std::exception&) {
        created = false;  // a folder that cannot be made leaves the sink without a path
    }
    if (!created) {
        {
            std::lock_guard<std::mutex> lock(paths_mutex_);
            log_path_.clear();
        }
        ZK_SELF_LOG(level_type::warning, category_type::core, kSetLogFile, "Unable to create folder for log file: <%s%s>",
               path, ".log");
        return false;
    }
    file_level_ =
        read_level_param(store::fw::log_file_output_level, file_level_, level_type::error, level_type::trace);
    std::lock_guard<std::mutex> lock(lines_mutex_);
    pending_lines_.reserve(50);
    return true;
}

void log_manager::enable_stdout_file(bool on) {
    std::string out_path, err_path;
    bool out_ok = false, err_ok = false;
    {
        std::lock_guard<std::mutex> lock(paths_mutex_);
        if (!on) {
            stdout_path_.clear();
            stderr_path_.clear();
            stdout_redirected_ = false;
            return;
        }
        if (log_path_.empty()) return;
        out_path = log_path_ + "_out" + ".log";
        err_path = log_path_ + "_err" + ".log";
        out_ok = stdout_captured_ = io::reopen_stdout(out_path);
        stdout_path_ = out_ok ? out_path : std::string();
        err_ok = stderr_captured_ = io::reopen_stderr(err_path);
        stderr_path_ = err_ok ? err_path : std::string();
        stdout_redirected_ = out_ok;
    }
    if (!out_ok)
        ZK_SELF_LOG(level_type::error, category_type::core, kStdout, "Unable to open file for stdout: <%s>", out_path);
    if (!err_ok)
        ZK_SELF_LOG(level_type::error, category_type::core, kStdout, "Unable to open file for stderr: <%s>", err_path);
}

void log_manager::clear_log_file() {
    std::lock_guard<std::mutex> lock(paths_mutex_);
    if (log_path_.empty()) return;
    std::shared_ptr<fs::i_file> f = file_system_->open_log_file(log_path_ + ".log");
    if (f) f->clear();
}

bool log_manager::flush_log_file() {
    std::string failed_file;
    {
        std::lock_guard<std::mutex> paths(paths_mutex_);
        if (!file_on_ || log_path_.empty()) return false;
        {
            std::lock_guard<std::mutex> lines(lines_mutex_);
            if (pending_lines_.empty()) return false;
        }
        // The file reports its own failures at level console_only, which takes
        // the lines mutex: open, write and close happen without holding it.
        // Lines logged meanwhile stay pending for the next flush; the paths
        // mutex keeps flushes, and so the lines, in order.
        const std::string file = log_path_ + ".log";
        std::shared_ptr<fs::i_file> f = file_system_->open_log_file(file);
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(lines_mutex_);
            lines.swap(pending_lines_);
            pending_lines_.reserve(50);
        }
        bool ok = f != nullptr;
        if (ok) {
            std::string block;
            for (const std::string& line : lines) block.append(line).push_back('\n');
            ok = f->write_buf(block.data(), block.size()) == block.size();
            ok = f->close() && ok;
        }
        if (!ok) {
            file_on_ = false;
            failed_file = file;
        }
    }
    if (!failed_file.empty()) {
        ZK_SELF_LOG(level_type::console_only, category_type::core, kFlush, "Error writing to log file: <%s>", failed_file);
        return false;
    }
    take_line_switches();
    return true;
}

bool log_manager::init_syslog(const std::string& host, int port) {
    std::shared_ptr<syslog_sender> sender;
    {
        std::lock_guard<std::mutex> lock(syslog_mutex_);
        sender = sender_;
    }
    if (!sender) return false;
    if (port == -1) port = 514;
    bool ok = sender->init(host, port);
    if (ok)
        syslog_level_ =
            read_level_param(store::fw::log_syslog_output_level, syslog_level_, level_type::warning, level_type::trace);
    return ok;
}

bool log_manager::send_syslog_lines() {
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    bool was_busy = syslog_busy_.exchange(true);
    bool ok = false;
    if (syslog_on_ && !pending_syslog_.empty() && sender_ && sender_->is_open()) {
        for (const syslog_record& r : pending_syslog_)
            if (r.level <= level_type::debug) sender_->send(r.level, r.text.c_str(), r.text.size());
        pending_syslog_.clear();
        ok = true;
    }
    syslog_busy_.store(was_busy);
    return ok;
}

void log_manager::close_syslog() {
    send_syslog_lines();
    std::lock_guard<std::mutex> lock(syslog_mutex_);
    bool was_busy = syslog_busy_.exchange(true);
    if (sender_) sender_->close();
    syslog_busy_.store(was_busy);
}

void log_manager::finish() {
    if (!initialised_.load()) return;
    close_syslog();
    flush_log_file();
    {
        std::lock_guard<std::mutex> lock(paths_mutex_);
        log_path_.clear();
        stdout_path_.clear();
        stderr_path_.clear();
        // Captured streams are flushed and left open: later writes to a closed
        // standard stream would be undefined.
        if (stdout_captured_) std::fflush(stdout);
        if (stderr_captured_) std::fflush(stderr);
        stdout_captured_ = stderr_captured_ = false;
        stdout_redirected_ = false;
    }
    initialised_.store(false);
}

bool log_manager::is_log_enabled(level_type level, category_type category, int depth) const {
    if (level != level_type::console_only && level != level_type::file_only) {
        if (level > console_level_ && level > file_level_ && level > syslog_level_) return false;
    }
    auto c = static_cast<unsigned>(category);
    if (((category_mask_.load() >> (c % 32)) & 1u) == 0) return false;
    if (level == level_type::debug) {
        int allowed = c < category_count ? depths_[c].load() : 0;
        if (depth > allowed) return false;
    }
    return true;
}

std::string log_manager::run_time_stamp(std::int64_t e) {
    if (e < 0) e = 0;
    int ms = static_cast<int>(e / 1000 % 1000);
    int s = static_cast<int>(e / 1000000 % 60);
    int m = static_cast<int>(e / 60000000 % 60);
    int h = static_cast<int>(e / 3600000000LL % 24);
    int days = static_cast<int>(static_cast<std::uint8_t>(e / 86400000000LL));
    if (days) return line_format("%dd.%02d:%02d:%02d.%03d", days, h, m, s, ms);
    return line_format("%02d:%02d:%02d.%03d", h, m, s, ms);
}

void log_manager::log(level_type level, category_type category, int depth, const char* function, int line,
                      const message_producer& producer, error_echo echo) {
    if (!is_log_enabled(level, category, depth) || !producer) return;
    const char* produced = producer();
    const std::string message = produced ? cut(produced) : std::string();

    date_time now;
    get_local_time(now);
    const std::string wall = line_format("%04d-%02d-%02d_%02d:%02d:%02d.%03d", now.year, now.month, now.day, now.hour,
                                         now.minute, now.second, now.millisecond);
    const std::string run = run_time_stamp(get_run_time_mks() - start_time_);
    static_string_t<27> thread_tag;
    if (show_thread_)
        thread_tag.assign(line_format("[th:%5d]", static_cast<int>(user_and_system_info().get_cur_thread_id())));
    const char* ltag = level_tag(level);
    const char* ctag = category_tag(category);

    const bool console_level_ok =
        level == level_type::console_only || (level != level_type::file_only && level <= console_level_);
    if ((vs_on_ || console_on_) && console_level_ok) {
        const std::string text = line_format("(%s){%s}%s|[%s] %s", run, ltag, thread_tag, ctag, message);
        std::lock_guard<std::mutex> lock(lines_mutex_);
        // The debugger output has no counterpart on this platform.
        if (console_on_ && !stdout_redirected_) io::write_console_line(text.c_str());
    }
    // With the console sink off the reason of an error still reaches the
    // person running the program: its line goes to standard error. A note
    // stays in the sinks above.
    if (!console_on_ && echo == error_echo::reason && level >= level_type::alert && level <= level_type::error) {
        const std::string text = line_format("(%s){%s}%s|[%s] %s", run, ltag, thread_tag, ctag, message);
        std::lock_guard<std::mutex> lock(lines_mutex_);
        io::write_error_line(text.c_str());
    }

    const bool file_level_ok =
        level == level_type::file_only || (level != level_type::console_only && level <= file_level_);
    if (file_on_ && file_level_ok) {
        std::string func_part = " ";
        int width = 1;
        if (show_func_) {
            func_part = line_format("%s(%d)", function ? function : "", line);
            if (func_part.size() > 80) func_part = func_part.substr(func_part.size() - 80);
            width = 80;
        }
        std::string text = show_time_ ? line_format("[%s](%s){%s}%*s%s|[%s] %s", wall, run, ltag, width, func_part,
                                                    thread_tag, ctag, message)
                                      : line_format("{%s}%*s%s|[%s] %s", ltag, width, func_part, thread_tag, ctag, message);
        bool flush_now = false;
        {
            std::lock_guard<std::mutex> lock(lines_mutex_);
            pending_lines_.push_back(std::move(text));
            flush_now = pending_lines_.size() > flush_threshold;
        }
        if (flush_now) flush_log_file();
    }

    if (initialised_ && !syslog_busy_ && syslog_on_ && level != level_type::file_only &&
        level != level_type::console_only && level <= syslog_level_) {
        std::lock_guard<std::mutex> lock(syslog_mutex_);
        if (sender_ && !syslog_busy_.exchange(true)) {
            const std::string text = line_format("[%s](%s){%s}|[%s] %s", wall, run, ltag, ctag, message);
            pending_syslog_.push_back(syslog_record{text, level});
            if (syslog_on_ && sender_->is_open()) {
                for (const syslog_record& r : pending_syslog_)
                    if (r.level <= level_type::debug) sender_->send(r.level, r.text.c_str(), r.text.size());
                pending_syslog_.clear();
            }
            syslog_busy_.store(false);
        }
    }
}

}  // namespace zk::logs
