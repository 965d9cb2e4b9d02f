#pragma once
// DIMACS CNF / WCNF reader.
//
// Reads the whole text line by line into a clause storage: a cnf_storage for
// "p cnf", a wcnf_storage for "p wcnf" (or a header-less file named *.wcnf).
// Clause lines add to one stream of integers, so a clause may run over
// several lines; a WCNF line is "weight lit ... 0", or "h lit ... 0" for a
// hard clause; "c pf lit ..." lines give prefatory values; a line starting
// with '%' ends the clause data. Every SAT and MaxSAT algorithm owns one
// reader, held by std::shared_ptr.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cnf/cnf_storage.h"
#include "cnf/input_data.h"
#include "framework/util/parse_position.h"

namespace zk {

class cnf_parser : public input_data {
public:
    cnf_parser();
    ~cnf_parser() override;
    // The position refers to this reader's own line buffer.
    cnf_parser(const cnf_parser&) = delete;
    cnf_parser& operator=(const cnf_parser&) = delete;

    // Reads the CNF text (the buffer, or the file at the CNF path when the
    // buffer is empty) into a new storage.
    // pre:  the CNF path is set.
    // post: the storage holds every clause read up to the first error; the
    //       texts are released after a complete pass; true when the pass was
    //       complete, the counts agree with the header and the storage is not
    //       empty. On a bad token the position tells the line, the offset and why.
    bool parse_cnf_data();
    // Makes sure the CNF text is loaded and creates a fresh CNF storage.
    bool load_cnf_data();
    std::shared_ptr<cnf_storage> create_cnf_storage();
    // Replaces the storage with a weighted one built from it.
    std::shared_ptr<wcnf_storage> create_wcnf_storage();
    bool check_input_data_format(input_data_format format, const std::string& algorithm_code) const;
    bool final_check() const;
    bool load_slt_data();
    std::shared_ptr<cnf_storage> get_cnf_storage() const { return storage_; }
    void set_cnf_storage(const std::shared_ptr<cnf_storage>& storage) { storage_ = storage; }
    // Empties the CNF, solution and PCS texts and releases their memory.
    void clear_data();

    bool is_wcnf() const { return is_wcnf_; }
    void set_weight_digits(std::int32_t digits) { weight_digits_ = digits; }
    std::int32_t get_weight_digits() const { return weight_digits_; }
    std::uint8_t get_strictness() const { return strictness_; }
    void set_strictness(std::uint8_t level) { strictness_ = level; }
    const parse_position& get_position() const { return position_; }
    parse_position& get_position() { return position_; }
    // Text of the current position ("{Line number <...>; ...}") in a rotating slot.
    const char* position_text() const;

private:
    bool parse_integer(std::int32_t& value, const std::string& line, std::size_t& offset, bool& error);
    // `whole`, when given, receives the number exactly when the token is a
    // non-negative integer (and stays empty otherwise).
    static bool parse_number(double& value, const std::string& line, std::size_t& offset, bool& error,
                             std::optional<std::uint64_t>* whole = nullptr);
    bool parse_separated_integers(const std::string& line, std::size_t offset);
    bool parse_separated_integers_soft(std::vector<std::int32_t>& lits, const std::string& line, std::size_t offset);
    bool parse_prefatory_integers(const std::string& line, std::size_t offset);
    bool read_header(const std::string& line, std::size_t offset);
    bool soft_weight_fits(std::uint64_t weight);

    parse_position position_;              // first = line start, second = offset in line
    std::string line_text_;                // current line; position_.line refers to it
    bool is_wcnf_ = false;                 // text recognised as WCNF; reset at every parse
    std::int32_t weight_digits_ = 0;       // handed to every WCNF storage created here
    std::uint8_t strictness_ = 2;          // for solvers' own readers of the text buffer
    std::shared_ptr<cnf_storage> storage_; // storage being filled; a wcnf_storage for WCNF text
    std::vector<std::int32_t> soft_lits_;  // reusable literal list of one soft line
    std::optional<std::uint64_t> whole_top_;  // the header's top when it is an integer, exactly
};

// Clears the reader's texts when it goes out of scope.
class cnf_parser_guard {
public:
    explicit cnf_parser_guard(std::shared_ptr<cnf_parser> parser) : parser_(std::move(parser)) {}
    ~cnf_parser_guard() {
        if (parser_) parser_->clear_data();
    }
    cnf_parser_guard(const cnf_parser_guard&) = delete;
    cnf_parser_guard& operator=(const cnf_parser_guard&) = delete;

private:
    std::shared_ptr<cnf_parser> parser_;
};

}  // namespace zk
