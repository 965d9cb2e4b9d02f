// DIMACS CNF and solution readers.
#include "sat/cdst/parser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/text/byte_text.h"
#include "framework/util/parse_position.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Reads a whole file into out, by one sized read where the stream can report its size and by
// copying the stream otherwise. Binary mode leaves carriage returns in the text, which is why the
// parsing code handles them itself. After a false result out may already have been resized or
// partly filled.
bool read_file(const std::string& path, std::string& out) {
    // a folder opens as a stream whose end lies at an absurd offset
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so a missing
    // path goes on to the open below and fails there.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // a regular file is read at once into a string of its size
    f.seekg(0, std::ios::end);
    // tellg gives -1 when the seek failed, as on a pipe, and that selects the copying path.
    const std::streamoff size = f.tellg();
    if (size >= 0) {
        f.seekg(0, std::ios::beg);
        out.resize(std::size_t(size));
        f.read(out.data(), size);
        // An empty file succeeds here: size is 0, nothing is read, and gcount is 0 as well.
        if (f.gcount() == size) return true;
        // A short read leaves eofbit and failbit set. With failbit still set the seek back to the
        // start would fail, so the state is cleared first.
        f.clear();
        f.seekg(0, std::ios::beg);
        if (!f) return false;
    } else {
        f.clear();
    }
    // Copies until the stream ends, without needing a size. If there is nothing to copy, failbit
    // is set on ss and not on f, so an empty stream still returns true with an empty out.
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return false;
    out = ss.str();
    return true;
}
// the message of a malformed literal, kept out of the reading loop
[[gnu::cold, gnu::noinline]] std::string literal_message(const char* f, int a, int b = 0) {
    // snprintf cuts an overlong message at the buffer's size and still terminates it. A format
    // with a single conversion may be used too, since printf ignores surplus arguments.
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}
// the same with the character shown by zk::byte_text (the end of the text, 0, as 0x00)
[[gnu::cold, gnu::noinline]] std::string char_message(const char* f, int ch) {
    // The temporary string returned by byte_text lives to the end of the full expression, so its
    // c_str() stays valid during the snprintf call.
    char buf[160];
    std::snprintf(buf, sizeof buf, f, zk::byte_text(ch).c_str());
    return buf;
}
[[gnu::cold, gnu::noinline]] std::string char_then_number_message(const char* f, int ch, int a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, zk::byte_text(ch).c_str(), a);
    return buf;
}
// This overload takes the number first and the character second, the reverse of
// char_then_number_message. The order has to match the %d and %s of the format, because a mismatch
// is undefined behaviour.
[[gnu::cold, gnu::noinline]] std::string char_message(const char* f, int a, int ch) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, zk::byte_text(ch).c_str());
    return buf;
}
// Both values are passed as long long, so formats given here must use %lld even for int arguments.
std::string fmt(const char* f, long long a = 0, long long b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}
}  // namespace

// False covers both an unset file name and a file that could not be read; callers cannot tell the
// two apart.
bool text_reader::load_cnf_data() { return !cnf_file_name.empty() && read_file(cnf_file_name, cnf_text); }
bool text_reader::load_slt_data() {
    return !solution_file_name.empty() && read_file(solution_file_name, slt_text);
}
// Swapping with an empty temporary gives the buffers' memory back, whereas clear() would normally
// keep the capacity. The literals and header counts are untouched and outlive the text.
void text_reader::clear_data() {
    std::string().swap(cnf_text);
    std::string().swap(slt_text);
}
// Lines count from 1 and offsets from 0. The literals and stored_clauses are deliberately not part
// of this reset, so clauses of a further input are appended to those already stored.
void text_reader::reset_position() {
    position = 0;
    line_start = 0;
    line = 1;
    error.clear();
}
// Clauses lie end to end in one flat array, each closed by 0: (1 or -2) followed by (3) is stored
// as 1, -2, 0, 3, 0. Counting zeros therefore counts clauses, and a lone 0 is an empty clause.
void text_reader::add_int(int lit) {
    literals.push_back(lit);
    if (!lit) stored_clauses++;
}
std::string text_reader::position_text(const std::string& text, bool in_line) const {
    // Both offsets are clamped to the text, so a text that has been cleared since then gives an
    // empty line and not an out-of-range substr.
    const std::size_t start = std::min(line_start, text.size());
    const std::size_t at = std::min(std::max(position, start), text.size());
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    zk::parse_position p;
    p.line_number = line;
    p.first = in_line ? start : at;
    p.second = in_line ? at - start : start;
    p.line = std::string_view(text).substr(start, end - start);
    p.error_desc = error;
    return p.to_string(in_line);
}

