/*
 * Turns pseudo-Boolean constraints into clauses, or into native solver constraints. Each route
 * checks the literals and the first auxiliary variable, lets the pre-encoder normalise and
 * classify the constraint, and then chooses an encoder by that class, the configuration and size
 * estimates. The encoders, the scratch database and the statistics belong to the object and are
 * reused from call to call. Running out of auxiliary variables shows only after encoding, so the
 * outer entry points test for it last. Failures come back as false, or as a number below 1 from
 * the vector-based calls, with the reason logged.
 */
#include "pb/pb2cnf.h"

#include <cmath>
#include <cstdio>
#include <limits>

// Every encoder is handed the same configuration object, the default one when cfg is null. Without
// a caller's statistics object one is allocated here, and owns_stats records that it must be
// deleted.
PB2CNF::PB2CNF(std::shared_ptr<PBConfigClass> cfg, statistic* stats_in)
    : default_config(std::make_shared<PBConfigClass>()),
      config(cfg ? std::move(cfg) : default_config),
      scratch_database(config),
      stats(stats_in ? stats_in : new statistic()),
      owns_stats(stats_in == nullptr),
      pre_encoder(config, stats_in),
      bdd_encoder(config),
      adder_encoder(config),
      amo_encoder(config),
      binary_amo_encoder(config),
      k_product_encoder(config),
      commander_encoder(config),
      naive_amo_encoder(config),
      bimander_amo_encoder(config),
      bdd_seq_amo_encoder(config),
      card_encoder(config),
      sorting_networks_encoder(config),
      binary_merge_encoder(config),
      swc_encoder(config) {}

PB2CNF::PB2CNF() : PB2CNF(nullptr, nullptr) {}

namespace {
// Literals 0 and INT32_MIN (whose negation does not exist) cannot be encoded.
bool literals_valid(const std::vector<PBL::WeightedLit>& terms, const std::vector<std::int32_t>& conditionals) {
    auto bad = [](std::int32_t l) { return l == 0 || l == std::numeric_limits<std::int32_t>::min(); };
    for (const auto& t : terms)
        if (bad(t.lit)) return false;
    for (auto c : conditionals)
        if (bad(c)) return false;
    return true;
}
}  // namespace

PB2CNF::~PB2CNF() {
    // A statistics object passed in stays the caller's and has to outlive this encoder, which
    // keeps counting into it.
    if (owns_stats) delete stats;
}

// Holds only the latest reason. Nothing here clears it on success, so the return value, not this
// text, tells whether a call failed.
void PB2CNF::note_error(const std::string& reason) { last_error = reason; }

// Runs before anything is added, so a constraint rejected here leaves the database and the
// variable counter as they were.
bool PB2CNF::inputs_valid(const std::vector<PBL::WeightedLit>& terms, const std::vector<std::int32_t>& conditionals,
                          const AuxVarManager& aux_vars) {
    if (!literals_valid(terms, conditionals)) {
        note_error("literal 0 or -2147483648 in a constraint, can not encode constraint");
    } else if (aux_vars.next_var < 1) {
        // Auxiliary variables are numbered upwards from the first one: from 0 or
        // below they would be no variables (a literal 0 ends a clause).
        note_error("first auxiliary variable " + std::to_string(aux_vars.next_var) +
                   " is not a variable (it must be at least 1), can not encode constraint");
    } else {
        return true;
    }
    PBL::log_e("c [PBL] error: " + last_error);
    return false;
}

// Reports an overflow found by the pre-encoder and sets last_error itself, unlike
// report_unencoded, whose caller has already set it.
void PB2CNF::report_refused(const PBL::PBConstraint& c) {
    note_error("weights of a constraint exceed 64 bits in their sum, can not encode constraint");
    PBL::log_e("c [PBL] error: could not encode a constraint");
    PBL::log_e("c [PBL] current constraint: ");
    c.print_nonl(true);
}

void PB2CNF::report_unencoded(const SimplePBConstraint& c) {
    PBL::log_e("c [PBL] error: could not encode a constraint");
    PBL::log_e("c [PBL] current constraint: ");
    c.print_nonl(true);
}

