#pragma once
// MPS model files, free form: section headers start in column 0, data lines
// start with a blank, words are separated by blanks. Sections OBJNAME,
// OBJSENSE, ROWS, COLUMNS (with integer MARKER lines), RHS, RANGES, BOUNDS,
// SOS (skipped) and ENDATA. A bad line is logged and skipped; malformed
// numbers and unknown bound types make the read fail. Names are cut to 19
// characters; two different names that the cut would make one fail the read.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "linear/lp_parser_base.h"

namespace zk::linear {

// Sections of an MPS file.
enum class mps_data_section : std::uint8_t {
    none = 0, objname = 1, objsense = 2, rows = 3, columns = 4, rhs = 5, ranges = 6, bounds = 7, sos = 8,
    endata = 9,
};

struct name_hash {
    std::size_t operator()(const lp::name_t& n) const noexcept { return std::hash<std::string_view>()(n.view()); }
};
struct name_equal {
    bool operator()(const lp::name_t& a, const lp::name_t& b) const noexcept { return a.view() == b.view(); }
};
using name_map = std::unordered_map<lp::name_t, std::size_t, name_hash, name_equal>;

class mps_parser : public lp_parser_base {
public:
    mps_parser();
    bool parse_file_data(const std::string& file_name) override;
    // Writes the storage as MPS text beside the path: "<path>_(<model>)_out.mps".
    bool save_data_to_file(const std::string& file_name) override;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

protected:
    bool add_row(const lp::name_t& name, std::uint8_t kind);
    bool add_new_cell(const lp::name_t& row, const lp::name_t& column, double value, bool integer);
    bool add_bound(const lp::name_t& type, const lp::name_t& column, double value);
    std::size_t find_row_index(const lp::name_t& name) const;
    std::size_t find_column_index(const lp::name_t& name) const;
    // Next blank-separated word, cut to 19 characters; false when none is
    // left. With as_name set, a cut that would make two different names one
    // is reported and fails the read.
    bool read_word(lp::name_t& word, std::string_view line, std::size_t& pos, bool as_name = true);

    name_map row_names;     // E, L and G rows -> row index
    name_map column_names;  // column name -> column index
    mps_data_section section = mps_data_section::none;
    bool sos_warned = false;  // the SOS section has been reported once
    // Every name that was cut, with its full text (long names only).
    std::unordered_map<lp::name_t, std::string, name_hash, name_equal> cut_names;

private:
    void data_line(std::string_view line, std::size_t pos, bool& integer_marker, bool& objective_named,
                   std::size_t& values_read);
    void rhs_or_range(std::string_view line, std::size_t pos, bool range);
    // Warns about the words after the value of a BOUNDS line.
    void rest_after_value(std::string_view line, std::size_t pos);
    // Warns about the words after the second (row, value) pair of a line.
    void rest_after_two_pairs(std::string_view line, std::size_t pos, const char* what);
    void reserve_for(std::size_t from, const char* until, bool rows);
    void check_cut_name(const lp::name_t& word, std::string_view full);
};

}  // namespace zk::linear
