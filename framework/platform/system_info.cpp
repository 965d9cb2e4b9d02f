/*
 * Answers questions about the process, its account and the machine, using libc calls, /proc and
 * the os-release and machine-id files. Private helpers read a whole small file or pick one value
 * out of its text, and the public methods build their answers on them. Failures are reported as
 * false, 0 or invalid_os_id depending on the method, often with a log line whose text comes from
 * get_error_text. The one piece of shared mutable state is the path of the status file behind
 * get_app_ram_size, guarded by a mutex.
 */
#include "framework/platform/system_info.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/logs/log.h"

namespace zk {

namespace {

using zk::logs::category_type;
using zk::logs::level_type;

// Whole small text file; false when it cannot be opened.
bool read_small_file(const char* path, std::string& out) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Streams to the end of the file instead of asking for its size, because files under /proc
    // report a size of zero. An empty file still counts as success.
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Value of KEY=value in an os-release text, quotes removed; empty when absent.
std::string os_release_value(const std::string& text, const std::string& key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then passes the size and
        // the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The "=" is part of the comparison and the match must start the line, so NAME accepts
        // neither PRETTY_NAME=x nor NAME_X=y. The first matching line wins.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string v = line.substr(key.size() + 1);
        // Quotes go only as a matching pair, and the length test keeps a lone quote from being
        // taken as both ends. Backslash escapes inside the value stay as they are.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

// Account record of the effective user; false when there is none.
bool effective_account(std::string& name, std::string& gecos) {
    // sysconf may answer -1 when it has no limit to suggest; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd pw {};
    struct passwd* result = nullptr;
    int rc = getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result);
    if (rc != 0 || result == nullptr) {
        // getpwuid_r returns its error code instead of promising errno, and a missing account is
        // code 0 with a null result. Both are put into errno because get_user_and_domain reads it
        // from there.
        errno = rc != 0 ? rc : ENOENT;
        return false;
    }
    // The fields of pw point into buf, so they must be copied before the buffer is released.
    name = pw.pw_name ? pw.pw_name : "";
    gecos = pw.pw_gecos ? pw.pw_gecos : "";
    return true;
}

// Fallback for get_program_data_folder when HOME is unset or empty. It goes by the effective user,
// and a failed lookup or an account without a directory gives an empty string.
std::string home_of_account() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir) return {};
    return pw.pw_dir;
}

// "VmXXX:  1234 kB" of /proc/self/status in bytes; false when missing.
bool status_value_bytes(const std::string& text, const char* key, std::uint64_t& bytes) {
    std::size_t p = text.find(key);
    if (p == std::string::npos) return false;
    p += std::strlen(key);
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    // The number is taken as kilobytes without reading the unit: "VmRSS:  1234 kB" gives 1234 *
    // 1024 = 1263616. With no digit after the key the result is false and bytes is untouched.
    std::uint64_t v = 0;
    bool any = false;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        v = v * 10 + static_cast<std::uint64_t>(text[p] - '0');
        ++p;
        any = true;
    }
    if (!any) return false;
    bytes = v * 1024u;
    return true;
}

}  // namespace

std::string user_and_system_info::get_error_text(int code) const {
    char buf[512];
    buf[0] = '\0';
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    std::string out = text ? text : "";
    // Line breaks are dropped so that the text stays within one log line.
    std::string clean;
    clean.reserve(out.size());
    for (char c : out)
        if (c != '\r' && c != '\n') clean.push_back(c);
    return clean;
}