// True means refused, and the caller must then stop without encoding. A size equal to the limit
// still passes.
bool PB2CNF::refuse_oversized(const char* name, std::int64_t size, const SimplePBConstraint& c) {
    const std::int64_t limit = PBL::encoding_size_limit(*config);
    if (size <= limit) return false;
    char buf[200];
    std::snprintf(buf, sizeof buf, "the %s encoding of a constraint needs about %lld clauses, more than the limit %lld",
                  name, static_cast<long long>(size), static_cast<long long>(limit));
    note_error(buf);
    PBL::log_e(std::string("c [PBL] error: ") + buf);
    report_unencoded(c);
    return true;
}

// Measures by a dry run: the BDD is built into a database that counts clauses, with a throwaway
// variable manager, so the caller's database and numbering stay untouched. The build gets the
// limit so that it can give up early; an aborted build reports the largest 64-bit value, which
// refuse_oversized then rejects.
std::int64_t PB2CNF::bdd_size(const SimplePBConstraint& c) {
    CountingClauseDatabase counter(config);
    AuxVarManager trial_aux(1000000);
    const std::int64_t limit = PBL::encoding_size_limit(*config);
    bdd_encoder.build(c, counter, trial_aux, false, limit);
    return bdd_encoder.aborted() ? std::numeric_limits<std::int64_t>::max() : counter.clause_count;
}

bool PB2CNF::encode_classified(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    switch (c.type) {
        case AMO: return encode_amo(c, db, aux_vars);
        case AMK: return encode_amk(c, db, aux_vars);
        case PB: return encode_pb(c, db, aux_vars);
        // DONTCARE needs no clauses beyond those the pre-encoder has already added, so it counts
        // as success.
        default: return true;
    }
}

// Normalises, optionally approximates, then encodes by class. The pre-encoder writes into db as
// well, and exhaustion is noticed only after the encoder has run, so false does not mean that db
// is unchanged; encode_fixed works on a copy for that reason.
bool PB2CNF::encode2(const PBL::PBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (!inputs_valid(constraint.weighted_literals, constraint.conditionals, aux_vars)) return false;
    SimplePBConstraint c = pre_encoder.pre_encode(constraint, db);
    if (pre_encoder.overflow_detected()) {
        report_refused(constraint);
        return false;
    }
    // The max_weight test keeps the scaling below from dividing by zero.
    if (config->just_approximate && c.max_weight > 0) {
        PBL::log_i("c warning, approximation is experimental code");
        const double m = static_cast<double>(c.max_weight);
        const double v = static_cast<double>(config->approximate_max_value);
        std::vector<PBL::WeightedLit> scaled;
        // Weights are rounded down and bounds up. With max_weight 10 and approximate_max_value 4,
        // weights 10, 5 and 3 become 4, 2 and 1, and an upper bound of 12 becomes 5. For an upper
        // bound this can only loosen the constraint.
        for (const auto& t : c.weighted_literals)
            scaled.emplace_back(t.lit, static_cast<std::int64_t>(std::floor(static_cast<double>(t.weight) / m * v)));
        PBL::PBConstraint approx =
            c.comparator == PBL::BOTH
                ? PBL::PBConstraint(scaled, PBL::BOTH, static_cast<std::int64_t>(std::ceil(c.leq / m * v)),
                                    static_cast<std::int64_t>(std::ceil(c.geq / m * v)))
                : PBL::PBConstraint(scaled, PBL::LEQ, static_cast<std::int64_t>(std::ceil(c.leq / m * v)));
        // The rebuilt constraint starts without conditionals; left out, it would hold
        // unconditionally.
        approx.conditionals = c.conditionals;
        // Scaling can turn weights into 0 and change the class, so the result is normalised again
        // before dispatch.
        c = pre_encoder.pre_encode(approx, db);
        if (pre_encoder.overflow_detected()) {
            report_refused(approx);
            return false;
        }
    }
    const bool ok = encode_classified(c, db, aux_vars);
    // The exhaustion test stands first so that it is made and logged even when the encoder has
    // already failed.
    return !report_exhausted(aux_vars) && ok;
}

