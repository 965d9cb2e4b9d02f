#include "cnf/cnf_storage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "cnf/cnf_log.h"
#include "cnf/cnf_support.h"
#include "framework/util/misc_utils.h"
#include "framework/text/ring_format.h"

namespace zk {

using logs::level_type;

cnf_storage::cnf_storage()
    : cleaning_clauses_(cnf_support::param_clean_clauses()),
      show_var_mapping_(cnf_support::param_show_var_mapping()) {}

cnf_storage::~cnf_storage() = default;

void cnf_storage::init_from(const cnf_storage& source) {
    variable_count_ = source.variable_count_;
    clause_count_ = source.clause_count_;
    max_variable_ = source.max_variable_;
    received_clauses_ = source.received_clauses_;
    format_ = source.format_;
    cleaning_clauses_ = source.cleaning_clauses_;
    show_var_mapping_ = source.show_var_mapping_;
    model_name_ = source.model_name_;
    input_lits_ = source.input_lits_;
    prefatory_values_ = source.prefatory_values_;
}

std::uint64_t cnf_storage::get_received_clauses_count() const { return received_clauses_; }

void cnf_storage::reset_data() {
    variable_count_ = clause_count_ = max_variable_ = received_clauses_ = 0;
    clear_clauses();
    prefatory_values_.clear();
}

void cnf_storage::clear_clauses() {
    input_lits_.clear();
    input_lits_.shrink_to_fit();
}

bool cnf_storage::is_empty() const {
    return variable_count_ == 0 || clause_count_ == 0 || max_variable_ == 0 || get_received_clauses_count() == 0 ||
           input_lits_.empty();
}

const char* cnf_storage::to_string() const {
    return ring_format("<%s>{vars=%llu; cls=%llu; max_var=%llu; receiv_cls=%llu; input_lits=%zu; prefatory=%zu}",
                       model_name_, static_cast<unsigned long long>(variable_count_),
                       static_cast<unsigned long long>(clause_count_), static_cast<unsigned long long>(max_variable_),
                       static_cast<unsigned long long>(get_received_clauses_count()), input_lits_.size(),
                       prefatory_values_.size())
        .c_str();
}

void cnf_storage::set_weight_digits(std::int32_t) {}

bool cnf_storage::normalize_weights() { return true; }

std::size_t cnf_storage::save_soft_clauses(const std::shared_ptr<fs::i_file>&) const { return 0; }

void cnf_storage::add_clause(const std::vector<std::int32_t>& lits) {
    if (lits.empty()) return;
    reserve_input_lits(lits.size() + 1);
    for (std::int32_t v : lits) add_int(v);
    add_int(0);
}

void cnf_storage::add_clauses(const std::vector<std::vector<std::int32_t>>& clauses) {
    std::size_t total = 0;
    for (const auto& c : clauses)
        if (!c.empty()) total += c.size() + 1;
    reserve_input_lits(total);
    for (const auto& c : clauses) add_clause(c);
}

bool cnf_storage::merge(const std::shared_ptr<cnf_storage>& other) {
    if (!other) return false;
    // The length is taken first and the stream read by index, so a storage
    // merged with itself is well defined (its stream doubles) without a copy.
    const std::size_t count = other->input_lits_.size();
    reserve_input_lits(count);
    for (std::size_t i = 0; i < count; ++i) add_int(other->input_lits_[i]);
    return true;
}

void cnf_storage::check_cleaning_clauses() {
    if (cleaning_clauses_) clear_clauses();
}

bool cnf_storage::insert_prefatory_value(std::int32_t value) { return prefatory_values_.insert(value).second; }

bool cnf_storage::add_prefatory_values(const std::vector<std::int32_t>& values) {
    if (values.empty()) return false;
    bool all = true;
    for (std::int32_t v : values)
        if (!insert_prefatory_value(v)) all = false;
    return all;
}

std::vector<std::int32_t> cnf_storage::get_prefatory_values() const {
    return std::vector<std::int32_t>(prefatory_values_.begin(), prefatory_values_.end());
}

bool cnf_storage::check_counters(std::string& message) const {
    if (variable_count_ < max_variable_) {
        message = ring_format("wrong number of variables: vars from header(%llu) != received variable count(%llu).",
                              static_cast<unsigned long long>(variable_count_),
                              static_cast<unsigned long long>(max_variable_))
                      .c_str();
        return false;
    }
    std::uint64_t received = get_received_clauses_count();
    if (clause_count_ != received) {
        message = ring_format("wrong number of clauses: clauses from header(%llu) != received clause count(%llu).",
                              static_cast<unsigned long long>(clause_count_),
                              static_cast<unsigned long long>(received))
                      .c_str();
        return false;
    }
    if (variable_count_ > max_variable_) {
        ZK_CNF_LOG(level_type::warning, "zk::cnf_storage::check_counters",
                   "vars from header(%llu) > received variable count(%llu): unused variables are accepted.",
                   static_cast<unsigned long long>(variable_count_), static_cast<unsigned long long>(max_variable_));
    }
    return true;
}

// ---------------------------------------------------------------- weighted

wcnf_storage::wcnf_storage() {
    format_ = input_data_format::wcnf;
    model_name_ = "wcnf";
}

wcnf_storage::wcnf_storage(const cnf_storage& source) {
    init_from(source);
    cleaning_clauses_ = cnf_support::param_clean_clauses();
    show_var_mapping_ = cnf_support::param_show_var_mapping();
    format_ = input_data_format::wcnf;
}

wcnf_storage::~wcnf_storage() = default;

std::uint64_t wcnf_storage::get_received_clauses_count() const { return received_clauses_ + soft_clauses_.size(); }

void wcnf_storage::reset_data() {
    cnf_storage::reset_data();
    min_weight_ = max_weight;
    weight_limit_ = max_weight;
    max_weight_ = 0.0;
    weight_digits_ = 6;
    non_integral_weights_ = false;
    soft_clauses_.clear();
    exact_weights_.clear();
}

void wcnf_storage::clear_clauses() {
    cnf_storage::clear_clauses();
    soft_clauses_.clear();
    soft_clauses_.shrink_to_fit();
    exact_weights_.clear();
}

bool wcnf_storage::is_empty() const { return cnf_storage::is_empty() && soft_clauses_.empty(); }

const char* wcnf_storage::to_string() const {
    const std::string base = cnf_storage::to_string();
    return ring_format("%s,{soft_cls=%zu; min_w=%s; max_w=%s; w_limit=%s}", base, soft_clauses_.size(),
                       zk::weight_to_string(min_weight_).c_str(), zk::weight_to_string(max_weight_).c_str(),
                       zk::weight_to_string(weight_limit_).c_str())
        .c_str();
}

bool wcnf_storage::add_soft_clause(const soft_clause& clause) { return add_soft_clause(clause.lits, clause.weight); }

bool wcnf_storage::add_soft_clause(const std::vector<std::int32_t>& lits, double weight) {
    // A soft clause without literals is kept: every model falsifies it, so
    // it costs its weight whatever the answer.
    if (weight == 0.0) return false;
    if (!(weight > 0.0) || !std::isfinite(weight)) {
        ZK_CNF_LOG(level_type::warning, "zk::wcnf_storage::add_soft_clause",
                   "Soft clause refused: weight(%f) must be a finite positive number.", weight);
        return false;
    }
    for (std::int32_t v : lits) {
        if (v == 0) {
            ZK_CNF_LOG(level_type::warning, "zk::wcnf_storage::add_soft_clause",
                       "Soft clause refused: literal 0 among its %zu literals.", lits.size());
            return false;
        }
    }
    soft_clauses_.emplace_back(lits, weight);
    for (std::int32_t v : lits) raise_max_variable(v);
    if (weight < min_weight_) min_weight_ = weight;
    if (weight > max_weight_) max_weight_ = weight;
    if (weight - std::trunc(weight) != 0.0) non_integral_weights_ = true;
    return true;
}

std::size_t wcnf_storage::add_soft_clauses(const std::vector<std::vector<std::int32_t>>& clauses,
                                           const std::vector<double>& weights) {
    const std::size_t n = std::min(clauses.size(), weights.size());
    if (soft_clauses_.size() + n > soft_clauses_.capacity())
        soft_clauses_.reserve(std::max(soft_clauses_.size() + n, 2 * soft_clauses_.capacity()));
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < n; ++i) accepted += add_soft_clause(clauses[i], weights[i]) ? 1 : 0;
    return accepted;
}

