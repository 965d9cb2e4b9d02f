#pragma once
// A published manager holder whose log goes to a file of a fresh folder, so a
// test can read back the exact messages it caused.
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/app/manager_holder.h"
#include "tests/common/temp_files.h"

namespace zk::test {

class log_capture {
public:
    log_capture() {
        auto& log = scope_.log();
        log.enable_console_output(false);
        log.enable_vs_output(false);
        log.enable_file_output(true);
        log.set_file_level(zk::logs::level_type::trace);
        ready_ = log.set_log_file((dir_ / "capture").string());
        log.set_file_level(zk::logs::level_type::trace);
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    bool ready() const { return ready_; }
    zk::manager_holder_scope& scope() { return scope_; }

    // Everything logged since the last clear.
    std::string text() {
        scope_.log().flush_log_file();
        std::string all = read_file(dir_ / "capture.log");
        return all.substr(consumed_ < all.size() ? consumed_ : all.size());
    }
    bool contains(const std::string& piece) { return text().find(piece) != std::string::npos; }
    // Occurrences of piece since the last clear.
    std::size_t count(const std::string& piece) { return count_of(text(), piece); }
    void clear() {
        scope_.log().flush_log_file();
        std::error_code ec;
        consumed_ = static_cast<std::size_t>(std::filesystem::file_size(dir_ / "capture.log", ec));
        if (ec) consumed_ = 0;
    }

private:
    temp_dir dir_{"log"};          // removed after the holder has written its last lines
    zk::manager_holder_scope scope_;
    bool ready_ = false;
    std::size_t consumed_ = 0;
};

}  // namespace zk::test
