#include "maxsat/omsat/parser_pb.h"

#include <cctype>
#include <charconv>

#include "framework/app/manager_holder.h"
#include "framework/fs/i_file.h"
#include "framework/logs/log.h"
#include "framework/text/byte_text.h"
#include "framework/util/time_utils.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

// A decimal point, or a signed exponent, right after the digits of a number
// that began at `begin` (the read position is `end`): the number is no
// integer, which is logged with its text. 2e3 stays the number 2 before the
// name e3 (names follow numbers without a blank).
bool not_integer(const std::string& text, std::uint64_t begin, std::uint64_t end, const char* what,
                 std::int32_t line, const char* fn) {
    const char after = text[end];
    const bool exponent = (after == 'e' || after == 'E') && (text[end + 1] == '+' || text[end + 1] == '-') &&
                          std::isdigit(static_cast<unsigned char>(text[end + 2]));
    if (after != '.' && !exponent) return false;
    while (text[end] == '.' || text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-' ||
           std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    ZK_LOG(level_type::error, kCat, fn, "Error: %s <%s> at line %d is not an integer (OPB %ss are whole numbers).", what,
           text.substr(begin, end - begin), line, what);
    return true;
}

void unknown(const char* fn) { ZK_LOG(level_type::warning, kCat, fn, "%s", "s UNKNOWN"); }
}  // namespace

bool ParserPB::parsePBFormula(const std::string& file_name, std::shared_ptr<MaxSATFormula>& f) {
    ZK_LOG(level_type::notice, kCat, "omsat::ParserPB::parsePBFormula", "%s",
           "----- ------------------------------ [SECTION = PBFormula parsing] --------------------------------------------");
    formula_ = f;
    zk::stopwatch watch;
    watch.start();
    const bool ok = parse(file_name);
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, "omsat::ParserPB::parsePBFormula", "File reading and PBFormula parsing time = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(lap)));
    return ok;
}

bool ParserPB::parse(const std::string& file_name) {
    constexpr const char* fn = "omsat::ParserPB::parse";
    if (file_name.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "File name is empty.");
        return false;
    }
    file_name_ = file_name;
    zk::holder_ptr h = zk::global_manager_holder();
    std::shared_ptr<zk::fs::i_file> file = h ? h->get_file_system().open_read_file(file_name_) : nullptr;
    if (!file || !file->is_opened()) {
        ZK_LOG(level_type::error, kCat, fn, "Unable to open and read file: <%s>", file_name_);
        return false;
    }
    text_.clear();
    pos_ = 0;
    if (!file->read_all(text_)) {
        ZK_LOG(level_type::warning, kCat, fn, "Unable to read all data from file: <%s>", file_name_);
        return false;
    }
    file->close();
    return parse_buffer();
}

bool ParserPB::parse_text(const std::string& text, std::shared_ptr<MaxSATFormula>& f) {
    formula_ = f;
    file_name_ = "<text>";
    text_ = text;
    return parse_buffer();
}

bool ParserPB::parse_buffer() {
    if (!formula_) return false;
    text_.push_back('\0');
    pos_ = 0;
    line_ = 1;
    header_vars_ = header_constraints_ = -1;
    names_read_ = constraints_read_ = 0;
    objective_line_ = 0;
    statement_seen_ = false;
    int count = 0;  // lines parsed: comments and blank lines count, an objective over two lines once
    while (at() != '\0') {
        if (!parseLine()) {
            ZK_LOG(level_type::error, kCat, "omsat::ParserPB::parse", "Error: Parse Error in line = %d", count + 1);
            return false;
        }
        ++count;
    }
    if (pos_ + 1 < text_.size())
        // A NUL byte inside the file ends the input; what follows it is not read.
        ZK_LOG(level_type::warning, kCat, "omsat::ParserPB::parse",
               "A NUL byte at line %d (file offset %zu) ends the input: the %zu bytes after it are not read.", line_,
               static_cast<std::size_t>(pos_), text_.size() - 2 - static_cast<std::size_t>(pos_));
    check_header_counts();
    ZK_LOG(level_type::info, kCat, "omsat::ParserPB::parse", "Data from file was successfully read: <%s>", file_name_);
    return true;
}

void ParserPB::skip_line() {
    while (at() != '\0' && at() != '\n' && at() != '\r') ++pos_;
    if (at() == '\r') {
        ++pos_;
        if (at() == '\n') ++pos_;
        ++line_;
    } else if (at() == '\n') {
        ++pos_;
        ++line_;
    }
}

