// Weighted CNF input: the universal DIMACS reader or the solver's own reader
// into the algorithm's clause storage, and the storage into the formula.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/text/byte_text.h"
#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/weight_double.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "sat/glcs/string_buffer.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
constexpr double two64 = 18446744073709551616.0;
constexpr double two63 = 9223372036854775808.0;
constexpr int kEnd = 0xFF;

// Rounds half away from zero; 2^64 and more give 2^63 (the hard marker), negatives 0.
std::uint64_t round_weight(double w) {
    if (!(w > 0.0)) return 0;
    if (w >= two64) return 1ull << 63;
    if (w >= 4503599627370496.0) return static_cast<std::uint64_t>(w);  // 2^52 and above: already integral
    const double r = std::floor(w + 0.5);
    if (r >= two64) return 1ull << 63;
    return static_cast<std::uint64_t>(r);
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]digits[.digits][(e|E)[+-]digits]: the decimal forms a top may take.
bool is_signed_decimal(const std::string& t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == first) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t exp = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        if (i == exp) return false;
    }
    return i == t.size();
}
}  // namespace

std::uint64_t parseWeight(glcs::StringBuffer& in, bool& error) {
    error = false;
    if (*in == 'h') {
        in.advance();
        return 1;
    }
    while (!in.at_end() && ((*in >= 9 && *in <= 13) || *in == ' ')) {
        if (*in == '\n' || *in == '\r') break;  // a weight does not run over a line end
        in.advance();
    }
    int c = *in;
    if (c < '0' || c > '9') {
        ZK_LOG(level_type::error, kCat, "omsat::parseWeight",
               "Parse error (weight): {1..9} Unexpected char: %s. Line: %d; file pos: %zd", zk::byte_text(c),
               static_cast<int>(in.line_number()), in.position());
        error = true;
        return 0;
    }
    std::uint64_t v = 0;
    while ((c = *in) >= '0' && c <= '9') {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) {
            ZK_LOG(level_type::error, kCat, "omsat::parseWeight",
                   "Parse error (weight): the weight does not fit 64 bits. Line: %d", static_cast<int>(in.line_number()));
            error = true;
            return 0;
        }
        v = v * 10 + d;
        in.advance();
    }
    return v;
}

// Pre: at the first literal of a clause. Post: lits holds the literals up to
// the closing 0, which is consumed; false (logged with the line) for a
// non-numeric literal or a clause that the text ends before its 0.
bool msat_algorithm_impl::read_clause(glcs::StringBuffer& in, std::vector<int>& lits, const char* kind) {
    lits.clear();
    for (;;) {
        in.skipWhitespace();
        if (in.at_end() || *in == kEnd) {
            ZK_LOG(level_type::error, kCat, "omsat::msat_algorithm_impl::read_clause",
                   "Parse error (MaxSAT): %s clause without terminating 0 at the end of the text. Line: %d", kind,
                   static_cast<int>(in.line_number()));
            return false;
        }
        const int lit = in.parseInt();
        if (in.failed()) {
            ZK_LOG(level_type::error, kCat, "omsat::msat_algorithm_impl::read_clause",
                   "Parse error (MaxSAT): invalid literal in %s clause. Line: %d", kind,
                   static_cast<int>(in.line_number()));
            return false;
        }
        if (lit == 0) return true;
        lits.push_back(lit);
    }
}

