#pragma once
// Test helpers shared by the framework, platform and factory tests: fresh
// temporary folders, whole-file reads and counting pieces of a text.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace zk::test {

// An empty folder of its own below the system's temporary folder: the tag,
// the process id and a counter keep parallel tests apart.
inline std::filesystem::path fresh_temp_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("palvex_test_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh folder, removed with everything in it at the end of its scope.
class temp_dir {
public:
    explicit temp_dir(const std::string& tag) : path_(fresh_temp_dir(tag)) {}
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// While it lives, no file of the process can grow: a write that would make a
// file longer fails (EFBIG, the signal ignored), as on a full disk. Tests of
// write failures use it on files in their own folder instead of a device.
class no_room_for_files {
public:
    no_room_for_files() {
        getrlimit(RLIMIT_FSIZE, &saved_limit_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_limit_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~no_room_for_files() {
        setrlimit(RLIMIT_FSIZE, &saved_limit_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    no_room_for_files(const no_room_for_files&) = delete;
    no_room_for_files& operator=(const no_room_for_files&) = delete;

private:
    rlimit saved_limit_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Occurrences of what in text that do not overlap.
inline std::size_t count_of(const std::string& text, const std::string& what) {
    if (what.empty()) return 0;
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

}  // namespace zk::test