bool PB2CNF::report_exhausted(const AuxVarManager& aux_vars) {
    if (!aux_vars.exhausted) return false;
    note_error("the encoding needs more auxiliary variables than remain below 2147483648, can not encode constraint");
    PBL::log_e("c [PBL] error: " + last_error);
    return true;
}

// Picks the smallest estimate. A negative one means the candidate is not usable, and a tie goes to
// the earlier entry: 40, -1, 25, 25 selects the third. Returns false with nothing added when no
// candidate is usable, which the callers answer with the adder.
bool PB2CNF::encode_with_best(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                              const std::vector<Encoder*>& candidates) {
    if (candidates.empty()) return false;
    Encoder* best = candidates[0];
    std::int64_t best_estimate = best->estimate_clauses(c);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const std::int64_t e = candidates[i]->estimate_clauses(c);
        if (e >= 0 && (best_estimate < 0 || e < best_estimate)) {
            best_estimate = e;
            best = candidates[i];
        }
    }
    if (best_estimate < 0) return false;
    best->encode(c, db, aux_vars);
    return true;
}

namespace {
// No candidate stays within the clause limit: the adder encodes any normalised constraint.
void fall_back_to_adder(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                        AdderEncoding& adder, statistic& stats) {
    PBL::log_e("c [PBL] error: no encoder estimate within the clause limit, encoding with adder");
    ++stats.adder_encodings;
    adder.encode(c, db, aux_vars);
}
}  // namespace

// Under BEST the order of the list decides ties. Of the fixed choices only pairwise is checked
// against the size limit, since it grows quadratically: n literals need n(n-1)/2 clauses, which is
// 499500 for 1000.
bool PB2CNF::encode_amo(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    ++stats->amo_encodings;
    switch (config->amo_encoder) {
        case PB2CNF_AMO_Encoder::BEST:
            if (!encode_with_best(c, db, aux_vars,
                                  {&bdd_seq_amo_encoder, &amo_encoder, &bimander_amo_encoder, &commander_encoder,
                                   &k_product_encoder, &binary_amo_encoder, &naive_amo_encoder, &adder_encoder}))
                fall_back_to_adder(c, db, aux_vars, adder_encoder, *stats);
            return true;
        case PB2CNF_AMO_Encoder::BDD: bdd_seq_amo_encoder.encode(c, db, aux_vars); return true;
        case PB2CNF_AMO_Encoder::BIMANDER: bimander_amo_encoder.encode(c, db, aux_vars); return true;
        case PB2CNF_AMO_Encoder::COMMANDER: commander_encoder.encode(c, db, aux_vars); return true;
        case PB2CNF_AMO_Encoder::KPRODUCT: k_product_encoder.encode(c, db, aux_vars); return true;
        case PB2CNF_AMO_Encoder::BINARY: binary_amo_encoder.encode(c, db, aux_vars); return true;
        case PB2CNF_AMO_Encoder::PAIRWISE:
            if (refuse_oversized("pairwise", naive_amo_encoder.estimate_clauses(c), c)) return false;
            naive_amo_encoder.encode(c, db, aux_vars);
            return true;
        default: amo_encoder.encode(c, db, aux_vars); return true;
    }
}

bool PB2CNF::encode_amk(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    switch (config->amk_encoder) {
        case PB2CNF_AMK_Encoder::CARD:
            ++stats->card_encodings;
            card_encoder.encode(c, db, aux_vars);
            return true;
        case PB2CNF_AMK_Encoder::BDD:
            // The BDD is built twice, once to count and once for real. The check comes before the
            // counter, so a refused constraint isn't counted as encoded.
            if (refuse_oversized("BDD", bdd_size(c), c)) return false;
            ++stats->bdd_gates_encodings;
            bdd_encoder.encode(c, db, aux_vars);
            return true;
        default:
            if (!encode_with_best(c, db, aux_vars, {&card_encoder, &bdd_encoder, &adder_encoder}))
                fall_back_to_adder(c, db, aux_vars, adder_encoder, *stats);
            return true;
    }
}

