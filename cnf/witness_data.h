#pragma once
// A solver's answer: result status, variable count, optional optimum and the
// witness (one signed literal per variable), with its "s"/"v" lines and the
// witness file written next to the log file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/types.h"

namespace zk::wit {

using output_fn = std::function<void(const std::string& line)>;

class witness_data {
public:
    witness_data() = default;

    void reset_data();
    bool is_empty() const { return variable_count_ == 0 || witness_.empty(); }
    // True when witness_[i] is +-(i + 1) for every i and the witness is not empty.
    bool check_witness() const;

    // Appends the value text (lines of 100 values, "v "-style prefix) to
    // `text`; passes each line to `output` when witness_output is set.
    bool witness_to_string(std::string& text, const output_fn& output, const std::string& prefix,
                           bool line_breaks) const;
    // Status and value lines to `output`, and the witness file; true when the file was opened.
    bool print(const output_fn& output) const;
    // Name of the witness file for the given log-file path.
    std::string witness_file_name(const std::string& log_path) const;

    result_status get_res_status() const { return result_status_; }
    std::uint64_t get_variable_count() const { return variable_count_; }
    std::int64_t get_optimum_value() const { return optimum_value_; }
    const std::vector<std::int32_t>& get_witness() const { return witness_; }
    std::vector<std::int32_t>& get_witness() { return witness_; }
    const std::string& get_algorithm_name() const { return algorithm_name_; }
    const std::string& get_input_file_name() const { return input_file_name_; }

    void set_output_switches(bool output, bool in_file, bool binary_format) {
        witness_output_ = output;
        witness_in_file_ = in_file;
        witness_binary_format_ = binary_format;
    }
    bool is_witness_output() const { return witness_output_; }
    bool is_witness_in_file() const { return witness_in_file_; }
    bool is_witness_binary_format() const { return witness_binary_format_; }
    void set_res_status(result_status s) { result_status_ = s; }
    void set_variable_count(std::uint64_t n) { variable_count_ = n; }
    void set_optimum_value(std::int64_t v) { optimum_value_ = v; }
    void set_witness(std::vector<std::int32_t> lits) { witness_ = std::move(lits); }
    // A model has a value for every declared variable: the variables up to
    // `declared` that no clause held (and the solver never saw) get the
    // value false, and the variable count becomes at least `declared`.
    // A declared count beyond max_completed_variables is not completed
    // (logged as a warning): that many values would not fit in memory.
    // pre: the witness holds the model of an answer (sat or optimum).
    static constexpr std::uint64_t max_completed_variables = (1ull << 29) - 1;
    void complete_variables(std::uint64_t declared);
    void set_algorithm_name(const std::string& name) { algorithm_name_ = name; }
    void set_input_file_name(const std::string& name) { input_file_name_ = name; }
    // Log-file path used by print in place of the log manager's (the log file
    // without ".log"); empty = ask the log manager.
    void set_log_file_path(const std::string& path) { log_file_path_ = path; }

private:
    bool witness_output_ = false;          // print status and value lines to the output callback
    bool witness_in_file_ = false;         // write the witness file
    bool witness_binary_format_ = false;   // values as 0/1 characters instead of signed indexes
    result_status result_status_ = result_status::unknown;  // the run's outcome
    std::uint64_t variable_count_ = 0;     // variables of the problem
    std::int64_t optimum_value_ = -1;      // optimum cost of a MaxSAT run; -1 = none
    std::vector<std::int32_t> witness_;    // element i belongs to variable i + 1
    std::string input_file_name_;          // input file that was solved
    std::string algorithm_name_;           // algorithm that produced the answer
    std::string log_file_path_;            // log file path without ".log"; empty = the log manager's
};

}  // namespace zk::wit