bool user_and_system_info::get_os_version(std::string& version, std::string& lan_group,
                                          std::string& computer_name) const {
    version.clear();
    lan_group.clear();
    computer_name.clear();
    struct utsname un {};
    std::string sysname, release, machine;
    // A failed uname is not fatal: its fields stay empty and the version text is still built from
    // the release file.
    if (uname(&un) == 0) {
        sysname = un.sysname;
        release = un.release;
        machine = un.machine;
        computer_name = un.nodename;
        std::string dom = un.domainname;
        // The kernel reports "(none)" when no domain name is set; that is passed on as an empty
        // group.
        if (dom != "(none)") lan_group = dom;
    }
    std::string text;
    std::string product, release_id;
    // The copy under /etc takes precedence, and the one under /usr/lib is read only if the first
    // cannot be opened.
    if (read_small_file("/etc/os-release", text) || read_small_file("/usr/lib/os-release", text)) {
        product = os_release_value(text, "PRETTY_NAME");
        if (product.empty()) product = os_release_value(text, "NAME");
        release_id = os_release_value(text, "VERSION_ID");
    }
    if (release_id.empty()) release_id = "_";
    // The labels do not follow the source names: "release" shows VERSION_ID, or "_" without one,
    // and "version" shows the kernel release. The last argument is empty, so the build part ends
    // in a dot, as in "x86_64.".
    version = ring_format("%s (%s), release: %s, version: %s, build: %s.%s", product, sysname, release_id,
                          release, machine, "")
                  .c_str();
    return !version.empty();
}

// Tries XDG_DATA_HOME, then HOME, then the account's home directory; a variable set to nothing
// counts as unset. With HOME=/home/u the answer is "/home/u/.local/share/zelsolve/". If all fail,
// the folder is relative to the current directory. The path ends in a slash, and the directory is
// not created here.
std::string user_and_system_info::get_program_data_folder() const {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = (home && *home) ? std::string(home) : home_of_account();
        if (!h.empty()) base = h + "/.local/share";
    }
    if (base.empty()) return "./zelsolve/";
    return base + "/" + "zelsolve" + "/";
}

bool user_and_system_info::get_user_and_domain(std::string& user, std::string& domain) const {
    user.clear();
    domain.clear();
    std::string name, gecos;
    if (!effective_account(name, gecos)) {
        // Saved at once, since formatting and logging the message may change errno.
        int err = errno;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_user_and_domain",
               "OpenProcessToken() return error : %d (%s)", err, get_error_text(err));
        return false;
    }
    user = name;
    char host[256] = {};
    // The host name serves as the domain here. The zeroed buffer and the byte held back keep the
    // text terminated even if gethostname cuts a long name.
    if (gethostname(host, sizeof host - 1) == 0) domain = host;
    return !user.empty() || !domain.empty();
}

bool user_and_system_info::get_user_name_ex(int name_format, std::string& name) const {
    name.clear();
    std::string user, gecos;
    bool ok = false;
    if ((name_format == 2 || name_format == 3) && effective_account(user, gecos)) {
        if (name_format == 2) {
            char host[256] = {};
            if (gethostname(host, sizeof host - 1) == 0) {
                name = std::string(host) + "\\" + user;
                ok = true;
            }
        } else {
            // The display name is the part of the account comment before its first comma: "A
            // B,Room 1" gives "A B". Without a comma find answers npos and the whole text is
            // taken.
            std::string display = gecos.substr(0, gecos.find(','));
            if (!display.empty()) {
                name = display;
                ok = true;
            }
        }
    }
    if (!ok) name = ".";
    return ok;
}

bool user_and_system_info::get_user_info(std::string& text) const {
    std::string a, b;
    get_user_name_ex(2, a);
    get_user_name_ex(1, b);
    text = a + " : " + b;
    return !text.empty();
}

std::uint32_t user_and_system_info::get_cur_thread_id() const {
    // This is the kernel's thread number, as listed under /proc, and not the pthread handle.
    long tid = syscall(SYS_gettid);
    if (tid <= 0) {
        int err = errno;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_cur_thread_id",
               "Invalid thread id. Error = %d. Error message: %s", err, get_error_text(err));
        return 0;
    }
    return static_cast<std::uint32_t>(tid);
}