Parser::Parser(cd_solver* s, std::shared_ptr<text_reader> r) : solver(s), reader(std::move(r)) {
    if (reader) {
        reader->position = 0;
        reader->line = 1;
    }
}

// Frees the raw input text when the parser goes away. The reader is shared, so its holders can
// still use the parsed literals, but a position message that quotes the text has to be made before
// this point.
Parser::~Parser() {
    if (reader) reader->clear_data();
}

inline int Parser::next_char() {
    std::size_t& p = reader->position;
    // 0 stands for the end of the text, and repeated calls at the end keep returning it. A zero
    // byte inside the text gives the same value, so callers treat it as the end too.
    if (p >= text->size()) return 0;
    // The cast keeps bytes from 0x80 up positive. std::isspace requires that, and a negative char
    // would be undefined behaviour there.
    const int ch = static_cast<unsigned char>((*text)[p++]);
    if (ch == '\n') {
        reader->line++;
        reader->line_start = p;
    }
    return ch;
}

// Returns false so that a caller can record the message and leave in one statement.
bool Parser::fail(const std::string& msg) {
    reader->error = msg;
    return false;
}

// Expects the first digit in ch and leaves the first character after the number there. Callers
// check for a digit beforehand, since without one this would succeed with 0.
bool Parser::read_count(int& ch, int& value, const char* name) {
    long long v = 0;
    while (ch >= '0' && ch <= '9') {
        v = v * 10 + (ch - '0');
        // Checked after each digit, so v never gets near the long long limit. For 2147483648 the
        // value is 214748364 before the last digit and exceeds the int range with it.
        if (v > 2147483647LL) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "{%s} - too large <%s> in header", zk::byte_text(ch).c_str(), name);
            return fail(buf);
        }
        ch = next_char();
    }
    value = int(v);
    return true;
}

// Takes the first character of the literal in ch and hands back the delimiter, already consumed,
// so callers must look at ch before reading on. With strict set, a variable above bound is an
// error; otherwise bound is raised to it.
bool Parser::read_literal(int& ch, int& lit, int& bound, bool strict) {
    bool neg = false;
    if (ch == 'a') return fail("expected not 'a'");
    if (ch == '-') {
        neg = true;
        ch = next_char();
        if (!(ch >= '0' && ch <= '9')) {
            return fail(char_message("{%s} - expected digit after '-'", ch));
        }
    } else if (!(ch >= '0' && ch <= '9')) {
        return fail(char_message("{%s} - expected digit or '-'", ch));
    }
    long long mag = 0;
    while (ch >= '0' && ch <= '9') {
        // The range test runs before mag is updated, so mag fits an int at every step. That keeps
        // int(mag) in the message exact and means the negation below cannot overflow.
        const long long next = mag * 10 + (ch - '0');
        if (next > 2147483647LL) {
            return fail(char_then_number_message("{%s} - literal too large (%d)", ch, int(mag)));
        }
        mag = next;
        ch = next_char();
    }
    // Swallows the carriage return of a CRLF line end, so the caller sees the newline as
    // delimiter.
    if (ch == '\r') ch = next_char();
    const int signed_lit = neg ? -int(mag) : int(mag);
    // A 'c' directly after the number is let through as the start of a comment. The CNF reader
    // skips that comment, while the solution reader refuses it.
    if (ch != 0 && ch != ' ' && ch != '\t' && ch != '\n' && ch != 'c') {
        return fail(char_message("expected white space after <%d>. Symbol: <%s>", signed_lit, ch));
    }
    if (mag > bound) {
        if (strict) {
            return fail(literal_message("literal <%d> exceeds maximum variable <%d>", signed_lit, bound));
        }
        bound = int(mag);
    }
    lit = signed_lit;
    return true;
}