bool msat_algorithm_impl::parseMaxSAT_old() {
    constexpr const char* fn = "omsat::msat_algorithm_impl::parseMaxSAT_old";
    zk::stopwatch watch;
    watch.start();
    if (!cnf_parser_) return false;
    zk::cnf_parser_guard guard(cnf_parser_);
    zk::parse_position& pos = cnf_parser_->get_position();
    pos.reset();
    pos.line_number = 1;
    if (!cnf_parser_->load_cnf_data()) return false;
    cnf_parser_->set_weight_digits(param_int(pid::weight_scale_level));
    std::shared_ptr<zk::wcnf_storage> w = cnf_parser_->create_wcnf_storage();
    if (!w) return false;
    w->set_weight_limit(two64);
    double top = two64;
    bool top_is_whole = false;  // an integral top, kept as written in whole_top
    std::uint64_t whole_top = 0;
    bool plain = false;
    bool header_seen = false;
    glcs::StringBuffer in(cnf_parser_.get());
    std::vector<int> lits;
    auto add_hard = [&](const std::vector<int>& c) {
        if (c.empty()) return;
        w->add_clause(c);
    };
    // A hard line ("h", or a weight at or above the top) without literals is
    // kept as an empty clause, as the universal reader keeps it: left out, the
    // formula it makes unsatisfiable was answered with an optimum.
    auto add_hard_line = [&](const std::vector<int>& c) {
        if (c.empty()) w->add_int(0);
        else w->add_clause(c);
    };
    for (;;) {
        in.skipWhitespace();
        if (in.at_end() || *in == kEnd) break;
        const int c = *in;
        if (c == 'c') {
            in.skipLine();
            continue;
        }
        if (c == 'p') {
            const char* cnf = "p cnf";
            std::size_t i = 0;
            while (cnf[i] != 0 && *in == cnf[i]) {
                in.advance();
                ++i;
            }
            bool weighted = false;
            if (cnf[i] != 0) {
                const char* wcnf = "wcnf";
                for (std::size_t j = 0; wcnf[j] != 0; ++j) {
                    if (*in != wcnf[j] || i != 2) {
                        ZK_LOG(level_type::error, kCat, fn, "Parse error (MaxSAT)! {p cnf} Unexpected char: <%s>",
                               zk::byte_text(*in));
                        ZK_LOG(level_type::warning, kCat, fn, "%s", "s UNKNOWN");
                        return false;
                    }
                    in.advance();
                }
                weighted = true;
            }
            if (header_seen) {
                ZK_LOG(level_type::error, kCat, fn, "Parse error (MaxSAT): a second header. Line: %d",
                       static_cast<int>(in.line_number()));
                return false;
            }
            header_seen = true;
            const int vars = in.parseInt();
            const int clauses = in.failed() ? 0 : in.parseInt();
            if (in.failed() || vars < 0 || clauses < 0) {
                ZK_LOG(level_type::error, kCat, fn, "Parse error (MaxSAT): invalid header counts. Line: %d",
                       static_cast<int>(in.line_number()));
                return false;
            }
            w->set_variable_count(static_cast<std::uint64_t>(vars));
            w->set_clause_count(static_cast<std::uint64_t>(clauses));
            if (!weighted) {
                plain = true;
            } else {
                while (!in.at_end() && is_blank(*in)) in.advance();
                if (*in >= '0' && *in <= '9') {
                    bool err = false;
                    const std::uint64_t t = parseWeight(in, err);
                    if (err) return false;
                    double value = static_cast<double>(t);
                    whole_top = t;
                    top_is_whole = true;
                    // A fractional top or one in exponent form is read as the universal reader
                    // reads it, from the whole token; anything else in the token is an error
                    // ("1e3" was read as 1, which made every weighted line hard).
                    std::string text = std::to_string(t);
                    bool bad = false;
                    if (!in.at_end() && *in == '.') {  // a fractional top weight
                        top_is_whole = false;
                        text += '.';
                        in.advance();
                        while (!in.at_end() && *in >= '0' && *in <= '9') {
                            text += static_cast<char>(*in);
                            in.advance();
                        }
                    }
                    if (!in.at_end() && (*in == 'e' || *in == 'E')) {
                        top_is_whole = false;
                        text += 'e';
                        in.advance();
                        if (!in.at_end() && (*in == '-' || *in == '+')) {
                            text += static_cast<char>(*in);
                            in.advance();
                        }
                        bad = in.at_end() || *in < '0' || *in > '9';
                        while (!in.at_end() && *in >= '0' && *in <= '9') {
                            text += static_cast<char>(*in);
                            in.advance();
                        }
                    }
                    if (!in.at_end() && !is_blank(*in) && *in != '\n' && *in != '\r') bad = true;
                    if (!top_is_whole && !bad) value = std::strtod(text.c_str(), nullptr);
                    if (bad || !std::isfinite(value)) {
                        ZK_LOG(level_type::error, kCat, fn, "Parse error (MaxSAT): invalid top weight. Line: %d",
                               static_cast<int>(in.line_number()));
                        return false;
                    }
                    // The storage's limit lies above every soft weight: the least double not below
                    // an integral top (2^53 + 1 would become 2^53 and make the soft weight 2^53 hard).
                    if (top_is_whole) value = zk::least_double_not_below(whole_top);
                    // A top that is not positive is no top, as for the universal reader
                    // (taken as it stands, it made every weighted clause hard).
                    if (value > 0.0) {
                        top = value;
                        w->set_weight_limit(value);
                    } else {
                        top_is_whole = false;
                        ZK_LOG(level_type::warning, kCat, fn,
                               "DIMACS format MaxSAT parsing warning: the top weight <%s> of header <p wcnf> is not a "
                               "positive number: every positive weight is soft. Line: %d",
                               text, static_cast<int>(in.line_number()));
                    }
                } else if (!in.at_end() && *in != '\n' && *in != '\r') {
                    // A top that does not start with a digit: a signed number is no top (as for
                    // the universal reader, with its warning); anything else ("nan", "inf", a
                    // word) is an error. Skipped, it left every weighted line soft without a word.
                    std::string token;
                    while (!in.at_end() && !is_blank(*in) && *in != '\n' && *in != '\r') {
                        token += static_cast<char>(*in);
                        in.advance();
                    }
                    // As for the universal reader, a whole number has no '+' ("+5.0" is a top, "+5" is not).
                    const bool whole_with_plus =
                        token[0] == '+' && token.find_first_of(".eE") == std::string::npos;
                    if (!is_signed_decimal(token) || whole_with_plus) {
                        ZK_LOG(level_type::error, kCat, fn,
                               "Parse error (MaxSAT): invalid top weight <%s>. Line: %d", zk::byte_safe_text(token),
                               static_cast<int>(in.line_number()));
                        return false;
                    }
                    const double value = std::strtod(token.c_str(), nullptr);
                    if (!std::isfinite(value)) {
                        ZK_LOG(level_type::error, kCat, fn, "Parse error (MaxSAT): invalid top weight. Line: %d",
                               static_cast<int>(in.line_number()));
                        return false;
                    }
                    if (value > 0.0) {
                        top = value;
                        w->set_weight_limit(value);
                    } else {
                        ZK_LOG(level_type::warning, kCat, fn,
                               "DIMACS format MaxSAT parsing warning: the top weight <%s> of header <p wcnf> is not a "
                               "positive number: every positive weight is soft. Line: %d",
                               token, static_cast<int>(in.line_number()));
                    }
                }
            }
            in.skipLine();
            continue;
        }
        if (c == 'h') {
            in.advance();
            if (!read_clause(in, lits, "hard")) return false;
            add_hard_line(lits);
            continue;
        }
        if (plain) {
            // A plain CNF file gives hard clauses only.
            if (!read_clause(in, lits, "hard")) return false;
            add_hard(lits);
            continue;
        }
        bool err = false;
        const std::uint64_t weight = parseWeight(in, err);
        if (err) return false;
        if (!in.at_end() && (*in == '.' || *in == ',' || *in == 'e' || *in == 'E')) {
            // Weights here are whole: "0.5" read as the weight 0 left its line out with a
            // warning only (and "2.5" failed on the literal ".5").
            ZK_LOG(level_type::error, kCat, fn,
                   "Parse error (weight): a fractional weight; this reader takes whole weights only (the "
                   "universal reader, msat.univ_wcnf_parser_use, takes decimal ones). Line: %d",
                   static_cast<int>(in.line_number()));
            return false;
        }
        // Compared with an integral top as written: beyond 2^53 their doubles may be equal.
        const bool soft = top_is_whole ? weight < whole_top : static_cast<double>(weight) < top;
        if (soft && weight >= (1ull << 63)) {
            // The storage marks hard clauses with 2^63: such a weight cannot stay soft.
            ZK_LOG(level_type::error, kCat, fn, "Parse error (weight): weight %s is beyond 2^63 - 1. Line: %d",
                   std::to_string(weight), static_cast<int>(in.line_number()));
            return false;
        }
        if (soft && zk::weight_as_stored(weight) != weight) {
            // The storage keeps soft weights as doubles: it would be stored rounded.
            ZK_LOG(level_type::error, kCat, fn,
                   "Parse error (weight): weight %s is not exact as a double, the storage's weight type (it would "
                   "become %s). Line: %d",
                   std::to_string(weight), std::to_string(zk::weight_as_stored(weight)),
                   static_cast<int>(in.line_number()));
            return false;
        }
        if (weight == 0) {
            ZK_LOG(level_type::warning, kCat, "omsat::msat_algorithm_impl::read_clause",
                   "Warning when reading value of weight (%s) <= 0. Line: %d; file pos: %zd",
                   zk::weight_to_string(weight), static_cast<int>(in.line_number()),
                   static_cast<std::size_t>(cnf_parser_->get_position().first));
            in.skipLine();  // the whole line is left out
            continue;
        }
        if (!read_clause(in, lits, "soft")) return false;
        if (soft) w->add_soft_clause(lits, static_cast<double>(weight));
        else add_hard_line(lits);
    }
    if (w->get_variable_count() == 0 && w->get_clause_count() == 0) {
        w->set_variable_count(w->get_max_variable());
        w->set_clause_count(w->get_received_clauses_count());
    }
    watch.stop();
    std::string message;
    const bool counts_ok = w->check_counters(message);
    if (!counts_ok) ZK_LOG(level_type::warning, kCat, fn, "DIMACS format MaxSAT parsing warning: %s", message);
    ZK_LOG(level_type::notice, kCat, fn, "MaxSAT %s parser: parsed <%zd> clauses (data size = %zd). Parsing duration = %s",
           "WCNF", static_cast<std::size_t>(w->get_received_clauses_count()), cnf_parser_->get_cnf_data().size(),
           zk::duration_to_string(static_cast<std::uint64_t>(watch.stop_time - watch.start_time)));
    return counts_ok;
}