// A comment before the first statement may carry the counts of the file
// ("* #variable= 5 #constraint= 4", as OPB writers put it first); they are
// kept to be compared with what the file holds.
void ParserPB::read_header_counts() {
    if (statement_seen_ || header_vars_ >= 0) return;
    std::uint64_t end = pos_;
    while (text_[end] != '\0' && text_[end] != '\n' && text_[end] != '\r') ++end;
    const std::string line = text_.substr(pos_, end - pos_);
    auto count_after = [&line](const char* key, std::int64_t& out) {
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return false;
        std::size_t p = at + std::char_traits<char>::length(key);
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        std::int64_t v = 0;
        auto [q, ec] = std::from_chars(line.data() + p, line.data() + line.size(), v);
        if (ec != std::errc() || q == line.data() + p || v < 0) return false;
        out = v;
        return true;
    };
    std::int64_t vars = 0, constraints = 0;
    if (count_after("#variable=", vars) && count_after("#constraint=", constraints)) {
        header_vars_ = vars;
        header_constraints_ = constraints;
    }
}

// Names beyond the announced count (a misspelt name is a variable of its own)
// and another number of constraints than announced are reported; the model is
// read as the lines give it.
void ParserPB::check_header_counts() const {
    constexpr const char* fn = "omsat::ParserPB::parse";
    if (header_vars_ < 0) return;
    if (names_read_ > header_vars_)
        ZK_LOG(level_type::warning, kCat, fn,
               "The header announces %lld variables, the file names %lld: every name is read as a variable of its "
               "own, also one the header does not count.",
               static_cast<long long>(header_vars_), static_cast<long long>(names_read_));
    if (constraints_read_ != header_constraints_)
        ZK_LOG(level_type::warning, kCat, fn, "The header announces %lld constraints, the file holds %lld.",
               static_cast<long long>(header_constraints_), static_cast<long long>(constraints_read_));
}

bool ParserPB::parseLine() {
    skip_spaces();
    const char c = at();
    // A carriage return does not make a blank line: such a line is read as a
    // constraint and fails for want of a relation.
    if (c == '\0' || c == '\n' || c == '*') {
        if (c == '*') read_header_counts();
        skip_line();
        return true;
    }
    statement_seen_ = true;
    if (c == 'm') return parseCostFunction();
    return parseConstraint();
}

// Pre: at a sign or a digit. Post: value = the signed number; digits tells
// whether a digit was read; false (logged) for a number beyond 64 bits.
bool ParserPB::readInteger(std::int64_t& value, bool& digits) {
    std::int64_t sign = 1;
    while (at() == '+' || at() == '-') {
        if (at() == '-') sign = -sign;
        ++pos_;
        skip_spaces();
    }
    const std::uint64_t begin = pos_;
    while (at() >= '0' && at() <= '9') ++pos_;
    digits = pos_ > begin;
    value = 0;
    if (!digits) return true;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text_.data() + begin, text_.data() + pos_, v);
    if (ec != std::errc() || v > static_cast<std::uint64_t>(INT64_MAX)) {
        ZK_LOG(level_type::error, kCat, "omsat::ParserPB::readInteger",
               "Error: number <%s> does not fit 64 bits (line %d).", text_.substr(begin, pos_ - begin), line_);
        return false;
    }
    value = sign * static_cast<std::int64_t>(v);
    return true;
}

bool ParserPB::readTerm(std::int64_t& coeff, std::string& name) {
    skip_spaces();
    bool digits = false;
    const std::uint64_t number = pos_;
    if (!readInteger(coeff, digits)) return false;
    // Read on as a name, +1.5x1 was the coefficient 1 on a variable ".5x1"
    // and 0.5 x1 a product of two variables.
    if (digits && not_integer(text_, number, pos_, "coefficient", line_, "omsat::ParserPB::readTerm")) return false;
    skip_spaces();
    if (at() == '*') ++pos_;
    skip_spaces();
    const std::uint64_t begin = pos_;
    while (at() >= 33 && at() <= 126) ++pos_;
    name.assign(text_, begin, pos_ - begin);
    if (!name.empty() && name.back() == ';') name.pop_back();
    // Neither digits nor a name (the line ends, or holds only ';'): coefficient
    // 0 on the variable named by the empty text.
    if (!digits && name.empty()) {
        const unsigned char c = static_cast<unsigned char>(at());
        if (c == '\0' || c == '\n' || c == '\r' || c == ';' || c == '<' || c == '>' || c == '=') return true;
        // A byte that can start no term (a tab, a control byte, a byte of a multi-byte
        // character): the term loops would read empty terms at it without end.
        ZK_LOG(level_type::error, kCat, "omsat::ParserPB::readTerm",
               "Error: unexpected character <%s> at line %d: a term is a signed whole number and a name of "
               "printable ASCII characters.",
               zk::byte_text(c), line_);
        return false;
    }
    if (!digits) {
        ZK_LOG(level_type::error, kCat, "omsat::ParserPB::readTerm",
               "Error: term without a coefficient at line %d (products of variables are not supported).", line_);
        return false;
    }
    if (name.empty() || name[0] == '<' || name[0] == '>' || name[0] == '=') {
        ZK_LOG(level_type::error, kCat, "omsat::ParserPB::readTerm", "Error: term without a variable at line %d.", line_);
        return false;
    }
    return true;
}