// Reads leading comments, the "p cnf" header and then the clauses, which go into the store as they
// are read. The text must be selected and the position reset beforehand. After a failure the
// literals read so far remain in the store, so a false result means the store must not be taken as
// a complete formula.
bool Parser::parse_dimacs_non_profiled(int& vars, int& clauses) {
    vars = clauses = 0;
    if (!reader) return false;
    const auto t0 = std::chrono::steady_clock::now();
    int ch;
    for (;;) {
        ch = next_char();
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        if (ch == 'c') {
            // The header has to follow, so a text that ends inside a comment is an error here. In
            // the clause part, a comment line may run to the end of the text.
            while ((ch = next_char()) != '\n')
                if (!ch) return fail("unexpected end-of-file in header comment");
            continue;
        }
        break;
    }
    if (ch != 'p') return fail("expected <c> or <p>");
    ch = next_char();
    if (ch != ' ' && ch != '\t') return fail("expected white space after 'p'");
    while ((ch = next_char()) == ' ' || ch == '\t') {}
    if (ch != 'c') return fail("expected 'c' after 'p '");
    if (next_char() != 'n') return fail("expected 'n' after 'p c'");
    if (next_char() != 'f') return fail("expected 'f' after 'p cn'");
    ch = next_char();
    if (!std::isspace(ch) || !ch) return fail("expected space after 'p cnf'");
    // isspace also accepts newlines, so the two counts may stand on later lines than "p cnf".
    // Between 'p' and "cnf" just blanks and tabs are allowed.
    while (std::isspace(ch = next_char()) && ch) {}
    if (!(ch >= '0' && ch <= '9')) return fail("expected digit after 'p cnf '");
    if (!read_count(ch, vars, "<max-var>")) return false;
    if (!std::isspace(ch) || !ch) return fail(fmt("expected space after 'p cnf %lld'", vars));
    while (std::isspace(ch = next_char()) && ch) {}
    if (!(ch >= '0' && ch <= '9')) return fail(fmt("expected digit after 'p cnf %lld '", vars));
    if (!read_count(ch, clauses, "<num-clauses>")) return false;
    // After the clause count nothing but white space may follow, up to a required newline; a text
    // that stops right after "p cnf 0 0" is refused.
    while (ch != '\n') {
        if (ch == 0 || !std::isspace(ch)) return fail(fmt("expected new-line after 'p cnf %lld %lld'", vars, clauses));
        ch = next_char();
    }
    reader->header_vars = vars;
    reader->header_clauses = clauses;
    int parsed = 0, lit = 0, last = 0;
    for (;;) {
        ch = next_char();
        if (ch == '\n' || ch == ' ' || ch == '\t' || ch == '\r') continue;
        if (ch == 'c') {
            while ((ch = next_char()) != '\n' && ch) {}
            if (!ch) break;
            continue;
        }
        if (!ch) break;
        // A fresh copy for each literal, because read_literal takes the bound by reference; the
        // header's count in vars stays as it was read.
        int bound = vars;
        if (!read_literal(ch, lit, bound, true)) return false;
        if (ch == 'c') {
            while ((ch = next_char()) != '\n')
                if (!ch) return fail("unexpected end-of-file in comment");
        }
        reader->add_int(lit);
        last = lit;
        // The clause is already stored when the count is compared. With a header of 2 clauses, the
        // third 0 makes parsed 3 and stops the reading.
        if (!lit && ++parsed > clauses) return fail(fmt("too many clauses (parsed = %lld)", parsed));
        // The literal's delimiter was the end of the text. Reading on after a zero byte would
        // continue with whatever lies behind it.
        if (!ch) break;
    }
    // last starts at 0, so a formula without clauses passes, whereas a text ending in "1 2" is
    // refused here, before the clause count is compared.
    if (last != 0) return fail("last clause without terminating '0'");
    if (parsed < clauses) return fail("clause missing");
    const auto mks = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ZK_LOG(level_type::info, category_type::cdst, "cdst::Parser::parse_dimacs_non_profiled",
           "parsed <%d> clauses in <%s> process time", parsed, zk::duration_to_string(std::uint64_t(mks)));
    return true;
}

