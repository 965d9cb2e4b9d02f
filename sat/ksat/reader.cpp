// The ksat DIMACS reader: a one-pass character reader of the "p cnf" header
// and the clause body, writing straight into the reader's clause storage.
#include <cstdint>
#include <string>

#include "framework/text/byte_text.h"
#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"
#include "sat/ksat/ksat_algorithm.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Turns a DIMACS CNF text into a flat run of signed literals, with zeros closing the clauses, held
// in the parser's storage. The entry method picks the general parser or the local one by a
// parameter; the local path loads the text, walks it character by character, and writes the header
// counts and then the literals into the storage. Success travels back as a bool, while the reason
// for a refusal is left in the parser's shared position record. That record and the loaded text
// belong to the parser, so they have to be read before its data is cleared.
constexpr category_type kCat = category_type::ksat;

// Times one parse and then runs the parser's closing checks. A missing parser, an empty file name,
// a failed parse and a failed final check each give false.
bool ksat_algorithm_impl::parse_input() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::parse_input";
    if (!cnf_parser_ || input_cnf_file_.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "Input CNF file name is empty");
        return false;
    }
    cnf_parser_->set_cnf_file_name(input_cnf_file_);
    ZK_LOG(level_type::notice, kCat, fn, "------------------------------ [SECTION = parsing] ------------------------------");
    zk::stopwatch watch{};
    watch.start();
    // Both branches work on the same cnf_parser_. The stopwatch is stopped before the result is
    // looked at, so a failed parse gets its duration logged too.
    const bool ok = param_bool(pid::univ_cnf_parser_use) ? cnf_parser_->parse_cnf_data() : parse_dimacs();
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "Parsing is finished. Parsing duration = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(lap)));
    if (!ok) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing DIMACS file failed: <%s>", input_cnf_file_);
        return false;
    }
    // Reached only after a successful parse. The caller gets the answer of final_check, so a text
    // that was read without error can still be refused here.
    cnf_parser_->check_input_data_format(zk::input_data_format::cnf, code_);
    return cnf_parser_->final_check();
}

// Wraps parse_dimacs_inner with reporting and clean-up. A failed read or a missing storage gives
// false; a mismatch found by check_counters is logged as a warning and leaves the result true.
bool ksat_algorithm_impl::parse_dimacs() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::parse_dimacs";
    if (!cnf_parser_) return false;
    const bool ok = parse_dimacs_inner();
    std::shared_ptr<zk::cnf_storage> storage = cnf_parser_->get_cnf_storage();
    bool result = true;
    if (!ok || !storage) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing error in file: <%s> __ Info: %s", cnf_parser_->get_cnf_file_name(),
               cnf_parser_->get_position().to_string(false));
        result = false;
    } else {
        std::string reason;
        if (!storage->check_counters(reason)) {
            cnf_parser_->get_position().error_desc = reason;
            ZK_LOG(level_type::warning, kCat, fn, "DIMACS format parsing warning: %s", reason);
        }
    }
    // Has to come after the messages above, which take the file name and position from the parser.
    // It runs after a failed read as well as after a good one.
    cnf_parser_->clear_data();
    return result;
}

namespace {
constexpr int kEof = -1;
constexpr const char* kRelaxed = "(try '--relaxed' parsing)";

// Character source over the loaded text with the reader's position record.
struct char_source {
    const std::string& text;
    std::size_t pos = 0;
    zk::parse_position& where;
    int last = 0;  // last character read (kEof at the end)

    // Gives the next byte as 0 to 255, or kEof. At the end pos stays where it is, so further calls
    // keep returning kEof, and a loop that has already met the end may call it again.
    int next() {
        if (pos >= text.size()) {
            last = kEof;
            return kEof;
        }
        // Going through unsigned char keeps a 0xFF byte at 255. As a signed char it would become
        // -1 and be taken for kEof.
        const unsigned char c = static_cast<unsigned char>(text[pos++]);
        where.first = pos;
        // The count moves on as soon as the line feed is read, so from then on the record names
        // the following line. An error noticed through that very line feed has to be set back by
        // one.
        if (c == '\n') {
            ++where.line_number;
            where.second = pos;
        }
        if (c == 0) {
            last = 0;
            return 0;  // reads like the end of the text, but the position moved
        }
        last = c;
        return c;
    }
    // The next character without reading it (kEof at the end).
    int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : kEof; }
    // A carriage return just read ends its line: with a line feed after it the
    // pair is one line end; alone it is a line end of its own (the character
    // after it is not consumed). False for a lone carriage return.
    bool end_cr_line() {
        if (peek() == '\n') {
            next();
            return true;
        }
        // next() counts line feeds only, so a lone carriage return is counted here. A pair is
        // counted once, inside the next() call above.
        ++where.line_number;
        where.second = pos;
        return false;
    }
};
}  // namespace

