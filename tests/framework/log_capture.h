#pragma once
// Test helper: a published manager holder whose log goes only to a file in a
// fresh temporary folder, without wall-clock stamps, so tests can read the
// lines back ("{WARNG} |[core] message").
#include <filesystem>
#include <string>

#include "framework/app/manager_holder.h"
#include "framework/params/framework_params.h"
#include "tests/common/temp_files.h"

namespace zk::test {

class log_capture {
public:
    explicit log_capture(const std::string& tag = "log") : dir_(fresh_temp_dir(tag)) {
        scope_.params().set_bool(store::fw::log_time, false);
        scope_.log().enable_console_output(false);
        scope_.log().set_file_level(logs::level_type::trace);
        base_ = (dir_ / "run").string();
        scope_.log().set_log_file(base_);
        scope_.log().set_file_level(logs::level_type::trace);
    }
    ~log_capture() {
        scope_.log().enable_file_output(false);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Everything logged since the last take.
    std::string take() {
        scope_.log().flush_log_file();
        std::string text = read_file(base_ + ".log");
        std::filesystem::remove(base_ + ".log");
        return text;
    }
    manager_holder_scope& scope() { return scope_; }
    store::param_manager& params() { return scope_.params(); }
    logs::log_manager& log() { return scope_.log(); }
    const std::filesystem::path& dir() const { return dir_; }
    const std::string& base() const { return base_; }

private:
    manager_holder_scope scope_;
    std::filesystem::path dir_;
    std::string base_;
};

}  // namespace zk::test
