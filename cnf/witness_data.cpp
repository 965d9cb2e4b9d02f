/*
 * Completes, checks and prints a solver's answer. print writes the status lines and the file
 * header, then calls witness_to_string once, which passes the value lines to the callback and
 * collects the same text for the file. The number of printed values depends on both the witness
 * and variable_count_, so both must be set before printing.
 */
#include "cnf/witness_data.h"

#include <charconv>

#include "cnf/cnf_log.h"
#include "cnf/cnf_support.h"
#include "framework/text/ring_format.h"

namespace zk::wit {

using logs::level_type;

// log_file_path_ is the one field that survives. The output switches return to false, so
// set_output_switches has to be called again before print does anything.
void witness_data::reset_data() {
    witness_output_ = witness_in_file_ = witness_binary_format_ = false;
    result_status_ = result_status::unknown;
    variable_count_ = 0;
    optimum_value_ = -1;
    witness_.clear();
    input_file_name_.clear();
    algorithm_name_.clear();
}

void witness_data::complete_variables(std::uint64_t declared) {
    // The witness is never shortened, and variable_count_ stays as it was on this path.
    if (declared <= witness_.size()) return;
    if (declared > max_completed_variables) {
        ZK_CNF_LOG(level_type::warning, "zk::wit::witness_data::complete_variables",
                   "Declared variable count (%llu) is beyond %llu: the model holds the %zu variables of the "
                   "clauses only.",
                   static_cast<unsigned long long>(declared), static_cast<unsigned long long>(max_completed_variables),
                   witness_.size());
        return;
    }
    witness_.reserve(static_cast<std::size_t>(declared));
    // A witness of 1, -2 with 4 declared variables becomes 1, -2, -3, -4. The limit above keeps v
    // within a signed 32-bit literal.
    for (std::size_t v = witness_.size() + 1; v <= declared; ++v) witness_.push_back(-static_cast<std::int32_t>(v));
    if (variable_count_ < declared) variable_count_ = declared;
}

bool witness_data::check_witness() const {
    if (witness_.empty()) return false;
    for (std::size_t i = 0; i < witness_.size(); ++i) {
        // Widened to 64 bits because negating the smallest 32-bit value would overflow.
        const std::int64_t v = witness_[i];
        if ((v < 0 ? -v : v) != static_cast<std::int64_t>(i) + 1) return false;
    }
    return true;
}

bool witness_data::witness_to_string(std::string& text, const output_fn& output, const std::string& prefix,
                                     bool line_breaks) const {
    std::size_t n = witness_.size();
    // The smaller of the two counts wins, so a filled witness with variable_count_ 0 yields no
    // text and false.
    if (variable_count_ < n) n = static_cast<std::size_t>(variable_count_);
    if (n == 0) return false;
    const bool pass = witness_output_ && output;
    std::string line = prefix;
    std::size_t count = 0;
    // The longest value, -2147483648, takes 11 characters, so to_chars has room and its error code
    // needs no test.
    char buf[16];
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = witness_[i];
        if (v != 0) {
            ++count;
            if (witness_binary_format_) {
                line += v > 0 ? '1' : '0';
            } else {
                auto r = std::to_chars(buf, buf + sizeof buf, v);
                line.append(buf, r.ptr);
                line += ' ';
            }
        } else {
            ZK_CNF_LOG(level_type::warning, "zk::wit::witness_data::witness_to_string",
                       "Variable value [index = %zu] is zero!", i);
            // Digits are matched to variables by position, so a zero needs a placeholder here. In
            // index form it can be left out, as each literal names its variable.
            if (witness_binary_format_) line += '*';
        }
        // count covers nonzero values alone, so a binary line with '*' in it can be longer than
        // 100 characters.
        if (count == 100) {
            if (pass) output(line);
            text += line;
            if (line_breaks) {
                text += '\n';
                line = prefix;
            } else {
                // Without line breaks the prefix appears once, at the start of the text, though
                // the callback still receives pieces of 100 values.
                line.clear();
            }
            count = 0;
        }
    }
    // The closing 0 ends the index form. Exactly 100 values with line breaks leave a last line
    // holding just the prefix and this 0.
    if (!witness_binary_format_) line += '0';
    if (pass) output(line);
    text += line;
    return true;
}

