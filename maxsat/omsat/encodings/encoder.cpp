/*
 * Dispatches constraints to one of several encoding objects by integer codes, so a search can
 * change encodings without changing its calls. The solvers and the solver unit have to be set
 * before clauses are requested, because an encoding without a solver drops its clauses and still
 * reports success. A constraint is first encoded or built and then updated; the structure lives in
 * the selected object between these calls, so the code must not change in between. An unsupported
 * code yields false, or -1 from predictPB.
 */
#include "maxsat/omsat/encodings/encoder.h"

#include "framework/logs/log.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;

// Logs the reason and then the solver status line that stands for no answer. The argument pack
// lets addCardinality report two codes; the arguments must match the conversions in text.
template <typename... A>
void error_pair(const char* fn, const char* text, A... args) {
    ZK_LOG(level_type::error, category_type::msat, fn, text, args...);
    ZK_LOG(level_type::error, category_type::msat, fn, "%s", "s UNKNOWN");
}
constexpr const char* kInvalidCard = "Error: Invalid cardinality encoding (%d).";
constexpr const char* kNoIncrement = "Error: Cardinality encoding does not support incrementality (%d).";
constexpr const char* kInvalidPB = "Error: Invalid PB encoding (%d)";
}  // namespace

Encoder::Encoder(int incremental, int cardinality, int amo, int pb) { reconfigure(incremental, cardinality, amo, pb); }

// Resets every encoding, not just the newly selected ones, so nothing built under the former codes
// is carried on. Assigning the public code fields directly skips this reset. The solvers are not
// passed again here.
void Encoder::reconfigure(int incremental, int cardinality, int amo, int pb) {
    incremental_strategy = incremental;
    card_encoding = cardinality;
    amo_encoding = amo;
    pb_encoding = pb;
    for_each([](Encodings& e) { e.reset(); });
    totalizer_.setStrategy(incremental);
}

// The encodings share the same two solver objects, so their fresh variables come from one
// numbering and do not collide.
void Encoder::setSolvers(const std::shared_ptr<glcs::i_solver>& g, const std::shared_ptr<cd_unit>& c) {
    for_each([&](Encodings& e) { e.setSolvers(g, c); });
}

void Encoder::setSolverUnit(solver_unit_type unit) {
    for_each([&](Encodings& e) { e.solver_unit = unit; });
}

bool Encoder::encodeAMO(const lits_t& lits) {
    if (amo_encoding == AMO_LADDER) {
        ladder_.encode(lits);
        return true;
    }
    error_pair("omsat::Encoder::encodeAMO", "Error: Invalid at-most-one encoding (%d).", amo_encoding);
    return false;
}

// True means that the code was recognised; the answers of the encodings themselves are not passed
// on.
bool Encoder::encodeCardinality(const lits_t& lits, std::int64_t k) {
    switch (card_encoding) {
        case CARD_CNETWORKS: cnetworks_.encode(lits, k); return true;
        case CARD_TOTALIZER:
            totalizer_.build(lits, k);
            // build and bound are separate steps for the totalizer: buildCardinality stops after
            // the first, while here the bound follows at once, provided build left an encoding
            // behind.
            if (totalizer_.hasEncoding) totalizer_.update(k);
            return true;
        case CARD_MTOTALIZER: mtotalizer_.encode(lits, k); return true;
        default: error_pair("omsat::Encoder::encodeCardinality", kInvalidCard, card_encoding); return false;
    }
}

bool Encoder::updateCardinality(std::int64_t k) {
    switch (card_encoding) {
        case CARD_CNETWORKS: cnetworks_.update(k); return true;
        case CARD_TOTALIZER: return totalizer_.update(k);
        case CARD_MTOTALIZER:
            mtotalizer_.update(k);
            // update receives k itself, the recorded bound is one higher: for k = 4 the calls pass
            // 4 and then 5.
            mtotalizer_.set_current_bound(k + 1);
            return true;
        default: error_pair("omsat::Encoder::updateCardinality", kInvalidCard, card_encoding); return false;
    }
}

bool Encoder::buildCardinality(const lits_t& lits, std::int64_t k) {
    if (card_encoding == CARD_TOTALIZER) return totalizer_.build(lits, k);
    error_pair("omsat::Encoder::buildCardinality", kNoIncrement, card_encoding);
    return false;
}

bool Encoder::joinEncoding(const lits_t& lits, std::int64_t k) {
    if (card_encoding == CARD_TOTALIZER) return totalizer_.appendLiterals(lits, k);
    error_pair("omsat::Encoder::joinEncoding", kNoIncrement, card_encoding);
    return false;
}