// The fixed choices BDD, SWC and SORTINGNETWORKS can refuse a constraint as too large, while the
// adder goes ahead without a size check. The default compares estimates and falls back to the
// adder, so it doesn't refuse.
bool PB2CNF::encode_pb(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    switch (config->pb_encoder) {
        case PB2CNF_PB_Encoder::BDD:
            if (refuse_oversized("BDD", bdd_size(c), c)) return false;
            ++stats->bdd_gates_encodings;
            bdd_encoder.encode(c, db, aux_vars);
            return true;
        case PB2CNF_PB_Encoder::SWC:
            if (refuse_oversized("SWC", swc_encoder.estimate_clauses(c), c)) return false;
            swc_encoder.encode(c, db, aux_vars);
            return true;
        case PB2CNF_PB_Encoder::SORTINGNETWORKS:
            if (refuse_oversized("sorting network", sorting_networks_encoder.network_size(c), c)) return false;
            sorting_networks_encoder.encode(c, db, aux_vars);
            return true;
        case PB2CNF_PB_Encoder::ADDER:
            ++stats->adder_encodings;
            adder_encoder.encode(c, db, aux_vars);
            return true;
        case PB2CNF_PB_Encoder::BINARY_MERGE: return encode_with_binary_merge(c, db, aux_vars);
        default:
            if (!encode_with_best(c, db, aux_vars,
                                  {&sorting_networks_encoder, &adder_encoder, &bdd_encoder, &binary_merge_encoder}))
                fall_back_to_adder(c, db, aux_vars, adder_encoder, *stats);
            return true;
    }
}

// Only a one-sided constraint goes straight to the merge encoder. A two-sided one is split, and
// each half returns through encode2 to be normalised and classified afresh, so a half can end up
// in another encoder if its class or the configuration says so.
bool PB2CNF::encode_with_binary_merge(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (c.comparator != PBL::BOTH) {
        binary_merge_encoder.encode(c, db, aux_vars);
        return true;
    }
    PBL::PBConstraint lower(c.weighted_literals, PBL::GEQ, c.geq);
    lower.conditionals = c.conditionals;
    // The result is kept rather than returned at once, so the upper half is still encoded when the
    // lower one fails.
    const bool ok = encode2(lower, db, aux_vars);
    PBL::PBConstraint upper(c.weighted_literals, PBL::LEQ, c.leq);
    upper.conditionals = c.conditionals;
    return encode2(upper, db, aux_vars) && ok;
}

// Encodes into a copy of formula and moves it back only on success, so a failure returns -1 with
// the caller's clauses intact. Otherwise the result is the highest variable number in use:
// starting at 10, three auxiliary variables give 12 and none gives 9.
std::int32_t PB2CNF::encode_fixed(const PBL::PBConstraint& c, Clauses& formula, std::int32_t first_aux_var) {
    VectorClauseDatabase db(config);
    *db.clauses = formula;
    AuxVarManager aux(first_aux_var);
    if (!encode2(c, db, aux)) return -1;
    formula = std::move(*db.clauses);
    return aux.next_var - 1;
}

// Pairs literals[i] with weights[i], so lists of different length are turned down with 0 and
// formula is left alone. For LEQ and GEQ the bound of the other side is ignored, which lets the
// one-sided wrappers pass 0 there.
std::int32_t PB2CNF::encode_fixed_checked(const std::vector<std::int64_t>& weights,
                                          const std::vector<std::int32_t>& literals, PBL::Comparator comp,
                                          std::int64_t leq, std::int64_t geq, Clauses& formula,
                                          std::int32_t first_aux_var) {
    if (weights.size() != literals.size()) {
        PBL::log_e("c [PBL] error: size of weights differ from size of literals, can not encode constraint");
        return 0;
    }
    std::vector<PBL::WeightedLit> terms;
    for (std::size_t i = 0; i < literals.size(); ++i) terms.emplace_back(literals[i], weights[i]);
    if (comp == PBL::LEQ) return encode_fixed(PBL::PBConstraint(terms, PBL::LEQ, leq), formula, first_aux_var);
    if (comp == PBL::GEQ) return encode_fixed(PBL::PBConstraint(terms, PBL::GEQ, geq), formula, first_aux_var);
    return encode_fixed(PBL::PBConstraint(terms, PBL::BOTH, leq, geq), formula, first_aux_var);
}

