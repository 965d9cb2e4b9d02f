/*
 * Turns OPB-style text into a list of pseudo-Boolean constraints plus an optional objective.
 * parse_file loads the bytes and hands them to parse_text, which runs one Parse over one Reader;
 * the Reader holds the only cursor, so parsing steps start where the previous one stopped. The
 * header must come first, because its variable count fixes where product variables start; then an
 * optional objective, the constraints, and last the definitions of the products met on the way. A
 * step that returns false has already recorded a message and line, which parse_text copies into
 * the parser.
 */
#include "pb/pb_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "framework/text/byte_text.h"
#include "pb/pb_config.h"

namespace {

// One read of a text: a cursor with line counting and the parse results.
class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool eof() const { return pos_ >= s_.size(); }
    // The cast keeps byte 0xFF at 255, apart from the -1 that marks the end, and within the range
    // the cctype functions accept.
    int peek() const { return eof() ? -1 : static_cast<unsigned char>(s_[pos_]); }
    int get() {
        if (eof()) return -1;
        const char c = s_[pos_++];
        // A \r counts only when no \n follows, so \r\n, \n and a lone \r each advance the line by
        // one.
        if (c == '\n' || (c == '\r' && (pos_ >= s_.size() || s_[pos_] != '\n'))) ++line_;
        return static_cast<unsigned char>(c);
    }
    void skip_blanks() {
        while (!eof() && std::isspace(peek())) get();
    }
    void drop_line() {
        while (!eof()) {
            const int c = get();
            // For \r\n this stops between the two; the \n left over is a blank to the next
            // skip_blanks() and is counted there.
            if (c == '\n' || c == '\r') break;
        }
    }
    std::string word() {
        skip_blanks();
        std::string w;
        while (!eof() && !std::isspace(peek())) w += static_cast<char>(get());
        return w;
    }
    // Optional sign and at least one digit; false on a missing number or 64-bit overflow.
    bool int64(std::int64_t& v, bool& overflow) {
        skip_blanks();
        overflow = false;
        bool neg = false;
        if (peek() == '+' || peek() == '-') neg = get() == '-';
        if (!std::isdigit(peek())) return false;
        __int128 acc = 0;
        while (std::isdigit(peek())) {
            acc = acc * 10 + (get() - '0');
            // 2^63 is let through because -9223372036854775808 has that magnitude; the range test
            // after the sign refuses it when positive.
            if (acc > static_cast<__int128>(INT64_MAX) + 1) overflow = true;
        }
        if (neg) acc = -acc;
        if (overflow || acc > INT64_MAX || acc < INT64_MIN) {
            overflow = true;
            return false;
        }
        v = static_cast<std::int64_t>(acc);
        return true;
    }
    std::int64_t line() const { return line_; }

private:
    const std::string& s_;
    std::size_t pos_ = 0;
    std::int64_t line_ = 1;
};

struct Parse {
    Reader in;
    std::int64_t V = 0;                                      // declared variables
    std::int64_t declared_constraints = 0;                   // declared constraint count
    std::int64_t P = 0;                                      // declared products
    std::int64_t max_var = 0;                                // largest variable so far
    std::int32_t next_product = 0;                           // next product variable
    std::map<std::vector<std::int32_t>, std::int32_t> products;  // sorted literal list -> variable
    std::vector<PBL::PBConstraint> result;
    bool has_objective = false;
    PBL::PBConstraint objective;
    std::string error;
    std::int64_t error_line = 0;
    std::int64_t first_undeclared_line = 0;                  // line of the first variable above V

    explicit Parse(const std::string& text) : in(text) {}

    // Only the first error is kept, with the line the cursor is on now. The constant false lets
    // callers write return fail(...).
    bool fail(const std::string& msg) {
        if (error.empty()) {
            error = msg;
            error_line = in.line();
        }
        return false;
    }

    // Sorting makes the order of factors irrelevant: x3 x1 and x1 x3 both look up [1, 3] and share
    // one variable. Repeated literals stay, so x1 x1 is the separate key [1, 1]. With V = 5 the
    // first new product gets variable 6.
    std::int32_t product_variable(std::vector<std::int32_t> lits) {
        std::sort(lits.begin(), lits.end());
        auto it = products.find(lits);
        if (it != products.end()) return it->second;
        const std::int32_t v = next_product++;
        if (v > max_var) max_var = v;
        products.emplace(std::move(lits), v);
        return v;
    }