std::uint32_t user_and_system_info::get_cur_process_id() const { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t user_and_system_info::get_parent_process_id(std::uint32_t process_id) const {
    struct stat st {};
    // Tells a system without a usable /proc, answered with 0, from a process that cannot be looked
    // up, answered with invalid_os_id.
    if (stat("/proc/self", &st) != 0) {
        int err = errno;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_parent_process_id",
               "CreateToolhelp32Snapshot failed. ProcessID = %d. Error : %d (%s)", process_id, err, get_error_text(err));
        return 0;
    }
    // Rejected before a path is built: ids above 0x7FFFFFFF do not fit a pid_t.
    if (process_id == 0 || process_id == invalid_os_id || process_id > 0x7FFFFFFFu) return invalid_os_id;
    std::string text;
    if (!read_small_file(ring_format("/proc/%u/stat", process_id).c_str(), text)) return invalid_os_id;
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return invalid_os_id;
    unsigned long ppid = 0;
    char state = 0;
    // Reading starts after the last closing parenthesis: in "42 (a) b) S 7" the scan sees " S 7",
    // so the state is S and the parent is 7. Both fields must be read for the answer to count.
    if (std::sscanf(text.c_str() + close + 1, " %c %lu", &state, &ppid) != 2) return invalid_os_id;
    return static_cast<std::uint32_t>(ppid);
}

bool user_and_system_info::get_process_name(std::uint32_t process_id, std::string& path) const {
    path.clear();
    if (process_id == 0 || process_id == invalid_os_id) return false;
    std::string dir = ring_format("/proc/%u", process_id).c_str();
    struct stat st {};
    // Checks the process directory before its exe link, so the log separates a process that is
    // gone from one whose link cannot be read, as happens with another user's process.
    if (stat(dir.c_str(), &st) != 0) {
        int err = errno;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_process_name",
               "Cannot open process. ProcessID = %d. Error = %d (%s)", process_id, err, get_error_text(err));
        return false;
    }
    char buf[4096];
    // readlink does not end its text with a zero, so one byte is kept for it; a longer path is cut
    // at 4095 bytes.
    ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) {
        // A result of zero leaves errno without meaning, so ENOENT is reported for it.
        int err = n < 0 ? errno : ENOENT;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_process_name",
               "Cannot get process name. ProcessID = %d. Error = %d (%s)", process_id, err, get_error_text(err));
        return false;
    }
    buf[n] = '\0';
    path.assign(buf);
    return !path.empty();
}

bool user_and_system_info::get_host_name(std::string& name) const {
    name.clear();
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_host_name",
               "GetComputerName error.");
        return false;
    }
    name = host;
    return !name.empty();
}

// Removes blanks and braces around an id, plus line breaks at its end: "{ab-1}" with a newline
// becomes "ab-1". The end never moves below the start, so text made of blanks alone gives an empty
// string.
std::string user_and_system_info::strip_id_text(const std::string& text) {
    std::size_t b = 0;
    while (b < text.size() && (text[b] == ' ' || text[b] == '{' || text[b] == '\t')) ++b;
    std::size_t e = text.size();
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '}' || text[e - 1] == '\t' || text[e - 1] == '\r' ||
                     text[e - 1] == '\n'))
        --e;
    return text.substr(b, e - b);
}

// The kind of id asked for is ignored: each kind is answered with the machine id, which identifies
// the installed system rather than its hardware.
bool user_and_system_info::get_unique_id(unique_id_type, std::string& id) const {
    id.clear();
    std::string text;
    if (!read_small_file("/etc/machine-id", text)) {
        int err = errno;
        ZK_LOG(level_type::warning, category_type::core, "zk::user_and_system_info::get_unique_id",
               "GetCurrentHwProfile error : %d (%s)", err, get_error_text(err));
        return false;
    }
    id = strip_id_text(text);
    return !id.empty();
}

