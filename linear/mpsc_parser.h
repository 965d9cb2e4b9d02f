#pragma once
// Compressed MPS, the form of the netlib LP collection: a NAME line, two
// statistics lines, a table of numbers, the rows, then the COLUMNS, RHS,
// RANGES and BOUNDS entries with every name written once and referred to
// by a base-46 index afterwards, every number in a base-92 digit code, and
// a check line after every 71 data lines. A gzip-compressed file is
// inflated first. When mpsc_out_mps_file_saving is on, the expanded model
// is also written as MPS text. Writing the compressed form is not offered.
#include <cstdint>
#include <string>
#include <vector>

#include "linear/mps_parser.h"

namespace zk::linear {

class mpsc_parser final : public mps_parser {
public:
    mpsc_parser();
    bool parse_file_data(const std::string& file_name) override;
    // Always refuses with an error message.
    bool save_data_to_file(const std::string& file_name) override;

    // Digit value of a byte: 0..91 in the alphabet '!'..'~' without ':' and '\', else 92.
    int digit(unsigned char c) const { return digits_[c]; }
    // Check character of one data line.
    char check_char(std::string_view line) const;

private:
    bool save_result_mps_file() const;
    const std::string& read_line();
    bool verify_check_line();
    void bad_check(const std::string& received);
    void parse_rows();
    void parse_column(const char* name, unsigned count, mps_data_section kind);
    int decode_index(std::string& work);
    bool decode_number(std::string& work, std::string& number_text, double& value);
    const lp::name_t& get_row_col_name(std::size_t index) const;
    void set_row_col_name(std::size_t index, const lp::name_t& name);
    void scream(const std::string& message);
    void append_mps_line(const std::string& line);
    bool inflate_if_gzip();
    // Raw next line from the read position ("" at the end); counts the line.
    bool raw_line(std::string& out);

    std::string check_text_;                 // " " then one check character per data line of the block
    int digits_[256];                        // digit value per byte value
    std::vector<int> block_lines_;           // file line of each data line of the block, by check position
    std::vector<std::string> number_texts_;  // number table texts, 1-based
    std::vector<double> number_values_;      // number table values, 1-based
    std::vector<lp::name_t> names_;          // rows 1..R, columns R+1..R+C
    int table_limit_ = -1;                   // largest valid number-table index, -1 while reading it
    unsigned check_count_ = 1;               // characters in check_text_
    unsigned row_count_ = 0;                 // R
    unsigned column_count_ = 0;              // C
    unsigned column_slot_ = 0;               // name-table slot of the last column introduced
    bool saving_ = false;                    // mpsc_out_mps_file_saving
    std::string mps_text_;                   // expanded model when saving
    std::size_t read_pos_ = 0;               // read position in text
    std::string line_;                       // current data line
    std::string work_;                       // rest of the current line still to decode
    bool ended_ = false;                     // the text ran out while entries were due
};

}  // namespace zk::linear
