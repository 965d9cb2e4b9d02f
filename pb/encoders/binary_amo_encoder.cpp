/*
 * Lets each literal imply the bits of one or two Gray codes over shared bit variables, so two true
 * literals would demand conflicting bits. make_code_bits has to run first, because the clause
 * loops read the bits and counts it fills in.
 */
#include "pb/encoders/binary_amo_encoder.h"

#include <cmath>

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

void Binary_AMO_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with binary amo", literals_, false, [&] {
        const auto n = static_cast<std::int32_t>(literals_.size());
        make_code_bits(n, aux_vars, bits_, b_, P_, D_);
        std::size_t next = 0;
        // With n = 5, b = 3, P = 8 and D = 6, three literals take the code pairs 0-1, 2-3 and 4-5,
        // and the last two take codes 6 and 7.
        for (std::int32_t a = 0; 2 * a < D_; ++a) {
            const std::int32_t x = literals_[next++];
            const std::int32_t c0 = gray(2 * a), c1 = gray(2 * a + 1);
            for (std::int32_t k = 0; k < b_; ++k) {
                const std::int32_t b0 = (c0 >> k) & 1, b1 = (c1 >> k) & 1;
                // Neighbouring Gray codes differ in one bit; leaving that bit free lets the
                // literal cover both codes.
                if (b0 == b1) db.add_clause({-x, b0 ? bits_[k] : -bits_[k]});
            }
        }
        for (std::int32_t i = D_; i < P_; ++i) {
            const std::int32_t x = literals_[next++];
            const std::int32_t code = gray(i);
            for (std::int32_t k = 0; k < b_; ++k) db.add_clause({-x, ((code >> k) & 1) ? bits_[k] : -bits_[k]});
        }
    });
}

std::int64_t Binary_AMO_Encoder::estimate_clauses(const SimplePBConstraint& c) {
    const auto n = static_cast<std::int64_t>(c.weighted_literals.size());
    return ceil_log2(n) * n;
}