std::int32_t PB2CNF::encode_leq(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                                std::int64_t leq, Clauses& formula, std::int32_t first_aux_var) {
    return encode_fixed_checked(weights, literals, PBL::LEQ, leq, 0, formula, first_aux_var);
}

std::int32_t PB2CNF::encode_geq(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                                std::int64_t geq, Clauses& formula, std::int32_t first_aux_var) {
    return encode_fixed_checked(weights, literals, PBL::GEQ, 0, geq, formula, first_aux_var);
}

std::int32_t PB2CNF::encode_both(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                                 std::int64_t leq, std::int64_t geq, Clauses& formula, std::int32_t first_aux_var) {
    return encode_fixed_checked(weights, literals, PBL::BOTH, leq, geq, formula, first_aux_var);
}

std::int32_t PB2CNF::encode_at_most_k(const std::vector<std::int32_t>& literals, std::int64_t k, Clauses& formula,
                                      std::int32_t first_aux_var) {
    // A cardinality constraint is a weighted sum in which each literal has weight 1.
    return encode_leq(std::vector<std::int64_t>(literals.size(), 1), literals, k, formula, first_aux_var);
}

std::int32_t PB2CNF::encode_at_least_K(const std::vector<std::int32_t>& literals, std::int64_t k, Clauses& formula,
                                       std::int32_t first_aux_var) {
    return encode_geq(std::vector<std::int64_t>(literals.size(), 1), literals, k, formula, first_aux_var);
}

// Wraps encode_inc_first to catch exhausted variables. Dropping the part makes later
// encode_new_leq and encode_new_geq calls that need it fail with a logged error instead of
// building on an incomplete encoding.
bool PB2CNF::encode_inc_inital(IncPBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) {
    const bool ok = encode_inc_first(constraint, db, aux_vars);
    if (!report_exhausted(aux_vars)) return ok;
    constraint.inc_simple_pb_constraint.reset();
    return false;
}

// Makes the first encoding and leaves behind the state that later tightening needs. Where an input
// check or size limit refuses the constraint, the part is reset so that no bound can be tightened
// on it.
bool PB2CNF::encode_inc_first(IncPBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (!inputs_valid(constraint.weighted_literals, constraint.conditionals, aux_vars)) {
        constraint.inc_simple_pb_constraint.reset();
        return false;
    }
    std::shared_ptr<IncSimplePBConstraint> c = pre_encoder.pre_encode_inc(constraint, db);
    if (!c) {
        report_refused(constraint.get_non_inc_constraint());
        return false;
    }
    switch (c->type) {
        // Even a constraint that needs no clauses gets a state object, because the part reports an
        // error when a new bound finds none.
        case DONTCARE: c->set_incremental_data(std::make_shared<IncrementalDontCare>()); break;
        case AMO: {
            std::vector<std::int32_t> lits;
            // The at-most-one encoders are used in their plain form, so the literals are kept in
            // the state for later bounds.
            for (const auto& t : c->weighted_literals) lits.push_back(t.lit);
            if (!encode_amo(*c, db, aux_vars)) {
                constraint.inc_simple_pb_constraint.reset();
                return false;
            }
            c->set_incremental_data(std::make_shared<AMOIncrementalData>(lits));
            break;
        }
        case AMK:
            // The incremental form looks only at the clause estimate here and doesn't consult
            // amk_encoder. An estimate equal to the limit already goes to the adder.
            if (card_encoder.estimate_clauses_inc(*c) < config->max_clauses_per_constraint) {
                ++stats->card_encodings;
                card_encoder.encode_inc(c, db, aux_vars);
            } else {
                ++stats->adder_encodings;
                adder_encoder.encode_inc(c, db, aux_vars);
            }
            break;
        case PB:
            if (config->pb_encoder == PB2CNF_PB_Encoder::ADDER) {
                ++stats->adder_encodings;
                adder_encoder.encode_inc(c, db, aux_vars);
            } else if (config->pb_encoder == PB2CNF_PB_Encoder::SWC) {
                // A configured SWC encoder is binding, so an oversized constraint is refused; for
                // settings other than SWC and ADDER the same estimate only decides between SWC and
                // the adder.
                if (refuse_oversized("SWC", swc_encoder.estimate_clauses_inc(*c), *c)) {
                    constraint.inc_simple_pb_constraint.reset();
                    return false;
                }
                swc_encoder.encode_inc(c, db, aux_vars);
            } else if (swc_encoder.estimate_clauses_inc(*c) < config->max_clauses_per_constraint) {
                swc_encoder.encode_inc(c, db, aux_vars);
            } else {
                ++stats->adder_encodings;
                adder_encoder.encode_inc(c, db, aux_vars);
            }
            break;
    }
    return true;
}

