#include "cnf/cnf_parser.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "cnf/cnf_log.h"
#include "cnf/weight_double.h"
#include "cnf/cnf_support.h"
#include "framework/util/path_utils.h"
#include "framework/util/text_utils.h"
#include "framework/util/time_utils.h"
#include "framework/text/ring_format.h"
#include "framework/text/byte_text.h"

namespace zk {

using logs::level_type;

namespace {

constexpr const char* k_parse_fn = "zk::cnf_parser::parse_cnf_data";

bool is_space_tab(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated token of line from offset: [b, e), offset moved
// past it. False at the line end or at a '#' comment (offset then at it).
bool next_token(const std::string& line, std::size_t& offset, std::size_t& b, std::size_t& e) {
    b = offset;
    while (b < line.size() && is_space_tab(line[b])) ++b;
    offset = b;
    if (b >= line.size() || line[b] == '#') return false;
    e = b;
    while (e < line.size() && !is_space_tab(line[e])) ++e;
    offset = e;
    return true;
}

// The token at `offset` is a run of decimal digits (a whole number, however
// large it is).
bool digits_token(const std::string& line, std::size_t offset) {
    std::size_t b = 0, e = 0;
    if (!next_token(line, offset, b, e)) return false;
    for (std::size_t k = b; k < e; ++k)
        if (line[k] < '0' || line[k] > '9') return false;
    return true;
}

// Reads an integer token backwards: digits accumulate, a '-' that opens the
// token and follows at least one digit negates them, any other character is
// an error. A '-' inside the token ("12-3", "--2") or alone would read as
// another literal or as a clause end, so it is an error too. `range` is set
// when the value leaves [-2^31, 2^31 - 1].
std::int64_t read_token_backwards(const std::string& line, std::size_t b, std::size_t e, bool& bad, bool& range) {
    bad = range = false;
    std::int64_t value = 0, power = 1;
    bool power_big = false;  // power passed 10^10: any further non-zero digit overflows
    for (std::size_t k = e; k > b; --k) {
        const char c = line[k - 1];
        if (c >= '0' && c <= '9') {
            if (c != '0') {
                if (power_big) range = true;
                else value += (c - '0') * power;
            }
            if (power >= 10000000000LL) power_big = true;
            else power *= 10;
        } else if (c == '-') {
            if (k - 1 != b || k == e) bad = true;
            value = -value;
            break;
        } else {
            bad = true;
            break;
        }
    }
    if (value > 2147483647LL || value < -2147483648LL) range = true;
    return value;
}

}  // namespace

cnf_parser::cnf_parser() { line_text_.reserve(100); }

cnf_parser::~cnf_parser() = default;

const char* cnf_parser::position_text() const { return position_.to_string(true); }

bool cnf_parser::parse_integer(std::int32_t& value, const std::string& line, std::size_t& offset, bool& error) {
    std::size_t i = 0, e = 0;
    if (!next_token(line, offset, i, e)) return false;
    position_.second = i;
    bool bad = false, range = false;
    const std::int64_t v = read_token_backwards(line, i, e, bad, range);
    if (bad) {
        error = true;
        position_.error_desc = "Integer parsing error";
        return false;
    }
    if (range) {
        error = true;
        position_.error_desc = "Integer out of 32-bit range";
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::parse_integer",
                   "DIMACS format parsing error: integer out of 32-bit range! __ Info: %s", position_text());
        return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

bool cnf_parser::parse_number(double& value, const std::string& line, std::size_t& offset, bool& error,
                              std::optional<std::uint64_t>* whole) {
    value = 0.0;
    error = false;
    if (whole != nullptr) whole->reset();
    std::size_t i = 0, e = 0;
    if (!next_token(line, offset, i, e)) return false;
    // A weight in exponent form ("3e-12", "1e3") is a decimal number too: read
    // backwards as an integer it gave -12 (refused) and 3 with an error, which
    // dropped a top such as "1e3" without a word and made its hard lines soft.
    const bool exponent = line.find_first_of("eE", i) < e;
    if (exponent || line.find_first_of(".,", i + 1) != std::string::npos) {
        // A leading '+' is stepped over: the number reader takes no '+', and "+5.0"
        // read as 0 made a top of 5 no top at all (every hard line soft).
        const bool plus = line[i] == '+' && i + 1 < e && line[i + 1] != '+' && line[i + 1] != '-';
        value = zk::string_to_double(line.substr(plus ? i + 1 : i));
        // The number must be the whole token and finite: "1,5" would read as 1,
        // "inf.0" or "1.0e400" as an infinite weight, which no clause can cost.
        const std::string token = line.substr(i, e - i);
        char* end = nullptr;
        const double read = std::strtod(token.c_str(), &end);
        if (end != token.c_str() + token.size() || !std::isfinite(read)) error = true;
        return true;
    }
    // Whole weights are read backwards in 64-bit arithmetic; an overflow is an error.
    std::uint64_t v = 0, power = 1;
    bool power_big = false, negative = false;
    for (std::size_t k = e; k > i; --k) {
        const char c = line[k - 1];
        if (c >= '0' && c <= '9') {
            if (c != '0') {
                std::uint64_t add = 0;
                if (power_big || __builtin_mul_overflow(static_cast<std::uint64_t>(c - '0'), power, &add) ||
                    __builtin_add_overflow(v, add, &v)) {
                    error = true;
                    break;
                }
            }
            if (power_big || __builtin_mul_overflow(power, std::uint64_t{10}, &power)) power_big = true;
        } else if (c == '-') {
            negative = true;
            break;
        } else {
            error = true;
            break;
        }
    }
    value = negative ? -static_cast<double>(v) : static_cast<double>(v);
    if (whole != nullptr && !error && !negative) *whole = v;
    return true;
}

// Costs are counted in signed 64 bits and the storage keeps soft weights as
// doubles: a soft weight beyond 2^63 - 1 or one that a double cannot hold
// exactly (it would be stored rounded and change the costs) fails the parse.
bool cnf_parser::soft_weight_fits(std::uint64_t weight) {
    const bool beyond = weight > static_cast<std::uint64_t>(INT64_MAX);
    const std::uint64_t stored = beyond ? 0 : zk::weight_as_stored(weight);
    if (!beyond && stored == weight) return true;
    position_.error_desc = "Soft weight out of the exact range";
    if (beyond)
        ZK_CNF_LOG(level_type::error, k_parse_fn, "DIMACS format parsing error: soft weight %s is beyond 2^63 - 1! __ Info: %s",
                   std::to_string(weight).c_str(), position_text());
    else
        ZK_CNF_LOG(level_type::error, k_parse_fn,
                   "DIMACS format parsing error: soft weight %s is not exact as a double, the storage's weight type "
                   "(it would become %s)! __ Info: %s",
                   std::to_string(weight).c_str(), std::to_string(stored).c_str(), position_text());
    return false;
}

namespace {

// A line holding the token 0 and nothing else but blanks.
bool lone_zero(const std::string& line) {
    std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] != '0') return false;
    return line.find_first_not_of(" \t", b + 1) == std::string::npos;
}

}  // namespace

bool cnf_parser::parse_separated_integers(const std::string& line, std::size_t offset) {
    std::int32_t prev = -1, v = 0;
    bool error = false;
    while (parse_integer(v, line, offset, error)) {
        if (v == 0 && prev == 0) {
            ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::parse_separated_integers",
                       "Empty clause (two zeros in row: 0 0). __ Info: %s", position_text());
        } else {
            storage_->add_int(v);
        }
        prev = v;
    }
    return !error;
}