std::int32_t ParserPB::getVariable(const std::string& name) {
    auto it = formula_->name_to_index.find(name);
    if (it != formula_->name_to_index.end()) return it->second;
    if (name.size() > 1 && name[0] == '~')
        // Names are taken as written; one that begins with the negation sign of other
        // OPB readers is most often meant as the negation of the rest.
        ZK_LOG(level_type::warning, kCat, "omsat::ParserPB::getVariable",
               "Variable name <%s> at line %d begins with '~': it is read as a variable of its own, not as the "
               "negation of <%s>.",
               name, line_, name.substr(1));
    if (!name.empty()) ++names_read_;
    const std::int32_t v = static_cast<std::int32_t>(formula_->n_vars);
    formula_->n_vars += 1;
    formula_->name_to_index.emplace(name, v);
    formula_->index_to_name.emplace(v, name);
    return v;
}

// c * x with c < 0 is (-c) * ~x + c: the offset takes c (objective) or -c (bound).
bool ParserPB::add_term(std::int64_t c, const std::string& name, weights_t& coeffs, lits_t& lits, std::int64_t& offset,
                        bool objective) {
    const glcs::Var v = getVariable(name);
    if (c >= 0) {
        coeffs.push_back(static_cast<std::uint64_t>(c));
        lits.push_back(glcs::mkLit(v));
        return true;
    }
    if (c == INT64_MIN) return false;
    coeffs.push_back(static_cast<std::uint64_t>(-c));
    lits.push_back(glcs::mkLit(v, true));
    const std::int64_t d = objective ? c : -c;
    if ((d > 0 && offset > INT64_MAX - d) || (d < 0 && offset < INT64_MIN - d)) return false;
    offset += d;
    return true;
}

bool ParserPB::parseCostFunction() {
    constexpr const char* fn = "omsat::ParserPB::parseCostFunction";
    const std::int32_t line = line_;
    const std::uint64_t begin = pos_;
    while (at() >= 33 && at() <= 126) ++pos_;
    const std::string token = text_.substr(begin, pos_ - begin);
    if (token.compare(0, 4, "min:") != 0) {
        ZK_LOG(level_type::error, kCat, fn, "Error: Invalid objective function = <%s>", token);
        unknown(fn);
        return false;
    }
    auto obj = std::make_shared<PBObjFunction>();
    skip_spaces();
    while (at() == '\n' || at() == '\r') {
        if (at() == '\n' || (at() == '\r' && text_[pos_ + 1] != '\n')) ++line_;
        ++pos_;
        skip_spaces();
    }
    // Terms up to the line end; a ';' ends the objective only where the line
    // ends right after it, other terms may follow it.
    for (;;) {
        std::int64_t c = 0;
        std::string name;
        if (!readTerm(c, name)) return false;
        if (!add_term(c, name, obj->coeffs, obj->lits, obj->constant, true)) {
            ZK_LOG(level_type::error, kCat, fn, "Error: objective offset does not fit 64 bits (line %d).", line_);
            return false;
        }
        skip_spaces();
        if (at() == ';') ++pos_;
        if (at() == '\0') break;
        if (at() == '\n' || at() == '\r') {
            while (at() == '\n' || at() == '\r') {
                if (at() == '\n' || text_[pos_ + 1] != '\n') ++line_;
                ++pos_;
            }
            break;
        }
    }
    // The cost of a model is a sum of these coefficients in the signed 64-bit
    // cost: two terms of 6*10^18 each fit, their sum does not (it was
    // answered as the optimum -6446744073709551616).
    unsigned __int128 total = 0;
    for (std::uint64_t c : obj->coeffs) total += c;
    if (total > static_cast<unsigned __int128>(INT64_MAX)) {
        ZK_LOG(level_type::error, kCat, fn,
               "Error: the objective's coefficient sum does not fit the signed 64-bit cost (line %d).", line);
        return false;
    }
    if (objective_line_ != 0)
        ZK_LOG(level_type::warning, kCat, fn,
               "The objective at line %d replaces the objective of line %d: a file holds one objective.", line,
               objective_line_);
    objective_line_ = line;
    formula_->objective = std::move(obj);
    return true;
}

