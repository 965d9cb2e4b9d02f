#pragma once
// Algebraic LP text of the CPLEX family ("CPLEX_LP"): keyword lines in the
// first column open sections (objective sense, subject to, bounds,
// integers/generals, binaries, semi-continuous, sos, end); "\" starts a
// comment; constraints may span lines until their sense. Quadratic terms
// and constants in expressions are refused with a message.
#include <cstdint>
#include <string>

#include "linear/mps_parser.h"

namespace zk::linear {

class ibm_lp_parser final : public lp_parser_base {
public:
    enum class lp_data_section : std::uint8_t {
        none = 0, objective = 1, constraints = 2, bounds = 3, integers = 4, generals = 5, binaries = 6,
        semi_continuous = 7, sos = 8, end = 9,
    };

    ibm_lp_parser();
    bool parse_file_data(const std::string& file_name) override;
    // Writes the storage as LP text beside the path: "<path>_(<model>)_out.lp".
    bool save_data_to_file(const std::string& file_name) override;

private:
    bool set_new_data_section(const std::string& keyword, lp_data_section s);
    bool parse_function(std::string& expression, const lp::name_t& row);
    bool add_new_objective_item(const lp::name_t& column, double value);
    bool add_new_cell(const lp::name_t& row, const lp::name_t& column, double value);
    bool parse_row(std::string_view line, std::size_t& pos);
    bool parse_bound(std::string_view line, std::size_t& pos);
    bool parse_var_type(lp_data_section s, std::string_view line, std::size_t& pos);
    bool apply_bound(std::string_view left, int sense, std::string_view right);
    const char* section_name(lp_data_section s) const;
    // Logs a sense that is none of <, <=, =<, >, >=, =>, = and fails the read.
    void refuse_sense(const char* fn, const std::string& shown);

    lp_data_section section = lp_data_section::none;
    std::string pending_text;      // objective text, or a constraint still waiting for its sense
    lp::name_t current_row_name;   // name of the constraint being gathered
    name_map row_names;            // row name -> row index
    name_map column_names;         // column name -> column index
    bool sos_warned = false;       // the sos section has been reported
};

}  // namespace zk::linear