// Works in three stages: lines before the header, the header, the clause body. On true, as many
// zeros were stored as the header announced: a surplus one is refused inside the loop, a shortage
// after it. With "p cnf 2 1" and "1 -2 0" the storage receives 1, -2, 0.
bool ksat_algorithm_impl::parse_dimacs_inner() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::parse_dimacs_inner";
    zk::parse_position& where = cnf_parser_->get_position();
    where.reset();
    where.error_desc.clear();
    if (!cnf_parser_->load_cnf_data()) {
        if (cnf_parser_->get_cnf_data().empty()) where.error_desc = "empty file";
        return false;
    }
    std::shared_ptr<zk::cnf_storage> storage = cnf_parser_->get_cnf_storage();
    if (!storage) return false;
    where.line_number = 1;
    char_source in{cnf_parser_->get_cnf_data(), 0, where};
    auto fail = [&](const std::string& message, bool line_back) {
        if (line_back && in.last == '\n' && where.line_number > 1) --where.line_number;
        where.error_desc = message;
        return false;
    };
    auto is_blank = [](int c) { return c == ' ' || c == '\t'; };
    auto is_digit = [](int c) { return c >= '0' && c <= '9'; };

    // Lines before the header.
    bool first = true;
    int ch;
    for (;;) {
        ch = in.next();
        // first stays true until one whole line has been passed, so an empty text is reported as
        // an empty file and a text of comments alone as lacking a header.
        if (ch == kEof || ch == 0) return fail(first ? "empty file" : "end-of-file before header", false);
        if (ch == '\n') {
            first = false;
            continue;
        }
        if (ch == '\r') {
            // Stricter than the clause body: up to the header a lone carriage return is refused,
            // while the body accepts it as a line end.
            if (in.next() != '\n') return fail("expected new-line after carriage-return (1)", false);
            first = false;
            continue;
        }
        if (ch == 'c') {
            // Affects nothing but which of the two carriage-return messages is given.
            bool only_blanks = true;
            for (;;) {
                ch = in.next();
                if (ch == kEof || ch == 0) return fail("end-of-file in header comment", false);
                if (ch == '\n') break;
                if (ch == '\r') {
                    if (in.next() != '\n')
                        return fail(only_blanks ? "expected new-line after carriage-return (2)"
                                                : "expected new-line after carriage-return (3)",
                                    false);
                    break;
                }
                if (!is_blank(ch)) only_blanks = false;
            }
            first = false;
            continue;
        }
        if (ch == 'p') break;
        // A line of another kind before the header: refused as malformed input.
        return fail("expected <c> or <p> at the start of a line before the header", false);
    }

    // Header.
    if (in.next() != ' ') return fail("expected space after <p>", true);
    do ch = in.next();
    while (is_blank(ch));
    if (ch != 'c') return fail("expected <c> after <p >", true);
    if (in.next() != 'n') return fail("expected <n> after <p c>", true);
    if (in.next() != 'f') return fail("expected <n> after <p cn>", true);
    if (in.next() != ' ') return fail("expected <space> after <p cnf>", true);
    do ch = in.next();
    while (is_blank(ch));
    if (!is_digit(ch)) return fail("expected digit char after <p cnf>", true);
    std::uint32_t max_var = static_cast<std::uint32_t>(ch - '0');
    for (;;) {
        ch = in.next();
        if (!is_digit(ch)) break;
        const std::uint32_t d = static_cast<std::uint32_t>(ch - '0');
        // Detects the overflow before it can happen. 429496729 is 4294967295 / 10 rounded down, so
        // past the first test the product fits in 32 bits, and the second test checks the room
        // left for the digit. From 429496729 a digit 5 gives exactly 4294967295, while a 6 is
        // refused.
        if (max_var > 429496729u || max_var * 10u > 4294967295u - d) return fail("maximum variable too large", false);
        max_var = max_var * 10u + d;
    }
    if (ch == kEof || ch == 0) return fail("unexpected end-of-file while parsing maximum variable", false);
    if (ch == '\n') return fail("unexpected new-line after maximum variable", true);
    // Refused either way, because the clause count must stand on the same line; the look at the
    // next character just selects the message.
    if (ch == '\r') {
        if (in.next() == '\n') return fail("unexpected new-line after maximum variable", true);
        return fail("expected new-line after carriage-return (4)", false);
    }
    if (ch != ' ') return fail("expected space after maximum variable", false);
    do ch = in.next();
    while (is_blank(ch));
    if (!is_digit(ch)) return fail("expected number of clauses after maximum variable", false);
    std::uint64_t clauses = static_cast<std::uint64_t>(ch - '0');
    for (;;) {
        ch = in.next();
        if (!is_digit(ch)) break;
        const std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
        // The same two-step test in 64 bits: 1844674407370955161 followed by 5 is the largest
        // count accepted, followed by 6 it is refused.
        if (clauses > 1844674407370955161ull || clauses * 10 > 18446744073709551615ull - d)
            return fail("number of clauses too large", false);
        clauses = clauses * 10 + d;
    }
    // The header needs its line end. A text that stops right after "p cnf 0 0", without a line
    // feed, is refused.
    if (ch == kEof || ch == 0) return fail("unexpected end-of-file while parsing number of clauses", false);
    while (is_blank(ch)) ch = in.next();
    if (ch == '\r') {
        ch = in.next();
        if (ch != '\n') return fail("expected new-line after carriage-return (5)", false);
    }
    if (ch == kEof || ch == 0) return fail("unexpected end-of-file after parsing number of clauses", false);
    if (ch != '\n') return fail("expected new-line after parsing number of clauses", false);
    // The solver's internal variables are limited to 2^29; a larger header is
    // refused here instead of overflowing the signed header count.
    if (max_var >= max_variables)
        return fail(zk::ring_format("maximum variable %u exceeds the limit of %u variables", max_var, max_variables - 1).c_str(),
                    false);
    // The limit check above keeps max_var below 2^29, so the cast through a signed 32-bit integer
    // cannot change its value.
    storage->set_variable_count(static_cast<std::uint64_t>(static_cast<std::int32_t>(max_var)));
    storage->set_clause_count(clauses);
    ZK_LOG(level_type::info, kCat, fn, "Parsed header <p cnf %d %zu> : variables = %d, clauses = %d ",
           static_cast<int>(max_var), clauses, static_cast<int>(storage->get_variable_count()),
           static_cast<int>(storage->get_clause_count()));
    {
        const std::size_t remaining = in.text.size() - in.pos;
        // An entry needs at least one digit and, except for the last, one separator, so half the
        // remaining characters plus one is enough: the 5 characters of "1 2 0" give 3. Reserving
        // once avoids regrowth during the loop.
        storage->reserve_input_lits(remaining / 2 + 1);
    }

    // Clause body.
    std::uint64_t closed = 0;
    // The last stored literal. If it is not zero after the loop, the body stopped inside a clause;
    // starting at zero keeps an empty body from being reported that way.
    std::int32_t last = 0;
    for (;;) {
        ch = in.next();
        if (ch == kEof || ch == 0) break;
        if (ch == '\n' || is_blank(ch)) continue;
        if (ch == '\r') {
            // A lone carriage return is a line end: the character after it was
            // dropped ("4 \r3 0" lost the literal 3).
            if (!in.end_cr_line())
                ZK_LOG(level_type::warning, kCat, fn, "expected new-line after carriage-return (6). Line: %d",
                       where.line_number);
            continue;
        }
        if (ch == 'c') {
            // A NUL byte inside the comment reads like the end of the text.
            do ch = in.next();
            while (ch != '\n' && ch != kEof && ch != 0);
            if (ch == kEof || ch == 0) break;
            continue;
        }
        int sign;
        int first_char;
        if (ch == '-') {
            ch = in.next();
            if (ch == kEof || ch == 0) return fail("unexpected end-of-file after '-'", false);
            if (ch == '\n') return fail("unexpected new-line after <->", true);
            if (!is_digit(ch)) {
                // A sign without digits would silently close a clause: refused.
                ZK_LOG(level_type::warning, kCat, fn, "expected digit after '-' ! Line: %d", where.line_number);
                return fail("expected digit after '-'", true);
            } else if (ch == '0')
                ZK_LOG(level_type::warning, kCat, fn, "expected non-zero digit after '-' ! Line: %d",
                       where.line_number);
            // "-0" gets here as well. After its warning it is read with index 0 and closes the
            // clause like a plain 0.
            sign = -1;
            first_char = ch;
        } else if (is_digit(ch)) {
            sign = 1;
            first_char = ch;
        } else {
            ZK_LOG(level_type::warning, kCat, fn, "expected digit or '-' ! Char<%s>. Line: %d", zk::byte_text(ch),
                   where.line_number);
            // Any other character would be read as a clause end: refused.
            return fail(zk::ring_format("expected digit or '-' instead of character <%s>", zk::byte_text(ch).c_str()).c_str(),
                        true);
        }
        // A malformed token takes the value of its digits only (0 for none), so
        // that nothing outside the text is read.
        std::uint32_t index = is_digit(first_char) ? static_cast<std::uint32_t>(first_char - '0') : 0;
        bool stopped = false;
        for (;;) {
            ch = in.next();
            if (!is_digit(ch)) break;
            const std::uint32_t d = static_cast<std::uint32_t>(ch - '0');
            // Both overflow exits leave ch on a digit, so the check of the character after the
            // literal refuses the token. For 4294967296 the loop stops at the final 6 with index
            // 4294967290.
            if (index > 429496729u) {
                ZK_LOG(level_type::warning, kCat, fn, "variable index (%d) too large. Line: %d", static_cast<int>(index),
                       where.line_number);
                stopped = true;
                break;
            }
            if (index * 10u > 4294967295u - d) {
                index = index * 10u;
                ZK_LOG(level_type::warning, kCat, fn, "variable index(%d) too large. Line: %d", static_cast<int>(index),
                       where.line_number);
                stopped = true;
                break;
            }
            index = index * 10u + d;
        }
        (void)stopped;
        // The character after the literal.
        if (ch == kEof || ch == 0 || ch == ' ' || ch == '\t' || ch == '\n') {
        } else if (ch == '\r') {
            // end_cr_line must stay the left operand, since it consumes the line feed or counts
            // the line. A lone carriage return as the very last character gives no warning.
            if (!in.end_cr_line() && in.peek() != kEof)
                ZK_LOG(level_type::warning, kCat, fn, "expected new-line after carriage-return (7). Line: %d",
                       where.line_number);
        } else if (ch == 'c') {
            // Up to the line end, the end of the text or a NUL byte (which
            // reads like it; the literals go on after it).
            int n2;
            // A comment may touch the literal: "1c note" gives the literal 1. ch keeps the 'c', so
            // if the text ends here, the loop is left through the next read at its top, which
            // returns kEof again.
            do n2 = in.next();
            while (n2 != '\n' && n2 != kEof && n2 != 0);
        } else {
            ZK_LOG(level_type::warning, kCat, fn, "expected white space after literal. Line: %d", where.line_number);
            // Dropping the character read "1-2 0" as the clause 1 2 and "2%0"
            // as 2 0: another formula than the text's. Refused.
            return fail(zk::ring_format("expected white space after literal instead of character <%s>",
                                        zk::byte_text(ch).c_str())
                            .c_str(),
                        false);
        }
        // Uses the header's bound: under "p cnf 3 1" the clause "4 0" is refused. Passing it also
        // guarantees that the signed cast below fits. The separator may have been a line feed,
        // hence the step back.
        if (index > max_var) return fail(std::string("maximum variable index exceeded ") + kRelaxed, true);
        std::int32_t literal = 0;
        if (index == 0 || sign == 0) {
            if (index == 0) {
                // Tested before the increment, so closed never passes the announced count.
                if (closed == clauses) return fail(zk::ring_format("too many clauses %s", kRelaxed).c_str(), false);
                ++closed;
            }
            literal = 0;
        } else {
            literal = sign * static_cast<std::int32_t>(index);
        }
        storage->add_int(literal);
        last = literal;
        // Only the real end leaves the loop here. A NUL directly behind a literal acts as a
        // separator, whereas one met between tokens ends the body.
        if (ch == kEof) break;
    }
    // The missing zero by itself is just logged; the count below decides. With two clauses
    // announced and a body of "1 0 -2", last is -2 and closed is 1, so both warnings appear and
    // the result is false.
    if (last != 0) ZK_LOG(level_type::warning, kCat, fn, "trailing zero missing. Line: %d", where.line_number);
    if (closed < clauses) {
        if (clauses - closed == 1)
            ZK_LOG(level_type::warning, kCat, fn, "one clause missing %s. Line: %d", kRelaxed, where.line_number);
        else
            ZK_LOG(level_type::warning, kCat, fn, "more than one clause missing %s. Line: %d", kRelaxed,
                   where.line_number);
        return false;
    }
    return true;
}

}  // namespace kis
