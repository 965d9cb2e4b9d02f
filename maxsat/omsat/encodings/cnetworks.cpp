/*
 * Bounds how many literals may be true by sorting the true ones towards the front of outputs_ and
 * then forbidding output k. encode pads the inputs to whole blocks of p, cardNetwork sorts the
 * blocks and merges them, and update later tightens the bound by negating further outputs. The
 * clauses run from inputs to outputs only, so a false output limits the inputs, while a true one
 * proves nothing about them.
 */
#include "maxsat/omsat/encodings/cnetworks.h"

#include <cmath>

namespace omsat {

namespace {
void split_even_odd(const lits_t& a, lits_t& even, lits_t& odd) {
    for (std::size_t i = 0; i < a.size(); ++i) (i % 2 == 0 ? even : odd).push_back(a[i]);
}
}  // namespace

void CNetworks::reset() {
    hasEncoding = false;
    current_bound_ = -1;
    outputs_.clear();
}

bool CNetworks::encode(const lits_t& lits, std::int64_t k) {
    current_bound_ = k;
    outputs_.clear();
    lits_t inputs = lits;
    // A zero bound needs no network: unit clauses do the whole job, outputs_ stays empty and
    // hasEncoding keeps its value.
    if (k == 0) {
        for (glcs::Lit l : lits) addClause(~l);
        return true;
    }
    if (inputs.empty()) return true;
    // For k = 5, log2 rounds down to 2 and p is 8; ten inputs then need m = 2 blocks, so six
    // padding literals are added and forced false, and outputs 5 to 7 are negated. A power of two
    // moves up to the next one (k = 4 gives 8), so output k exists.
    const std::size_t p = static_cast<std::size_t>(1) << (static_cast<unsigned>(std::floor(std::log2(static_cast<double>(k)))) + 1);
    const std::size_t h = inputs.size();
    const std::size_t m = (h + p - 1) / p;
    lits_t units;
    for (std::size_t i = h; i < m * p; ++i) {
        glcs::Lit v = freshLiteral();
        inputs.push_back(v);
        units.push_back(~v);
    }
    for (std::size_t i = 0; i < p; ++i) outputs_.push_back(freshLiteral());
    for (std::size_t i = static_cast<std::size_t>(k); i < p; ++i) units.push_back(~outputs_[i]);
    cardNetwork(inputs, outputs_, p);
    for (glcs::Lit u : units) addClause(u);
    hasEncoding = true;
    return true;
}

void CNetworks::update(std::int64_t k) {
    const std::uint64_t cur = static_cast<std::uint64_t>(current_bound_);
    // Going from 5 to 3 negates outputs 3 and 4; those from 5 up are already false. A larger k
    // adds nothing, as unit clauses cannot be withdrawn.
    for (std::uint64_t i = static_cast<std::uint64_t>(k); i < cur && i < outputs_.size(); ++i) addClause(~outputs_[i]);
    current_bound_ = k;
}

void CNetworks::cardNetwork(const lits_t& a, const lits_t& c, std::size_t p) {
    if (a.size() == p) {
        halfSorter(a, c);
        return;
    }
    lits_t aa, x, y;
    for (std::size_t i = 0; i < p; ++i) {
        aa.push_back(a[i]);
        x.push_back(freshLiteral());
        y.push_back(freshLiteral());
    }
    lits_t b(a.begin() + static_cast<std::ptrdiff_t>(p), a.end());
    // simplifiedMerger writes one output more than the length of each input list, so c needs an
    // extra literal at the end.
    lits_t r = c;
    r.push_back(freshLiteral());
    cardNetwork(aa, x, p);
    cardNetwork(b, y, p);
    simplifiedMerger(x, y, r);
}

void CNetworks::halfSorter(const lits_t& a, const lits_t& c) {
    if (a.size() == 2) {
        halfMerger(lits_t{a[0]}, lits_t{a[1]}, c);
        return;
    }
    const std::size_t half = a.size() / 2;
    lits_t aa, x, y;
    for (std::size_t i = 0; i < half; ++i) {
        aa.push_back(a[i]);
        x.push_back(freshLiteral());
        y.push_back(freshLiteral());
    }
    lits_t b(a.begin() + static_cast<std::ptrdiff_t>(half), a.end());
    halfSorter(aa, y);
    halfSorter(b, x);
    halfMerger(y, x, c);
}

void CNetworks::halfMerger(const lits_t& a, const lits_t& b, const lits_t& c) {
    const std::size_t n = a.size();
    if (n == 1) {
        addClause(~a[0], ~b[0], c[1]);
        addClause(~a[0], c[0]);
        addClause(~b[0], c[0]);
        return;
    }
    lits_t ae, ao, be, bo;
    split_even_odd(a, ae, ao);
    split_even_odd(b, be, bo);
    // The first output of the even merge and the last of the odd merge go straight to c; the loop
    // below combines the rest in pairs. With n = 2, two true in a and one in b, d[0], d[1] and
    // e[0] become true, which gives c[0], c[1] and c[2].
    lits_t d{c[0]}, e;
    for (std::size_t i = 0; i + 1 < n; ++i) d.push_back(freshLiteral());
    for (std::size_t i = 0; i + 1 < n; ++i) e.push_back(freshLiteral());
    e.push_back(c[2 * n - 1]);
    for (std::size_t i = 1; i < n; ++i) {
        addClause(~d[i], ~e[i - 1], c[2 * i]);
        addClause(~d[i], c[2 * i - 1]);
        addClause(~e[i - 1], c[2 * i - 1]);
    }
    halfMerger(ae, be, d);
    halfMerger(ao, bo, e);
}

void CNetworks::simplifiedMerger(const lits_t& a, const lits_t& b, const lits_t& c) {
    const std::size_t n = a.size();
    if (n == 1) {
        addClause(~a[0], ~b[0], c[1]);
        addClause(~a[0], c[0]);
        addClause(~b[0], c[0]);
        return;
    }
    lits_t ae, ao, be, bo;
    split_even_odd(a, ae, ao);
    split_even_odd(b, be, bo);
    lits_t d{c[0]}, e;
    for (std::size_t i = 0; i < n / 2; ++i) d.push_back(freshLiteral());
    // The last literal of e is read by no clause here; it fills the n/2 + 1 outputs the recursive
    // call expects.
    for (std::size_t i = 0; i < n / 2 + 1; ++i) e.push_back(freshLiteral());
    for (std::size_t i = 1; i <= n / 2; ++i) {
        addClause(~d[i], ~e[i - 1], c[2 * i]);
        addClause(~d[i], c[2 * i - 1]);
        addClause(~e[i - 1], c[2 * i - 1]);
    }
    simplifiedMerger(ae, be, d);
    simplifiedMerger(ao, bo, e);
}

}  // namespace omsat
