/*
 * Encodes a bounded weighted sum as a decision diagram whose nodes are (depth, sum so far). build
 * sets up the state of one run, walks the diagram iteratively or recursively, and asserts the root
 * literal; both walks decide nodes with evaluate and create them with combine. Estimating runs the
 * same build against a counting database, with limits on clauses and visits.
 */
#include "pb/encoders/bdd.h"

#include <algorithm>

void BDD_Encoder::node_clause(std::initializer_list<std::int32_t> lits) {
    db_->add_clause(lits);
    --budget_;
}

// Decided once every completion of the sum falls on the same side. With leq = 5, bound_ is 6: s =
// 3, r = 2 is true, s = 6 is false, s = 3, r = 4 stays open. At r = 0 one of the tests applies, so
// the walks never read a term past the last.
std::int32_t BDD_Encoder::evaluate(std::size_t, std::int64_t s, std::int64_t r) const {
    const std::int32_t T = true_lit_, F = -true_lit_;
    if (s >= lower_ && s + r < bound_) return T;
    if (s + r < lower_) return F;
    if (s >= bound_) return F;
    return 0;
}

std::int32_t BDD_Encoder::combine(std::size_t depth, std::int64_t s, std::int32_t hi, std::int32_t lo) {
    const std::int32_t T = true_lit_, F = -true_lit_;
    const std::int32_t x = terms_[depth].lit;
    // Equal children and node-table hits create nothing and are remembered under (x, s) as
    // well: a second visit would only rebuild the same literal, and without the entry such
    // visits multiply along every path that reaches (x, s).
    if (hi == lo) {
        result_cache_.insert({x, s}, hi);
        return hi;
    }
    const bool robdd = config->use_real_robdds;
    if (robdd) {
        if (const std::int32_t* hit = node_table_.find({x, hi, lo})) {
            result_cache_.insert({x, s}, *hit);
            return *hit;
        }
    }
    std::int32_t node;
    // This function is just the negated literal, so no variable or clause is spent.
    if (hi == F && lo == T) {
        node = -x;
    } else {
        const std::int32_t h = aux_->get_variable();
        node = h;
        if (!both_) {
            // With only an upper bound, whatever still fits with x true also fits with x false. So
            // h can demand lo without mentioning x, which makes the clause shorter.
            if (lo != T) node_clause({lo, -h});
            if (hi == F)
                node_clause({-x, -h});
            else
                node_clause({hi, -x, -h});
        } else {
            if (hi != T) {
                if (hi == F)
                    node_clause({-h, -x});
                else
                    node_clause({-h, -x, hi});
            }
            if (lo != T) {
                if (lo == F)
                    node_clause({-h, x});
                else
                    node_clause({-h, x, lo});
            }
            // Already follows from the two clauses above by resolving on x, but lets unit
            // propagation act while x is undecided.
            if (hi != T && lo != T) {
                if (hi == F)
                    node_clause({-h, lo});
                else if (lo == F)
                    node_clause({-h, hi});
                else
                    node_clause({-h, hi, lo});
            }
        }
    }
    result_cache_.insert({x, s}, node);
    if (robdd) node_table_.insert({x, hi, lo}, node);
    return node;
}

std::int32_t BDD_Encoder::build_recursive(std::size_t depth, std::int64_t s, std::int64_t r) {
    ++visits_;
    if (const std::int32_t d = evaluate(depth, s, r)) return d;
    // r is missing from the key because the literal fixes the depth and thereby r. This relies on
    // no literal occurring in two terms.
    if (const std::int32_t* hit = result_cache_.find({terms_[depth].lit, s})) return *hit;
    const std::int64_t w = terms_[depth].weight;
    const std::int32_t hi = build_recursive(depth + 1, s + w, r - w);
    const std::int32_t lo = build_recursive(depth + 1, s, r - w);
    return combine(depth, s, hi, lo);
}

std::int32_t BDD_Encoder::build_iterative(bool real) {
    std::int64_t total = 0;
    for (const auto& t : terms_) total += t.weight;
    frames_.assign(terms_.size() + 1, Frame{});
    frames_[0].remaining = total;
    frames_[0].sum = 0;
    std::size_t depth = 0;
    // Real runs have no limit. A counting run leaves the loop when either allowance is used up and
    // returns 0, which is never a node literal.
    while (real || (budget_ >= 0 && --work_ >= 0)) {
        ++visits_;
        Frame& f = frames_[depth];
        std::int32_t finished = 0;
        if (f.phase == 0) {
            finished = evaluate(depth, f.sum, f.remaining);
            if (!finished) {
                if (const std::int32_t* hit = result_cache_.find({terms_[depth].lit, f.sum})) finished = *hit;
            }
            if (!finished) {
                const std::int64_t w = terms_[depth].weight;
                f.phase = 1;
                Frame& child = frames_[depth + 1];
                child = Frame{};
                child.remaining = f.remaining - w;
                child.sum = f.sum + w;
                ++depth;
                continue;
            }
        } else if (f.phase == 1) {
            // Must be saved now, because the false child reuses the same frame.
            f.true_result = frames_[depth + 1].result;
            const std::int64_t w = terms_[depth].weight;
            f.phase = 2;
            Frame& child = frames_[depth + 1];
            child = Frame{};
            child.remaining = f.remaining - w;
            child.sum = f.sum;
            ++depth;
            continue;
        } else {
            f.false_result = frames_[depth + 1].result;
            finished = combine(depth, f.sum, f.true_result, f.false_result);
        }
        f.result = finished;
        if (depth == 0) return finished;
        --depth;
    }
    return 0;
}

void BDD_Encoder::build(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars, bool real,
                        std::int64_t budget) {
    result_cache_.clear();
    node_table_.clear();
    aborted_ = false;
    db_ = &db;
    aux_ = &aux_vars;
    budget_ = budget;
    work_ = work_limit(budget);
    visits_ = 0;
    bound_ = c.leq + 1;
    both_ = c.comparator == PBL::BOTH;
    lower_ = both_ ? c.geq : 0;
    terms_ = c.weighted_literals;
    std::stable_sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des);
    true_lit_ = aux_vars.get_variable();
    db.add_clause({true_lit_});
    std::int32_t root;
    if (config->use_recursive_bdd_test && real && c.comparator == PBL::LEQ) {
        std::int64_t total = 0;
        for (const auto& t : terms_) total += t.weight;
        root = build_recursive(0, 0, total);
    } else {
        root = build_iterative(real);
    }
    // Tested after the walk as well, since the last combine can overdraw the budget and still
    // deliver a root.
    if (!real && (budget_ < 0 || work_ < 0)) aborted_ = true;
    if (root != 0) {
        // Only the root assertion is conditional. Each node clause contains -h and can be
        // satisfied by leaving h false, so the nodes need no conditionals.
        ConditionalScope scope(db, c.conditionals);
        db.add_clause({root});
    }
    result_cache_.clear();
    node_table_.clear();
}

void BDD_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode with BDD encoding");
    build(c, db, aux_vars, true, 0);
}

std::int64_t BDD_Encoder::estimate_clauses(const SimplePBConstraint& c) {
    // A separate counter and allocator keep the trial run away from the caller's clauses and
    // variables.
    CountingClauseDatabase counter(config);
    AuxVarManager trial_aux(1000000);
    build(c, counter, trial_aux, false, config->max_clauses_per_constraint);
    if (aborted_) return -1;
    return counter.clause_count;
}
