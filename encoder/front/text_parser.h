#pragma once
// From a constraint text to the mission's syntax trees: input checks, lexer,
// parser from the start rule file_input, the walk with main_formula_listener.
//
// A text is refused (false, with a logged error naming line and column) when
// it is empty, longer than max_text_bytes, not valid UTF-8, nested deeper
// than the parser and the analysis can take, mixes tabs and spaces
// inconsistently in its indentation, or has a lexical or syntax error
// (including a rule function stopped at a no-viable-alternative or
// failed-predicate point). A refused text leaves no tree in the mission.
// Each call builds its own lexer and parser; calls on different threads share
// no state.
#include <cstddef>
#include <string>

#include "encoder/front/mission.h"

namespace zk::enc {

constexpr std::size_t max_text_bytes = std::size_t{1} << 20;  // 1 MiB
constexpr int max_bracket_depth = 100;       // open brackets at once
constexpr std::size_t max_prefix_run = 100;  // prefix operators in a row (- + ~ not await)
constexpr std::size_t max_nesting_tokens = 1000;  // '**', 'lambda' and conditional 'if' in one text
constexpr std::size_t max_tree_depth = 2000;  // depth of the parse tree

struct text_parse_options {
    bool lexical_ast = false;  // also print the parse tree (tree-to-string, pretty form)
};

struct text_parse_result {
    bool ok = false;              // the text was accepted and walked
    std::size_t syntax_errors = 0;  // errors reported by the lexer and parser
    std::string lexical_ast;      // parse tree text when asked for
};

// Fills m.formulas and m.foralls from text. The function name given is the
// one the refusal messages are logged under.
text_parse_result parse_constraint_text(const std::string& text, mission& m, const text_parse_options& options = {},
                                        const char* function = "zk::enc::parse_constraint_text");

// Position of the first byte that is not valid UTF-8 (1-based line, 0-based
// column in code points); false when the whole text is valid.
bool find_invalid_utf8(const std::string& text, std::size_t& line, std::size_t& column);

}  // namespace zk::enc
