#pragma once
// A published manager holder whose log goes to a file of a fresh folder, so a
// test can read back the exact messages it caused.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/app/manager_holder.h"

namespace zk::test {

class log_capture {
public:
    log_capture() {
        std::string templ = (std::filesystem::temp_directory_path() / "palvex_log_XXXXXX").string();
        if (mkdtemp(templ.data())) folder_ = templ;
        auto& log = scope_.log();
        log.enable_console_output(false);
        log.enable_vs_output(false);
        log.enable_file_output(true);
        log.set_file_level(zk::logs::level_type::trace);
        ready_ = !folder_.empty() && log.set_log_file(folder_ + "/capture");
        log.set_file_level(zk::logs::level_type::trace);
    }
    ~log_capture() {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    bool ready() const { return ready_; }
    zk::manager_holder_scope& scope() { return scope_; }

    // Everything logged since the last clear.
    std::string text() {
        scope_.log().flush_log_file();
        std::ifstream in(folder_ + "/capture.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str().substr(consumed_ < ss.str().size() ? consumed_ : ss.str().size());
    }
    bool contains(const std::string& piece) { return text().find(piece) != std::string::npos; }
    // Occurrences of piece since the last clear.
    std::size_t count(const std::string& piece) {
        std::string t = text();
        std::size_t n = 0;
        for (std::size_t p = t.find(piece); p != std::string::npos; p = t.find(piece, p + piece.size())) ++n;
        return n;
    }
    void clear() {
        scope_.log().flush_log_file();
        std::error_code ec;
        consumed_ = static_cast<std::size_t>(std::filesystem::file_size(folder_ + "/capture.log", ec));
        if (ec) consumed_ = 0;
    }

private:
    zk::manager_holder_scope scope_;
    std::string folder_;
    bool ready_ = false;
    std::size_t consumed_ = 0;
};

}  // namespace zk::test
