/*
 * Encodes a weighted sum as a binary adder circuit and compares its output bits with the bounds.
 * encode sorts the literals into one bucket per weight bit, adder_tree reduces each bucket to one
 * output, and lex_leq_clauses limits those outputs. Bit vectors start at the lowest bit, and an
 * output of 0 stands for a bit that is constantly false. The adder helpers write through db_ and
 * aux_, so encode sets both first. encode_inc hands the outputs to an AdderIncData, whose later
 * bounds need no new circuit.
 */
#include "pb/encoders/adder.h"

#include <deque>

#include "pb/inc_pb_constraint.h"

// For v = 5 and m = 4 the result is 1, 0, 1, 0. The limit of 64 avoids an undefined shift by the
// full word width; higher positions stay 0.
void AdderEncoding::number_to_bits(std::vector<std::int32_t>& bits, std::int64_t v, std::size_t m) {
    bits.assign(m, 0);
    const auto u = static_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < m && i < 64; ++i) bits[i] = static_cast<std::int32_t>((u >> i) & 1u);
}

// The clause for p forbids X to exceed K first at position p, where K has a 0. For K = 5, bits 1,
// 0, 1, only p = 1 yields a clause, -X[2] or -X[1], which rules out 6 and 7.
void AdderEncoding::lex_leq_clauses(const std::vector<std::int32_t>& X, const std::vector<std::int32_t>& K,
                                    ClauseDatabase& db) {
    std::vector<std::int32_t> clause;
    for (std::size_t p = 0; p < X.size(); ++p) {
        if (K[p] != 0 || X[p] == 0) continue;
        clause.clear();
        bool dropped = false;
        for (std::size_t q = p + 1; q < X.size(); ++q) {
            if (K[q] == 1) {
                // K has a 1 where X is constantly 0, so X is already smaller at a higher bit and
                // the clause for p would restrict nothing.
                if (X[q] == 0) {
                    dropped = true;
                    break;
                }
                clause.push_back(-X[q]);
            } else if (X[q] != 0) {
                clause.push_back(X[q]);
            }
        }
        if (dropped) continue;
        clause.push_back(-X[p]);
        db.add_clause(clause);
    }
}

std::int32_t AdderEncoding::half_adder_sum(std::int32_t a, std::int32_t b) {
    const std::int32_t s = aux_->get_variable();
    db_->add_clause({-a, -b, -s});
    db_->add_clause({a, b, -s});
    db_->add_clause({-a, b, s});
    db_->add_clause({a, -b, s});
    return s;
}

std::int32_t AdderEncoding::half_adder_carry(std::int32_t a, std::int32_t b) {
    const std::int32_t c = aux_->get_variable();
    db_->add_clause({a, -c});
    db_->add_clause({b, -c});
    db_->add_clause({-a, -b, c});
    return c;
}

std::int32_t AdderEncoding::full_adder_carry(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::int32_t r = aux_->get_variable();
    db_->add_clause({b, c, -r});
    db_->add_clause({a, c, -r});
    db_->add_clause({a, b, -r});
    db_->add_clause({-b, -c, r});
    db_->add_clause({-a, -c, r});
    db_->add_clause({-a, -b, r});
    return r;
}

// Implied by the sum and carry clauses: both outputs true means three true inputs, both false
// means none. The extra clauses let unit propagation reach the inputs directly.
void AdderEncoding::full_adder_extra(std::int32_t c, std::int32_t s, std::int32_t x, std::int32_t y, std::int32_t z) {
    db_->add_clause({-c, -s, x});
    db_->add_clause({-c, -s, y});
    db_->add_clause({-c, -s, z});
    db_->add_clause({c, s, -x});
    db_->add_clause({c, s, -y});
    db_->add_clause({c, s, -z});
}

void AdderEncoding::adder_tree(std::vector<std::vector<std::int32_t>>& buckets, std::vector<std::int32_t>& outputs) {
    // Buckets are first-in first-out; a head index per bucket avoids erasing from the front.
    std::vector<std::size_t> head(buckets.size(), 0);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        auto size = [&](std::size_t b) { return buckets[b].size() - head[b]; };
        if (size(i) == 0) continue;
        // Only the top bucket lacks a neighbour for its carries. The loop reads buckets.size()
        // anew, so the added bucket is reduced in turn.
        if (i == buckets.size() - 1 && size(i) > 1) {
            buckets.emplace_back();
            head.push_back(0);
            outputs.push_back(0);
        }
        // Three literals leave and their sum returns, so each round shrinks the bucket by two: 5,
        // 3, 1, or 4, 2 and then the half adder.
        while (size(i) > 2) {
            const std::int32_t x = buckets[i][head[i]++];
            const std::int32_t y = buckets[i][head[i]++];
            const std::int32_t z = buckets[i][head[i]++];
            const std::int32_t s = aux_->get_variable();
            db_->add_clause({x, y, z, -s});
            db_->add_clause({x, -y, -z, -s});
            db_->add_clause({-x, y, -z, -s});
            db_->add_clause({-x, -y, z, -s});
            db_->add_clause({-x, -y, -z, s});
            db_->add_clause({-x, y, z, s});
            db_->add_clause({x, -y, z, s});
            db_->add_clause({x, y, -z, s});
            const std::int32_t c = full_adder_carry(x, y, z);
            buckets[i].push_back(s);
            buckets[i + 1].push_back(c);
            full_adder_extra(c, s, x, y, z);
        }
        if (size(i) == 2) {
            const std::int32_t x = buckets[i][head[i]++];
            const std::int32_t y = buckets[i][head[i]++];
            buckets[i].push_back(half_adder_sum(x, y));
            buckets[i + 1].push_back(half_adder_carry(x, y));
        }
        outputs[i] = buckets[i][head[i]++];
    }
}

