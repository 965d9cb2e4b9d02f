// System facts checked against what the kernel and the C library report by
// other routes (/proc files, uname, getppid, /etc/passwd, /proc/cpuinfo).
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/system_info.h"
#include "tests/framework_platform/log_capture.h"

namespace {

using zk::test::read_file;

std::uint64_t status_kb(const char* key) {
    std::istringstream in(read_file("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size()));
    return 0;
}

// Account name of the effective uid from /etc/passwd.
std::string passwd_name() {
    std::istringstream in(read_file("/etc/passwd"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string part;
        while (std::getline(ls, part, ':')) f.push_back(part);
        if (f.size() > 2 && std::to_string(geteuid()) == f[2]) return f[0];
    }
    return {};
}

class env_guard {
public:
    explicit env_guard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) value_ = v;
    }
    ~env_guard() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

zk::user_and_system_info info;

TEST(SystemInfo, ProcessAndThreadIdsAgreeWithProc) {
    EXPECT_EQ(info.get_cur_process_id(), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(info.get_parent_process_id(getpid()), static_cast<std::uint32_t>(getppid()));
    // /proc/thread-self names "<pid>/task/<tid>" of the calling thread.
    auto tid_of_caller = [] {
        std::string link = std::filesystem::read_symlink("/proc/thread-self").string();
        return static_cast<std::uint32_t>(std::stoul(link.substr(link.rfind('/') + 1)));
    };
    EXPECT_EQ(info.get_cur_thread_id(), tid_of_caller());
    std::uint32_t other = 0, expected = 0;
    std::thread t([&] {
        other = info.get_cur_thread_id();
        expected = tid_of_caller();
    });
    t.join();
    EXPECT_EQ(other, expected);
    EXPECT_NE(other, info.get_cur_thread_id());
}

TEST(SystemInfo, UnknownProcessGivesAllOnesParentAndNoPath) {
    long pid_max = std::stol(read_file("/proc/sys/kernel/pid_max"));
    const auto missing = static_cast<std::uint32_t>(pid_max + 1);
    EXPECT_EQ(info.get_parent_process_id(missing), zk::invalid_os_id);
    std::string path = "x";
    EXPECT_FALSE(info.get_process_name(0, path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(info.get_process_name(zk::invalid_os_id, path));
    EXPECT_FALSE(info.get_process_name(missing, path));
    EXPECT_EQ(info.get_session_id(missing), zk::invalid_os_id);
}

TEST(SystemInfo, ProcessNameIsTheFullPathOfThisExecutable) {
    std::string path;
    ASSERT_TRUE(info.get_process_name(getpid(), path));
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(std::filesystem::weakly_canonical(program_invocation_name).string(), path);
    std::string parent;
    EXPECT_TRUE(info.get_process_name(getppid(), parent));
}

TEST(SystemInfo, SessionIdIsTheKernelSession) {
    EXPECT_EQ(info.get_session_id(getpid()), static_cast<std::uint32_t>(getsid(0)));
    std::uint32_t console = info.get_cur_console_session_id();
    if (isatty(0))
        EXPECT_EQ(console, static_cast<std::uint32_t>(tcgetsid(0)));
    else
        EXPECT_EQ(console, zk::invalid_os_id);
}

TEST(SystemInfo, OsVersionHoldsOsReleaseAndUname) {
    std::string version, lan, computer;
    ASSERT_TRUE(info.get_os_version(version, lan, computer));
    struct utsname un {};
    ASSERT_EQ(uname(&un), 0);
    EXPECT_EQ(computer, un.nodename);
    std::string osr = read_file("/etc/os-release");
    std::size_t p = osr.find("PRETTY_NAME=\"");
    ASSERT_NE(p, std::string::npos);
    std::string pretty = osr.substr(p + 13, osr.find('"', p + 13) - p - 13);
    std::string expected_start = pretty + " (" + un.sysname + "), release: ";
    EXPECT_EQ(version.rfind(expected_start, 0), 0u) << version;
    EXPECT_NE(version.find(std::string(", version: ") + un.release + ", build: " + un.machine + "."),
              std::string::npos)
        << version;
}

TEST(SystemInfo, HostUserAndMachineId) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string name;
    ASSERT_TRUE(info.get_host_name(name));
    EXPECT_EQ(name, host);

    std::string user, domain;
    ASSERT_TRUE(info.get_user_and_domain(user, domain));
    EXPECT_EQ(user, passwd_name());
    EXPECT_EQ(domain, host);

    std::string text;
    EXPECT_TRUE(info.get_user_info(text));
    EXPECT_EQ(text, std::string(host) + "\\" + user + " : .");

    std::string id;
    if (std::filesystem::exists("/etc/machine-id")) {
        ASSERT_TRUE(info.get_unique_id(zk::unique_id_type::hardware_profile, id));
        std::string raw = read_file("/etc/machine-id");
        EXPECT_EQ(id, raw.substr(0, raw.find('\n')));
    }
}

TEST(SystemInfo, IdTextStripping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"{0a1b-2c}", "0a1b-2c"},
        {" \t{abc}\t \r\n", "abc"},
        {"abc\n", "abc"},
        {"{}", ""},
        {"", ""},
        {"a{b}c", "a{b}c"},
    };
    for (const auto& c : cases) EXPECT_EQ(zk::user_and_system_info::strip_id_text(c.in), c.out) << c.in;
}

TEST(SystemInfo, MemoryFollowsTheResidentSet) {
    std::uint64_t before = info.get_app_ram_size(false);
    std::uint64_t kb = status_kb("VmRSS:");
    ASSERT_GT(before, 0u);
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(kb * 1024), 8.0 * 1024 * 1024);
    std::vector<char> block(64u << 20);
    for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(i);
    std::uint64_t after = info.get_app_ram_size(false);
    EXPECT_GE(after, before + (48u << 20));
    EXPECT_GE(info.get_app_ram_size(true), after);
    EXPECT_EQ(block[4096], static_cast<char>(4096));
}

TEST(SystemInfo, ProgramDataFolder) {
    env_guard g1("XDG_DATA_HOME"), g2("HOME");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(info.get_program_data_folder(), "/srv/data/zelsolve/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(info.get_program_data_folder(), "/home/u/.local/share/zelsolve/");
}

TEST(SystemInfo, ErrorTextRegistryAndProcessors) {
    EXPECT_EQ(info.get_error_text(ENOENT), "No such file or directory");
    std::string text = "x";
    std::uint64_t number = 7;
    EXPECT_FALSE(info.read_registry_value(1, "SOFTWARE", "ProductName", text, number));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(number, 0u);

    std::istringstream cpu(read_file("/proc/cpuinfo"));
    std::string line;
    std::uint32_t processors = 0;
    while (std::getline(cpu, line))
        if (line.rfind("processor", 0) == 0) ++processors;
    EXPECT_EQ(zk::user_and_system_info::get_logical_processor_count(), processors);
}

TEST(SystemInfo, Messages) {
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    long pid_max = std::stol(read_file("/proc/sys/kernel/pid_max"));
    const auto missing = static_cast<std::uint32_t>(pid_max + 1);
    const std::string m = std::to_string(missing);
    info.get_parent_process_id(missing);
    std::string path;
    info.get_process_name(0, path);
    EXPECT_EQ(cap.text(), "");  // neither logs
    info.get_process_name(missing, path);
    EXPECT_TRUE(cap.contains("Cannot open process. ProcessID = " + m + ". Error = 2 (No such file or directory)"));
    info.get_session_id(missing);
    EXPECT_TRUE(cap.contains("Invalid session id!  Process_id = " + m + ". Error: 3 (No such process)"));
    std::string name;
    EXPECT_EQ(info.get_user_name_ex(1, name), false);
    EXPECT_EQ(name, ".");
}

}  // namespace
