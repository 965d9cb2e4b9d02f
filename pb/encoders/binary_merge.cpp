/*
 * Encodes a weighted at-most constraint as binary addition over unary counts. encode runs
 * encode_core once on the whole constraint, or once per term with that term taken out, the bound
 * lowered by its weight and the negated literal as guard. encode_core works from the lowest weight
 * bit to the highest, because the carries of one bit are inputs of the next. Implications run from
 * inputs to outputs only, which is enough to catch a count that reaches its limit.
 */
#include "pb/encoders/binary_merge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "pb/encoders/sorting.h"

std::int64_t BinaryMerge::estimate_clauses(const SimplePBConstraint& c) {
    // Only the upper bound is encoded here, so a two-sided constraint gets -1 instead of a count.
    if (c.comparator == PBL::BOTH) return -1;
    const double n = static_cast<double>(c.weighted_literals.size());
    // With 10 terms, leq = 20 and max_weight = 6, L is 5 and B is 3, giving 3 * 10 * 25 = 750.
    const double L = std::ceil(std::log2(static_cast<double>(c.leq)));
    const double B = std::ceil(std::log2(static_cast<double>(c.max_weight)));
    return static_cast<std::int64_t>(B * n * L * L);
}

// An extra of 0 means no guard literal; any other value joins the clause, so the clause binds only
// while extra is false.
void BinaryMerge::add_conditional_clause(ClauseDatabase& db, const std::vector<std::int32_t>& conds,
                                         std::initializer_list<std::int32_t> lits, std::int32_t extra) {
    ConditionalScope scope(db, conds);
    std::vector<std::int32_t> clause(lits.size() + (extra != 0 ? 1 : 0));
    std::size_t i = 0;
    if (extra != 0) clause[i++] = extra;
    for (auto l : lits) clause[i++] = l;
    db.add_clause(clause);
}

// o[k] must be true once k + 1 inputs are: a[1] and b[0] mean two plus one true inputs and force
// o[2]. An empty side passes the other side's literals through, with no new variables or clauses.
void BinaryMerge::totalizer_merge(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
                                  std::vector<std::int32_t>& o, ClauseDatabase& db, AuxVarManager& aux_vars) {
    o.clear();
    if (a.empty()) {
        o = b;
        return;
    }
    if (b.empty()) {
        o = a;
        return;
    }
    for (std::size_t i = 0; i < a.size() + b.size(); ++i) o.push_back(aux_vars.get_variable());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) db.add_clause({-a[i], -b[j], o[i + j + 1]});
    for (std::size_t j = 0; j < b.size(); ++j) db.add_clause({-b[j], o[j]});
    for (std::size_t i = 0; i < a.size(); ++i) db.add_clause({-a[i], o[i]});
}

void BinaryMerge::totalizer_sort(const std::vector<std::int32_t>& in, std::vector<std::int32_t>& out,
                                 ClauseDatabase& db, AuxVarManager& aux_vars) {
    out.clear();
    if (in.empty()) return;
    if (in.size() == 1) {
        out.push_back(in[0]);
        return;
    }
    // These variables are drawn but never used: the merge below draws its own outputs.
    for (std::size_t i = 0; i < in.size(); ++i) out.push_back(aux_vars.get_variable());
    const std::size_t half = in.size() / 2;
    std::vector<std::int32_t> left(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(half));
    std::vector<std::int32_t> right(in.begin() + static_cast<std::ptrdiff_t>(half), in.end());
    std::vector<std::int32_t> a, b;
    totalizer_sort(left, a, db, aux_vars);
    totalizer_sort(right, b, db, aux_vars);
    totalizer_merge(a, b, out, db, aux_vars);
}

