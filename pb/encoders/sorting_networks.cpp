/*
 * Encodes a weighted constraint by counting its sum in a mixed-radix base, one sorting network per
 * digit, and comparing the digits with the bounds. build_formula fixes the base first, since both
 * the digit networks and digits_of read base_; the networks then run from the least significant
 * digit upwards, passing carries along. The base search works in member buffers and remembers its
 * last answer, so estimating and then encoding the same weights searches once. The clause database
 * sees nothing but the finished formula.
 */
#include "pb/encoders/sorting_networks.h"

#include <limits>

SortingNetworks::SortingNetworks(std::shared_ptr<PBConfigClass> cfg)
    : Encoder(std::move(cfg)), primes{2, 3, 5, 7, 11, 13, 17} {}

// The fixed estimate of the encoder, unless the network is too large to be built at all;
// then -1, so that a choice by estimate moves on to the next candidate.
std::int64_t SortingNetworks::estimate_clauses(const SimplePBConstraint& c) {
    if (network_size(c) > PBL::encoding_size_limit(*config)) return -1;
    return config->max_clauses_per_constraint - 1;
}

namespace {
// Only the upper end is clamped; the sizes passed in are sums of non-negative terms.
std::int64_t saturated(__int128 v) {
    return v > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                        : static_cast<std::int64_t>(v);
}
// Clauses of an odd-even merge sorter over m inputs: P log2(P)^2 / 4 comparators for the
// padded size P, two gates of three clauses each.
__int128 sorter_clauses(__int128 m) {
    // Zero or one input needs no comparator. Five inputs are padded to p = 8 with lg = 3, giving 8
    // * 9 / 4 = 18 comparators and 108 clauses.
    if (m <= 1) return 0;
    __int128 p = 1;
    int lg = 0;
    while (p < m) {
        p *= 2;
        ++lg;
    }
    return p * lg * lg / 4 * 6;
}
}  // namespace

std::int64_t SortingNetworks::network_size(const SimplePBConstraint& c) {
    std::vector<std::int64_t> weights;
    for (const auto& t : c.weighted_literals) weights.push_back(t.weight);
    const std::vector<std::int32_t> base = choose_base(weights);
    __int128 total = 0, carries = 0;
    for (std::int32_t p : base) {
        // Mirrors build_digit_networks without building anything: a digit's sorter receives the
        // remainders plus the carries from below, and the weights shrink to their quotients for
        // the next digit.
        __int128 inputs = carries;
        for (auto& w : weights) {
            inputs += w % p;
            w /= p;
        }
        total += sorter_clauses(inputs) + 2 * inputs;
        carries = inputs / p;
    }
    __int128 inputs = carries;
    for (auto w : weights) inputs += w;
    total += sorter_clauses(inputs) + 2 * inputs;
    return saturated(total);
}

// weights is level_weights_[depth]; the quotients for the next level go to level_weights_[depth + 1].
void SortingNetworks::optimize_base(std::size_t depth, std::int64_t carry, std::int64_t cost,
                                    std::vector<std::int32_t>& base) {
    // Extending a base never lowers its cost, so this branch cannot improve on the best. It also
    // ends the recursion: once no weights are left, the call below records cost itself as the
    // best, and deeper calls stop here.
    if (cost >= best_cost_) return;
    const std::vector<std::int64_t>& weights = level_weights_[depth];
    // The extra 1 makes calls with no weights left count as work too. Once the limit is passed,
    // all pending calls return as well, because the total never drops during a search.
    search_work_ += static_cast<std::int64_t>(weights.size()) + 1;
    if (search_work_ > kMaxBaseSearchWork) return;
    ++search_calls_;
    std::int64_t sum = 0;
    bool overflow = false;
    for (auto w : weights)
        if (__builtin_add_overflow(sum, w, &sum)) {
            overflow = true;
            break;
        }
    // Stopping at this base means repeating each literal by its remaining quotient. For weights 3
    // and 5 the empty base costs 8, {2} costs 2 + 3 = 5 and {3} costs 2 + 2 = 4, so {3} is kept.
    if (!overflow && cost + static_cast<__int128>(sum) < best_cost_) {
        best_base_ = base;
        best_cost_ = cost + sum;
    }
    // Resizing may move the inner vectors and leave the weights reference dangling, so the code
    // below indexes level_weights_ afresh.
    if (level_weights_.size() < depth + 2) level_weights_.resize(depth + 2);
    for (auto p : primes) {
        // Taken anew for each prime, since the recursive call may have resized level_weights_.
        std::vector<std::int64_t>& next = level_weights_[depth + 1];
        next.clear();
        std::int64_t rest = carry;
        for (auto w : level_weights_[depth]) {
            if (w / p > 0) next.push_back(w / p);
            rest += w % p;
        }
        base.push_back(p);
        optimize_base(depth + 1, rest / p, cost + rest, base);
        base.pop_back();
    }
}