    // A coefficient and its literals (reading order).
    bool term(std::int64_t& coef, std::vector<std::int32_t>& lits) {
        lits.clear();
        bool overflow = false;
        // A coefficient that does not read as a 64-bit number (no number, too
        // large, or the text ends right after it) fails the read with the same line.
        if (!in.int64(coef, overflow)) {
            PBL::log_e("error after reading 64bit value. Bigger coefficients cannot be handled yet.");
            return fail(overflow ? "coefficient does not fit in 64 bits" : "coefficient expected");
        }
        in.skip_blanks();
        if (in.eof()) {
            PBL::log_e("error after reading 64bit value. Bigger coefficients cannot be handled yet.");
            return fail("end of file after a coefficient");
        }
        // Collects literals until something other than x or ~ appears: "+2 x1 ~x3 >=" gives coef 2
        // and lits [1, -3], with the cursor on >.
        while (true) {
            in.skip_blanks();
            int c = in.peek();
            bool negated = false;
            if (c == '~') {
                in.get();
                negated = true;
                c = in.peek();
                if (c != 'x') return fail("variable expected after ~");
            }
            if (c != 'x') break;
            in.get();
            if (!std::isdigit(in.peek())) return fail("variable index expected after x");
            std::int64_t index = 0;
            while (std::isdigit(in.peek())) {
                index = index * 10 + (in.get() - '0');
                // Tested after each digit, so index is at most INT32_MAX before the next
                // multiplication and cannot overflow 64 bits.
                if (index > INT32_MAX) return fail("variable index does not fit in 32 bits");
            }
            if (index == 0) return fail("variable index 0");
            if (index > V) {
                PBL::log_e(std::to_string(index));
                if (first_undeclared_line == 0) first_undeclared_line = in.line();
            }
            if (index > max_var) max_var = index;
            lits.push_back(static_cast<std::int32_t>(negated ? -index : index));
        }
        if (lits.empty()) return fail("term without a variable");
        return true;
    }

    bool header() {
        if (in.get() != '*') return fail("header line expected");
        bool overflow;
        // The label before each number is skipped without being compared, so its spelling does not
        // matter, but a blank must separate it from the number.
        in.word();
        if (!in.int64(V, overflow) || V < 0 || V >= INT32_MAX) return fail("malformed header: variable count");
        in.word();
        if (!in.int64(declared_constraints, overflow)) return fail("malformed header: constraint count");
        while (!in.eof() && (in.peek() == ' ' || in.peek() == '\t')) in.get();
        // Only spaces and tabs were skipped, so the product fields are read only when they stand
        // on the same line as the constraint count.
        if (in.peek() == '#') {
            std::int64_t size = 0;
            in.word();
            if (!in.int64(P, overflow) || P < 0 || V + P >= INT32_MAX) return fail("malformed header: product count");
            in.word();
            if (!in.int64(size, overflow)) return fail("malformed header: product size");
        }
        in.drop_line();
        // Declared products count even if none is used: V = 5 and P = 2 start max_var at 7.
        max_var = P != 0 ? V + P : V;
        next_product = static_cast<std::int32_t>(V + 1);
        return true;
    }

    void skip_comment_lines() {
        while (true) {
            in.skip_blanks();
            if (in.peek() != '*') return;
            in.drop_line();
        }
    }

    bool objective_function() {
        in.skip_blanks();
        if (in.peek() != 'm') return true;
        in.get();
        if (in.get() != 'i' || in.get() != 'n' || in.get() != ':') return fail("\"min:\" expected");
        has_objective = true;
        std::vector<PBL::WeightedLit> terms;
        while (true) {
            in.skip_blanks();
            if (in.peek() == ';') {
                in.get();
                break;
            }
            if (in.eof()) return fail("objective not ended by ;");
            std::int64_t coef;
            std::vector<std::int32_t> lits;
            if (!term(coef, lits)) return false;
            // A lone negated literal also gets a product variable, so the objective holds positive
            // variables only; constraint() keeps such a literal as it is.
            const std::int32_t lit = (lits.size() == 1 && lits[0] > 0) ? lits[0] : product_variable(lits);
            // A zero coefficient drops the term, but a product variable made for it stays in
            // products and is still defined by run().
            if (coef != 0) terms.emplace_back(lit, coef);
            in.skip_blanks();
            const int c = in.peek();
            if (c == ';') continue;
            if (c == '+' || c == '-' || std::isdigit(c) || c < 0) continue;  // the end: reported above
            return fail("unexpected character in objective: " + zk::byte_text(c));
        }
        objective = PBL::PBConstraint(terms, PBL::LEQ, 0);
        return true;
    }

