#include "maxsat/omsat/encodings/gte.h"

#include <algorithm>

#include "framework/logs/log.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;

// a + b, saturating at 2^64 - 1 (only compared with node bounds below that).
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

void log_overflow(std::uint64_t rhs) {
    ZK_LOG(level_type::error, category_type::msat, "omsat::GTE::encode", "Overflow in the Encoding (%zd)",
           static_cast<std::int64_t>(rhs));
    ZK_LOG(level_type::error, category_type::msat, "omsat::GTE::encode", "%s", "s UNKNOWN");
}
void log_stopped() {
    ZK_LOG(level_type::warning, category_type::msat, "omsat::GTE::encode", "%s",
           "Encoding finished due to timeout or error.");
}
}  // namespace

void GTE::reset() {
    hasEncoding = false;
    outputs_.clear();
    current_bound_ = 0;
    prediction_count_ = 0;
    prediction_var_ = 0;
}

bool GTE::encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs) {
    if (rhs >= UINT64_MAX - 10) {
        log_overflow(rhs);
        return false;
    }
    hasEncoding = false;
    lits_t in_lits;
    weights_t in_coeffs;
    in_lits.swap(lits);
    in_coeffs.swap(coeffs);
    for (std::size_t i = 0; i < in_lits.size(); ++i) {
        const std::uint64_t c = in_coeffs[i];
        if (c == 0) continue;
        if (c == UINT64_MAX) {
            log_overflow(rhs);
            return false;
        }
        if (c > rhs) {
            if (!addClause(~in_lits[i])) {
                // An input heavier than the bound that is already true: the
                // constraint cannot hold, which the next solve answers (UNSAT).
                if (solverUnsatisfiable()) return true;
                log_stopped();
                return false;
            }
            continue;
        }
        lits.push_back(in_lits[i]);
        coeffs.push_back(c);
    }
    if (lits.size() <= 1) return true;
    wlits_.clear();
    for (std::size_t i = 0; i < lits.size(); ++i) wlits_.push_back({lits[i], coeffs[i]});
    std::sort(wlits_.begin(), wlits_.end(), [](const wlitt& a, const wlitt& b) { return a.weight < b.weight; });
    node_outputs root;
    const bool built = encodeLeq(rhs + 1, wlits_, 0, wlits_.size(), root);
    for (const wlitt& o : root)
        if (o.lit != lit_undef) outputs_.emplace_hint(outputs_.end(), o.weight, o.lit);
    if (!built) {
        if (solverUnsatisfiable()) return true;
        log_stopped();
        return false;
    }
    for (auto it = outputs_.rbegin(); it != outputs_.rend() && it->first > rhs; ++it) {
        if (!addClause(~it->second)) {
            if (solverUnsatisfiable()) return true;
            log_stopped();
            return false;
        }
    }
    current_bound_ = rhs;
    hasEncoding = true;
    return true;
}

// The node's outputs are the distinct values of min(w, k) over the outputs w
// of either child and of min(wl + wr, k) over their pairs. A pair list
// reaches k at some point and stays there, so each left output stops there.
void GTE::nodeWeights(const node_outputs& left, const node_outputs& right, std::uint64_t k) {
    std::vector<std::uint64_t>& w = node_weights_;
    w.clear();
    for (const wlitt& x : left) w.push_back(std::min(x.weight, k));
    for (const wlitt& x : right) w.push_back(std::min(x.weight, k));
    for (const wlitt& l : left) {
        for (const wlitt& r : right) {
            const std::uint64_t t = std::min(sat_add(l.weight, r.weight), k);
            w.push_back(t);
            if (t == k) break;
        }
    }
    std::uint64_t lo = w[0], hi = w[0];
    for (std::uint64_t t : w) {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const std::uint64_t range = hi - lo;
    if (range / 64 > w.size()) {
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
        return;
    }
    // A dense range: one bit per weight, read back in order.
    seen_.assign(static_cast<std::size_t>(range / 64 + 1), 0);
    for (std::uint64_t t : w) seen_[static_cast<std::size_t>((t - lo) / 64)] |= std::uint64_t(1) << ((t - lo) % 64);
    w.clear();
    for (std::size_t i = 0; i < seen_.size(); ++i)
        for (std::uint64_t bits = seen_[i]; bits != 0; bits &= bits - 1)
            w.push_back(lo + 64 * i + static_cast<std::uint64_t>(__builtin_ctzll(bits)));
}

// Pre: wlits[first, first + count) sorted by weight, k >= 1. Post: outputs
// holds this subtree's outputs by capped partial sum, ascending; clauses
// emitted bottom-up. Each output literal is made when a clause first asks for
// its weight: left outputs, right outputs, then the pairs, each in ascending
// order, so that the weights asked for rise along each run and the output of
// a weight is found by moving a position forward.
bool GTE::encodeLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                    node_outputs& outputs) {
    outputs.clear();
    if (count == 0 || k == 0) return false;
    if (count == 1) {
        outputs.push_back(wlits[first]);
        return true;
    }
    const std::size_t nl = count / 2;
    std::uint64_t sum_l = 0, sum_r = 0;
    for (std::size_t i = 0; i < nl; ++i) sum_l = sat_add(sum_l, wlits[first + i].weight);
    for (std::size_t i = nl; i < count; ++i) sum_r = sat_add(sum_r, wlits[first + i].weight);
    node_outputs left, right;
    if (!encodeLeq(std::min(k, sum_l), wlits, first, nl, left)) return false;
    if (!encodeLeq(std::min(k, sum_r), wlits, first + nl, count - nl, right)) return false;
    nodeWeights(left, right, k);
    outputs.reserve(node_weights_.size());
    for (std::uint64_t t : node_weights_) outputs.push_back({lit_undef, t});
    std::size_t at = 0;
    auto out = [&](std::uint64_t t) {
        while (outputs[at].weight < t) ++at;
        if (outputs[at].lit == lit_undef) outputs[at].lit = freshLiteral();
        return outputs[at].lit;
    };
    for (const wlitt& x : left) addClause(~x.lit, out(std::min(x.weight, k)));
    at = 0;
    for (const wlitt& x : right) addClause(~x.lit, out(std::min(x.weight, k)));
    for (const wlitt& l : left) {
        const std::uint64_t first_t = std::min(sat_add(l.weight, right[0].weight), k);
        at = static_cast<std::size_t>(
            std::lower_bound(outputs.begin(), outputs.end(), first_t,
                             [](const wlitt& o, std::uint64_t t) { return o.weight < t; }) -
            outputs.begin());
        for (const wlitt& r : right) {
            if (!addClause(~l.lit, ~r.lit, out(std::min(sat_add(l.weight, r.weight), k)))) {
                if (!solverUnsatisfiable())   // else encode answers: nothing more to encode
                    ZK_LOG(level_type::warning, category_type::msat, "omsat::GTE::encodeLeq", "%s",
                           "Encoding <GTE.encodeLeq> finished due to timeout or error.");
                return false;
            }
        }
    }
    return true;
}