bool cnf_parser::parse_separated_integers_soft(std::vector<std::int32_t>& lits, const std::string& line,
                                               std::size_t offset) {
    std::int32_t prev = -1, v = 0;
    bool error = false;
    while (parse_integer(v, line, offset, error)) {
        if (v != 0) {
            lits.push_back(v);
        } else if (prev == 0) {
            ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::parse_separated_integers_soft",
                       "Empty soft clause (two zeros in row: 0 0). __ Info: %s", position_text());
        }
        prev = v;
    }
    return !error;
}

bool cnf_parser::parse_prefatory_integers(const std::string& line, std::size_t offset) {
    std::int32_t v = 0;
    bool error = false;
    while (parse_integer(v, line, offset, error)) {
        if (v == 0) {
            ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::parse_prefatory_integers",
                       "Prefatory value is zero. __ Info: %s", position_text());
        } else if (v == std::numeric_limits<std::int32_t>::min()) {
            // Its negation is no int32: no variable has this literal.
            ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::parse_prefatory_integers",
                       "Prefatory value (%d) is beyond the variable range. __ Info: %s", v, position_text());
        } else if (storage_->has_prefatory_value_of(v)) {
            ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::parse_prefatory_integers",
                       "Prefatory value (%d) is duplicated. __ Info: %s", v, position_text());
        } else {
            storage_->insert_prefatory_value(v);
        }
    }
    return !error;
}

