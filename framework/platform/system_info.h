#pragma once
// Facts about the running process, its user and the machine, read from the
// operating system. No state: every operation may run on any thread. A failure
// never throws; it is logged (category core) and gives an empty text, false, 0
// or the all-ones 32-bit value.
#include <cstdint>
#include <string>

namespace zk {

// Kind of machine identifier asked of get_unique_id; the machine id is the only kind.
enum class unique_id_type : std::uint8_t { hardware_profile = 0 };

// "Unknown" session id and "not found" parent process id.
constexpr std::uint32_t invalid_os_id = 0xFFFFFFFFu;

class user_and_system_info {
public:
    // Version text "%s (%s), release: %s, version: %s, build: %s.%s" built from
    // os-release (PRETTY_NAME, VERSION_ID) and uname (system, kernel release,
    // machine); lan group = NIS domain (empty when none); computer name = node name.
    bool get_os_version(std::string& version, std::string& lan_group, std::string& computer_name) const;
    // $XDG_DATA_HOME, else $HOME/.local/share, else the account's home + "/.local/share",
    // followed by "/zelsolve/"; "./zelsolve/" when no home is known. Nothing is created.
    std::string get_program_data_folder() const;
    // Effective user's account name; domain = host name.
    bool get_user_and_domain(std::string& user, std::string& domain) const;
    // Format 2 (compatible: "domain\user") and 3 (display name) are answered;
    // any other format fails with "." and false.
    bool get_user_name_ex(int name_format, std::string& name) const;
    // get_user_name_ex(2) + " : " + get_user_name_ex(1).
    bool get_user_info(std::string& text) const;
    std::uint32_t get_cur_thread_id() const;
    std::uint32_t get_cur_process_id() const;
    // Parent of a process from /proc/<pid>/stat; invalid_os_id when the process is unknown.
    std::uint32_t get_parent_process_id(std::uint32_t process_id) const;
    // Full path of the process's executable (/proc/<pid>/exe).
    bool get_process_name(std::uint32_t process_id, std::string& path) const;
    bool get_host_name(std::string& name) const;
    // /etc/machine-id without braces and surrounding blanks.
    bool get_unique_id(unique_id_type kind, std::string& id) const;
    // Session of the controlling terminal; invalid_os_id when stdin is not a terminal.
    std::uint32_t get_cur_console_session_id() const;
    std::uint32_t get_session_id(std::uint32_t process_id) const;
    // Bytes: current resident size, or with peak the larger of VmHWM and VmPeak.
    std::uint64_t get_app_ram_size(bool peak) const;
    // The status file get_app_ram_size reads (tests point it elsewhere to see
    // the failing query); empty restores /proc/self/status.
    static void set_process_status_file(const std::string& path);
    // There is no registry: clears both outputs and answers false.
    bool read_registry_value(int kind, const std::string& sub_key, const std::string& value_name,
                             std::string& text, std::uint64_t& number) const;
    // System text of an errno value, without CR and LF.
    std::string get_error_text(int code) const;

    // Logical processors of the machine (at least 1).
    static std::uint32_t get_logical_processor_count();
    // Physical memory of the machine in bytes (0 when the system does not tell).
    static std::uint64_t get_physical_memory_size();
    // Drops leading blanks, '{' and tabs and the trailing run of blanks, '}', tabs, CR and LF.
    static std::string strip_id_text(const std::string& text);
};

}  // namespace zk
