/*
 * Reads CNF text through the parse position of a cnf_parser, so moving the cursor moves the reader
 * itself. The number readers skip whitespace, take a sign and consume digits byte by byte, while
 * the line functions work on the text directly and keep line start and line number in step. A
 * failed number read is logged, returns 0 and sets a flag that stays until clear_failure, so
 * callers tell it from a real 0 through failed().
 */
#include "sat/glcs/string_buffer.h"

#include <cmath>

#include "framework/text/byte_text.h"
#include "cnf/cnf_parser.h"
#include "framework/logs/log.h"

namespace glcs {

namespace {
constexpr int kEnd = 0xFF;
}

// The unsigned cast maps bytes from 0x80 up to 128..255 instead of negative values. The end value
// equals a real 0xFF byte, so code that must tell them apart needs at_end().
int StringBuffer::operator*() const {
    const std::string& t = parser_->get_cnf_data();
    std::size_t p = parser_->get_position().first;
    return p < t.size() ? static_cast<unsigned char>(t[p]) : kEnd;
}

// By position: a 0xFF byte inside the text is a byte like any other.
bool StringBuffer::at_end() const { return parser_->get_position().first >= parser_->get_cnf_data().size(); }

void StringBuffer::advance() {
    if (parser_->get_position().first < parser_->get_cnf_data().size()) ++parser_->get_position().first;
}

std::size_t StringBuffer::position() const { return parser_->get_position().first; }

std::uint32_t StringBuffer::line_number() const {
    return static_cast<std::uint32_t>(parser_->get_position().line_number);
}

void StringBuffer::skipWhitespace() {
    zk::parse_position& pos = parser_->get_position();
    const std::string& t = parser_->get_cnf_data();
    while (pos.first < t.size()) {
        char c = t[pos.first];
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            ++pos.first;
        } else if (c == '\n' || c == '\r') {
            ++pos.first;
            // CR LF counts as one line end: from offset 10, position and line start both become 12
            // and the line number rises by 1.
            if (c == '\r' && pos.first < t.size() && t[pos.first] == '\n') ++pos.first;
            ++pos.line_number;
            pos.second = pos.first;
        } else {
            break;
        }
    }
}

void StringBuffer::skipLine() {
    zk::parse_position& pos = parser_->get_position();
    const std::string& t = parser_->get_cnf_data();
    while (pos.first < t.size() && t[pos.first] != '\n' && t[pos.first] != '\r') ++pos.first;
    // A last line without a line end leaves the position at the end of the text and the line
    // number unchanged.
    if (pos.first < t.size() && (t[pos.first] == '\n' || t[pos.first] == '\r')) {
        char c = t[pos.first++];
        if (c == '\r' && pos.first < t.size() && t[pos.first] == '\n') ++pos.first;
        ++pos.line_number;
        pos.second = pos.first;
    }
}

bool StringBuffer::at_line_start() const {
    const zk::parse_position& pos = parser_->get_position();
    const std::string& t = parser_->get_cnf_data();
    for (std::size_t i = pos.second; i < pos.first && i < t.size(); ++i)
        if (t[i] != ' ' && t[i] != '\t' && t[i] != '\v' && t[i] != '\f') return false;
    return true;
}

void StringBuffer::mark_line() {
    zk::parse_position& pos = parser_->get_position();
    const std::string& t = parser_->get_cnf_data();
    // The clamp is needed because substr throws when its start lies beyond the text.
    std::size_t b = pos.second < t.size() ? pos.second : t.size();
    std::size_t e = b;
    while (e < t.size() && t[e] != '\n' && t[e] != '\r') ++e;
    pos.line = std::string_view(t).substr(b, e - b);
}

bool StringBuffer::skipSign() {
    if (**this == '-') {
        advance();
        return true;
    }
    if (**this == '+') advance();
    return false;
}

std::int32_t StringBuffer::parseInt() {
    skipWhitespace();
    bool neg = skipSign();
    int c = **this;
    if (c < '0' || c > '9') {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::StringBuffer::parseInt",
               "Parse error (parseInt)! {1..9} Unexpected char: %s", zk::byte_text(c));
        failed_ = true;
        return 0;
    }
    std::int64_t v = 0;
    bool overflow = false;
    while ((c = **this) >= '0' && c <= '9') {
        // Once the range is exceeded, the remaining digits are consumed but no longer added, so v
        // cannot overflow 64 bits and the position ends behind the number. The limit ignores the
        // sign, so -2147483648 is rejected too.
        if (!overflow) {
            v = v * 10 + (c - '0');
            if (v > 2147483647) overflow = true;
        }
        advance();
    }
    if (overflow) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::StringBuffer::parseInt",
               "Parse error (parseInt)! Number out of 32-bit range at line %u", line_number());
        failed_ = true;
        return 0;
    }
    return static_cast<std::int32_t>(neg ? -v : v);
}

double StringBuffer::parseDouble() {
    skipWhitespace();
    // The end of the text is no error here: the answer is 0.0 and the failure flag stays
    // untouched.
    if (at_end()) return 0.0;
    bool neg = skipSign();
    int c = **this;
    if (c < '1' || c > '9') {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::StringBuffer::parseDouble",
               "Parse error (parseDouble)! {1..9} Unexpected char: <%s>", zk::byte_text(c));
        failed_ = true;
        return 0.0;
    }
    // For -2.5e3 the value starts as 2, the fraction loop makes it 2.5, the exponent scales it to
    // 2500 and the sign is applied last.
    double value = c - '0';
    advance();
    if (**this != '.') {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::StringBuffer::parseDouble",
               "Parse error (parseDouble)! {.} Unexpected char: <%s>", zk::byte_text(**this));
        failed_ = true;
        return 0.0;
    }
    advance();
    double m = 0.1;
    while ((c = **this) >= '0' && c <= '9') {
        value += (c - '0') * m;
        m /= 10;
        advance();
    }
    if (**this != 'e') {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::StringBuffer::parseDouble",
               "Parse error (parseDouble)! {e} Unexpected char: %s", zk::byte_text(**this));
        failed_ = true;
        return 0.0;
    }
    advance();
    // A bad exponent makes parseInt set the failure flag and answer 0, so the mantissa comes back
    // unscaled and failed() has to be checked.
    int e = parseInt();
    value *= std::pow(10.0, e);
    return neg ? -value : value;
}

}  // namespace glcs
