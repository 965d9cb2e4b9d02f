#pragma once
// Matrix Market coordinate files: '%' comment lines, one size line (rows,
// columns, entries), then one line per entry: 1-based row, 1-based column
// and an optional value (1 for pattern entries). The matrix becomes the
// constraint matrix of a model with free rows row_<i>, non-negative
// continuous columns x_<j> and no objective. Writing is not offered.
#include "linear/lp_parser_base.h"

namespace zk::linear {

class mtx_parser final : public lp_parser_base {
public:
    mtx_parser();
    bool parse_file_data(const std::string& file_name) override;
    // Always refuses with an error message.
    bool save_data_to_file(const std::string& file_name) override;
};

}  // namespace zk::linear