// Log path "logs/run", algorithm "A", input "in/a.cnf" and optimum 7 give
// "logs/run_(A)_a.cnf@optim=7.wd"; with optimum -1 the "@optim" part is absent.
std::string witness_data::witness_file_name(const std::string& log_path) const {
    // The witness file lies next to the log file: an input named with its
    // folders gives its last component only (the whole name, folders and all,
    // made a tree of folders below the log folder, or no file at all), and
    // the file's "c name" line keeps the whole name.
    const std::size_t cut = input_file_name_.find_last_of("/\\");
    const std::string input = cut == std::string::npos ? input_file_name_ : input_file_name_.substr(cut + 1);
    std::string name = log_path + "_(" + algorithm_name_ + ")_" + input;
    if (optimum_value_ != -1) name += "@optim=" + std::to_string(optimum_value_);
    return name + ".wd";
}

// Failures with the file are logged and don't stop the callback output. Printing to the callback
// alone returns false, even when each line was delivered.
bool witness_data::print(const output_fn& output) const {
    constexpr const char* fn = "zk::wit::witness_data::print";
    if ((!witness_output_ && !witness_in_file_) || variable_count_ == 0) return false;
    const char* status = result_status_text(result_status_);
    if (witness_output_ && output) {
        output(ring_format("variable count = %llu", static_cast<unsigned long long>(variable_count_)).c_str());
        output(ring_format("s %s", status).c_str());
    }
    std::shared_ptr<fs::i_file> file;
    bool opened = false, header_ok = false;
    std::string file_name;
    if (witness_in_file_) {
        const std::string log_path = log_file_path_.empty() ? cnf_support::log_file_path() : log_file_path_;
        if (log_path.empty()) {
            ZK_CNF_LOG(level_type::warning, fn, "Log file name is empty! Unable to create file name for witness.");
        } else {
            file_name = witness_file_name(log_path);
            file = cnf_support::open_write_file(file_name);
            if (!file || !file->is_opened()) {
                ZK_CNF_LOG(level_type::warning, fn, "{%s} Failed to open witness file <%s> for writing",
                           algorithm_name_, file_name);
            } else {
                opened = true;
                // The optimum carries its own leading newline so that it becomes a separate "c
                // optimum 7" line between the name and the variable count, and leaves no blank
                // line when there is none.
                std::string optimum;
                if (optimum_value_ != -1) optimum = "\nc optimum " + std::to_string(optimum_value_);
                const std::string header = ring_format("c name %s %s\nc vars %llu\ns %s\n", input_file_name_, optimum,
                                                       static_cast<unsigned long long>(variable_count_), status)
                                               .c_str();
                // A failed header doesn't prevent the body from being written, but it suppresses
                // the success message.
                header_ok = cnf_support::write_text(*file, header);
                if (!header_ok)
                    ZK_CNF_LOG(level_type::warning, fn, "{%s} Writing header of witness to file <%s> failed.",
                               algorithm_name_, file_name);
            }
        }
    }
    std::string text;
    witness_to_string(text, output, "v ", true);
    if (opened && !text.empty()) {
        bool body_ok = cnf_support::write_text(*file, text);
        // close runs even after a failed write, and its own failure counts as a failed body,
        // because data can still be pending until then.
        if (!file->close()) body_ok = false;
        if (!body_ok) {
            ZK_CNF_LOG(level_type::warning, fn, "{%s} Writing witness to file <%s> failed.", algorithm_name_,
                       file_name);
        } else if (header_ok && output) {
            output(ring_format("Witness file successfully saved %s: <%s>",
                               witness_binary_format_ ? "in binary format[0101]" : "as indices(-1 2 -3 4)", file_name)
                       .c_str());
        }
    }
    return opened;
}

}  // namespace zk::wit