// Encodes into db only if the expected size stays within clause_threshold. False means that
// nothing was added to db and the caller has to find another way; a threshold of 0 gives that
// answer for everything except DONTCARE.
bool PB2CNF::try_encode_in_clauses(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                                   std::int32_t clause_threshold) {
    if (c.type == DONTCARE) return true;
    if (clause_threshold == 0) return false;
    const auto n = static_cast<std::int64_t>(c.weighted_literals.size());
    // L is the number of bits of the bound, rounded up: a bound of 5 gives 3 and one of 20 gives
    // 5.
    const double L = std::ceil(std::log2(static_cast<double>(c.leq)));
    if (c.type == AMO) {
        // Three clauses per literal are assumed: a threshold of 100 admits 33 literals (99) but
        // not 34 (102).
        if (3 * n < clause_threshold) {
            encode_amo(c, db, aux_vars);
            return true;
        }
        return false;
    }
    if (c.type == AMK) {
        // For 20 literals and a bound of 5 the estimate is 20 * 3 * 3 = 180, so the threshold has
        // to be at least 181.
        if (static_cast<double>(clause_threshold) > static_cast<double>(n) * L * L) {
            encode_amk(c, db, aux_vars);
            return true;
        }
        return false;
    }
    // The trial BDD goes to the scratch database but draws from the real variable manager, so its
    // clauses can be copied to db unchanged. The manager records the variables handed out so that
    // a rejected trial can return them. The lists are cleared on entry because one exit below
    // leaves them filled.
    scratch_database.clear_database();
    trial_aux_vars.clear();
    aux_vars.start_remember_returned_variables(&trial_aux_vars);
    bdd_encoder.build(c, scratch_database, aux_vars, false, clause_threshold);
    aux_vars.stop_rememer_returned_variables();
    // Estimated clauses of a binary merge encoding, doubled for two bounds. With max_weight 12 (4
    // bits), a bound of 20 (L = 5) and 10 literals this is 4 * 25 * 10 = 1000, or 2000 for BOTH.
    const std::int64_t E =
        static_cast<std::int64_t>(std::ceil(std::log2(static_cast<double>(c.max_weight))) * L * L) *
        (c.comparator == PBL::BOTH ? 2 * n : n);
    bool result;
    // The BDD wins when it was finished within the threshold and is no larger than the merge
    // estimate.
    if (!bdd_encoder.aborted() && static_cast<std::int64_t>(scratch_database.clauses->size()) <= E) {
        ++stats->bdd_gates_encodings;
        for (const auto& cl : *scratch_database.clauses) db.add_clause(cl);
        result = true;
    } else {
        // The trial's clauses are discarded, so their variables go back before anything else draws
        // new ones.
        aux_vars.free_variables2(trial_aux_vars);
        if (E >= clause_threshold) return false;
        // The configuration object is shared with the encoders and the caller, so the flag is
        // switched off for this call only and then restored.
        const bool gac = config->use_gac_binary_merge;
        config->use_gac_binary_merge = false;
        encode_with_binary_merge(c, db, aux_vars);
        config->use_gac_binary_merge = gac;
        result = true;
    }
    scratch_database.clear_database();
    trial_aux_vars.clear();
    return result;
}