bool msat_algorithm_impl::parse_input() {
    constexpr const char* fn = "omsat::msat_algorithm_impl::parse_input";
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = parsing] --------------------------------------------");
    zk::stopwatch watch;
    watch.start();
    const bool universal = param_bool(pid::univ_wcnf_parser_use);
    const int digits = param_int(pid::weight_scale_level);
    bool ok = false;
    if (universal) {
        cnf_parser_->set_weight_digits(digits);
        if (auto st = cnf_parser_->get_cnf_storage()) st->set_weight_digits(digits);
        ok = cnf_parser_->parse_cnf_data();
    } else {
        ok = parseMaxSAT_old();
    }
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "File reading and parsing time = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(lap)));
    if (ok) return cnf_parser_->final_check();
    ZK_LOG(level_type::error, kCat, fn, "Parsing WCNF storage failed. File: <%s>", cnf_parser_->get_cnf_file_name());
    return false;
}

bool msat_algorithm_impl::fill_maxsat_formula(MaxSATFormula& f) {
    constexpr const char* fn = "omsat::msat_algorithm_impl::fill_maxsat_formula";
    std::shared_ptr<zk::cnf_storage> storage = cnf_parser_ ? cnf_parser_->get_cnf_storage() : nullptr;
    if (!storage) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Input CNF storage is invalid (fill).");
        return false;
    }
    std::shared_ptr<zk::wcnf_storage> w = std::dynamic_pointer_cast<zk::wcnf_storage>(storage);
    // A plain CNF handed to MaxSAT: its clauses are hard.
    const bool plain = !w || storage->get_format() == zk::input_data_format::cnf;
    if (plain) {
        cnf_parser_->check_input_data_format(zk::input_data_format::wcnf, code_);
        w = cnf_parser_->create_wcnf_storage();
        if (!w) {
            ZK_LOG(level_type::error, kCat, fn, "%s", "Unable to create WCNF storage (fill).");
            return false;
        }
    }
    ZK_LOG(level_type::info, kCat, fn, " Maxsat formula : After reading input WCNF storage: %s", w->to_string());

    // The header may announce unused variables, but no more than the input can justify.
    const std::vector<std::int32_t>& stream = w->get_input_lits();
    std::uint64_t input_lits = stream.size();
    for (const zk::soft_clause& s : w->get_soft_clauses()) input_lits += s.lits.size();
    std::uint64_t nvars = w->get_variable_count();
    if (nvars > w->get_max_variable() + input_lits || nvars > (1ull << 30)) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Header variable count (%zd) is beyond what the input holds; %zd variables are searched, the "
               "model gives the others false.",
               static_cast<std::size_t>(nvars), static_cast<std::size_t>(w->get_max_variable()));
        nvars = w->get_max_variable();
    }
    if (w->get_max_variable() > (1ull << 30)) {
        ZK_LOG(level_type::error, kCat, fn, "Variable index (%zd) is beyond the supported range.",
               static_cast<std::size_t>(w->get_max_variable()));
        return false;
    }
    f.updateVarCount(static_cast<std::int64_t>(std::max<std::uint64_t>(nvars, w->get_max_variable())));
    declared_vars_ = std::max<std::uint64_t>(w->get_variable_count(), w->get_max_variable());

    std::uint64_t soft_added = 0;
    // Costs are answered as signed 64-bit numbers: every soft weight counts,
    // also one the formula's own sum leaves out as equal to its hard weight.
    constexpr std::uint64_t cost_max = static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t soft_total = 0;
    bool overflow = false;
    std::uint64_t max_added = 0;
    auto add_soft = [&](std::uint64_t weight, const lits_t& lits) {
        max_added = std::max(max_added, weight);
        if (weight > cost_max - soft_total) overflow = true;
        else soft_total += weight;
        f.updateSumWeights(weight);
        f.addSoftClause(weight, lits);
        ++soft_added;
    };

    std::uint64_t hard_added = 0;
    lits_t clause;
    empty_hard_clause_ = false;
    empty_soft_weight_ = 0;
    for (std::int32_t d : stream) {
        if (d != 0) {
            clause.push_back(dimacs_to_lit(d));
            continue;
        }
        if (clause.empty()) {
            // A hard clause without literals cannot be satisfied: so is the formula.
            ZK_LOG(level_type::warning, kCat, fn, "%s", "Input WCNF storage contents two zeros in hard clause!");
            empty_hard_clause_ = true;
            ++hard_added;
            continue;
        }
        f.addHardClause(clause);
        ++hard_added;
        clause.clear();
    }
    if (hard_added != w->get_hard_clauses_count()) {
        ZK_LOG(level_type::warning, kCat, fn, "WCNF: added hard clauses(%d) != hard clauses count(%d)",
               static_cast<int>(hard_added), static_cast<int>(w->get_hard_clauses_count()));
    }
    // Fractional weights of a storage handed over from Python are scaled as
    // the file reader scales those it reads (the storage itself stays as the
    // caller built it), so that both routes solve, and report the optimum
    // in, the same units.
    double scale = 1.0;
    int exact_exponent = 0;   // scaled exactly by 10^exact_exponent in whole numbers (storage)
    bool exact_wide = false;
    if (!plain && w == cnf_storage_ && w->has_non_integral_weights()) {
        const zk::wcnf_storage::scaling chosen = w->choose_weight_scale(param_int(pid::weight_scale_level));
        scale = chosen.factor == 0.0 ? 1.0 : chosen.factor;
        exact_wide = chosen.exact && chosen.wide;
        exact_exponent = chosen.exponent;
        if (!chosen.exact)
            ZK_LOG(level_type::warning, kCat, fn,
                   "Fractional soft weights have no exact integer scaling: scaled by %g and rounded, a weight "
                   "changes by up to %.3g of its value, so the optimum is that of the rounded weights.",
                   scale, chosen.worst_change);
        else if (scale != 1.0)
            ZK_LOG(level_type::info, kCat, fn, " Maxsat formula : fractional soft weights are scaled by %g.", scale);
    }
    const double unscaled_limit = w->get_weight_limit();
    double limit = unscaled_limit;
    if (scale != 1.0 && limit < zk::hard_weight) limit *= scale;
    // A soft weight is the storage's weight times the scale, and 1 when that
    // is below 1: a positive weight never rounds to 0 (0.002 beside 10^15,
    // where the scale stays 1, cost nothing and was left out of the search),
    // also when the scale is 1. Scaled weights beyond 2^50, which the double
    // products may miss, are taken as whole numbers: from the storage's
    // exact list after the reader scaled it, or scaled here from the
    // storage's own weights.
    const std::vector<zk::soft_clause>& softs = w->get_soft_clauses();
    const std::vector<std::uint64_t>& read_exact = w->get_exact_weights();
    const bool use_read_exact = !read_exact.empty() && read_exact.size() == softs.size();
    auto whole_weight = [&](std::size_t i) -> std::uint64_t {
        if (use_read_exact) return read_exact[i];
        if (exact_wide) return zk::wcnf_storage::exact_scaled_weight(softs[i].weight, exact_exponent);
        return round_weight(zk::wcnf_storage::scaled_weight(softs[i].weight, scale));
    };
    const double max_weight = w->get_max_weight();
    std::uint64_t max_whole = 0;
    if (use_read_exact || exact_wide) {
        for (std::size_t i = 0; i < softs.size(); ++i) max_whole = std::max(max_whole, whole_weight(i));
    } else if (max_weight > 0.0) {
        max_whole = round_weight(zk::wcnf_storage::scaled_weight(max_weight, scale));
    }
    f.setMaximumWeight(max_whole);
    f.hard_weight = round_weight(limit - 1.0);
    if (exact_wide && unscaled_limit < zk::hard_weight) {
        // The limit in the same whole numbers (its double product may round
        // below a soft weight that its unscaled value lies above).
        const std::uint64_t top = zk::wcnf_storage::exact_scaled_weight(unscaled_limit, exact_exponent);
        f.hard_weight = top != 0 ? top - 1 : std::max(f.hard_weight, max_whole + 1);
    } else if (use_read_exact) {
        // The reader kept only weights below its top as soft clauses; the
        // double product of the top may round to one of them.
        f.hard_weight = std::max(f.hard_weight, max_whole + 1);
    } else if (limit < zk::hard_weight && limit != std::floor(limit)) {
        // A top with a fraction, T, is the whole top ceil(T) to the whole
        // weights below it: the hard weight is ceil(T) - 1, as T - 1 is for a
        // whole T. T - 1 rounded fell below them: at the top 2.25 the soft
        // weight 2 lay above the hard weight 1, which the weight levels then
        // could not take (CBLIN's linear search looked for a resolution below
        // 2 for ever).
        f.hard_weight = round_weight(std::ceil(limit) - 1.0);
    }
    f.problem_type = f.maximum_weight != 1 ? WEIGHTED : UNWEIGHTED;

    const bool prefatory = param_bool(pid::prefatory_use);
    for (std::size_t i = 0; i < softs.size(); ++i) {
        const zk::soft_clause& s = softs[i];
        if (s.weight == 0.0) continue;
        clause.clear();
        for (std::int32_t d : s.lits) clause.push_back(dimacs_to_lit(d));
        // The storage's own weight and limit are compared: their products
        // with the scale may round to one value (0.123456789 and the next
        // double above it, both times 10^10), and a weight below 1 counts 1,
        // which may lie above the limit (0.3 below the limit 0.98 was hard).
        const bool below = use_read_exact || s.weight < unscaled_limit;
        const bool soft = below || f.maximum_weight == 1;
        if (clause.empty()) {
            // Every model falsifies a soft clause without literals: its weight
            // is a constant of every cost (and as a hard clause, no model).
            if (!soft) {
                empty_hard_clause_ = true;
                continue;
            }
            const std::uint64_t add = whole_weight(i);
            if (add > cost_max - soft_total) overflow = true;
            else soft_total += add;
            empty_soft_weight_ += add;
            continue;
        }
        if (soft) add_soft(whole_weight(i), clause);
        else f.addHardClause(clause);
    }
    if (empty_soft_weight_ != 0)
        ZK_LOG(level_type::info, kCat, fn,
               " Maxsat formula : soft clauses without literals cost %s in every model.",
               zk::weight_to_string(empty_soft_weight_));
    // A soft weight rounded up past the hard weight (a scaled 2.6 below a
    // scaled top 2.7 is 3): the hard weight is at least the largest soft
    // weight kept.
    if (!plain && soft_added != 0 && f.hard_weight < max_added) f.hard_weight = max_added;
    // Soft clauses of the storage at or above its weight limit went to the
    // hard clauses: the largest weight is that of the soft clauses kept.
    if (!plain && soft_added != 0 && max_added < f.maximum_weight) {
        f.maximum_weight = max_added;
        f.problem_type = f.maximum_weight != 1 ? WEIGHTED : UNWEIGHTED;
    }
    // Without a soft clause to search over (only hard clauses, or soft ones
    // without literals, whose weight is a constant) nothing is weighted: the
    // unweighted-only searches take such a formula as well.
    if (soft_added == 0) f.problem_type = UNWEIGHTED;
    if (overflow) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "The sum of the soft clause weights does not fit the signed 64-bit cost.");
        return false;
    }
    if (prefatory && w->get_prefatory_size() != 0) {
        f.setPrefatoryValues(w->get_prefatory_values());
        std::size_t positive = 0;
        for (int v : f.prefatory_values)
            if (v > 0) ++positive;
        ZK_LOG(level_type::info, kCat, fn,
               " Maxsat formula : Number of prefatory values = %zd (positive = %zd; negative = %zd)",
               f.prefatory_values.size(), positive, f.prefatory_values.size() - positive);
    }
    ZK_LOG(level_type::info, kCat, fn, " Maxsat formula : {%s}, added soft clauses = %d", f.summaryText(),
           static_cast<int>(soft_added));
    if (w->is_cleaning_clauses()) w->clear_clauses();
    // A formula without any clause is searched as well: every assignment is
    // optimal at cost 0 (the adapter has checked that the header counts none).
    return true;
}

}  // namespace omsat
