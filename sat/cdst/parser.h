#pragma once
// cdst::Parser: character-level reader of DIMACS CNF texts and solution
// (witness) texts. The text, read position, line count, error description
// and the clause store live in the owner's text_reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cdst {

class cd_solver;

// Text source and clause store shared by the solver and its owner.
struct text_reader {
    std::string cnf_file_name;       // DIMACS input path
    std::string solution_file_name;  // solution (witness) file path
    std::string cnf_text;            // loaded CNF text
    std::string slt_text;            // loaded solution text
    std::size_t position = 0;        // read position in the current text
    std::size_t line_start = 0;      // position where the current line began
    int line = 1;                    // 1-based line number
    std::string error;               // description of the last failure
    int input_mode = 0;              // 2 while a solution is read
    std::vector<int> literals;       // clause store: literal stream, each clause closed by 0
    std::int64_t header_vars = 0;    // header variable count
    std::int64_t header_clauses = 0; // header clause count
    std::int64_t stored_clauses = 0; // clauses closed in the store
    std::string model_name;          // name of the model (the input path)

    bool load_cnf_data();
    bool load_slt_data();
    void clear_data();
    void reset_position();
    void add_int(int lit);
    // The position text of parse errors (zk::parse_position::to_string):
    // line number, position in the line, position in the text, the current
    // line and the error description; in_line selects the form (solution
    // errors) in which the record holds the line start and the offset in it.
    std::string position_text(const std::string& text, bool in_line) const;
};

class Parser {
public:
    Parser(cd_solver* s, std::shared_ptr<text_reader> r);
    ~Parser();

    bool init_cnf();
    bool init_slt();
    bool parse_dimacs_non_profiled(int& vars, int& clauses);
    bool parse_solution_non_profiled();
    // Parses a text already in the reader (used by init_cnf and by tests).
    bool parse_cnf_text(const std::string& text);
    bool parse_solution_text(const std::string& text);

private:
    int next_char();
    bool fail(const std::string& msg);
    bool read_count(int& ch, int& value, const char* name);
    bool read_literal(int& ch, int& lit, int& bound, bool strict);

    cd_solver* solver;                   // solver whose literal layer takes solutions
    std::shared_ptr<text_reader> reader; // owner's text source
    const std::string* text = nullptr;   // the text being read
};

}  // namespace cdst