bool cnf_parser::read_header(const std::string& line, std::size_t offset) {
    const char* keyword = is_wcnf_ ? "p wcnf" : "p cnf";
    std::int32_t vars = 0, clauses = 0;
    bool error = false;
    if (!parse_integer(vars, line, offset, error) || vars < 0) {
        if (vars < 0) position_.error_desc = "Negative count";
        ZK_CNF_LOG(level_type::error, k_parse_fn,
                   "DIMACS format parsing error: after header <%s> number of variables is incorrect! __ Info: %s",
                   keyword, position_text());
        return false;
    }
    storage_->set_variable_count(static_cast<std::uint64_t>(vars));
    error = false;
    if (!parse_integer(clauses, line, offset, error) || clauses < 0) {
        if (clauses < 0) position_.error_desc = "Negative count";
        ZK_CNF_LOG(level_type::error, k_parse_fn,
                   "DIMACS format parsing error: after header <%s> number of clauses is incorrect! __ Info: %s",
                   keyword, position_text());
        return false;
    }
    // Every clause takes at least two characters ("0" and a separator), so a
    // text of n characters holds at most (n + 1) / 2 clauses.
    if (static_cast<std::size_t>(clauses) > (cnf_text_.size() + 1) / 2) {
        position_.error_desc = "Clause count exceeds what the text can hold";
        ZK_CNF_LOG(level_type::error, k_parse_fn,
                   "DIMACS format parsing error: after header <%s> number of clauses is incorrect! __ Info: %s",
                   keyword, position_text());
        return false;
    }
    storage_->set_clause_count(static_cast<std::uint64_t>(clauses));
    if (is_wcnf_) {
        double top = 0.0;
        bool top_error = false;
        std::optional<std::uint64_t> whole;
        const bool found = parse_number(top, line, offset, top_error, &whole);
        auto* w = static_cast<wcnf_storage*>(storage_.get());
        // A top that is not a number is an error: taken as no top, its hard
        // lines would be read as soft clauses.
        if (found && top_error) {
            position_.error_desc = "Top weight parsing error";
            ZK_CNF_LOG(level_type::error, k_parse_fn,
                       "DIMACS format parsing error: after header <%s> the top weight is incorrect! __ Info: %s",
                       keyword, position_text());
            return false;
        }
        const bool given = found && top > 0.0;
        if (found && !given) {
            // A top that is written but cannot be used would silently make its hard clauses soft.
            ZK_CNF_LOG(level_type::warning, k_parse_fn,
                       "DIMACS format parsing warning: the top weight of header <p wcnf> is not a positive number: "
                       "every positive weight is soft! __ Info: %s",
                       position_text());
        }
        // Soft weights lie below an integral top; the limit is the least double
        // not below it, so that they stay below the limit too (2^53 + 1 would
        // become 2^53 and make the soft weight 2^53 hard).
        if (given && whole) top = zk::least_double_not_below(*whole);
        w->set_weight_limit(given ? top : max_weight);
        if (given) whole_top_ = whole;
    }
    // Each integer takes at least two characters of text, so the text bounds the stream.
    const std::size_t by_header = static_cast<std::size_t>(clauses) * 4;
    const std::size_t by_text = (cnf_text_.size() + 1) / 2;
    storage_->reserve_input_lits(by_header < by_text ? by_header : by_text);
    return true;
}

