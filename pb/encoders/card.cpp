/*
 * Encodes unweighted bounds by sorting the literals into unary outputs and fixing single outputs
 * with unit clauses. The one-shot path may sort the negated literals when that needs fewer
 * outputs. The incremental path keeps the positive form and stores its outputs in CardIncData, so
 * that later bounds can be added as further units on the same network.
 */
#include "pb/encoders/card.h"

#include <algorithm>
#include <cmath>

#include "pb/encoders/sorting.h"
#include "pb/inc_pb_constraint.h"

namespace {
// Weights are dropped, so the bounds count literals and not weight.
std::vector<std::int32_t> term_literals(const SimplePBConstraint& c, bool negated) {
    std::vector<std::int32_t> v;
    for (const auto& t : c.weighted_literals) v.push_back(negated ? -t.lit : t.lit);
    return v;
}
std::int64_t log_square_estimate(std::int64_t n) {
    const double l = std::ceil(std::log2(static_cast<double>(n)));
    return static_cast<std::int64_t>(l * l) * n;
}
}  // namespace

void CardEncoding::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    using namespace PBL::Sorting;
    if (config->print_used_encodings) PBL::log_i("c encode with card");
    const auto n = static_cast<std::int64_t>(c.weighted_literals.size());
    const std::int64_t k = c.leq;
    std::vector<std::int32_t> outputs;
    // At most k of n true is the same as at least n - k false. With n = 10 and k = 8 the other
    // branch sorts negated literals for 2 outputs instead of 9. A lower bound needs the positive
    // outputs, so BOTH stays here.
    if (c.comparator == PBL::BOTH || n / 2 >= k) {
        // For a pure upper bound one direction suffices: k + 1 true inputs force outputs[k], which
        // is then fixed false. A lower bound also needs outputs to force inputs.
        sort(k + 1, term_literals(c, false), db, aux_vars, outputs,
             c.comparator == PBL::LEQ ? INPUT_TO_OUTPUT : Impl_Dir::BOTH);
        ConditionalScope scope(db, c.conditionals);
        // With no more than k literals the output k does not exist and the bound holds by itself.
        if (k < static_cast<std::int64_t>(outputs.size())) db.add_clause({-outputs[static_cast<std::size_t>(k)]});
        if (c.comparator == PBL::BOTH)
            for (std::int64_t i = 0; i < c.geq; ++i) {
                if (i >= static_cast<std::int64_t>(outputs.size())) {
                    db.add_unsat();
                    break;
                }
                db.add_clause({outputs[static_cast<std::size_t>(i)]});
            }
    } else {
        const std::int64_t m = n - k;
        sort(m, term_literals(c, true), db, aux_vars, outputs, OUTPUT_TO_INPUT);
        ConditionalScope scope(db, c.conditionals);
        for (std::int64_t i = 0; i < m; ++i) db.add_clause({outputs[static_cast<std::size_t>(i)]});
    }
}

std::int64_t CardEncoding::estimate_clauses(const SimplePBConstraint& c) {
    const std::int64_t e = log_square_estimate(static_cast<std::int64_t>(c.weighted_literals.size()));
    // The formula is cheap and screens out large constraints; only below the limit is a full trial
    // encoding run against a counting database.
    if (e > config->max_clauses_per_constraint) return e;
    CountingClauseDatabase counter(config);
    AuxVarManager trial_aux(1000000);
    encode(c, counter, trial_aux);
    return counter.clause_count;
}

std::int64_t CardEncoding::estimate_clauses_inc(const SimplePBConstraint& c) {
    return log_square_estimate(static_cast<std::int64_t>(c.weighted_literals.size()));
}

void CardEncoding::encode_inc(const std::shared_ptr<IncSimplePBConstraint>& cp, ClauseDatabase& db,
                              AuxVarManager& aux_vars) {
    using namespace PBL::Sorting;
    const IncSimplePBConstraint& c = *cp;
    if (config->print_used_encodings) PBL::log_i("c encode incremental with card");
    const std::int64_t k = c.leq;
    std::vector<std::int32_t> outputs;
    // The positive form is used even for a large k, because encode_new_leq and encode_new_geq read
    // output i as "at least i + 1 true".
    sort(k + 1, term_literals(c, false), db, aux_vars, outputs,
         c.comparator == PBL::LEQ ? INPUT_TO_OUTPUT : Impl_Dir::BOTH);
    {
        ConditionalScope scope(db, c.conditionals);
        if (k < static_cast<std::int64_t>(outputs.size())) db.add_clause({-outputs[static_cast<std::size_t>(k)]});
        if (c.comparator == PBL::BOTH) {
            if (static_cast<std::int64_t>(outputs.size()) < c.geq)
                db.add_unsat();
            else
                for (std::int64_t i = 0; i < c.geq; ++i) db.add_clause({outputs[static_cast<std::size_t>(i)]});
        }
    }
    // The literals are stored too, since a one-directional network cannot carry a lower bound and
    // encode_new_geq then has to sort them again.
    cp->set_incremental_data(std::make_shared<CardIncData>(outputs, c.comparator != PBL::LEQ, term_literals(c, false)));
}

// The network of an upper-bound-only encoding lets its outputs be true freely, so a unit
// clause on one of them would not bind the literals. The first lower bound therefore builds
// a downward sorter over the literals (its outputs force the inputs); later ones reuse it.
void CardEncoding::CardIncData::encode_new_geq(std::int64_t g, ClauseDatabase& db, AuxVarManager& aux_vars,
                                               std::vector<std::int32_t> conditionals) {
    if (!bidirectional && g > 0 && g <= static_cast<std::int64_t>(outputs.size()) && lower_outputs.empty()) {
        // outputs holds min(n, k + 1) entries for the first upper bound k, and a lower bound
        // never passes min(n, k).
        const auto n = static_cast<std::int64_t>(inputs.size());
        const auto have = static_cast<std::int64_t>(outputs.size());
        // With n = 10 and a first bound of 3, outputs holds 4 entries and m is 3, or g if larger.
        // When every literal has an output, m is n. Sizing past the current g lets later, higher
        // lower bounds reuse this sorter.
        const std::int64_t m = std::max<std::int64_t>(have == n ? n : have - 1, g);
        PBL::Sorting::sort(m, inputs, db, aux_vars, lower_outputs, PBL::Sorting::OUTPUT_TO_INPUT);
    }
    const std::vector<std::int32_t>& outs = bidirectional ? outputs : lower_outputs;
    ConditionalScope scope(db, conditionals);
    if (g <= 0) return;
    // Fewer than g outputs means the bound cannot be met, so the database is told so, under the
    // conditionals.
    if (static_cast<std::int64_t>(outs.size()) < g)
        db.add_unsat();
    else
        db.add_clause({outs[static_cast<std::size_t>(g - 1)]});
}

void CardEncoding::CardIncData::encode_new_leq(std::int64_t l, ClauseDatabase& db, AuxVarManager&,
                                               std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    // Fixing outputs[l] false allows at most l true literals. An l outside the outputs adds no
    // clause.
    if (l >= 0 && l < static_cast<std::int64_t>(outputs.size())) db.add_clause({-outputs[static_cast<std::size_t>(l)]});
}