std::vector<std::int32_t> SortingNetworks::choose_base(const std::vector<std::int64_t>& weights) {
    // The comparison depends on order. An empty list is searched again, because an empty
    // last_weights_ also means that no search has run.
    if (!last_weights_.empty() && weights == last_weights_) return best_base_;
    best_cost_ = std::numeric_limits<std::int32_t>::max();
    best_base_.clear();
    search_calls_ = 0;
    search_work_ = 0;
    if (level_weights_.empty()) level_weights_.resize(1);
    level_weights_[0] = weights;
    std::vector<std::int32_t> current;
    optimize_base(0, 0, 0, current);
    last_weights_ = weights;
    return best_base_;
}

// The OR goes first, so lists are sorted with true values in front.
void SortingNetworks::compare_exchange(Nodes& list, std::size_t i) {
    Formula hi = formula_or(list[i], list[i + 1]);
    Formula lo = formula_and(list[i], list[i + 1]);
    list[i] = hi;
    list[i + 1] = lo;
}

// Needs len to be a power of two, at least 2, and both halves of the range already sorted.
void SortingNetworks::odd_even_merge(Nodes& list, std::size_t from, std::size_t len) {
    if (len == 2) {
        compare_exchange(list, from);
        return;
    }
    Nodes copy;
    copy.reserve(len);
    // Even positions go first, then odd ones. Each group is again two sorted runs, as the
    // recursive calls require.
    for (std::size_t i = 0; i < len; i += 2) copy.push_back(list[from + i]);
    for (std::size_t i = 1; i < len; i += 2) copy.push_back(list[from + i]);
    odd_even_merge(copy, 0, len / 2);
    odd_even_merge(copy, len / 2, len / 2);
    Nodes merged(len);
    for (std::size_t k = 0; k < len / 2; ++k) {
        merged[2 * k] = copy[k];
        merged[2 * k + 1] = copy[len / 2 + k];
    }
    // After interleaving, only neighbours 1-2, 3-4 and so on can be out of order. Merging 1,0 with
    // 1,0 gives 1,0,1,0 here, and the exchange at 1 turns it into 1,1,0,0.
    for (std::size_t i = 1; i + 2 < len; i += 2) compare_exchange(merged, i);
    for (std::size_t i = 0; i < len; ++i) list[from + i] = merged[i];
}

SortingNetworks::Nodes SortingNetworks::sort_network(Nodes inputs) {
    const std::size_t n = inputs.size();
    std::size_t P = 1;
    while (P < n) P *= 2;
    while (inputs.size() < P) inputs.push_back(formula_false());
    for (std::size_t c = 2; c <= P; c *= 2)
        for (std::size_t e = 0; e + c <= P; e += c) odd_even_merge(inputs, e, c);
    // The false padding sorts to the end, so cutting back to n loses no input.
    inputs.resize(n);
    return inputs;
}