bool cnf_parser::parse_cnf_data() {
    const std::int64_t start = zk::get_run_time_mks();
    position_.reset();
    line_text_.clear();
    whole_top_.reset();
    position_.line = line_text_;
    is_wcnf_ = false;
    strictness_ = 2;

    if (!load_cnf_data()) return false;
    if (!storage_) {
        ZK_CNF_LOG(level_type::error, k_parse_fn, "CNF storage is null when parsing.");
        return false;
    }
    storage_->reset_data();
    std::string ext;
    util::get_extension(cnf_path_, ext);
    const bool wcnf_ext = ext == "wcnf";

    std::size_t pending_zeros = 0;  // lone "0" lines not yet known to be empty clauses
    enum class header_state { none, cnf, wcnf, headerless_wcnf };
    header_state state = header_state::none;
    const std::string& text = cnf_text_;
    std::size_t offset = 0, scan = 0, b = 0, e = 0;
    while (next_text_line(text, offset, scan, b, e)) {
        position_.first = scan;
        position_.second = 0;
        ++position_.line_number;
        line_text_.assign(text, b, e - b);
        position_.line = line_text_;
        const std::string& line = line_text_;
        if (line[0] == '%') break;  // end of the clause data
        if (line.size() < 3) {
            // A short line carries clause data only after the header: it may
            // close or continue an open clause.
            if (state == header_state::none || line[0] == 'c' || line[0] == '#') continue;
            if (is_wcnf_ && line[0] != 'h') continue;
        }
        if (state != header_state::none && !is_wcnf_ && lone_zero(line)) {
            const bool open = !storage_->get_input_lits().empty() && storage_->get_input_lits().back() != 0;
            if (!open) {
                // A "0" of its own is an empty clause (no assignment satisfies
                // it) when clause data follows; zeros at the very end are
                // decided by the header count below.
                ++pending_zeros;
                continue;
            }
        }
        if (pending_zeros != 0 && state != header_state::none && line[0] != 'c' && line[0] != '#' &&
            line[0] != '/') {
            for (; pending_zeros != 0; --pending_zeros) storage_->add_int(0);
        }
        std::size_t off = 0;

        if (line.size() >= 5 && line.compare(0, 4, "c pf") == 0) {
            position_.second = 4;
            if (parse_prefatory_integers(line, 4))
                ZK_CNF_LOG(level_type::info, k_parse_fn, "Added prefatory values (count = %zu) to W/CNF storage",
                           static_cast<std::size_t>(storage_->get_prefatory_size()));
            continue;
        }
        if (line[0] == '#' || line[0] == 'c' || (line[0] == '/' && line[1] == '/')) continue;

        if (state == header_state::none) {
            std::size_t k = std::string::npos;
            if (line.size() >= 5 && (k = line.find("p cnf", off)) != std::string::npos) {
                state = header_state::cnf;
                is_wcnf_ = false;
                off = k + 5;
            } else if (line.size() >= 6 && (k = line.find("p wcnf", off)) != std::string::npos) {
                state = header_state::wcnf;
                is_wcnf_ = true;
                off = k + 6;
            } else if (wcnf_ext) {
                state = header_state::headerless_wcnf;
                is_wcnf_ = true;
            } else {
                ZK_CNF_LOG(level_type::error, k_parse_fn,
                           "DIMACS format parsing error: header <p cnf> or <p wcnf> not found! __ Info: %s",
                           position_text());
                return false;
            }
            if (is_wcnf_ && !create_wcnf_storage()) return false;
            if (state != header_state::headerless_wcnf) {
                position_.second = off;
                if (!read_header(line, off)) return false;
                continue;
            }
        }

        bool hard = false;
        if (off < line.size() && line[off] == 'h') {
            // The prefix is the 'h' and one blank: "h1 2 0" would lose its 1.
            if (off + 1 < line.size() && !is_space_tab(line[off + 1])) {
                position_.second = off;
                position_.error_desc = "Hard prefix <h> not followed by a blank";
                ZK_CNF_LOG(level_type::error, k_parse_fn,
                           "DIMACS format parsing error: hard prefix <h> must be followed by a blank! __ Info: %s",
                           position_text());
                return false;
            }
            hard = true;
            off += 2;
        }
        if (!is_wcnf_ || hard) {
            if (!parse_separated_integers(line, off)) return false;
            continue;
        }
        double weight = 0.0;
        bool error = false;
        position_.second = off;
        std::optional<std::uint64_t> whole;
        const bool found = parse_number(weight, line, off, error, &whole);
        if (found && error && digits_token(line, position_.second)) {
            // A whole weight beyond 64 bits lies above every top (a top is at
            // most 2^64): its line is hard. It was skipped with a warning, and
            // without a header its clause was lost.
            error = false;
            weight = max_weight;
            whole = std::numeric_limits<std::uint64_t>::max();
        }
        if (!found || error || !(weight > 0.0)) {
            ZK_CNF_LOG(level_type::warning, k_parse_fn, "Parsing WCNF warning: weight(%f) is incorrect! __ Info: %s",
                       weight, position_text());
            continue;
        }
        auto* w = static_cast<wcnf_storage*>(storage_.get());
        // Integers are compared with an integral top as they are written (their
        // doubles may be equal beyond 2^53).
        const bool hard_line = whole && whole_top_ ? *whole >= *whole_top_ : !(w->get_weight_limit() > weight);
        if (!hard_line && whole && !soft_weight_fits(*whole)) return false;
        soft_lits_.clear();
        if (!parse_separated_integers_soft(soft_lits_, line, off)) return false;
        if (hard_line) {
            // A hard line without literals is kept as an empty clause.
            for (std::int32_t v : soft_lits_) w->add_int(v);
            w->add_int(0);
        } else {
            w->add_soft_clause(soft_lits_, weight);
        }
    }
    // Zeros after the last clause: empty clauses when the header counts them,
    // else stray terminators that some published files carry.
    if (pending_zeros != 0) {
        if (storage_->get_received_clauses_count() + pending_zeros == storage_->get_clause_count()) {
            for (; pending_zeros != 0; --pending_zeros) storage_->add_int(0);
        } else {
            ZK_CNF_LOG(level_type::info, k_parse_fn, "%zu zero line(s) after the last clause are not counted as clauses.",
                       pending_zeros);
        }
    }
    position_.first = text.size();
    position_.second = 0;
    position_.done = true;
    if (state == header_state::headerless_wcnf && storage_->get_variable_count() == 0 &&
        storage_->get_clause_count() == 0) {
        storage_->set_variable_count(storage_->get_max_variable());
        storage_->set_clause_count(storage_->get_received_clauses_count());
    }
    const std::int64_t stop = zk::get_run_time_mks();
    bool counters_ok = storage_->check_counters(position_.error_desc);
    if (!counters_ok)
        ZK_CNF_LOG(level_type::warning, k_parse_fn, "DIMACS format parsing warning: %s", position_.error_desc);
    // A last clause without its closing 0 (a cut text) is not a clause.
    const std::vector<std::int32_t>& lits = storage_->get_input_lits();
    if (!lits.empty() && lits.back() != 0) {
        position_.error_desc = "Last clause is not closed by 0";
        ZK_CNF_LOG(level_type::warning, k_parse_fn, "DIMACS format parsing warning: %s (last value %d).",
                   position_.error_desc, lits.back());
        counters_ok = false;
    }
    const std::size_t length = text.size();
    clear_data();
    storage_->normalize_weights();
    ZK_CNF_LOG(level_type::notice, k_parse_fn,
               "Universal %s parser: parsed <%llu> clauses (data size = %zu). Parsing duration = %s",
               is_wcnf_ ? "WCNF" : "CNF", static_cast<unsigned long long>(storage_->get_received_clauses_count()),
               length, zk::duration_to_string(static_cast<std::uint64_t>(stop - start)));
    // A formula of only empty clauses (unsatisfiable) or of declared variables
    // without clauses (satisfiable) is input like any other.
    const bool has_input = storage_->get_received_clauses_count() > 0 || storage_->get_variable_count() > 0;
    return counters_ok && has_input;
}