bool Encoder::incUpdateCardinality(const lits_t& join, const lits_t& lits, std::int64_t k, lits_t& assumptions) {
    if (card_encoding == CARD_TOTALIZER) {
        // New literals join the totalizer before the update, so that the bound k is applied with
        // them included. The result is that of update alone.
        if (!join.empty()) totalizer_.appendLiterals(join, k);
        return totalizer_.update(k, lits, assumptions);
    }
    error_pair("omsat::Encoder::incUpdateCardinality", kNoIncrement, card_encoding);
    return false;
}

bool Encoder::addCardinality(Encoder& other, std::int64_t k) {
    // Both sides must use the totalizer, since the merge works on the two totalizer objects
    // directly.
    if (card_encoding == CARD_TOTALIZER && other.card_encoding == CARD_TOTALIZER) {
        totalizer_.mergeWith(other.totalizer_, k);
        return true;
    }
    error_pair("omsat::Encoder::addCardinality", "Error: Cardinality encoding does not support incrementality (%d)(%d).",
               card_encoding, other.card_encoding);
    return false;
}

// An unknown code counts as not built and is not logged here, unlike in hasPBEncoding.
bool Encoder::hasCardEncoding() const {
    switch (card_encoding) {
        case CARD_TOTALIZER: return totalizer_.hasEncoding;
        case CARD_MTOTALIZER: return mtotalizer_.hasEncoding;
        case CARD_CNETWORKS: return cnetworks_.hasEncoding;
        default: return false;
    }
}

bool Encoder::encodePB(const lits_t& lits, const weights_t& coeffs, std::uint64_t k) {
    // The PB encodings take their lists by mutable reference, and GTE rewrites them: with weights
    // 2, 0, 9 and bound 5 it drops the zero, negates the literal of weight 9 and leaves only the
    // 2. The copies keep the caller's lists intact.
    lits_copy_ = lits;
    coeffs_copy_ = coeffs;
    switch (pb_encoding) {
        case PB_SWC: return swc_.encode(lits_copy_, coeffs_copy_, k);
        case PB_GTE: return gte_.encode(lits_copy_, coeffs_copy_, k);
        case PB_ADDER: return adder_.encode(lits_copy_, coeffs_copy_, k);
        default: error_pair("omsat::Encoder::encodePB", kInvalidPB, pb_encoding); return false;
    }
}

// Only GTE can estimate its clause count; -1 means that no prediction exists. The GTE count grows
// from call to call until a reset, so a prediction for a single constraint needs a reset
// beforehand.
std::int32_t Encoder::predictPB(const lits_t& lits, const weights_t& coeffs, std::uint64_t k) {
    switch (pb_encoding) {
        case PB_GTE:
            lits_copy_ = lits;
            coeffs_copy_ = coeffs;
            return gte_.predict(lits_copy_, coeffs_copy_, k);
        case PB_SWC:
        case PB_ADDER: return -1;
        default: error_pair("omsat::Encoder::predictPB", kInvalidPB, pb_encoding); return -1;
    }
}

bool Encoder::updatePB(std::uint64_t k) {
    switch (pb_encoding) {
        case PB_SWC: return swc_.update(k);
        case PB_GTE: return gte_.update(k);
        case PB_ADDER: return adder_.update(k);
        default: error_pair("omsat::Encoder::updatePB", kInvalidPB, pb_encoding); return false;
    }
}

bool Encoder::updatePBA(lits_t& assumptions, std::uint64_t k) {
    // Earlier contents are lost even when the code is refused, so callers add their own
    // assumptions afterwards. The adder has no assumption form and ends in the error case.
    assumptions.clear();
    switch (pb_encoding) {
        case PB_SWC: return swc_.updateAssumps(assumptions, k);
        case PB_GTE: return gte_.updateAssumps(assumptions, k);
        default: error_pair("omsat::Encoder::updatePBA", kInvalidPB, pb_encoding); return false;
    }
}

bool Encoder::hasPBEncoding() const {
    switch (pb_encoding) {
        case PB_SWC: return swc_.hasEncoding;
        case PB_GTE: return gte_.hasEncoding;
        case PB_ADDER: return adder_.hasEncoding;
        default:
            ZK_LOG(level_type::error, category_type::msat, "omsat::Encoder::hasPBEncoding",
                   "Error: should not be here. (%d)", pb_encoding);
            return false;
    }
}

}  // namespace omsat