std::uint32_t user_and_system_info::get_cur_console_session_id() const {
    // Asks for the session that owns the terminal on standard input. Input from a pipe or a file
    // has none, which takes the failure path below.
    pid_t sid = isatty(STDIN_FILENO) ? tcgetsid(STDIN_FILENO) : -1;
    if (sid < 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_cur_console_session_id",
               "Getting Session ID failed!");
        return invalid_os_id;
    }
    return static_cast<std::uint32_t>(sid);
}

std::uint32_t user_and_system_info::get_session_id(std::uint32_t process_id) const {
    // The range is tested before the cast, which would otherwise turn large ids negative. Id 0 is
    // let through, and getsid takes it as the calling process.
    pid_t sid = (process_id == invalid_os_id || process_id > 0x7FFFFFFFu) ? -1 : getsid(static_cast<pid_t>(process_id));
    if (sid < 0) {
        // For an id refused by the range test no system call was made and errno would be stale, so
        // ESRCH is given instead.
        int err = (process_id == invalid_os_id || process_id > 0x7FFFFFFFu) ? ESRCH : errno;
        ZK_LOG(level_type::error, category_type::core, "zk::user_and_system_info::get_session_id",
               "Invalid session id!  Process_id = %d. Error: %d (%s)", process_id, err, get_error_text(err));
        return invalid_os_id;
    }
    return static_cast<std::uint32_t>(sid);
}

namespace {
std::mutex g_status_file_mutex;
std::string g_status_file;  // empty: /proc/self/status
}  // namespace

// Redirects later memory queries to another file in the same format; an empty path restores
// /proc/self/status.
void user_and_system_info::set_process_status_file(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_status_file_mutex);
    g_status_file = path;
}

std::uint64_t user_and_system_info::get_app_ram_size(bool peak) const {
    std::string text;
    std::uint64_t rss = 0, hwm = 0, vpeak = 0;
    std::string path;
    {
        // The lock covers just the copy of the path, so the file is read without holding up other
        // threads.
        std::lock_guard<std::mutex> lock(g_status_file_mutex);
        path = g_status_file.empty() ? "/proc/self/status" : g_status_file;
    }
    bool ok = read_small_file(path.c_str(), text);
    if (ok) {
        if (peak) {
            // Both values are read before they are combined, so one missing entry stays 0 and the
            // other still counts. The larger wins: 100 kB for VmHWM and 300 kB for VmPeak give
            // 307200 bytes. VmPeak measures virtual size, so the peak can lie far above the
            // resident size returned otherwise.
            bool a = status_value_bytes(text, "VmHWM:", hwm);
            bool b = status_value_bytes(text, "VmPeak:", vpeak);
            ok = a || b;
        } else {
            ok = status_value_bytes(text, "VmRSS:", rss);
        }
    }
    if (!ok) {
        ZK_LOG(level_type::warning, category_type::core, "zk::user_and_system_info::get_app_ram_size",
               "Failed at GetProcessMemoryInfo.");
        return 0;
    }
    return peak ? (hwm > vpeak ? hwm : vpeak) : rss;
}

// There is no registry on this platform: each request is answered as not found, with both outputs
// reset.
bool user_and_system_info::read_registry_value(int, const std::string&, const std::string&, std::string& text,
                                               std::uint64_t& number) const {
    text.clear();
    number = 0;
    return false;
}

std::uint32_t user_and_system_info::get_logical_processor_count() {
    // Counts the processors online now. If that fails the thread library is asked, which may
    // answer 0, so the last resort is 1 and the result is never zero.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) {
        unsigned h = std::thread::hardware_concurrency();
        n = h ? static_cast<long>(h) : 1;
    }
    return static_cast<std::uint32_t>(n);
}

std::uint64_t user_and_system_info::get_physical_memory_size() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot give; 0 therefore means that the size is unknown.
    if (pages <= 0 || page <= 0) return 0;
    // Both factors are widened before multiplying, so the product does not overflow where long has
    // 32 bits: 4194304 pages of 4096 bytes give 17179869184.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

}  // namespace zk
