#pragma once
// A cursor over the text a CNF reader has loaded: blanks and line ends,
// signed decimal integers, and numbers of the form d.ddde[+-]n.
//
// The read position, line start and line number live in the reader's parse
// position (global position in `first`, line start in `second`), so several
// cursors over one reader share them.
#include <cstdint>

namespace zk {
class cnf_parser;
}

namespace glcs {

class StringBuffer {
public:
    explicit StringBuffer(zk::cnf_parser* parser) : parser_(parser) {}

    // The byte at the read position; 0xFF at or past the end of the text.
    int operator*() const;
    bool at_end() const;
    void advance();
    // Skips blanks, tabs, vertical tabs and line ends (counting lines).
    void skipWhitespace();
    bool skipSign();  // skips one '-' or '+'; true for '-'
    // Skips the rest of the current line and its line end.
    void skipLine();
    // True when only blanks stand between the line start and the read position.
    bool at_line_start() const;

    // Signed decimal integer after whitespace. On a byte that starts no
    // number, or a value beyond 32 bits, logs, flags the error and answers 0;
    // the position stays on the offending byte.
    std::int32_t parseInt();
    // Optional sign, digit 1-9, '.', digits, 'e', integer exponent.
    double parseDouble();

    bool failed() const { return failed_; }
    void clear_failure() { failed_ = false; }
    std::uint32_t line_number() const;
    // The read position: the byte offset in the reader's text.
    std::size_t position() const;
    // Points the position's line text at the current line (for messages).
    void mark_line();

private:
    zk::cnf_parser* parser_;  // reader whose text and position are used; not owned
    bool failed_ = false;     // a number read failed since the last clear
};

}  // namespace glcs