bool wcnf_storage::merge(const std::shared_ptr<wcnf_storage>& other) {
    if (!other) return false;
    cnf_storage::merge(other);
    // By index over the count taken first: a storage merged with itself reads
    // only the clauses it had, and a growing list invalidates no reference.
    const std::size_t count = other->soft_clauses_.size();
    if (soft_clauses_.size() + count > soft_clauses_.capacity())
        soft_clauses_.reserve(std::max(soft_clauses_.size() + count, 2 * soft_clauses_.capacity()));
    for (std::size_t i = 0; i < count; ++i) {
        const soft_clause& c = other->soft_clauses_[i];
        add_soft_clause(c.lits, c.weight);
    }
    return true;
}

namespace {
// weight = m * 10^-p for an integer m not divisible by 10 (m = 0 for 0),
// read from the shortest decimal text that reads back as the weight (so
// 0.0015 gives 15 and 4, 2.5 gives 25 and 1, 1200 gives 12 and -2 and 1/3
// gives 3333333333333333 and 16). Answers p; m is at most 17 digits.
int decimal_parts(double weight, std::uint64_t& m) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, weight);
    std::string text(buf, r.ptr);
    int exponent = 0;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string::npos) {
        exponent = std::stoi(text.substr(e + 1));
        text.resize(e);
    }
    std::string digits;
    int places = 0;
    bool after_point = false;
    for (char c : text) {
        if (c == '.') after_point = true;
        else if (c >= '0' && c <= '9') {
            digits += c;
            if (after_point) ++places;
        }
    }
    int p = places - exponent;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        --p;
    }
    m = 0;
    for (char c : digits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
    return p;
}