// encode_native calls itself for two-sided constraints, so exhaustion is tested here, once for the
// whole constraint. Clauses may have reached the solver by then, and false doesn't undo them.
bool PB2CNF::encode(const PBL::PBConstraint& constraint, PBSATSolver& solver, AuxVarManager& aux_vars,
                    std::int32_t clause_threshold) {
    const bool ok = encode_native(constraint, solver, aux_vars, clause_threshold);
    return !report_exhausted(aux_vars) && ok;
}

// Tries clauses first and uses the solver's native constraints when they would be too many.
// Clauses are collected in a local database and handed to the solver from there.
bool PB2CNF::encode_native(const PBL::PBConstraint& constraint, PBSATSolver& solver, AuxVarManager& aux_vars,
                           std::int32_t clause_threshold) {
    if (!inputs_valid(constraint.weighted_literals, constraint.conditionals, aux_vars)) {
        return false;
    }
    VectorClauseDatabase local(config);
    SimplePBConstraint c = pre_encoder.pre_encode(constraint, local);
    if (pre_encoder.overflow_detected()) {
        report_refused(constraint);
        return false;
    }
    // The pre-encoder's clauses must be passed on before the DONTCARE return, because they can be
    // all that such a constraint leaves behind.
    for (const auto& cl : *local.clauses) solver.add_clause(cl);
    if (c.type == DONTCARE) return true;
    if (!c.conditionals.empty()) {
        // The native calls carry no conditions, so a conditional constraint is encoded in clauses.
        local.clear_database();
        // clause_threshold plays no part here: a conditional constraint goes to the configured
        // encoder whatever its size.
        const bool ok = encode_classified(c, local, aux_vars);
        if (config->print_used_encodings) PBL::log_i("c debug: encoded in clauses");
        for (const auto& cl : *local.clauses) solver.add_clause(cl);
        return ok;
    }
    if (try_encode_in_clauses(c, local, aux_vars, clause_threshold)) {
        if (config->print_used_encodings) PBL::log_i("c debug: encoded in clauses");
        for (const auto& cl : *local.clauses) solver.add_clause(cl);
        return true;
    }
    if (config->print_used_encodings) PBL::log_i("c debug: encoded native");
    if (c.comparator == PBL::BOTH) {
        // The two halves share the clause budget: 100 gives 50 each, while 1 gives 0, which rules
        // out clauses for any half that still constrains something.
        const std::int32_t half = clause_threshold / 2;
        PBL::PBConstraint upper(c.weighted_literals, PBL::LEQ, c.leq);
        upper.conditionals = c.conditionals;
        // Each half is normalised again and may be encoded in clauses after all. The result is
        // kept so that the lower half is added even if the upper one fails.
        const bool ok = encode_native(upper, solver, aux_vars, half);
        PBL::PBConstraint lower(c.weighted_literals, PBL::GEQ, c.geq);
        lower.conditionals = c.conditionals;
        return encode_native(lower, solver, aux_vars, half) && ok;
    }
    std::vector<std::int32_t> lits;
    std::vector<std::int64_t> weights;
    for (const auto& t : c.weighted_literals) {
        lits.push_back(t.lit);
        weights.push_back(t.weight);
    }
    // The at-most-k call takes no weights, so it relies on AMO and AMK constraints having weight 1
    // throughout after normalisation.
    if (c.type == AMO || c.type == AMK)
        solver.add_at_most_k(lits, static_cast<std::int32_t>(c.leq));
    else
        solver.add_pb_constraint(lits, weights, c.leq, 0);
    return true;
}
