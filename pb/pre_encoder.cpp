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
// (its counter bumped) and the terms are sorted by descending variable, stably.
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
        PBL::log_e("c [PBL] error: weights or bounds of a constraint exceed 64 bits, can not encode constraint");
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

// Every sum the normalisation forms (merged weights, offset, shifted bounds) lies within
// [-(2A+1), 2A+1] for A = sum of |weights| once the bounds are clamped to [-A-1, A+1];
// a bound outside that range is already decided by its sign (leq > A: the upper side holds
// for every assignment; leq < -A: it holds for none; likewise geq), so clamping keeps the
// meaning. Constraints whose A leaves that range are refused before any clause is written.
bool PreEncoder::admit(const std::vector<PBL::WeightedLit>& terms, std::int64_t& leq, std::int64_t& geq) {
    constexpr __int128 kLimit = (std::numeric_limits<std::int64_t>::max() - 1) / 2;
    __int128 a = 0;
    for (const auto& t : terms) {
        a += t.weight < 0 ? -static_cast<__int128>(t.weight) : static_cast<__int128>(t.weight);
        if (a > kLimit) return false;
    }
    const auto lim = static_cast<std::int64_t>(a) + 1;
    leq = std::clamp(leq, -lim, lim);
    geq = std::clamp(geq, -lim, lim);
    return true;
}

bool PreEncoder::merge_terms() {
    std::sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des_var);
    std::vector<std::size_t> marked;
    for (std::size_t i = 1; i < terms_.size(); ++i) {
        auto& prev = terms_[i - 1];
        auto& cur = terms_[i];
        if (cur.lit == prev.lit) {
            if (__builtin_add_overflow(cur.weight, prev.weight, &cur.weight)) return false;
            marked.push_back(i - 1);
        } else if (static_cast<std::int64_t>(cur.lit) + prev.lit == 0) {
            if (__builtin_sub_overflow(offset_, prev.weight, &offset_)) return false;
            if (__builtin_sub_overflow(cur.weight, prev.weight, &cur.weight)) return false;
            marked.push_back(i - 1);
        }
    }
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) remove_term(*it);
    return true;
}

bool PreEncoder::normalize(const std::vector<PBL::WeightedLit>& in_terms, PBL::Comparator comp, std::int64_t in_leq,
                           std::int64_t in_geq, ClauseDatabase& db) {
    if (&in_terms != &terms_) terms_ = in_terms;
    comparator_ = comp;
    sum_ = 0;
    max_weight_ = 0;
    offset_ = 0;
    type_ = PB;
    all_ones_ = false;
    count_ = static_cast<std::int64_t>(terms_.size());
    leq_ = in_leq;
    geq_ = in_geq;
    if (comparator_ == PBL::GEQ) {
        comparator_ = PBL::LEQ;
        if (geq_ == std::numeric_limits<std::int64_t>::min()) return false;
        leq_ = -geq_;
        for (auto& t : terms_) {
            if (t.weight == std::numeric_limits<std::int64_t>::min()) return false;
            t.weight = -t.weight;
        }
    }
    if (!merge_terms()) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_);) {
        auto& t = terms_[i];
        if (t.weight == 0) {
            remove_term(i);
            continue;
        }
        if (t.weight < 0) {
            if (t.weight == std::numeric_limits<std::int64_t>::min()) return false;
            if (__builtin_add_overflow(offset_, -t.weight, &offset_)) return false;
            t = PBL::WeightedLit(-t.lit, -t.weight);
        }
        ++i;
    }
    if (__builtin_add_overflow(leq_, offset_, &leq_)) return false;
    if (__builtin_add_overflow(geq_, offset_, &geq_)) return false;
    all_ones_ = count_ > 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_);) {
        const auto t = terms_[i];
        if (leq_ < t.weight) {
            add_unit(db, -t.lit);
            remove_term(i);
            continue;
        }
        if (__builtin_add_overflow(sum_, t.weight, &sum_)) return false;
        if (t.weight != 1) all_ones_ = false;
        max_weight_ = std::max(max_weight_, t.weight);
        ++i;
    }
    return true;
}

void PreEncoder::detect_trivial(ClauseDatabase& db) {
    if (leq_ < 0 || (comparator_ == PBL::BOTH && (leq_ < geq_ || sum_ < geq_))) {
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
    std::int64_t in_leq = constraint.leq, in_geq = constraint.geq;
    if (!admit(constraint.weighted_literals, in_leq, in_geq)) {
        mark_overflow();
        SimplePBConstraint r;
        r.conditionals = constraint.conditionals;
        return r;
    }
    std::optional<PBL::PBConstraint> next;  // constraint to pre-encode instead, built below
    {
        ConditionalScope scope(db, constraint.conditionals);
        if (!normalize(constraint.weighted_literals, constraint.comparator, in_leq, in_geq, db)) {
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
    std::int64_t in_leq = constraint.leq, in_geq = constraint.geq;
    // A refused constraint keeps no part, so later tightenings report it instead of encoding.
    auto refuse = [&] {
        mark_overflow();
        constraint.inc_simple_pb_constraint.reset();
        return std::shared_ptr<IncSimplePBConstraint>();
    };
    if (!admit(constraint.weighted_literals, in_leq, in_geq)) return refuse();
    {
        ConditionalScope scope(db, constraint.conditionals);
        if (!normalize(constraint.weighted_literals, constraint.comparator, in_leq, in_geq, db)) return refuse();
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