int decimal_exponent(double weight) {
    std::uint64_t m = 0;
    return decimal_parts(weight, m);
}

constexpr double max_scaled_weight = 1125899906842624.0;  // 2^50
constexpr double max_scaled_sum = 4611686018427387904.0;  // 2^62
// The largest power of ten a double holds: weights near the subnormals asked
// for 10^309 and more, an infinite factor that made every weight infinite
// (hard) and a satisfiable formula UNSAT.
constexpr int max_decimal_exponent = std::numeric_limits<double>::max_exponent10;
}  // namespace

double wcnf_storage::weight_scale(std::int32_t digits) const {
    if (!non_integral_weights_) return 1.0;
    const double a = min_weight_, b = max_weight_;
    if (a <= 0 || b <= 0 || a > b) return 0.0;
    // Equal weights (a == b; left alone they were rounded, 0.001 to 0): the
    // smallest power of ten that makes the weight an integer, so that 0.001
    // everywhere reads as 1 everywhere, an unweighted formula. A weight with
    // no short decimal form takes the factor of the range below.
    if (a == b) {
        const int p = decimal_exponent(a);
        const double g = std::pow(10.0, p);
        if (a * g <= max_scaled_weight) return g;
    }
    const int lmin = static_cast<int>(std::ceil(std::log10(a)));
    const int lmax = static_cast<int>(std::ceil(std::log10(b)));
    const int f = digits;
    int d;
    if (lmax <= 0) {
        d = -lmax + f;
    } else if (f > lmax) {
        d = f - lmax;
    } else if (lmin > 0 && f >= lmax - lmin) {
        d = -lmin;
    } else if (lmax >= 15) {
        d = f - lmax;
    } else {
        return 1.0;
    }
    return std::pow(10.0, std::min(d, max_decimal_exponent));
}


