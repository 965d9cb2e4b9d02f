#pragma once
// A manager factory whose log goes to a file in a fresh temporary folder
// (no console, no time stamps), with scripted algorithms for the run tests.
#include <memory>
#include <string>
#include <vector>

#include "cnf/witness_data.h"
#include "framework/factory/base_factory.h"
#include "tests/common/temp_files.h"

namespace zk::test {

// Everything the factory's log manager wrote so far.
inline std::string log_of(base_factory& f) {
    f.get_holder()->get_log_manager().flush_log_file();
    return read_file(f.get_holder()->get_log_manager().get_log_file() + ".log");
}

// Arguments that keep the log quiet on the console and in dir.
inline argument_map quiet_args(const temp_dir& dir) {
    return {{"c", "(no)"},
            {"log_console_enable", "false"},
            {"log_time", "false"},
            {"log_file_output_level", "trace"},
            {"log_file_folder", dir.string()}};
}

// What a scripted algorithm leaves after app_main.
struct script {
    bool enabled = false;
    result_status status = result_status::unknown;
    std::vector<std::int32_t> witness;  // empty: no witness written
    int runs = 0;                        // app_main calls so far
    std::shared_ptr<cnf_storage> seen_storage;
    std::string seen_cnf_file;
    void arm(bool on, result_status s, std::vector<std::int32_t> lits) {
        enabled = on;
        status = s;
        witness = std::move(lits);
    }
};

class scripted_impl final : public algorithm_general {
public:
    scripted_impl(const char* code, script& s) : algorithm_general(code), script_(s) {}
    int app_main() override {
        ++script_.runs;
        script_.seen_storage = cnf_storage_;
        script_.seen_cnf_file = input_cnf_file_;
        result_status_ = script_.status;
        if (!script_.witness.empty()) {
            witness_data_->set_res_status(script_.status);
            witness_data_->set_variable_count(script_.witness.size());
            witness_data_->set_witness(script_.witness);
        }
        return 7;
    }
    const char* get_description() const override { return "scripted"; }
    const char* get_version() const override { return "0"; }
    const char* get_notice() const override { return "scripted"; }

private:
    script& script_;
};

class scripted_handle final : public algorithm_base {
public:
    scripted_handle(const char* code, script& s) : script_(s) { impl_ = std::make_shared<scripted_impl>(code, s); }
    bool is_enabled() const override { return script_.enabled; }

private:
    script& script_;
};

// The six algorithm slots filled by scripts.
class scripted_factory final : public base_factory {
public:
    script scripts[algorithm_type_count];
    bool create_algorithms() override {
        static const char* codes[] = {"CDST", "GLCS", "KSAT", "MSAT", "LINR", "TRVS"};
        for (unsigned i = 0; i < algorithm_type_count; ++i)
            algorithms_[static_cast<algorithm_type>(i)] = std::make_shared<scripted_handle>(codes[i], scripts[i]);
        return true;
    }
    script& of(algorithm_type t) { return scripts[static_cast<unsigned>(t)]; }
    std::string log_text() { return log_of(*this); }
};

}  // namespace zk::test
