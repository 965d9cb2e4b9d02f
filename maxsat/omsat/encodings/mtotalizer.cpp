/*
 * Bounds how many literals are true by counting in base m, which keeps each register short. encode
 * makes the root registers, and encodeTree works downwards: a node creates its two sides'
 * registers, ties them to its own through mergeNode, then descends. The bound is imposed at the
 * root alone, by update, which encode calls last. The modulus and the root registers stay in the
 * object, so update can tighten k again without a new tree.
 */
#include "maxsat/omsat/encodings/mtotalizer.h"

#include <algorithm>
#include <cmath>

namespace omsat {

void MTotalizer::reset() {
    hasEncoding = false;
    placeholder_ = lit_undef;
    modulo_ = -1;
    pending_.clear();
    upper_.clear();
    lower_.clear();
    current_bound_ = -1;
}

bool MTotalizer::encode(const lits_t& lits, std::int64_t k) {
    hasEncoding = false;
    upper_.clear();
    lower_.clear();
    const std::size_t n = lits.size();
    if (k == 0) {
        for (glcs::Lit l : lits) addClause(~l);
        return true;
    }
    hasEncoding = true;
    // k = 5 gives ceil(sqrt(6)) = 3, so 7 literals get 7 / 3 = 2 quotient and 2 remainder outputs
    // at the root. A later encode keeps the first modulus whatever its k, until reset.
    std::int64_t m = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(k + 1))));
    if (modulo_ == -1) modulo_ = static_cast<std::int32_t>(m);
    else m = modulo_;
    for (std::size_t i = 0; i < n / static_cast<std::size_t>(m); ++i) upper_.push_back(freshLiteral());
    for (std::int64_t i = 0; i < m - 1; ++i) lower_.push_back(freshLiteral());
    pending_ = lits;
    current_bound_ = k + 1;
    if (upper_.empty()) upper_.push_back(placeholder_);
    encodeTree(m, upper_, lower_, n);
    update(k);
    current_bound_ = k + 1;
    return true;
}

void MTotalizer::encodeTree(std::int64_t m, const lits_t& u, const lits_t& l, std::size_t b) {
    const std::size_t a = b / 2;
    const std::size_t c = b - a;
    const std::size_t um = static_cast<std::size_t>(m);
    lits_t au, al, bu, bl;
    // A side of one leaf uses the input literal itself as its remainder register, so it needs no
    // fresh variable and no descent. Each leaf leaves pending_ exactly once.
    auto side = [&](std::size_t size, lits_t& up, lits_t& low) {
        if (size == 1) {
            up.push_back(placeholder_);
            low.push_back(pending_.back());
            pending_.pop_back();
            return;
        }
        for (std::size_t i = 0; i < size / um; ++i) up.push_back(freshLiteral());
        for (std::size_t i = 0; i < std::min(size, um - 1); ++i) low.push_back(freshLiteral());
    };
    side(a, au, al);
    side(c, bu, bl);
    if (au.empty()) au.push_back(placeholder_);
    if (bu.empty()) bu.push_back(placeholder_);
    mergeNode(m, u, l, bu, bl, au, al);
    if (a > 1) encodeTree(m, au, al, a);
    if (c > 1) encodeTree(m, bu, bl, c);
}

// Pre: u and l are this node's registers, (bu, bl) and (au, al) its sides'.
// Post: clauses making the registers count at least what the sides count.
// A side's quotient position that holds the placeholder is no count at all,
// so its combinations are skipped.
void MTotalizer::mergeNode(std::int64_t m, const lits_t& u, const lits_t& l, const lits_t& bu, const lits_t& bl,
                           const lits_t& au, const lits_t& al) {
    const std::int64_t bound = current_bound_;
    glcs::Lit c = lit_undef;
    // A node with fewer than m leaves has no real quotient output. Its remainder sums stay below
    // m, so it needs no carry.
    const bool carry = real(u, 0);
    if (carry) c = freshLiteral();
    for (std::size_t i = 0; i <= bl.size(); ++i) {
        for (std::size_t j = 0; j <= al.size(); ++j) {
            if (i + j == 0) continue;
            const std::int64_t s = static_cast<std::int64_t>(i + j);
            // Skips something only when an earlier, larger k fixed the modulus: with m = 6 and k =
            // 3, bound is 4 and sums above 5 are dropped.
            if (!(s <= bound + 1 || bound + 1 >= m)) continue;
            if (s < m) {
                if (i > 0 && j > 0) addClause(~bl[i - 1], ~al[j - 1], l[s - 1], c);
                else if (j == 0) addClause(~bl[i - 1], l[i - 1], c);
                else addClause(~al[j - 1], l[j - 1], c);
            } else if (s > m) {
                // Past m the remainder wraps: with m = 3, 2 + 2 sets l[0]. The carry comes from
                // the pairs that sum to exactly m, because a side that counts 2 also counts 1.
                addClause(~bl[i - 1], ~al[j - 1], l[s - m - 1]);
            } else {
                addClause(~bl[i - 1], ~al[j - 1], c);
            }
        }
    }
    if (!carry) return;
    // Quotient sums above ceil(bound / m) are left out: k = 4 with m = 3 gives bound 5 and hmax 2.
    const std::int64_t hmax = (bound + m - 1) / m;
    lits_t clause;
    for (std::size_t i = 0; i <= bu.size(); ++i) {
        if (i > 0 && !real(bu, i - 1)) continue;
        for (std::size_t j = 0; j <= au.size(); ++j) {
            if (j > 0 && !real(au, j - 1)) continue;
            const std::size_t h = i + j;
            if (static_cast<std::int64_t>(h) > hmax) continue;
            if (h >= 1 && real(u, h - 1)) {
                clause.clear();
                if (i > 0) clause.push_back(~bu[i - 1]);
                if (j > 0) clause.push_back(~au[j - 1]);
                clause.push_back(u[h - 1]);
                if (clause.size() >= 2) addClause(clause);
            }
            clause.clear();
            clause.push_back(~c);
            if (i > 0) clause.push_back(~bu[i - 1]);
            if (j > 0) clause.push_back(~au[j - 1]);
            if (real(u, h)) clause.push_back(u[h]);
            if (clause.size() >= 2) addClause(clause);
        }
    }
}

void MTotalizer::update(std::int64_t k) {
    const std::int64_t m = modulo_;
    if (m <= 0) return;
    const std::int64_t uq = (k + 1) / m;
    for (std::size_t i = static_cast<std::size_t>(uq); i < upper_.size(); ++i)
        if (real(upper_, i)) addClause(~upper_[i]);
    // With m = 3, k = 4 gives uq = 1 and r = 1, so quotient 1 together with remainder 2 (a count
    // of 5) is forbidden. k = 5 gives uq = 2 and r = -1: quotient 2 alone already means 6, so its
    // output is negated.
    const std::int64_t r = k - m * uq;
    if (uq > 0) {
        const std::size_t q = static_cast<std::size_t>(uq - 1);
        if (!real(upper_, q)) return;  // the quotient cannot reach uq: the bound holds already
        if (r != -1) {
            for (std::size_t j = static_cast<std::size_t>(r); j < lower_.size(); ++j) addClause(~upper_[q], ~lower_[j]);
        } else {
            addClause(~upper_[q]);
        }
    } else {
        for (std::size_t j = static_cast<std::size_t>(r); j < lower_.size(); ++j) addClause(~lower_[j]);
    }
}

}  // namespace omsat