bool cnf_parser::load_cnf_data() {
    if (cnf_path_.empty()) return false;
    if (cnf_text_.empty()) read_cnf_data_from_file();
    if (cnf_text_.empty()) {
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::load_cnf_data", "Unable to read (W)CNF data from file: <%s>",
                   cnf_path_);
        return false;
    }
    ZK_CNF_LOG(level_type::info, "zk::cnf_parser::load_cnf_data",
               "Reading DIMACS data from (W)CNF file: <%s>. File size = %zu bytes. Begin data:\n%s", cnf_path_,
               cnf_text_.size(), zk::byte_safe_text(std::string_view(cnf_text_).substr(0, 128)));
    return static_cast<bool>(create_cnf_storage());
}

std::shared_ptr<cnf_storage> cnf_parser::create_cnf_storage() {
    storage_.reset();
    try {
        storage_ = std::make_shared<cnf_storage>();
    } catch (const std::bad_alloc&) {
        storage_.reset();
    }
    if (!storage_) {
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::create_cnf_storage", "Unable to create CNF storage.");
        return nullptr;
    }
    std::string name;
    util::get_file_name(cnf_path_, name);
    util::remove_extension(name);
    if (!name.empty()) storage_->set_model_name(name);
    return storage_;
}

std::shared_ptr<wcnf_storage> cnf_parser::create_wcnf_storage() {
    if (!storage_) {
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::create_wcnf_storage", "Unable to create WCNF storage.");
        return nullptr;
    }
    auto w = std::make_shared<wcnf_storage>(*storage_);
    w->set_weight_digits(weight_digits_);
    storage_ = w;
    return w;
}