// Parses a CNF held in memory, without the profiling, logging and recount that init_cnf adds. The
// local counts are dropped because the header values also stay in the reader, which must not be
// null here.
bool Parser::parse_cnf_text(const std::string& t) {
    reader->cnf_text = t;
    text = &reader->cnf_text;
    reader->reset_position();
    int v = 0, c = 0;
    return parse_dimacs_non_profiled(v, c);
}

// Loads the named file, parses it under the profiler and compares the header with what was stored.
// False can come from a missing reader, a failed load, a parse error or a mismatch; the last two
// leave a message in reader->error.
bool Parser::init_cnf() {
    if (!reader) return false;
    text = &reader->cnf_text;
    reader->reset_position();
    if (!reader->load_cnf_data()) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::Parser::init_cnf",
               "Unable to read all data from file: <%s>", reader->cnf_file_name);
        return false;
    }
    // Set before parsing, so the name remains even if the file turns out to be malformed.
    reader->model_name = reader->cnf_file_name;
    int vars = 0, clauses = 0;
    bool parsed = false;
    const std::size_t first = reader->literals.size();  // this file's clauses start here
    {
        // Profiling is optional: without a solver or its internal part the parse simply runs
        // untimed. Parse errors come back as a return value, so the stop call below is reached for
        // them as well.
        profile_system* profiles = solver && solver->internal ? &solver->internal->profiles : nullptr;
        if (profiles) profiles->start_profiling_module(pm_parse);
        parsed = parse_dimacs_non_profiled(vars, clauses);
        if (profiles) profiles->stop_profiling_module(pm_parse);
    }
    if (!parsed) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Parser::init_cnf", "Parsing error in file: <%s> __ Info: %s",
               reader->cnf_file_name, reader->position_text(reader->cnf_text, false));
        return false;
    }
    // the header's counts against what the store received from this file
    std::int64_t max_lit = 0, received = 0;
    // Starting at first leaves out clauses that earlier inputs put into the same store, which
    // would otherwise inflate both counts.
    for (std::size_t k = first; k < reader->literals.size(); k++) {
        const int l = reader->literals[k];
        if (!l) received++;
        else if (std::abs(l) > max_lit) max_lit = std::abs(l);
    }
    std::string mismatch;
    // The header's variable count is an upper bound, so a header of 5 with 3 as the highest
    // variable is accepted. The clause count has to match exactly.
    if (reader->header_vars < max_lit)
        mismatch = "wrong number of variables: vars from header(" + std::to_string(reader->header_vars) +
                   ") != received variable count(" + std::to_string(max_lit) + ").";
    else if (reader->header_clauses != received)
        mismatch = "wrong number of clauses: clauses from header(" + std::to_string(reader->header_clauses) +
                   ") != received clause count(" + std::to_string(received) + ").";
    if (!mismatch.empty()) {
        reader->error = mismatch;
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::Parser::init_cnf", "DIMACS format parsing warning: %s",
               mismatch);
        return false;
    }
    return true;
}