wcnf_storage::scaling wcnf_storage::choose_weight_scale(std::int32_t digits) const {
    scaling out;
    out.factor = weight_scale(digits);
    if (!non_integral_weights_ || out.factor == 0.0) return out;
    const int d0 = static_cast<int>(std::lround(std::log10(out.factor)));
    out.exponent = d0;
    int needed = d0;
    double sum = 0.0;
    for (const soft_clause& c : soft_clauses_) {
        needed = std::max(needed, decimal_exponent(c.weight));
        sum += c.weight;
    }
    if (needed == d0) return out;  // the factor of the weight range is exact
    // The smallest power of ten that makes every weight whole, when their
    // whole numbers sum to at most 2^62. They are counted exactly: beyond
    // 2^50 a double product may be off (10^15 + 0.5 beside 0.25 needs 10^17
    // and was rounded at 10^-1, its optimum lost).
    if (needed <= max_decimal_exponent) {
        constexpr unsigned __int128 sum_limit = static_cast<unsigned __int128>(1) << 62;
        unsigned __int128 total = 0;
        std::uint64_t largest = 0;
        bool whole = true;
        for (const soft_clause& c : soft_clauses_) {
            const std::uint64_t v = exact_scaled_weight(c.weight, needed);
            total += v;
            largest = std::max(largest, v);
            if (v == 0 || total > sum_limit) {
                whole = false;
                break;
            }
        }
        if (whole) {
            out.factor = std::pow(10.0, needed);
            out.exponent = needed;
            out.wide = static_cast<double>(largest) > max_scaled_weight;
            return out;
        }
    }
    // The finest power of ten whose scaled weights stay within the bounds.
    // (2^50 over a weight near the subnormals is beyond the doubles: the room is infinite)
    const double room = std::floor(std::log10(std::min(max_scaled_weight / max_weight_, max_scaled_sum / sum)));
    const int finest = room >= max_decimal_exponent ? max_decimal_exponent : static_cast<int>(room);
    out.exact = false;
    if (finest > d0) {
        out.factor = std::pow(10.0, finest);
        out.exponent = finest;
    }
    for (const soft_clause& c : soft_clauses_) {
        const double w = c.weight * out.factor;
        const double r = w < 1.0 ? 1.0 : std::floor(w + 0.5);
        out.worst_change = std::max(out.worst_change, std::fabs(r - w) / w);
    }
    return out;
}

std::uint64_t wcnf_storage::exact_scaled_weight(double weight, int exponent) {
    if (!(weight > 0.0) || !std::isfinite(weight)) return 0;
    constexpr unsigned __int128 limit = std::numeric_limits<std::uint64_t>::max();
    unsigned __int128 v = 0;
    int places = 0;
    if (weight == std::trunc(weight)) {
        // a whole weight by its value (beyond 2^53 its shortest text is not it)
        if (weight >= max_weight) return 0;
        v = static_cast<std::uint64_t>(weight);
    } else {
        std::uint64_t m = 0;
        places = decimal_parts(weight, m);
        v = m;
    }
    for (int e = exponent - places; e > 0; --e) {
        v *= 10;
        if (v > limit) return 0;
    }
    for (int e = exponent - places; e < 0; ++e) {
        if (v % 10 != 0) return 0;
        v /= 10;
    }
    return static_cast<std::uint64_t>(v);
}

double wcnf_storage::scaled_weight(double weight, double scale) {
    const double w = scale * weight;
    return w < 1.0 ? 1.0 : w;
}

bool wcnf_storage::normalize_weights() {
    const scaling s = choose_weight_scale(weight_digits_);
    const double g = s.factor;
    if (g == 0.0) return false;
    if (!s.exact)
        ZK_CNF_LOG(level_type::warning, "zk::wcnf_storage::normalize_weights",
                   "Fractional soft weights have no exact integer scaling: scaled by %g and rounded, a weight "
                   "changes by up to %.3g of its value, so the optimum is that of the rounded weights.",
                   g, s.worst_change);
    exact_weights_.clear();
    if (g == 1.0) return true;
    // A weight just below the limit may scale to the limit's own product
    // (0.123456789 and the next double above it, both times 10^10, are
    // 1234567890): the scaled limit stays above every weight it was above,
    // or the soft clause would be read as hard.
    const double limit = weight_limit_;
    double below = 0.0;
    for (const soft_clause& c : soft_clauses_)
        if (c.weight < limit) below = std::max(below, c.weight);
    min_weight_ *= g;
    max_weight_ *= g;
    if (weight_limit_ < hard_weight) {
        weight_limit_ *= g;
        const double scaled_below = s.wide ? static_cast<double>(exact_scaled_weight(below, s.exponent))
                                           : scaled_weight(below, g);
        if (below > 0.0 && scaled_below >= weight_limit_)
            weight_limit_ = std::nextafter(scaled_below, std::numeric_limits<double>::infinity());
    }
    if (s.wide) {
        // The whole numbers are kept beside their doubles, which round those above 2^53.
        exact_weights_.reserve(soft_clauses_.size());
        for (soft_clause& c : soft_clauses_) {
            exact_weights_.push_back(exact_scaled_weight(c.weight, s.exponent));
            c.weight = static_cast<double>(exact_weights_.back());
        }
        return true;
    }
    for (soft_clause& c : soft_clauses_) c.weight = scaled_weight(c.weight, g);
    return true;
}

}  // namespace zk