bool cnf_parser::check_input_data_format(input_data_format format, const std::string& algorithm_code) const {
    if (format != input_data_format::cnf && format != input_data_format::wcnf) return false;
    if (is_wcnf_) {
        if (format == input_data_format::wcnf) return true;
        ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::check_input_data_format",
                   "%s solver only solves CNF files! But input WCNF file: <%s>", algorithm_code, cnf_path_);
        return false;
    }
    if (format == input_data_format::cnf) return true;
    ZK_CNF_LOG(level_type::warning, "zk::cnf_parser::check_input_data_format",
               "WCNF storage will be created (it will fill from CNF storage) {vars=%llu; cls=%llu}.",
               static_cast<unsigned long long>(storage_ ? storage_->get_variable_count() : 0),
               static_cast<unsigned long long>(storage_ ? storage_->get_clause_count() : 0));
    return false;
}

bool cnf_parser::final_check() const {
    if (!storage_) {
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::final_check", "CNF storage is null when final check.");
        return false;
    }
    ZK_CNF_LOG(level_type::info, "zk::cnf_parser::final_check", "After reading, checking and cleaning %s storage: %s",
               is_wcnf_ ? "WCNF" : "CNF", std::string(storage_->to_string()));
    ZK_CNF_LOG(level_type::info, "zk::cnf_parser::final_check", "Number of bytes that were read from file <%s> = %zu",
               cnf_path_, position_.first);
    return true;
}

bool cnf_parser::load_slt_data() {
    if (solution_path_.empty()) return false;
    if (solution_text_.empty()) read_solution_from_file();
    if (solution_text_.empty()) {
        ZK_CNF_LOG(level_type::error, "zk::cnf_parser::load_slt_data",
                   "Unable to read Solution (witness) data from file: <%s>", solution_path_);
        return false;
    }
    ZK_CNF_LOG(level_type::info, "zk::cnf_parser::load_slt_data",
               "Reading Witness data from file: <%s>. File size = %zu bytes. Begin data:\n%s", solution_path_,
               solution_text_.size(), zk::byte_safe_text(std::string_view(solution_text_).substr(0, 64)));
    return true;
}

void cnf_parser::clear_data() {
    cnf_text_.clear();
    cnf_text_.shrink_to_fit();
    solution_text_.clear();
    solution_text_.shrink_to_fit();
    pcs_text_.clear();
    pcs_text_.shrink_to_fit();
}

}  // namespace zk