// Reads the status line and then the 'v' lines into the external solution array, with 1 for true,
// -1 for false and 0 for unset. The solver and its external part must exist, as both are used
// without a check.
bool Parser::parse_solution_non_profiled() {
    External& ext = *solver->external;
    // One slot more than max_var, since variables count from 1. resize fills new slots with 0 but
    // keeps values already present, and the duplicate test below sees those too.
    ext.solution.resize(std::size_t(ext.max_var) + 1, 0);
    int ch;
    for (;;) {
        ch = next_char();
        if (!ch) return fail("missing 's' line");
        if (ch == 'c') {
            while ((ch = next_char()) != '\n')
                if (!ch) return fail("unexpected end-of-file in comment");
            continue;
        }
        if (ch == 's') break;
        return fail("expected 'c' or 's'");
    }
    next_char();
    std::string word;
    for (;;) {
        ch = next_char();
        if (!ch) break;
        word.push_back(char(ch));
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') break;
    }
    if (word.find("SATISFIABLE") == std::string::npos && word.find("OPTIMUM_FOUND") == std::string::npos) return false;
    if (ch != '\n' && ch != 0) {
        while ((ch = next_char()) == ' ' || ch == '\t' || ch == '\r') {}
        // any other character is noted and consumed; the value lines follow it
        if (ch != '\n' && ch) reader->error = "expected new line after 's SATISFIABLE'";
    }
    std::size_t count = 0;
    // Each round starts at the beginning of a line. For "v 1 -2\nv 3 0" the first line has values
    // but no end mark, so a second round follows and ends at the 0. If the first line ended in a
    // newline with nothing behind it, the next round would fail for lack of a 'v'.
    for (;;) {
        ch = next_char();
        if (ch != 'v') return fail("expected 'v' at start-of-line");
        ch = next_char();
        if (ch != ' ') reader->error = "expected ' ' after 'v'";
        bool any = false;
        bool done = false;
        for (;;) {
            ch = next_char();
            while (ch == ' ' || ch == '\t') ch = next_char();
            if (ch == '\r') ch = next_char();
            if (ch == '\n') break;
            if (ch == '0' || ch == 0) {
                done = true;
                break;
            }
            // Non-strict reading lets a variable above max_var through, as the raised bound is
            // local and dropped. The size test below then keeps the duplicate lookup within the
            // array.
            int lit = 0, bound = 0;
            if (!read_literal(ch, lit, bound, false)) return false;
            if (ch == 'c') return fail("unexpected comment");
            // A literal beginning with 0 already ended the loop above, so this catches "-0".
            if (lit == 0) {
                done = true;
                break;
            }
            any = true;
            const std::size_t v = std::size_t(std::abs(lit));
            // Any second mention is refused, even with the same sign, as in "v 3 3 0".
            if (v < ext.solution.size() && ext.solution[v] != 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "variable <%d> occurs twice", int(v));
                return fail(buf);
            }
            ext.set_solution_value(v, lit > 0 ? 1 : -1);
            count++;
            // read_literal has already consumed this newline. Reading on here would take the 'v'
            // of the next line for a literal.
            if (ch == '\n') break;
            if (!ch) {
                done = true;
                break;
            }
        }
        // A 'v' line without any value also ends the reading, just as a 0 or the end of the text
        // does.
        if (done || !any) break;
    }
    // Guards against division by zero when there are no variables. With 2 values for a max_var of
    // 8 the log shows 25.00%.
    const double pct = ext.max_var ? 100.0 * double(count) / double(ext.max_var) : 0.0;
    ZK_LOG(level_type::info, category_type::cdst, "cdst::Parser::parse_solution_non_profiled",
           "Parsed <%zd> solution values %.2f%%", count, pct);
    return true;
}

bool Parser::parse_solution_text(const std::string& t) {
    reader->slt_text = t;
    text = &reader->slt_text;
    reader->reset_position();
    return parse_solution_non_profiled();
}

// Counterpart of init_cnf for the witness file. There is no completeness check afterwards:
// variables the file does not mention keep their value in the solution array, and the logged
// percentage is the one sign of a partial assignment.
bool Parser::init_slt() {
    if (!reader) return false;
    text = &reader->slt_text;
    reader->reset_position();
    if (!reader->load_slt_data()) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::Parser::init_slt",
               "Unable to read all data from Solution (witness) file: <%s>", reader->solution_file_name);
        return false;
    }
    bool parsed;
    {
        profile_system* profiles = solver && solver->internal ? &solver->internal->profiles : nullptr;
        if (profiles) profiles->start_profiling_module(pm_parse);
        parsed = parse_solution_non_profiled();
        if (profiles) profiles->stop_profiling_module(pm_parse);
    }
    if (!parsed) {
        // Passing true asks for the offset within the line, whereas init_cnf reports the offset
        // within the whole text.
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Parser::init_slt",
               "Parsing solution error in file: <%s> __ Info: %s", reader->solution_file_name,
               reader->position_text(reader->slt_text, true));
        return false;
    }
    return true;
}

}  // namespace cdst
