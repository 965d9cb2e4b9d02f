/*
 * Builds constraints, sums their weights and renders them as text. The sums wrap on overflow
 * instead of failing, so sums_overflow has to be asked before their results are relied on. The
 * text methods share two helpers for terms and bounds, and the printers send the finished text to
 * the error or info log. SimplePBConstraint stores its sum, largest weight and class as given and
 * replaces the printed text when the class is DONTCARE.
 */
#include "pb/pb_constraint.h"

#include <cstdio>
#include <cstdlib>

#include "pb/pb_config.h"

namespace PBL {

// Orders by variable, highest first, ignoring the sign: x and -x compare as equal. Widening before
// the absolute value keeps literal -2^31 from overflowing.
bool WeightedLit::comp_variable_des_var(const WeightedLit& a, const WeightedLit& b) {
    return std::llabs(static_cast<long long>(a.lit)) > std::llabs(static_cast<long long>(b.lit));
}

void WeightedLit::to_string(std::string& out) const {
    char buf[28];
    std::snprintf(buf, sizeof buf, "%lld%s%d", static_cast<long long>(weight), weight < 0 ? " ~" : " ", lit);
    out += buf;
}

// With one bound, the side the comparator does not use keeps its default 0. BOTH puts the bound on
// both sides, which makes the constraint an equality.
PBConstraint::PBConstraint(std::vector<WeightedLit> lits, Comparator comp, std::int64_t bound)
    : weighted_literals(std::move(lits)), comparator(comp) {
    if (comp == LEQ) {
        leq = bound;
    } else if (comp == GEQ) {
        geq = bound;
    } else {
        leq = bound;
        geq = bound;
    }
}

PBConstraint::PBConstraint(std::vector<WeightedLit> lits, Comparator comp, std::int64_t leq_, std::int64_t geq_)
    : leq(leq_), geq(geq_), weighted_literals(std::move(lits)), comparator(comp) {}

// Largest value the sum can reach, with just the non-negative terms true: weights 3, -2, 5 give 8,
// and get_min_sum gives -2. The addition runs unsigned because signed overflow would be undefined
// behaviour.
std::int64_t PBConstraint::get_max_sum() const {
    std::int64_t s = 0;
    for (const auto& t : weighted_literals)
        if (t.weight >= 0) s = static_cast<std::int64_t>(static_cast<std::uint64_t>(s) + static_cast<std::uint64_t>(t.weight));
    return s;
}

std::int64_t PBConstraint::get_min_sum() const {
    std::int64_t s = 0;
    for (const auto& t : weighted_literals)
        if (t.weight < 0) s = static_cast<std::int64_t>(static_cast<std::uint64_t>(s) + static_cast<std::uint64_t>(t.weight));
    return s;
}

// Positive and negative weights are summed apart, so neither partial sum can shrink again and the
// first overflow is final. When both fit, any subset of the weights also sums within 64 bits.
bool PBConstraint::sums_overflow() const {
    std::int64_t pos = 0, neg = 0;
    for (const auto& t : weighted_literals) {
        if (t.weight >= 0) {
            if (__builtin_add_overflow(pos, t.weight, &pos)) return true;
        } else if (__builtin_add_overflow(neg, t.weight, &neg)) {
            return true;
        }
    }
    return false;
}

// The constructor takes no conditionals, so they are copied separately; without that the half
// would bind unconditionally. The unused bound becomes 0.
PBConstraint PBConstraint::get_leq_constraint() const {
    PBConstraint c(weighted_literals, LEQ, leq, 0);
    c.conditionals = conditionals;
    return c;
}

PBConstraint PBConstraint::get_geq_constraint() const {
    PBConstraint c(weighted_literals, GEQ, 0, geq);
    c.conditionals = conditionals;
    return c;
}

// The plus sign is written between terms whatever the next weight's sign is: weights 3 and -2 on
// literals 1 and -4 give "3 x1 +-2 -x4". The literal is widened before negation so that -2^31 can
// be printed.
static void append_terms_x(std::string& s, const std::vector<WeightedLit>& terms) {
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const auto& t = terms[i];
        s += std::to_string(t.weight);
        if (t.lit < 0)
            s += " -x" + std::to_string(-static_cast<std::int64_t>(t.lit));
        else
            s += " x" + std::to_string(t.lit);
        if (i + 1 < terms.size()) s += " +";
    }
}

static void append_comparator_part(std::string& s, Comparator c, std::int64_t leq, std::int64_t geq) {
    if (c == LEQ)
        s += " =< " + std::to_string(leq);
    else if (c == GEQ)
        s += " >= " + std::to_string(geq);
    else
        s += " >= " + std::to_string(geq) + " =< " + std::to_string(leq);
}

// Without terms the result is TRUE, before bounds or conditionals are looked at. Conditionals 1
// and 2 appear in front as "[1,2,] => ".
std::string PBConstraint::print_text() const {
    if (weighted_literals.empty()) return "TRUE";
    std::string s;
    if (!conditionals.empty()) {
        s += "[";
        for (auto c : conditionals) s += std::to_string(c) + ",";
        s += "] => ";
    }
    append_terms_x(s, weighted_literals);
    append_comparator_part(s, comparator, leq, geq);
    return s;
}

