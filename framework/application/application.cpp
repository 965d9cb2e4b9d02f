/*
 * Carries one application through its life around a single manager_holder, which it publishes on
 * construction and withdraws on destruction. init_managers has to come before apply_arguments,
 * because it registers the parameters that the configuration file and arguments then fill; start
 * opens a run and stop closes it. running_ and finished_ link the threads: the control thread
 * ticks while running_ holds, and stop clears it, wakes that thread and waits for its end. start
 * and stop change the run state under run_mutex_. Configuration changes made later go straight to
 * the parameter manager, with a warning for values that only log set-up reads.
 */
#include "framework/application/application.h"

#include "framework/net/udp_syslog_sender.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "cnf/cnf_storage.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/platform/system_info.h"
#include "framework/util/path_utils.h"

namespace zk {

using logs::category_type;
using logs::level_type;
namespace fw = store::fw;

namespace {

// Takes both cases, so 'b' and 'B' give 11. Any other character yields 0.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

// Tests for a boolean value first, so a parameter without one reads as false and get_bool is not
// called on it.
bool read_flag(const store::param_manager& pm, store::param p) {
    return pm.has_value(p, store::value_type::boolean) && pm.get_bool(p);
}

bool parse_uuid(unsigned char (&out)[16], const std::string& text) {
    // Measured before punctuation is dropped: 32 bare digits and the 36-character form with
    // hyphens both pass. A shorter text leaves out untouched.
    if (text.size() < 32) return false;
    std::string digits;
    digits.reserve(text.size());
    // strchr also matches the null that ends its search string. The extra test therefore keeps an
    // embedded null as a character, worth 0, where it would otherwise be dropped like a hyphen.
    for (char c : text)
        if (std::strchr("{}[]()- ", c) == nullptr || c == '\0') digits.push_back(c);
    std::memset(out, 0, sizeof(out));
    bool any = false;
    // Two digits make one byte, high digit first: "a3" gives 10 * 16 + 3 = 163. Digits beyond 16
    // bytes are ignored, and bytes without digits keep the 0 from memset.
    for (std::size_t i = 0, b = 0; i < digits.size() && b < 16; i += 2, ++b) {
        int hi = hex_value(digits[i]);
        int lo = i + 1 < digits.size() ? hex_value(digits[i + 1]) : 0;
        out[b] = static_cast<unsigned char>(hi * 16 + lo);
        any = any || out[b] != 0;
    }
    // At least one byte must be non-zero, so the nil UUID is refused just as a short text is.
    return any;
}

application::application() {
    holder_ = std::make_shared<manager_holder>(this);
    // The syslog sink frames its datagrams with this application's log name;
    // the holder (and with it the sender) dies before the application's texts.
    holder_->get_log_manager().set_syslog_sender(std::make_shared<logs::udp_syslog_sender>(
        &holder_->get_network_manager(), [this]() { return get_log_app_name(); }));
    // Published only after the syslog sender is in place, so log calls from other threads do not
    // meet a holder still being wired.
    publish_manager_holder(holder_);
    if (!get_local_time(banner_.construction_time)) banner_.construction_time = date_time{};
}

application::~application() {
    // The derived part is already destroyed here, so this class's own stop is named outright.
    application::stop();
    release_process(this);
    if (holder_) {
        // Waits for log calls on other threads to drop their copies, so that the managers normally
        // die at the reset below, while the text the syslog sender asks this object for still
        // exists.
        unpublish_manager_holder(holder_);
        holder_.reset();
    }
    cnf_storage_.reset();
}

// A file and a storage are not treated alike: setting a file releases the storage, whereas setting
// a storage keeps cnf_file_ as the input to fall back on.
void application::set_cnf_file(const std::string& path) {
    if (cnf_storage_)
        ZK_LOG(level_type::notice, category_type::core, "zk::application::set_cnf_file",
               "CNF input: the file <%s> replaces the CNF storage <%s> set before.", path,
               cnf_storage_->get_model_name());
    cnf_storage_.reset();
    cnf_file_ = path;
}

void application::set_cnf_storage(std::shared_ptr<cnf_storage> storage) {
    std::string file = cnf_file_;
    // The parameter is consulted only once initialised, since its table is registered by
    // init_managers. A file set directly takes precedence over it in the message.
    if (file.empty() && holder_ && initialised_) file = holder_->get_param_manager().get_string(fw::input_cnf_file);
    if (storage && !file.empty())
        ZK_LOG(level_type::notice, category_type::core, "zk::application::set_cnf_storage",
               "CNF input: the CNF storage <%s> replaces the file <%s> until it is released "
               "(set_cnf_storage(None)) or a file is set again.",
               storage->get_model_name(), file);
    else if (!storage && cnf_storage_ && !file.empty())
        ZK_LOG(level_type::notice, category_type::core, "zk::application::set_cnf_storage",
               "CNF input: the CNF storage is released; the file <%s> is the input again.", file);
    cnf_storage_ = std::move(storage);
}

bool application::init_managers() {
    if (!holder_) return false;
    bool ok = holder_->get_file_system().init();
    // init() stands to the left of && on purpose: the other way round, one failure would skip the
    // init of the managers that follow.
    ok = holder_->get_network_manager().init() && ok;
    ok = holder_->get_log_manager().init() && ok;
    ok = holder_->get_param_manager().init() && ok;
    ok = holder_->get_thread_manager().init() && ok;

    // Cleared first, so that when the process name cannot be read a repeated initialisation does
    // not keep paths from the previous one.
    facts_.app_full_path.clear();
    facts_.app_full_dir.clear();
    facts_.current_dir.clear();
    facts_.exec_app_name.clear();
    user_and_system_info info;
    std::string path;
    if (info.get_process_name(info.get_cur_process_id(), path)) {
        facts_.app_full_path = path;
        util::get_directory(path, facts_.app_full_dir);
        util::get_file_name(path, facts_.exec_app_name);
    }
    facts_.current_dir = holder_->get_file_system().get_current_dir();
    // Comes after the parameter manager's init and before any configuration is loaded, as values
    // need registered parameters to go to.
    store::register_framework_params(holder_->get_param_manager());
    return ok;
}

bool application::apply_arguments(const argument_map& arguments) {
    // A working copy: keys handled here are erased from it, and what is left is taken as parameter
    // names and values. The caller's map stays as it was.
    argument_map rest = arguments;
    if (auto it = rest.find("arg0"); it != rest.end()) {
        set_app_name(it->second);
        rest.erase(it);
    }
    if (auto it = rest.find("c"); it != rest.end()) {
        set_config_file(it->second);
        rest.erase(it);
    }
    // Assigned directly because set_cnf_file would release a storage set earlier. If a file is
    // already set, the entry stays in rest.
    if (auto it = rest.find("cnf"); it != rest.end() && cnf_file_.empty()) {
        cnf_file_ = it->second;  // a default: a storage or a file set before stays the input
        rest.erase(it);
    }
    if (auto it = rest.find("lp"); it != rest.end() && lp_file_.empty()) {
        set_lp_file(it->second);
        rest.erase(it);
    }
    // The file is loaded before the remaining arguments are applied, so an argument overrides the
    // same parameter in the file. The log file name follows both, because its folder is itself a
    // parameter.
    load_config_file();
    if (!rest.empty() && holder_) holder_->get_param_manager().set_values_from_map(rest);
    init_log_file_name();
    begin_one();
    return true;
}

bool application::load_config_file() {
    // The derived name is stored, so later calls load the same file: log name demo gives demo.cfg.
    // The name "(no)" turns loading off.
    if (config_file_.empty()) config_file_ = facts_.log_app_name + ".cfg";
    if (config_file_ == "(no)" || !holder_) return false;
    return holder_->get_param_manager().load_config_file(config_file_);
}

void application::init_log_file_name() {
    if (!holder_ || facts_.log_app_name.empty()) return;
    date_time t;
    get_local_time(t);
    std::string stamp = ring_format("%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                                    t.second)
                            .c_str();
    store::param_manager& pm = holder_->get_param_manager();
    std::string folder = pm.get_string(fw::log_file_folder);
    if (pm.get_bool(fw::log_os_ext_folder)) folder += "/win";
    // Folder logs, log name demo and process 4711 give logs/, the time stamp, then _demo_[4711],
    // with a final d in debug mode. The process number keeps apart two processes started in the
    // same second.
    std::string base = ring_format("%s/%s_%s_[%d]%s", folder, stamp, facts_.log_app_name,
                                   static_cast<int>(getpid()), pm.is_debug_mode() ? "d" : "")
                           .c_str();
    holder_->get_log_manager().set_log_file(base);
}

bool application::init_uuid(const std::string& text, bool parse) {
    uuid_text_ = text;
    // Without parse any text is accepted and uuid_ is left alone. On a failed parse uuid_text_
    // already holds the new text, but the queue name keeps its old value.
    if (parse && !parse_uuid(uuid_, text)) {
        ZK_LOG(level_type::error, category_type::core, "zk::application::init_uuid",
               "          error : Input termConnection (uuid) has invalid format: <%s>", text);
        ZK_LOG(level_type::error, category_type::core, "zk::application::init_uuid",
               "          error : <%s> cannot be initialized.", facts_.log_app_name);
        return false;
    }
    incoming_queue_name_ = uuid_text_;
    ZK_LOG(level_type::info, category_type::core, "zk::application::init_uuid",
           "     input uuid : %s   [UUID] and [incoming_ims_queue_name]", uuid_text_);
    return true;
}

bool application::start() {
    if (!holder_) return false;
    // Starting a running application counts as success and repeats neither banner nor parameter
    // list.
    if (running_.load()) return true;
    ZK_LOG(level_type::notice, category_type::core, "zk::application::start", "%s [%s]", std::string(82, '-'),
           "solving started");
    begin_two();
    std::lock_guard<std::mutex> lock(run_mutex_);
    set_running();
    holder_->get_log_manager().flush_log_file();
    store::param_manager& pm = holder_->get_param_manager();
    if (read_flag(pm, fw::show_parameters)) pm.print_values(read_flag(pm, fw::show_parameters_help));
    return true;
}

// Must come before control_thread_run, whose loop ends at once while running_ is false. Clearing
// finished_ matters as well: with it set, stop would return early and leave the run open.
void application::set_running() {
    running_.exchange(true);
    finished_.exchange(false);
}

void application::stop_running() {
    // The old value is kept so that repeated calls log the end of a run once.
    const bool was_running = running_.exchange(false);
    {
        // The control thread re-reads the flag under this lock before it sleeps again.
        std::lock_guard<std::mutex> lock(tick_mutex_);
    }
    // Without the lock step above, this wake-up could fall between the waiter's test of running_
    // and its sleep and be lost; the tick would then last its full 100 ms.
    tick_cv_.notify_all();
    if (was_running)
        ZK_LOG(level_type::notice, category_type::core, "zk::application::stop_running", "%s [%s]",
               std::string(81, '-'), "solving finished");
}

// The thread works on this object through the captured pointer, so it must end before the
// application does. stop waits for it under the same name.
threads::qthread* application::control_thread_run() {
    if (!holder_) return nullptr;
    return holder_->get_thread_manager().create_thread(control_thread_name_, true,
                                                       [this] { wait_for_destroy_completion(); });
}

void application::wait_for_destroy_completion() {
    try {
        unsigned id = user_and_system_info().get_cur_thread_id();
        ZK_LOG(level_type::notice, category_type::core, "zk::application::wait_for_destroy_completion",
               " Control thread : started [Thread id = %d]", static_cast<int>(id));
        while (running_.load()) control_tick();
        ZK_LOG(level_type::notice, category_type::core, "zk::application::wait_for_destroy_completion",
               " Control thread : finished successfully [Thread id = %d]", static_cast<int>(id));
    } catch (...) {
        // Nothing may leave the thread; the run goes on without its ticks.
        running_.exchange(false);
    }
}

// One tick: up to 100 ms of waiting, cut short when the run ends, so that a
// run returns as soon as its last algorithm has.
void application::control_tick() {
    {
        std::unique_lock<std::mutex> lock(tick_mutex_);
        // The condition is tested before the first sleep and after each wake-up, so a run that has
        // already ended costs no wait and a spurious wake-up does not shorten the tick.
        tick_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !running_.load(); });
    }
    std::int64_t now = get_run_time_mks();
    // Measured by run time and not by counting ticks, because a tick may be cut short.
    if (now - last_log_flush_ > 60000000) {
        if (holder_) holder_->get_log_manager().flush_log_file();
        last_log_flush_ = now;
    }
}

// The zk:: prefix is needed: inside the class the plain name means this member, which hides the
// namespace function.
bool application::claim_process() { return holder_ && zk::claim_process(this, holder_); }

void application::stop() {
    // A stopped application no longer owns the process; another may run.
    if (finished_.load() || !holder_) {
        release_process(this);
        return;
    }
    // Shared with start, so the flags of a run are not opened and closed at the same time.
    std::lock_guard<std::mutex> lock(run_mutex_);
    holder_->get_dispatcher().stop();
    // Must precede the wait for the control thread below, which leaves its loop only after
    // running_ is false.
    stop_running();
    started_.exchange(false);
    initialised_.exchange(false);
    arguments_applied_.exchange(false);
    threads::thread_manager& tm = holder_->get_thread_manager();
    tm.get_thread_pool().stop();
    tm.waiting_thread_end(control_thread_name_, true);
    finished();
    // Set last; until set_running clears it, further calls take the early exit above and only
    // release the claim.
    finished_.exchange(true);
    release_process(this);
}

std::string application::get_syslog_server() const {
    return holder_ ? holder_->get_param_manager().get_string(fw::syslog_server) : std::string();
}

bool application::check_local_time() const {
    date_time t;
    return get_local_time(t);
}

namespace {

// Read only by the log set-up of init: the sink switches and the console
// attachment by begin_one, the folder by init_log_file_name, the console and
// file levels by the log manager's set_log_file.
constexpr store::param log_setup_params[] = {fw::log_vs_enable,         fw::log_console_enable,
                                              fw::log_stdout_dumped,     fw::log_os_ext_folder,
                                              fw::log_console_output_level, fw::log_file_output_level,
                                              fw::log_file_folder};

}  // namespace

// Entry i of the result belongs to params[i], which lets the caller compare two snapshots by
// position. holder_ must not be null here.
std::vector<std::string> application::param_texts(const store::param* params, std::size_t count) const {
    std::vector<std::string> values(count);
    for (std::size_t i = 0; i < count; ++i) holder_->get_param_manager().get_value_text(params[i], values[i]);
    return values;
}

std::vector<std::string> application::log_setup_values() const {
    // Before init an empty list means there is nothing to compare: values changed by then are
    // still read when init sets up the log.
    if (!holder_ || !initialised_.load()) return {};
    return param_texts(log_setup_params, std::size(log_setup_params));
}

void application::report_unapplied_log_setup(const std::vector<std::string>& before, const char* function) const {
    const std::vector<std::string> now = log_setup_values();
    // Differing sizes mean that one snapshot was taken while uninitialised, so no warning is
    // given.
    if (now.empty() || now.size() != before.size()) return;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == before[i]) continue;
        const std::string& name = holder_->get_param_manager().get_param_name(log_setup_params[i]);
        ZK_LOG(level_type::warning, category_type::core, function,
               "Parameter <%s> is applied when init sets up the log: the new value <%s> takes effect at the next "
               "init (after stop), not in this one.", name, now[i]);
    }
}

