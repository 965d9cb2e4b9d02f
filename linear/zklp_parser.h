#pragma once
// zklp, the framework's own line-oriented model text. Lines are tagged:
//   p key=value ...                      header (name, objective_name, rows,
//                                        columns, cells, objectives, rhs,
//                                        bounds, c0, extremum)
//   r <row> <lower> <kind> <upper> "name"
//   c <column> "name" [<lower> <upper>]<kind letter f|b|i|m>
//   t <column> <coefficient>
//   a <row> <column> <value>
// '#' starts a comment. Numbers are decimal or exponent forms, "+inf",
// "inf" or "-inf"; the writer prints them so that they read back exactly.
#include <string>

#include "linear/lp_parser_base.h"

namespace zk::linear {

class zklp_parser final : public lp_parser_base {
public:
    zklp_parser();
    bool parse_file_data(const std::string& file_name) override;
    bool save_data_to_file(const std::string& file_name) override;

private:
    bool parse_param(const std::string& key, const std::string& value);
    bool check_counters() const;
    std::string build_bound_str(std::size_t column) const;
    bool next_key_value(std::string& key, std::string& value, std::string_view line, std::size_t& pos) const;

    std::size_t row_counter = 0;        // header counters
    std::size_t column_counter = 0;
    std::size_t objective_counter = 0;
    std::size_t rhs_counter = 0;
    std::size_t bound_counter = 0;
    std::size_t cell_counter = 0;
    std::string value_terminators = " \t#";
};

}  // namespace zk::linear