// Differs from print_text in leaving out the conditionals and ending in a space, so that more text
// can follow.
std::string PBConstraint::print_nonl_text() const {
    if (weighted_literals.empty()) return "TRUE ";
    std::string s;
    append_terms_x(s, weighted_literals);
    append_comparator_part(s, comparator, leq, geq);
    s += " ";
    return s;
}

// Rewrites sum <= leq as -sum >= -leq. Weights 3 and 2 on literals 1 and -2 with leq 4 give "-3 x1
// -2 ~x2 >= -4 ;". The minus is plain text put before each weight, so the form presumes weights of
// 0 or more.
std::string PBConstraint::print_geq_text() const {
    if (weighted_literals.empty()) return "TRUE";
    std::string s = "-";
    for (std::size_t i = 0; i < weighted_literals.size(); ++i) {
        const auto& t = weighted_literals[i];
        s += std::to_string(t.weight);
        if (t.lit < 0)
            s += " ~x" + std::to_string(-static_cast<std::int64_t>(t.lit));
        else
            s += " x" + std::to_string(t.lit);
        if (i + 1 < weighted_literals.size()) s += " -";
    }
    s += " >= ";
    // Negating INT64_MIN would overflow, so its magnitude 2^63 is written out as text.
    s += leq == INT64_MIN ? std::string("9223372036854775808") : std::to_string(-leq);
    s += " ;";
    return s;
}

void PBConstraint::print(bool to_error) const {
    const std::string s = print_text();
    to_error ? log_e(s) : log_i(s);
}

void PBConstraint::print_nonl(bool to_error) const {
    const std::string s = print_nonl_text();
    to_error ? log_e(s) : log_i(s);
}

// The negated form reads leq alone, so the other comparators go through print, which is virtual
// and therefore honours an override.
void PBConstraint::print_geq(bool to_error) const {
    if (comparator != LEQ) {
        print(false);
        return;
    }
    const std::string s = print_geq_text();
    to_error ? log_e(s) : log_i(s);
}

void PBConstraint::to_string(std::string& out) const {
    char buf[64];
    for (const auto& t : weighted_literals) {
        std::snprintf(buf, sizeof buf, "[%d, %lld]  ", t.lit, static_cast<long long>(t.weight));
        out += buf;
    }
}

// Compact form with literals shown signed and a weight of 1 left out: weights 1 and -2 on literals
// 1 and -3, BOTH with geq 0 and leq 4, append "0 <= +x1-2x-3 <= 4". Existing content of out is
// kept.
void PBConstraint::to_string2(std::string& out) const {
    char buf[121];
    if (comparator == BOTH) {
        std::snprintf(buf, sizeof buf, "%lld <= ", static_cast<long long>(geq));
        out += buf;
    }
    for (const auto& t : weighted_literals) {
        if (t.weight > 0) out += "+";
        if (t.weight != 1) {
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(t.weight));
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "x%d", t.lit);
        out += buf;
    }
    if (comparator == GEQ) {
        std::snprintf(buf, sizeof buf, " >= %lld", static_cast<long long>(geq));
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, " <= %lld", static_cast<long long>(leq));
        out += buf;
    }
}

}  // namespace PBL

// max_sum_ and max_weight_ are stored unchecked and must match lits. The get_max_sum of this class
// returns the stored value, while a call through a PBConstraint reference adds up the weights,
// since that method is not virtual.
SimplePBConstraint::SimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, PBTYPE type_,
                                       std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t bound)
    : PBConstraint(std::move(lits), comp, bound), type(type_), max_sum(max_sum_), max_weight(max_weight_) {}

SimplePBConstraint::SimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, PBTYPE type_,
                                       std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t leq_,
                                       std::int64_t geq_)
    : PBConstraint(std::move(lits), comp, leq_, geq_), type(type_), max_sum(max_sum_), max_weight(max_weight_) {}

// The qualified base call is needed: an unqualified print would dispatch back here and recurse
// without end.
void SimplePBConstraint::print(bool to_error) const {
    if (type != DONTCARE) {
        PBConstraint::print(to_error);
        return;
    }
    to_error ? PBL::log_e("DONTCARE") : PBL::log_i("DONTCARE");
}

void SimplePBConstraint::print_nonl(bool to_error) const {
    if (type != DONTCARE) {
        PBConstraint::print_nonl(to_error);
        return;
    }
    to_error ? PBL::log_e("DONTCARE ") : PBL::log_i("DONTCARE ");
}

// Hides the base method rather than overriding it, so a call through a PBConstraint reference
// omits the DONTCARE line.
void SimplePBConstraint::to_string(std::string& out) const {
    if (type == DONTCARE) out += "DONTCARE\n";
    PBConstraint::to_string(out);
}
