#pragma once
// Small helpers of the CNF data subsystem: text and path pieces, number
// parsing, weight and duration texts, the run-time clock, the two framework
// switches a storage reads at construction, and whole-file reading and
// line writing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/text/static_string.h"

namespace zk::cnf_support {

// Trims ' ', '\t', '\n', '\r' at both ends; a text of blanks only stays as it is.
void trim(std::string& text);

// Optional '-', decimal digits up to the first other character; 0 when there
// is no digit or the value leaves the signed 32-bit range. Blanks trimmed.
int to_int(std::string text);

// Leading general floating-point number of the trimmed text (no '+'); 0.0 when none.
double string_to_double(const std::string& text);

// "true", "1", "yes", "y" (any case, blanks around) give true.
bool string_to_bool(std::string text);

// Path pieces; separators '/' and '\'.
bool get_file_name(const std::string& path, std::string& out);
void remove_extension(std::string& path);
bool get_extension(const std::string& path, std::string& out);

// "hard_weight" for 2^63, "weight_max" for 2^64, "%f" with a fraction, the
// integer otherwise.
std::string weight_to_string(double weight);

// "%.3f (unit)" with min, sec, ms or mks.
std::string duration_to_string(std::uint64_t mks);

// Microseconds since the first call in this process.
std::int64_t run_time_mks();

// Framework switches read by storages at construction: "clean clauses after
// copying" (id 22) and "show variable names when saving" (id 23). Defaults
// false while no parameter manager is alive.
bool param_clean_clauses();
bool param_show_var_mapping();

// Reads the whole file; false when it cannot be opened, is empty or is not
// read completely. `out` is emptied first.
bool read_whole_file(const std::string& path, std::string& out, bool& opened);

// A file opened for writing; every write is one call, whose byte count is
// returned. Closed (and the close checked) by `close` or on destruction.
class out_file {
public:
    out_file() = default;
    ~out_file();
    out_file(const out_file&) = delete;
    out_file& operator=(const out_file&) = delete;

    bool open(const std::string& path);
    std::size_t write_buf(const char* data, std::size_t size);
    std::size_t write_buf(const std::string& text) { return write_buf(text.data(), text.size()); }
    bool close();
    const std::string& get_file_name() const { return path_; }

private:
    std::FILE* file_ = nullptr;  // open stream, null when closed
    std::string path_;           // path given to open
};

}  // namespace zk::cnf_support

#include "framework/params/param_desc.h"

namespace zk::cnf_support {
// Id and description of a registered parameter key; false when unknown or
// when no parameter manager is alive.
bool resolve_param(const std::string& key, store::param& id, store::param_desc& desc);
}  // namespace zk::cnf_support