// The clauses that forbid something carry e and the conditionals. The sorter and merge clauses go
// without them, since they only push truth into fresh outputs and exclude no assignment of the
// terms by themselves.
void BinaryMerge::encode_core(const Core& c, ClauseDatabase& db, AuxVarManager& aux_vars, std::int32_t e) {
    using namespace PBL::Sorting;
    const bool watchdog = config->use_watch_dog_encoding_in_binary_merger;
    // The highest bit of the largest weight and the smallest multiple of P not below a,
    // in integers: through doubles both are off once the numbers pass 2^53. The weights
    // sum to at most 2^63 - 1 and none exceeds k, so a and P are below 2^63 and J below
    // 2^64: unsigned. The bucket sizes J >> i are capped at the largest int64 (a size
    // beyond every bucket asks for no cut).
    const std::uint64_t a = static_cast<std::uint64_t>(c.k) + 1;
    const auto p = static_cast<std::int64_t>(std::bit_width(static_cast<std::uint64_t>(c.largest))) - 1;
    const std::uint64_t P = std::uint64_t{1} << p;
    const std::uint64_t J = (a / P + (a % P != 0 ? 1 : 0)) * P;
    // Adding the constant T turns "sum reaches a" into "sum + T reaches J". For k = 4 and largest
    // = 3, a = 5, P = 2, J = 6 and T = 1, so the limits are 6 at bit 0 and 3 at bit 1.
    const std::uint64_t T = J - a;
    const std::int32_t t = aux_vars.get_variable();
    true_var = t;
    db.add_clause({t});
    std::vector<std::vector<std::int32_t>> buckets(static_cast<std::size_t>(p + 1));
    for (std::int64_t i = 0; i <= p; ++i) {
        auto& bucket = buckets[static_cast<std::size_t>(i)];
        if ((T >> i) & 1) bucket.push_back(t);
        for (const auto& term : *c.terms) {
            if (((term.weight >> i) & 1) == 0) continue;
            // In a reduced constraint a remaining weight can exceed the lowered bound by itself.
            // Such a literal is forbidden outright under the guard and stays out of the buckets,
            // which keeps them smaller.
            if (e == 0 || static_cast<std::uint64_t>(term.weight) < a)
                bucket.push_back(term.lit);
            else
                add_conditional_clause(db, *c.conditionals, {-term.lit}, e);
        }
    }
    std::vector<std::int32_t> s, r, carry;
    for (std::int64_t i = 0; i <= p; ++i) {
        const auto& bucket = buckets[static_cast<std::size_t>(i)];
        // J is a positive multiple of P, so m is at least 1 for every i up to p and the index m -
        // 1 below cannot be negative.
        const std::int64_t m = static_cast<std::int64_t>(std::min<std::uint64_t>(J >> i, INT64_MAX));
        if (watchdog)
            totalizer_sort(bucket, s, db, aux_vars);
        else
            sort(m, bucket, db, aux_vars, s, INPUT_TO_OUTPUT);
        if (static_cast<std::int64_t>(bucket.size()) >= m)
            add_conditional_clause(db, *c.conditionals, {-s[static_cast<std::size_t>(m - 1)]}, e);
        if (i == 0 || carry.empty()) {
            r = s;
        } else if (s.empty()) {
            // No limit clause is needed here: the limit one bit below is exactly 2m, and its
            // clause already forbids r[2m - 1], the literal that became carry[m - 1].
            r = carry;
        } else {
            if (watchdog)
                totalizer_merge(s, carry, r, db, aux_vars);
            else
                merge(m, s, carry, db, aux_vars, r, INPUT_TO_OUTPUT);
            const auto rs = static_cast<std::int64_t>(r.size());
            // totalizer_merge returns all its outputs, so with the watchdog r may be longer than
            // m; the limit literal is still at m - 1.
            if (rs == m || (watchdog && rs >= m))
                add_conditional_clause(db, *c.conditionals, {-r[static_cast<std::size_t>(m - 1)]}, e);
        }
        carry.clear();
        // Two units of this bit make one of the next, so only the outputs for counts 2, 4, 6 and
        // so on move up. Five true inputs set r[1] and r[3], hence two carries.
        for (std::size_t j = 1; j < r.size(); j += 2) carry.push_back(r[j]);
    }
}

void BinaryMerge::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode with binary merge encoding");
    if (!config->use_gac_binary_merge) {
        encode_core({&c.weighted_literals, c.leq, c.max_weight, &c.conditionals}, db, aux_vars, 0);
        return;
    }
    const bool no_single = config->binary_merge_no_support_for_single_bits;
    std::vector<PBL::WeightedLit> terms = c.weighted_literals;
    bool skipped = false;
    // Each round removes term b by moving the last term into its place, and must undo that before
    // the next round so that every index meets its own term once.
    for (std::size_t b = 0; b < terms.size(); ++b) {
        const std::int64_t w = terms[b].weight;
        // True for powers of two. These terms get no reduced encoding of their own; the full
        // encoding after the loop covers them.
        if (no_single && (w & (w - 1)) == 0) {
            skipped = true;
            continue;
        }
        const PBL::WeightedLit taken = terms[b];
        terms[b] = terms.back();
        terms.pop_back();
        std::int64_t largest = c.max_weight;
        if (w == c.max_weight) {
            // The maximum may have left with this term. If no term remains, largest stays 0 and
            // encode_core is not called, which matters because it derives its top bit from
            // largest.
            largest = 0;
            for (const auto& t : terms) largest = std::max(largest, t.weight);
        }
        const Core reduced{&terms, c.leq - w, largest, &c.conditionals};
        const std::int32_t x = taken.lit;
        const bool can_core = !terms.empty() && largest > 0;
        if (w == c.max_weight) {
            if (c.leq - w > 0) {
                if (can_core) encode_core(reduced, db, aux_vars, -x);
            } else {
                // The taken term uses up the whole bound, so when x is true every other literal
                // has to be false.
                for (const auto& y : terms) add_conditional_clause(db, c.conditionals, {-x, -y.lit}, 0);
            }
        } else {
            if (c.leq - w < 1)
                for (const auto& y : terms) add_conditional_clause(db, c.conditionals, {-x, -y.lit}, 0);
            if (can_core) encode_core(reduced, db, aux_vars, -x);
        }
        // Puts the moved term back at the end and the taken one at b. If b was the last index,
        // nothing was moved and a push is enough.
        if (b < terms.size()) {
            terms.push_back(terms[b]);
            terms[b] = taken;
        } else {
            terms.push_back(taken);
        }
    }
    if (no_single && skipped) encode_core({&c.weighted_literals, c.leq, c.max_weight, &c.conditionals}, db, aux_vars, 0);
}