bool ParserPB::parseConstraint() {
    constexpr const char* fn = "omsat::ParserPB::parseConstraint";
    PB pb;
    for (;;) {
        std::int64_t c = 0;
        std::string name;
        if (!readTerm(c, name)) return false;
        if (!add_term(c, name, pb.coeffs, pb.lits, pb.rhs, false)) {
            ZK_LOG(level_type::error, kCat, fn, "Error: constraint bound does not fit 64 bits (line %d).", line_);
            return false;
        }
        skip_spaces();
        const char n = at();
        if (n == '\0' || n == '\n' || n == '\r') {
            ZK_LOG(level_type::error, kCat, fn, "Error: end of constraint line without sign (%d)", static_cast<int>(n));
            unknown(fn);
            return false;
        }
        if (n == '<' || n == '>' || n == '=') break;
    }
    bool equality = false;
    const char op = at();
    if (op == '=') {
        equality = true;
        ++pos_;
    } else {
        if (text_[pos_ + 1] != '=') {
            ZK_LOG(level_type::error, kCat, fn, "Error: invalid constraint sign (%d)", op == '<' ? 2 : 1);
            unknown(fn);
            return false;
        }
        pos_ += 2;
    }
    skip_spaces();
    std::int64_t r = 0;
    bool digits = false;
    const std::uint64_t number = pos_;
    if (!readInteger(r, digits)) return false;
    // The rest of the line is not read: >= 0.5 was the bound 0.
    if (digits && not_integer(text_, number, pos_, "bound", line_, fn)) return false;
    if (!digits) {
        ZK_LOG(level_type::error, kCat, fn, "Error: constraint without a right-hand side at line %d.", line_);
        return false;
    }
    // Text right after the digits belongs to the bound (2e1, 2x): reading the
    // digits alone answered another problem (>= 2e1 was the bound 2).
    if (at() >= 33 && at() <= 126 && at() != ';') {
        std::uint64_t end = pos_;
        while (text_[end] >= 33 && text_[end] <= 126 && text_[end] != ';') ++end;
        ZK_LOG(level_type::error, kCat, fn,
               "Error: bound <%s> at line %d is not an integer (OPB bounds are whole numbers).",
               text_.substr(number, end - number), line_);
        return false;
    }
    if ((r > 0 && pb.rhs > INT64_MAX - r) || (r < 0 && pb.rhs < INT64_MIN - r)) {
        ZK_LOG(level_type::error, kCat, fn, "Error: constraint bound does not fit 64 bits (line %d).", line_);
        return false;
    }
    pb.rhs += r;
    // changeSign needs the coefficient sum in 63 bits.
    std::uint64_t sum = 0;
    for (std::uint64_t cf : pb.coeffs) {
        if (sum > static_cast<std::uint64_t>(INT64_MAX) - cf) {
            ZK_LOG(level_type::error, kCat, fn, "Error: coefficient sum does not fit 64 bits (line %d).", line_);
            return false;
        }
        sum += cf;
    }
    if (op == '<') {
        pb.sign = true;
        pb.changeSign();
    }
    // The rest of the line is not read; a second constraint there is named.
    {
        std::uint64_t p = pos_;
        while (text_[p] == ' ' || text_[p] == '\t') ++p;
        if (text_[p] == ';') ++p;
        while (text_[p] == ' ' || text_[p] == '\t') ++p;
        std::uint64_t end = p;
        while (text_[end] != '\0' && text_[end] != '\n' && text_[end] != '\r') ++end;
        if (end > p && text_[p] != '*')
            ZK_LOG(level_type::warning, kCat, fn, "Text after the constraint at line %d is not read: <%s>.", line_,
                   zk::byte_safe_text(text_.substr(p, end - p)));
    }
    skip_line();
    ++constraints_read_;
    PB upper = pb;
    formula_->addConstraint(pb);
    if (equality) {
        upper.sign = true;
        formula_->addConstraint(upper);
    }
    return true;
}

}  // namespace omsat
