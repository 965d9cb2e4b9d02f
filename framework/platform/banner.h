#pragma once
// The start-up and closing banners of the application: key-and-value lines
// (key right-aligned in 15 columns, " : ", value) in category core, and the
// log-sink switches of the framework parameters applied on the way.
#include <atomic>
#include <string>

#include "framework/util/time_utils.h"

namespace zk::logs {
class i_log_manager;
}
namespace zk::store {
class i_param_manager;
}
namespace zk::net {
class i_network_manager;
}

namespace zk {

// Module version printed by the banner.
constexpr const char* module_version_text = "0.2.5.2048";

// Date and time, to the minute, at which this module was built.
date_time module_build_time();

// The application's banner members.
struct banner_state {
    std::atomic<bool> banner_printed{false};  // set after the start banner; closing lines need it
    bool console_attached = false;            // standard output is a terminal and console output was asked for
    date_time build_time = module_build_time();
    date_time construction_time;              // local time when the application was built
    std::string user_name;                    // filled by begin_three
    std::string domain_name;                  // filled by begin_three
};

// The application's texts that the banner prints.
struct banner_facts {
    std::string log_app_name = "app";
    std::string app_name = "app";  // argument "arg0"
    std::string exec_app_name;
    std::string app_full_path;
    std::string app_full_dir;
    std::string current_dir;
};

class startup_banner {
public:
    startup_banner(logs::i_log_manager& log, store::i_param_manager& params, net::i_network_manager& net)
        : log_(log), params_(params), net_(net) {}

    // Sink switches and console; the start lines once per state (B1-B9).
    void begin_one(banner_state& state, const banner_facts& facts);
    // File and syslog sinks, paths and files (C1-C11), then begin_three.
    void begin_two(banner_state& state, const banner_facts& facts);
    // Switches, addresses, system and user facts (D1-D15).
    void begin_three(banner_state& state);
    // Closing lines (E1-E3) when the start banner was printed; always flushes the log file.
    void finished(banner_state& state, const banner_facts& facts);

    // Product notice of line D14.
    static constexpr const char* copyright_text = "palvex solver suite, copyright (c) the palvex developers";

private:
    logs::i_log_manager& log_;
    store::i_param_manager& params_;
    net::i_network_manager& net_;
};

}  // namespace zk
