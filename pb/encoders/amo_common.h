#pragma once
// Shared pieces of the at-most-one encodings.
#include <cstdint>
#include <string>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"

// (not x_i or not x_j) for all i < j.
void pairwise_amo(const std::vector<std::int32_t>& literals, ClauseDatabase& db);

namespace amo_detail {

inline std::int32_t gray(std::int32_t i) { return i ^ (i >> 1); }

// Smallest b with 2^b >= n (0 for n <= 1).
inline std::int32_t ceil_log2(std::int64_t n) {
    std::int32_t b = 0;
    while ((std::int64_t{1} << b) < n) ++b;
    return b;
}

// Bit variables of a Gray-coded choice among `count` codes: b = ceil(log2 count) fresh
// variables, P = 2^b codes, D = 2 (P - count) codes used in pairs (one bit left free).
inline void make_code_bits(std::int64_t count, AuxVarManager& aux_vars, std::vector<std::int32_t>& bits,
                           std::int32_t& b, std::int32_t& P, std::int32_t& D) {
    b = ceil_log2(count);
    P = 1 << b;
    D = static_cast<std::int32_t>(2 * (P - count));
    bits.clear();
    for (std::int32_t k = 0; k < b; ++k) bits.push_back(aux_vars.get_variable());
}

inline void copy_literals(const SimplePBConstraint& c, std::vector<std::int32_t>& out) {
    out.clear();
    for (const auto& t : c.weighted_literals) out.push_back(t.lit);
}

inline bool exactly_one(const SimplePBConstraint& c) { return c.comparator == PBL::BOTH && c.geq == 1; }

// Common frame: conditionals pushed, log line, literals copied, exactly-one clause first.
template <class Body>
void amo_frame(const SimplePBConstraint& c, ClauseDatabase& db, const PBConfigClass& cfg, const char* text,
               std::vector<std::int32_t>& literals, bool handles_exactly_one, Body body) {
    ConditionalScope scope(db, c.conditionals);
    if (cfg.print_used_encodings) PBL::log_i(text);
    copy_literals(c, literals);
    if (!handles_exactly_one && exactly_one(c)) db.add_clause(literals);
    body();
}

inline void log_bad_parameter(const char* what) {
    PBL::log_e(std::string("c [PBL] error: ") + what + " out of range, using the pairwise encoding");
}


}  // namespace amo_detail