    bool constraint() {
        std::vector<PBL::WeightedLit> terms;
        while (true) {
            std::int64_t coef;
            std::vector<std::int32_t> lits;
            if (!term(coef, lits)) return false;
            terms.emplace_back(lits.size() == 1 ? lits[0] : product_variable(lits), coef);
            in.skip_blanks();
            const int c = in.peek();
            if (c == '=' || c == '>' || c == '<' || c == 'B') break;
            if (c == '+' || c == '-' || std::isdigit(c)) continue;
            if (c < 0) return fail("end of file inside a constraint");
            return fail("unexpected character in constraint: " + zk::byte_text(c));
        }
        const int rel = in.get();
        PBL::Comparator comp;
        bool two_sides = false;
        // An = sets both bounds to the one right-hand side. B takes two numbers, upper bound
        // first: "B 5 2" means at most 5 and at least 2.
        if (rel == '=') {
            comp = PBL::BOTH;
        } else if (rel == '>' && in.peek() == '=') {
            in.get();
            comp = PBL::GEQ;
        } else if (rel == '<' && in.peek() == '=') {
            in.get();
            comp = PBL::LEQ;
        } else if (rel == 'B') {
            comp = PBL::BOTH;
            two_sides = true;
        } else {
            return fail("unknown relation");
        }
        std::int64_t rhs = 0, rhs2 = 0;
        bool overflow;
        if (!in.int64(rhs, overflow) || (two_sides && !in.int64(rhs2, overflow))) {
            if (overflow) PBL::log_e("error after reading 64bit value. Bigger coefficients cannot be handled yet.");
            return fail("right-hand side expected");
        }
        in.skip_blanks();
        if (in.get() != ';') return fail("; expected at the end of a constraint");
        if (two_sides)
            result.emplace_back(terms, PBL::BOTH, rhs, rhs2);
        else if (comp == PBL::BOTH)
            result.emplace_back(terms, PBL::BOTH, rhs, rhs);
        else
            result.emplace_back(terms, comp, rhs);
        return true;
    }

    bool run() {
        if (!header()) return false;
        skip_comment_lines();
        if (!objective_function()) return false;
        std::int64_t count = 0;
        while (true) {
            skip_comment_lines();
            if (in.eof()) break;
            if (!constraint()) return false;
            ++count;
        }
        // A wrong constraint count is only logged; the constraints read are still returned.
        if (count != declared_constraints) PBL::log_e("c warning: number of constraints header dismatch");
        // Checked after the whole text, since the variable and the product can come in either
        // order. With V = 5, an x6 would be the same variable as the first product.
        if (first_undeclared_line != 0 && !products.empty()) {
            // Product variables are numbered from V + 1 and would coincide with undeclared variables.
            error = "variable above the declared count while products are numbered after it";
            // Set directly because fail() would record the line of the end of the text.
            error_line = first_undeclared_line;
            return false;
        }
        // Each product g gets clauses for both directions. For g = 6 and lits [1, 2], ~x6 + x1 +
        // x2 <= 2 forces x6 when both literals hold, while x6 + ~x1 <= 1 and x6 + ~x2 <= 1 force
        // each literal when x6 holds.
        for (const auto& [lits, g] : products) {
            std::vector<PBL::WeightedLit> def{{-g, 1}};
            for (auto l : lits) def.emplace_back(l, 1);
            result.emplace_back(def, PBL::LEQ, static_cast<std::int64_t>(def.size()) - 1);
            for (auto l : lits) result.emplace_back(std::vector<PBL::WeightedLit>{{g, 1}, {-l, 1}}, PBL::LEQ, 1);
        }
        return true;
    }
};

}  // namespace

std::vector<PBL::PBConstraint> PBParser::parse_text(const std::string& text) {
    file_errno_ = 0;
    Parse p(text);
    if (!p.run()) {
        ok_ = false;
        error_message_ = p.error;
        error_line_ = p.error_line;
        PBL::log_e("c error in line " + std::to_string(p.error_line) + ": " + p.error);
        PBL::log_e("c error during parsing .. stoped");
        return {};
    }
    ok_ = true;
    error_message_.clear();
    error_line_ = 0;
    has_objective_function_ = p.has_objective;
    max_var_id_ = p.max_var;
    // Without an objective in the text the old objective_ is left in place, so
    // has_objective_function() must be asked first.
    if (p.has_objective) objective_ = p.objective;
    return std::move(p.result);
}

std::vector<PBL::PBConstraint> PBParser::parse_file(const std::string& file_name) {
    errno = 0;
    std::error_code ec;
    // A directory is tested for first because opening one as a stream can succeed on some
    // platforms. The error_code overload does not throw, and a missing file gives false.
    const bool is_dir = std::filesystem::is_directory(file_name, ec);
    std::ifstream f;
    if (!is_dir) f.open(file_name, std::ios::binary);
    if (is_dir || !f) {
        const int e = is_dir ? EISDIR : errno != 0 ? errno : ENOENT;
        PBL::log_e("error opening input file " + file_name);
        ok_ = false;
        error_message_ = "error opening input file " + file_name;
        error_line_ = 0;
        file_errno_ = e;
        return {};
    }
    std::ostringstream buf;
    errno = 0;
    buf << f.rdbuf();
    if (f.bad()) {
        const int e = errno != 0 ? errno : EIO;
        PBL::log_e("error reading input file " + file_name);
        ok_ = false;
        error_message_ = "error reading input file " + file_name;
        error_line_ = 0;
        file_errno_ = e;
        return {};
    }
    // An empty file becomes an empty text and fails in header(). Syntax errors leave file_errno_
    // at 0, which tells them from a failed open.
    return parse_text(buf.str());
}