void SortingNetworks::build_digit_networks(Nodes lits, std::vector<std::int64_t> weights, const Nodes& carries,
                                           std::size_t pos, std::vector<Nodes>& outs) {
    // The top digit has no radix: what is left of the weights is counted in unary, each literal
    // repeated by its weight and each carry once.
    if (pos == base_.size()) {
        for (const auto& c : carries) {
            lits.push_back(c);
            weights.push_back(1);
        }
        Nodes inputs;
        for (std::size_t i = 0; i < lits.size(); ++i)
            for (std::int64_t r = 0; r < weights[i]; ++r) inputs.push_back(lits[i]);
        outs.push_back(sort_network(std::move(inputs)));
        return;
    }
    const std::int64_t p = base_[pos];
    Nodes next_lits, inputs;
    std::vector<std::int64_t> next_weights;
    for (std::size_t i = 0; i < lits.size(); ++i) {
        const std::int64_t q = weights[i] / p, m = weights[i] % p;
        if (q > 0) {
            next_lits.push_back(lits[i]);
            next_weights.push_back(q);
        }
        for (std::int64_t r = 0; r < m; ++r) inputs.push_back(lits[i]);
    }
    for (const auto& c : carries) inputs.push_back(c);
    const Nodes s = sort_network(std::move(inputs));
    Nodes new_carries;
    // s[idx] means at least idx + 1 inputs are true, so every p-th output stands for one full
    // group of p and becomes one carry.
    for (std::size_t idx = static_cast<std::size_t>(p) - 1; idx < s.size(); idx += static_cast<std::size_t>(p))
        new_carries.push_back(s[idx]);
    Nodes digit(static_cast<std::size_t>(p - 1));
    // digit[j] means the count modulo p is at least j + 1. A group contributes only while its last
    // output is false, that is, while it is not full. With p = 3, five inputs and four true, s is
    // 1,1,1,1,0: the first group is full, s[3] sets digit[0], and digit[1] stays false.
    for (std::size_t j = 0; j + 1 < static_cast<std::size_t>(p); ++j) {
        Formula d = formula_false();
        for (std::size_t o = 0; j + o < s.size(); o += static_cast<std::size_t>(p)) {
            Formula term;
            // The last group may be incomplete; it can never fill up, so nothing has to be
            // negated.
            if (o + static_cast<std::size_t>(p) - 1 < s.size()) {
                Formula neg = formula_not(s[o + static_cast<std::size_t>(p) - 1]);
                term = formula_and(s[o + j], neg);
            } else {
                term = formula_and(s[o + j], formula_true());
            }
            d = formula_or(d, term);
        }
        digit[j] = d;
    }
    outs.push_back(std::move(digit));
    build_digit_networks(std::move(next_lits), std::move(next_weights), new_carries, pos + 1, outs);
}

// Least significant digit first, with the unreduced rest on top, to match the order of outs. Base
// {3} turns 7 into 1, 2.
std::vector<std::int64_t> SortingNetworks::digits_of(std::int64_t v) const {
    std::vector<std::int64_t> d;
    for (auto b : base_) {
        d.push_back(v % b);
        v /= b;
    }
    d.push_back(v);
    return d;
}

Formula SortingNetworks::at_least(const std::vector<Nodes>& outs, const std::vector<std::int64_t>& digits,
                                  std::size_t top) {
    // `top` is the number of digits still to compare; digit top-1 is the most significant of them.
    if (top == 0) return formula_true();
    const std::size_t t = top - 1;
    const auto a = static_cast<std::uint64_t>(digits[t]);
    const Nodes& O = outs[t];
    // O[a] says the digit exceeds a and O[a - 1] that it is at least a. An index past the end is a
    // count the network cannot reach, hence false.
    const Formula gt = a < O.size() ? O[a] : formula_false();
    const Formula ge = a == 0 ? formula_true() : (a - 1 < O.size() ? O[a - 1] : formula_false());
    if (t == 0) return ge;
    // On equal digits the lower ones decide: either this digit is greater, or it is at least equal
    // and the rest is large enough.
    Formula below = at_least(outs, digits, t);
    Formula both = formula_and(ge, below);
    return formula_or(gt, both);
}

Formula SortingNetworks::build_formula(const SimplePBConstraint& c) {
    Nodes lits;
    std::vector<std::int64_t> weights;
    for (const auto& t : c.weighted_literals) {
        lits.push_back(formula_literal(t.lit));
        weights.push_back(t.weight);
    }
    base_ = choose_base(weights);
    std::vector<Nodes> outs;
    build_digit_networks(lits, weights, {}, 0, outs);
    // sum <= leq is expressed as not (sum >= leq + 1).
    const Formula upper = formula_not(at_least(outs, digits_of(c.leq + 1), base_.size() + 1));
    const Formula lower =
        c.comparator == PBL::BOTH ? at_least(outs, digits_of(c.geq), base_.size() + 1) : formula_true();
    return formula_and(lower, upper);
}

void SortingNetworks::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode with sorting networks");
    ConditionalScope scope(db, c.conditionals);
    const Formula f = build_formula(c);
    db.add_formula(f, aux_vars);
}
