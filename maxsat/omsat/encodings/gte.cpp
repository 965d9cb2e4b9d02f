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
    if (!encodeLeq(rhs + 1, wlits_, 0, wlits_.size(), outputs_)) {
        log_stopped();
        return false;
    }
    for (auto it = outputs_.rbegin(); it != outputs_.rend() && it->first > rhs; ++it) {
        if (!addClause(~it->second)) {
            log_stopped();
            return false;
        }
    }
    current_bound_ = rhs;
    hasEncoding = true;
    return true;
}

// Pre: wlits[first, first + count) sorted by weight, k >= 1. Post: outputs
// holds this subtree's outputs by capped partial sum; clauses emitted bottom-up.
bool GTE::encodeLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                    std::map<std::uint64_t, glcs::Lit>& outputs) {
    if (count == 0 || k == 0) return false;
    if (count == 1) {
        outputs.emplace(wlits[first].weight, wlits[first].lit);
        return true;
    }
    const std::size_t nl = count / 2;
    std::uint64_t sum_l = 0, sum_r = 0;
    for (std::size_t i = 0; i < nl; ++i) sum_l = sat_add(sum_l, wlits[first + i].weight);
    for (std::size_t i = nl; i < count; ++i) sum_r = sat_add(sum_r, wlits[first + i].weight);
    std::map<std::uint64_t, glcs::Lit> left, right;
    if (!encodeLeq(std::min(k, sum_l), wlits, first, nl, left)) return false;
    if (!encodeLeq(std::min(k, sum_r), wlits, first + nl, count - nl, right)) return false;
    auto out = [&](std::uint64_t t) {
        auto it = outputs.find(t);
        if (it != outputs.end()) return it->second;
        glcs::Lit l = freshLiteral();
        outputs.emplace(t, l);
        return l;
    };
    for (const auto& [w, l] : left) addClause(~l, out(std::min(w, k)));
    for (const auto& [w, l] : right) addClause(~l, out(std::min(w, k)));
    for (const auto& [wl, ll] : left) {
        for (const auto& [wr, lr] : right) {
            if (!addClause(~ll, ~lr, out(std::min(sat_add(wl, wr), k)))) {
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
    std::map<std::uint64_t, glcs::Lit> scratch;
    countLeq(rhs + 1, wlits_, 0, wlits_.size(), scratch);
    return prediction_count_;
}

bool GTE::countLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                   std::map<std::uint64_t, glcs::Lit>& outputs) {
    if (prediction_count_ >= prediction_cap) return false;
    if (count == 0 || k == 0) return false;
    if (count == 1) {
        outputs.emplace(wlits[first].weight, wlits[first].lit);
        return true;
    }
    const std::size_t nl = count / 2;
    std::uint64_t sum_l = 0, sum_r = 0;
    for (std::size_t i = 0; i < nl; ++i) sum_l = sat_add(sum_l, wlits[first + i].weight);
    for (std::size_t i = nl; i < count; ++i) sum_r = sat_add(sum_r, wlits[first + i].weight);
    std::map<std::uint64_t, glcs::Lit> left, right;
    if (!countLeq(std::min(k, sum_l), wlits, first, nl, left)) return false;
    if (!countLeq(std::min(k, sum_r), wlits, first + nl, count - nl, right)) return false;
    // This node's p + q + p * q clauses would reach the cap: the walk below
    // would stop there too, after up to millions of map look-ups.
    const std::uint64_t p = left.size(), q = right.size();
    if (prediction_count_ + p + q + p * q >= static_cast<std::uint64_t>(prediction_cap)) {
        prediction_count_ = prediction_cap;
        return false;
    }
    auto out = [&](std::uint64_t t) {
        if (outputs.find(t) == outputs.end()) outputs.emplace(t, glcs::mkLit(prediction_var_++));
    };
    auto counted = [&]() { return ++prediction_count_ < prediction_cap; };
    for (const auto& [w, l] : left) {
        out(std::min(w, k));
        if (!counted()) return false;
    }
    for (const auto& [w, l] : right) {
        out(std::min(w, k));
        if (!counted()) return false;
    }
    for (const auto& [wl, ll] : left) {
        for (const auto& [wr, lr] : right) {
            out(std::min(sat_add(wl, wr), k));
            if (!counted()) return false;
        }
    }
    return true;
}

}  // namespace omsat
