/*
 * Applies the log switches among the framework parameters to the log sinks and prints the start
 * and closing lines of a run. begin_one sets the console-side sinks and prints the identity lines
 * once per banner_state. begin_two then sets the file and syslog sinks, prints the paths and hands
 * over to begin_three for the machine facts. finished prints its lines only after begin_one has
 * set the printed flag. The state object links the stages: begin_one decides console_attached and
 * begin_three reports it.
 */
#include "framework/platform/banner.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/logs/log.h"
#include "framework/logs/log_manager.h"
#include "framework/net/i_network_manager.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_manager.h"
#include "framework/platform/system_info.h"
#include "framework/util/misc_utils.h"

namespace zk {

using logs::category_type;
using logs::level_type;
namespace fw = store::fw;

namespace {
// Origin labels given to ZK_LOG, one per stage. They name zk::application although the methods
// belong to startup_banner, so look for these texts in a log.
constexpr const char* kOne = "zk::application::begin_one";
constexpr const char* kTwo = "zk::application::begin_two";
constexpr const char* kThree = "zk::application::begin_three";
constexpr const char* kFinished = "zk::application::finished";

const char* tf(bool b) { return b ? "true" : "false"; }
}  // namespace

// The two macros are expanded when this source is compiled, so the answer is the compile time of
// this file; relinking alone does not change it. Seconds are not filled in from __TIME__.
date_time module_build_time() {
    // __DATE__ is "Mmm dd yyyy", __TIME__ is "hh:mm:ss".
    static const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* d = __DATE__;
    const char* t = __TIME__;
    date_time bt;
    // The fourth element ends the text, which strstr requires.
    char mon[4] = {d[0], d[1], d[2], 0};
    // Each month name starts with its sole capital, so a match falls on a multiple of three: "Mar"
    // is found at offset 6, and 6 / 3 + 1 gives 3. No match falls back to month 1.
    const char* m = std::strstr(months, mon);
    bt.month = static_cast<std::uint8_t>(m ? (m - months) / 3 + 1 : 1);
    // Days below ten are padded with a blank, which counts as zero: " 5" gives 0 * 10 + 5 = 5, and
    // "15" gives 1 * 10 + 5 = 15.
    bt.day = static_cast<std::uint8_t>((d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0'));
    bt.year = (d[7] - '0') * 1000 + (d[8] - '0') * 100 + (d[9] - '0') * 10 + (d[10] - '0');
    bt.hour = static_cast<std::uint8_t>((t[0] - '0') * 10 + (t[1] - '0'));
    bt.minute = static_cast<std::uint8_t>((t[3] - '0') * 10 + (t[4] - '0'));
    return bt;
}

void startup_banner::begin_one(banner_state& state, const banner_facts& facts) {
    // Reset first, so a repeated start does not keep an earlier answer when console output has
    // since been switched off.
    state.console_attached = false;
    // The sinks are switched before the printed-flag test below, so a later start with the same
    // state still takes over changed parameters even though it prints nothing.
    log_.enable_vs_output(params_.get_bool(fw::log_vs_enable));
    log_.enable_console_output(params_.get_bool(fw::log_console_enable));
    log_.enable_stdout_file(params_.get_bool(fw::log_stdout_dumped));
    // The file sink is set from log_file_enable when a run starts (begin_two);
    // a manager told to write no log file writes none before its first run
    // either (an init followed by stop alone left a file of its banners).
    if (params_.has_value(fw::log_file_enable, store::value_type::boolean) && !params_.get_bool(fw::log_file_enable))
        log_.enable_file_output(false);
    // There is no console to attach to or allocate: a terminal on standard output is the console.
    if (params_.get_bool(fw::log_console_enable)) state.console_attached = isatty(STDOUT_FILENO) == 1;

    const bool debug_info = params_.get_bool(fw::log_debug_info);
    const bool py_mode = params_.get_bool(fw::py_module_mode);
    // Leaves after the sink switches: a second start with this state repeats none of the lines
    // below.
    if (state.banner_printed.load()) return;

    ZK_LOG(level_type::info, category_type::core, kOne, "%s", std::string(100, '*'));
    ZK_LOG(level_type::notice, category_type::core, kOne, "         action : %s <%s> is starting.",
           py_mode ? "Python module" : "Application", facts.log_app_name);
    ZK_LOG(level_type::notice, category_type::core, kOne, "     zk version : %s", module_version_text);
    const date_time& b = state.build_time;
    ZK_LOG(level_type::info, category_type::core, kOne, "     build time : %04d-%02d-%02d, %02d:%02d %s", b.year,
           b.month, b.day, b.hour, b.minute, params_.is_debug_mode() ? "(debug)" : "");
    const date_time& c = state.construction_time;
    ZK_LOG(level_type::notice, category_type::core, kOne, "     start time : %04d-%02d-%02d, %02d:%02d:%02d.%03d",
           c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
    if (debug_info) {
        int major, minor, build;
        const std::string compiler = get_compiler_version(major, minor, build);
        ZK_LOG(level_type::info, category_type::core, kOne, "   cpp compiler : %s", compiler);
    }
    user_and_system_info info;
    const std::uint32_t pid = info.get_cur_process_id();
    // The parent is looked up from pid, and both paths are fetched even when the debug lines are
    // off. get_process_name clears its output first, so a failed lookup shows as an empty path
    // between the angle brackets.
    const std::uint32_t ppid = info.get_parent_process_id(pid);
    std::string path, parent_path;
    info.get_process_name(pid, path);
    info.get_process_name(ppid, parent_path);
    ZK_LOG(level_type::info, category_type::core, kOne, "            pid : %5d  [application process ID].  Path: <%s>",
           pid, path);
    if (debug_info) {
        // The first number is the session of this process, the one in parentheses the session of
        // the terminal on standard input. Without such a terminal the second is invalid_os_id.
        ZK_LOG(level_type::info, category_type::core, kOne, "            sid : %5d  [session ID, rdcId, win_user] (%d)",
               info.get_session_id(pid), info.get_cur_console_session_id());
        ZK_LOG(level_type::info, category_type::core, kOne, "           ppid : %5d  [parent process ID, ppid]. Path: <%s>",
               ppid, parent_path);
    }
    // Set after the start lines are out; finished relies on it to decide whether closing lines
    // belong in the log.
    state.banner_printed.exchange(true);
}

void startup_banner::begin_two(banner_state& state, const banner_facts& facts) {
    // A missing file is reported without asking for the load result. The loaded flag is not
    // cleared once set, so "read ok" says that a file was read at some time, not that the present
    // one was read just now.
    std::string config_status;
    if (!params_.config_file_exists())
        config_status = "(not present)";
    else
        config_status = std::string("(present, ") + (params_.is_config_loaded() ? "read ok)" : "read fail)");

    // A run started before init has no framework table yet: the file sink keeps
    // its setting, so the lines of the init that follows still reach the file.
    if (params_.has_value(fw::log_file_enable, store::value_type::boolean)) {
        // The file sink is switched before the path lines below are logged, so those lines already
        // follow the new setting.
        if (params_.get_bool(fw::log_file_enable)) {
            log_.enable_file_output(true);
            log_.flush_log_file();
        } else {
            log_.enable_file_output(false);
        }
    }
    const std::string server = params_.get_string(fw::syslog_server);
    // init_syslog runs only for a non-empty server name, and its result decides the sink: no
    // server or a failed set-up both turn syslog output off.
    log_.enable_syslog_output(!server.empty() && log_.init_syslog(server, -1));

    const bool debug_info = params_.get_bool(fw::log_debug_info);
    const bool py_mode = params_.get_bool(fw::py_module_mode);
    ZK_LOG(level_type::info, category_type::core, kTwo, "    current dir : %s", facts.current_dir);
    // As a Python module the process has no application paths of its own to show, so these and the
    // configuration line are left out; the current directory and the log file are still printed.
    if (!py_mode) {
        ZK_LOG(level_type::info, category_type::core, kTwo, "   arg app path : %s", facts.app_name);
        ZK_LOG(level_type::info, category_type::core, kTwo, "  exec app name : %s", facts.exec_app_name);
        ZK_LOG(level_type::info, category_type::core, kTwo, "  app full path : %s", facts.app_full_path);
        ZK_LOG(level_type::info, category_type::core, kTwo, "   app full dir : %s", facts.app_full_dir);
        ZK_LOG(level_type::info, category_type::core, kTwo, "    config file : %s %s", params_.get_config_file(),
               config_status);
    }
    // The manager gives the name without its extension, so ".log" is added for display. The name
    // and the writing state are independent: a file named "run" with its sink off prints "run.log
    // (not writing)", and an empty name prints "(no)".
    const std::string log_file = log_.get_log_file();
    ZK_LOG(level_type::info, category_type::core, kTwo, "       log file : %s %s",
           log_file.empty() ? std::string("(no)") : log_file + ".log",
           log_.is_file_output_enabled() ? "" : "(not writing)");
    if (debug_info) {
        ZK_LOG(level_type::info, category_type::core, kTwo, "log consl level : %s",
               params_.get_string(fw::log_console_output_level));
        ZK_LOG(level_type::info, category_type::core, kTwo, " log file level : %s",
               params_.get_string(fw::log_file_output_level));
        // The stdout name stands for the pair: when it is empty, the stderr line is skipped too.
        const std::string out = log_.get_stdout_file();
        if (!out.empty()) {
            ZK_LOG(level_type::info, category_type::core, kTwo, "    stdout file : %s", out);
            ZK_LOG(level_type::info, category_type::core, kTwo, "    stderr file : %s", log_.get_stderr_file());
        }
    }
    // The last stage is started from here, so a caller of begin_two that also called begin_three
    // would print these facts twice.
    begin_three(state);
}

// Needs begin_one to have run on the same state, since console_attached is read here and not
// worked out again.
void startup_banner::begin_three(banner_state& state) {
    const bool debug_info = params_.get_bool(fw::log_debug_info);
    if (debug_info) {
        ZK_LOG(level_type::info, category_type::core, kThree, " log debug info : %s", tf(debug_info));
        ZK_LOG(level_type::info, category_type::core, kThree, "  log func name : %s",
               tf(params_.get_bool(fw::log_func_name)));
        ZK_LOG(level_type::info, category_type::core, kThree, "  log thread id : %s",
               tf(params_.get_bool(fw::log_thread_id)));
    }
    ZK_LOG(level_type::info, category_type::core, kThree, "  log time show : %s", tf(params_.get_bool(fw::log_time)));
    if (debug_info) {
        std::vector<std::string> addresses;
        // Every address is followed by a separator, the last one included: a and b print as "a; b;
        // ". When the query fails the line is left out.
        if (net_.get_my_ip(addresses, true)) {
            std::string joined;
            for (const auto& a : addresses) joined += a + "; ";
            ZK_LOG(level_type::info, category_type::core, kThree, "my ip addresses : %s", joined);
        }
    }
    user_and_system_info info;
    std::string version, lan_group, computer, user, domain, host;
    info.get_os_version(version, lan_group, computer);
    // The names reach the state only on success. After a failure the state keeps what it held
    // before, and the debug lines below print that.
    if (info.get_user_and_domain(user, domain)) {
        state.user_name = user;
        state.domain_name = domain;
    }
    info.get_host_name(host);
    ZK_LOG(level_type::notice, category_type::core, kThree, "     OS version : %s", version);
    if (debug_info) {
        std::string user_info;
        info.get_user_info(user_info);
        ZK_LOG(level_type::info, category_type::core, kThree, "           user : %s", state.user_name);
        ZK_LOG(level_type::info, category_type::core, kThree, "         domain : %s", state.domain_name);
        ZK_LOG(level_type::info, category_type::core, kThree, "      user info : {%s}; {host: <%s>, domain: <%s>}",
               user_info, computer, lan_group);
    }
    ZK_LOG(level_type::notice, category_type::core, kThree, "      host name : %s", host);
    if (debug_info) {
        std::string id;
        // A machine without a readable id gets no line at all rather than an empty one.
        if (info.get_unique_id(unique_id_type::hardware_profile, id))
            ZK_LOG(level_type::info, category_type::core, kThree, "   hardware uid : %s", id);
    }
    ZK_LOG(level_type::info, category_type::core, kThree, "      cpu cores : %d",
           user_and_system_info::get_logical_processor_count());
    // "enable" needs both a terminal on standard output and an active console sink: with output
    // sent to a pipe this reads "disable" even when the console parameter is on.
    ZK_LOG(level_type::notice, category_type::core, kThree, " console output : %s (vs = %s)",
           state.console_attached && log_.is_console_output_enabled() ? "enable" : "disable",
           log_.is_vs_output_enabled() ? "on" : "disable");
    ZK_LOG(level_type::notice, category_type::core, kThree, "      copyright : %s", copyright_text);
    ZK_LOG(level_type::notice, category_type::core, kThree,
           "         action : Initialization of all managers was successful.");
}

void startup_banner::finished(banner_state& state, const banner_facts& facts) {
    // The flag is tested but not cleared, so each further call with this state prints the closing
    // lines again.
    if (state.banner_printed.load()) {
        date_time now;
        get_local_time(now);
        ZK_LOG(level_type::notice, category_type::core, kFinished, "         action : <%s> finished. Pid = <%d>",
               facts.log_app_name, static_cast<int>(getpid()));
        ZK_LOG(level_type::notice, category_type::core, kFinished,
               "    finish time : %04d-%02d-%02d, %02d:%02d:%02d.%03d", now.year, now.month, now.day, now.hour,
               now.minute, now.second, now.millisecond);
        ZK_LOG(level_type::info, category_type::core, kFinished, "%s", std::string(100, '='));
    }
    // Done outside the test, so that messages of a run that never reached its start banner are
    // flushed as well.
    log_.flush_log_file();
}

}  // namespace zk