void AdderEncoding::encode(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (config->print_used_encodings && !incremental_mode_) PBL::log_i("c encode with adder");
    db_ = &db;
    aux_ = &aux_vars;
    outputs_.clear();
    std::vector<std::vector<std::int32_t>> buckets;
    const std::int64_t leq = constraint.leq;
    std::size_t m = 0;
    // m is the bit length of leq, 3 for leq = 5. As each weight is at most leq, no weight has a
    // bit beyond these buckets.
    for (std::uint64_t v = static_cast<std::uint64_t>(leq > 0 ? leq : 0); v; v >>= 1) ++m;
    for (std::size_t i = 0; i < m; ++i) {
        buckets.emplace_back();
        outputs_.push_back(0);
        for (const auto& t : constraint.weighted_literals)
            if ((static_cast<std::uint64_t>(t.weight) >> i) & 1u) buckets[i].push_back(t.lit);
    }
    adder_tree(buckets, outputs_);
    number_to_bits(digits_, leq, buckets.size());
    // Opened after the circuit is built, so the adder clauses do not carry this constraint's
    // conditionals and only the comparison depends on them.
    ConditionalScope scope(db, constraint.conditionals);
    if (constraint.comparator == PBL::LEQ) {
        lex_leq_clauses(outputs_, digits_, db);
    } else if (incremental_mode_ || constraint.geq != constraint.leq) {
        // The marker 0 has no negation, so o, asserted true, stands in for the flipped form of
        // constantly false outputs.
        const std::int32_t o = aux_vars.get_variable();
        db.add_clause({o});
        lex_leq_clauses(outputs_, digits_, db);
        number_to_bits(digits_, constraint.geq, buckets.size());
        // A sum is at least geq when its complement is at most the complement of geq: with 3 bits,
        // geq = 5 becomes at most 2 for the flipped outputs.
        for (auto& d : digits_) d = 1 - d;
        for (auto& r : outputs_) r = r == 0 ? o : -r;
        lex_leq_clauses(outputs_, digits_, db);
        for (auto& r : outputs_) r = -r;
    } else {
        for (std::size_t i = 0; i < digits_.size(); ++i) {
            if (digits_[i] == 1) {
                // No literal can produce this bit, as in 2x + 2y = 3, so equality is impossible.
                if (outputs_[i] == 0) {
                    db.add_unsat();
                    break;
                }
                db.add_clause({outputs_[i]});
            } else if (outputs_[i] != 0) {
                db.add_clause({-outputs_[i]});
            }
        }
    }
}

void AdderEncoding::encode_inc(const std::shared_ptr<IncSimplePBConstraint>& constraint, ClauseDatabase& db,
                               AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode incremental with adder");
    incremental_mode_ = true;
    encode(*constraint, db, aux_vars);
    constraint->set_incremental_data(std::make_shared<AdderIncData>(outputs_));
    incremental_mode_ = false;
}

std::int64_t AdderEncoding::estimate_clauses_inc(const SimplePBConstraint&) {
    return config->max_clauses_per_constraint - 1;
}

std::int64_t AdderEncoding::estimate_clauses(const SimplePBConstraint&) {
    return config->max_clauses_per_constraint - 1;
}

void AdderEncoding::AdderIncData::encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager&,
                                                 std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    number_to_bits(tmp, bound, outputs.size());
    lex_leq_clauses(outputs, tmp, db);
}

void AdderEncoding::AdderIncData::encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars,
                                                 std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    number_to_bits(tmp, bound, outputs.size());
    for (auto& d : tmp) d = 1 - d;
    std::int32_t o = 0;
    // One variable serves all constant outputs. The last loop turns them into -o, not back into 0,
    // so later calls find no 0 and request no variable.
    for (auto r : outputs)
        if (r == 0) {
            o = aux_vars.get_variable();
            db.add_clause({o});
            break;
        }
    for (auto& r : outputs) r = r == 0 ? o : -r;
    lex_leq_clauses(outputs, tmp, db);
    for (auto& r : outputs) r = -r;
}
