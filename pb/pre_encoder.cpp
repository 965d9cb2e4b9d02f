#include "pb/pre_encoder.h"

#include <algorithm>
#include <limits>
#include <optional>

PreEncoder::PreEncoder(std::shared_ptr<PBConfigClass> cfg, statistic* stats) : config_(std::move(cfg)), stats_(stats) {
    if (!stats_) {
        stats_ = new statistic();
        owns_stats_ = true;
    }
}

PreEncoder::~PreEncoder() {
    if (owns_stats_) delete stats_;
}

// Pre: the remaining terms are not trivially decided. Post: type_ is PB, AMO or AMK
// (its counter bumped) and the terms are sorted by descending weight, stably.
void PreEncoder::classify_and_sort() {
    if (!all_ones_) {
        type_ = PB;
        ++stats_->pb;
    } else if (leq_ == 1) {
        type_ = AMO;
        ++stats_->amo;
    } else {
        type_ = AMK;
        ++stats_->amk;
    }
    std::stable_sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des);
}

void PreEncoder::mark_overflow() {
    if (!overflow_)
        PBL::log_e("c [PBL] error: weights of a constraint exceed 64 bits in their sum, can not encode constraint");
    overflow_ = true;
}

void PreEncoder::remove_term(std::size_t pos) {
    terms_[pos] = terms_[static_cast<std::size_t>(count_ - 1)];
    terms_.pop_back();
    --count_;
}

void PreEncoder::add_unit(ClauseDatabase& db, std::int32_t lit) {
    clause_buffer_.clear();
    clause_buffer_.push_back(lit);
    db.add_clause(clause_buffer_);
}

// The normalisation runs in 128 bits: merged weights, the offset and the
// shifted bounds of a constraint whose merged weights sum to at most 2^63 - 1
// are exact there (in 64 bits they left that range once the weights summed to
// more than 2^62, and such constraints were refused). The bounds are then
// clamped to what still decides something: an upper bound at or above the sum
// of the remaining weights always holds and one below 0 never does; a lower
// bound at or below 0 always holds and one above the sum never does. Only a
// constraint whose merged weights sum beyond 2^63 - 1 is refused, before any
// clause is written.
bool PreEncoder::normalize(const std::vector<PBL::WeightedLit>& in_terms, PBL::Comparator comp, std::int64_t in_leq,
                           std::int64_t in_geq, ClauseDatabase& db, bool offset_kept) {
    if (&in_terms != &terms_) terms_ = in_terms;
    comparator_ = comp;
    sum_ = 0;
    max_weight_ = 0;
    offset_ = 0;
    offset_fits_ = true;
    lower_fails_ = false;
    type_ = PB;
    all_ones_ = false;
    count_ = static_cast<std::int64_t>(terms_.size());
    __int128 leq = in_leq, geq = in_geq;
    bool negate = false;
    if (comparator_ == PBL::GEQ) {
        comparator_ = PBL::LEQ;
        leq = -static_cast<__int128>(in_geq);
        negate = true;
    }
    // merge_terms: the order depends on the variables alone, so the weights are negated after it.
    std::sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des_var);
    std::vector<__int128>& w = weights_;
    w.resize(terms_.size());
    for (std::size_t i = 0; i < terms_.size(); ++i)
        w[i] = negate ? -static_cast<__int128>(terms_[i].weight) : static_cast<__int128>(terms_[i].weight);
    __int128 offset = 0;
    std::vector<std::size_t> marked;
    for (std::size_t i = 1; i < terms_.size(); ++i) {
        const auto& prev = terms_[i - 1];
        const auto& cur = terms_[i];
        if (cur.lit == prev.lit) {
            w[i] += w[i - 1];
            marked.push_back(i - 1);
        } else if (static_cast<std::int64_t>(cur.lit) + prev.lit == 0) {
            offset -= w[i - 1];
            w[i] -= w[i - 1];
            marked.push_back(i - 1);
        }
    }
    auto drop = [&](std::size_t pos) {
        w[pos] = w[static_cast<std::size_t>(count_ - 1)];
        w.pop_back();
        remove_term(pos);
    };
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) drop(*it);
    __int128 total = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_);) {
        if (w[i] == 0) {
            drop(i);
            continue;
        }
        if (w[i] < 0) {
            offset -= w[i];
            w[i] = -w[i];
            terms_[i].lit = -terms_[i].lit;
        }
        total += w[i];
        if (total > std::numeric_limits<std::int64_t>::max()) return false;
        ++i;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) terms_[i].weight = static_cast<std::int64_t>(w[i]);
    leq += offset;
    geq += offset;
    // A lower bound above every reachable sum fails the constraint; that is settled by
    // detect_trivial after the weights are scanned against the (unchanged) upper bound,
    // so the unit clauses written first are only those the upper bound forces.
    lower_fails_ = comparator_ == PBL::BOTH && geq > total;
    leq = std::clamp<__int128>(leq, -1, total);
    geq = std::clamp<__int128>(geq, -1, total);
    leq_ = static_cast<std::int64_t>(leq);
    geq_ = static_cast<std::int64_t>(geq);
    offset_fits_ = offset >= std::numeric_limits<std::int64_t>::min() && offset <= std::numeric_limits<std::int64_t>::max();
    offset_ = offset_fits_ ? static_cast<std::int64_t>(offset) : 0;
    // An incremental constraint shifts its later bounds by the offset: it must be a 64-bit number.
    if (offset_kept && !offset_fits_) return false;
    all_ones_ = count_ > 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_);) {
        const auto t = terms_[i];
        if (leq_ < t.weight) {
            add_unit(db, -t.lit);
            remove_term(i);
            continue;
        }
        sum_ += t.weight;
        if (t.weight != 1) all_ones_ = false;
        max_weight_ = std::max(max_weight_, t.weight);
        ++i;
    }
    return true;
}