bool GTE::update(std::uint64_t rhs) {
    for (auto it = outputs_.rbegin(); it != outputs_.rend() && it->first > rhs; ++it)
        if (it->first <= current_bound_) addClause(~it->second);
    current_bound_ = rhs;
    return true;
}

bool GTE::updateAssumps(lits_t& assumptions, std::uint64_t rhs) {
    for (auto it = outputs_.rbegin(); it != outputs_.rend() && it->first > rhs; ++it)
        if (it->first <= current_bound_) assumptions.push_back(~it->second);
    current_bound_ = rhs;
    return true;
}

std::int32_t GTE::predict(lits_t& lits, weights_t& coeffs, std::uint64_t rhs) {
    lits_t in_lits;
    weights_t in_coeffs;
    in_lits.swap(lits);
    in_coeffs.swap(coeffs);
    prediction_var_ = solver_unit == glcs_unit && glcs_solver   ? glcs_solver->var_count()
                      : solver_unit == cdst_unit && cdst_solver ? cdst_solver->var_count()
                                                                : 0;
    for (std::size_t i = 0; i < in_lits.size(); ++i) {
        const std::uint64_t c = in_coeffs[i];
        if (c == 0) continue;
        if (c >= (UINT64_MAX >> 1)) return prediction_cap;
        if (c > rhs) {
            ++prediction_count_;
            continue;
        }
        lits.push_back(in_lits[i]);
        coeffs.push_back(c);
    }
    if (lits.size() <= 1) return prediction_count_;
    if (rhs >= UINT64_MAX - 10) return prediction_cap;  // encode refuses such a bound
    wlits_.clear();
    for (std::size_t i = 0; i < lits.size(); ++i) wlits_.push_back({lits[i], coeffs[i]});
    std::sort(wlits_.begin(), wlits_.end(), [](const wlitt& a, const wlitt& b) { return a.weight < b.weight; });
    node_outputs scratch;
    countLeq(rhs + 1, wlits_, 0, wlits_.size(), scratch);
    return prediction_count_;
}

bool GTE::countLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                   node_outputs& outputs) {
    outputs.clear();
    if (prediction_count_ >= prediction_cap) return false;
    if (count == 0 || k == 0) return false;
    if (count == 1) {
        outputs.push_back(wlits[first]);
        return true;
    }
    const std::size_t nl = count / 2;
    std::uint64_t sum_l = 0, sum_r = 0;
    for (std::size_t i = 0; i < nl; ++i) sum_l = sat_add(sum_l, wlits[first + i].weight);
    for (std::size_t i = nl; i < count; ++i) sum_r = sat_add(sum_r, wlits[first + i].weight);
    node_outputs left, right;
    if (!countLeq(std::min(k, sum_l), wlits, first, nl, left)) return false;
    if (!countLeq(std::min(k, sum_r), wlits, first + nl, count - nl, right)) return false;
    // This node's p + q + p * q clauses would reach the cap: the count stops there.
    const std::uint64_t p = left.size(), q = right.size();
    if (prediction_count_ + p + q + p * q >= static_cast<std::uint64_t>(prediction_cap)) {
        prediction_count_ = prediction_cap;
        return false;
    }
    prediction_count_ += static_cast<std::int32_t>(p + q + p * q);
    nodeWeights(left, right, k);
    outputs.reserve(node_weights_.size());
    for (std::uint64_t t : node_weights_) outputs.push_back({glcs::mkLit(prediction_var_++), t});
    return true;
}

}  // namespace omsat