bool application::change_configuration(const std::string& json) {
    if (!holder_) return false;
    if (json.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::application::change_configuration",
               "JSON message for <change configuration> is empty.");
        return false;
    }
    // Taken before the values are set, since afterwards the old texts are gone. If only the log
    // folder changes, one warning names it and its new value.
    const std::vector<std::string> before = log_setup_values();
    unsigned n = holder_->get_param_manager().set_values_from_json(json);
    report_unapplied_log_setup(before, "zk::application::change_configuration");
    // Failure means that not one value was set; a message in which only some values are taken
    // still returns true, with their number in the log.
    if (n == 0) {
        ZK_LOG(level_type::warning, category_type::core, "zk::application::change_configuration",
               "Cannot set values for parameter manager from received JSON message: %s", json);
        return false;
    }
    ZK_LOG(level_type::notice, category_type::core, "zk::application::change_configuration",
           "         action : <%d> configuration parameters from the JSON message were successfully set. JSON: %s",
           static_cast<int>(n), json);
    return true;
}

// The banner object lives for this call only. What has to last from one stage to the next is kept
// in banner_ and facts_, which are passed in each time.
void application::begin_one() {
    if (!holder_) return;
    startup_banner(holder_->get_log_manager(), holder_->get_param_manager(), holder_->get_network_manager())
        .begin_one(banner_, facts_);
}

void application::begin_two() {
    if (!holder_) return;
    startup_banner(holder_->get_log_manager(), holder_->get_param_manager(), holder_->get_network_manager())
        .begin_two(banner_, facts_);
}

void application::begin_three() {
    if (!holder_) return;
    startup_banner(holder_->get_log_manager(), holder_->get_param_manager(), holder_->get_network_manager())
        .begin_three(banner_);
}

// stop calls this after waiting for the control thread and while the holder still exists, so the
// closing lines can still reach the log.
void application::finished() {
    if (!holder_) return;
    startup_banner(holder_->get_log_manager(), holder_->get_param_manager(), holder_->get_network_manager())
        .finished(banner_, facts_);
}

}  // namespace zk