void PreEncoder::detect_trivial(ClauseDatabase& db) {
    if (leq_ < 0 || (comparator_ == PBL::BOTH && (lower_fails_ || leq_ < geq_ || sum_ < geq_))) {
        type_ = DONTCARE;
        db.add_unsat();
        ++stats_->trivial;
        return;
    }
    if (count_ > 0 && leq_ != 0) return;
    type_ = DONTCARE;
    ++stats_->trivial;
    for (const auto& t : terms_) add_unit(db, -t.lit);
    terms_.clear();
    count_ = 0;
    sum_ = 0;
    max_weight_ = 0;
}

SimplePBConstraint PreEncoder::pre_encode(const PBL::PBConstraint& constraint, ClauseDatabase& db) {
    overflow_ = false;
    const std::int64_t in_leq = constraint.leq, in_geq = constraint.geq;
    std::optional<PBL::PBConstraint> next;  // constraint to pre-encode instead, built below
    {
        ConditionalScope scope(db, constraint.conditionals);
        if (!normalize(constraint.weighted_literals, constraint.comparator, in_leq, in_geq, db, false)) {
            mark_overflow();
            SimplePBConstraint r;
            r.conditionals = constraint.conditionals;
            return r;
        }
        detect_trivial(db);
        if (type_ != DONTCARE) {
            if (comparator_ == PBL::BOTH && sum_ == geq_) {
                type_ = DONTCARE;
                ++stats_->trivial;
                for (const auto& t : terms_) add_unit(db, t.lit);
            } else if (leq_ < sum_) {
                if (count_ == 2 && comparator_ == PBL::LEQ) {
                    clause_buffer_.assign({-terms_[0].lit, -terms_[1].lit});
                    db.add_clause(clause_buffer_);
                    ++stats_->clause;
                    type_ = DONTCARE;
                } else if (comparator_ == PBL::BOTH && static_cast<__int128>(sum_) - leq_ < geq_ &&
                           static_cast<__int128>(sum_) - geq_ < leq_) {
                    std::vector<PBL::WeightedLit> neg;
                    for (const auto& t : terms_) neg.emplace_back(-t.lit, t.weight);
                    next.emplace(std::move(neg), PBL::BOTH, sum_ - geq_, sum_ - leq_);
                } else {
                    if (comparator_ == PBL::BOTH && geq_ < 1) comparator_ = PBL::LEQ;
                    if (comparator_ == PBL::BOTH && geq_ == 1) {
                        clause_buffer_.clear();
                        for (const auto& t : terms_) clause_buffer_.push_back(t.lit);
                        db.add_clause(clause_buffer_);
                        ++stats_->clause;
                        next.emplace(terms_, PBL::LEQ, leq_);
                    } else {
                        if (all_ones_ && comparator_ == PBL::LEQ && count_ == leq_ + 1) {
                            clause_buffer_.clear();
                            for (const auto& t : terms_) clause_buffer_.push_back(-t.lit);
                            db.add_clause(clause_buffer_);
                            ++stats_->clause;
                            type_ = DONTCARE;
                            std::stable_sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des);
                        } else {
                            classify_and_sort();
                        }
                    }
                }
            } else if (comparator_ == PBL::BOTH) {
                next.emplace(terms_, PBL::GEQ, geq_);
            } else {
                ++stats_->trivial;
                type_ = DONTCARE;
            }
        }
    }
    if (next) {
        next->conditionals = constraint.conditionals;
        return pre_encode(*next, db);
    }
    SimplePBConstraint r(sum_, max_weight_, type_, terms_, comparator_, leq_, comparator_ == PBL::LEQ ? 0 : geq_);
    r.conditionals = constraint.conditionals;
    return r;
}

std::shared_ptr<IncSimplePBConstraint> PreEncoder::pre_encode_inc(IncPBConstraint& constraint, ClauseDatabase& db) {
    overflow_ = false;
    const std::int64_t in_leq = constraint.leq, in_geq = constraint.geq;
    // A refused constraint keeps no part, so later tightenings report it instead of encoding.
    auto refuse = [&] {
        mark_overflow();
        constraint.inc_simple_pb_constraint.reset();
        return std::shared_ptr<IncSimplePBConstraint>();
    };
    {
        ConditionalScope scope(db, constraint.conditionals);
        if (!normalize(constraint.weighted_literals, constraint.comparator, in_leq, in_geq, db, true)) return refuse();
        detect_trivial(db);
        if (type_ != DONTCARE) classify_and_sort();
    }
    if (sum_ < leq_) leq_ = sum_;
    std::shared_ptr<IncSimplePBConstraint> r;
    if (comparator_ != PBL::LEQ) {
        geq_ = std::max<std::int64_t>(geq_, 0);
        r = std::make_shared<IncSimplePBConstraint>(sum_, max_weight_, offset_, type_, terms_, comparator_, leq_, geq_);
    } else {
        r = std::make_shared<IncSimplePBConstraint>(sum_, max_weight_, offset_, type_, terms_, comparator_, leq_,
                                                    std::int64_t{0});
    }
    r->conditionals = constraint.conditionals;
    constraint.inc_simple_pb_constraint = r;
    return r;
}
