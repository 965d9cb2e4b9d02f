/*
 * Encodes at-most-one by spreading the literals over m groups. Pair clauses exclude two true
 * literals within a group, and a binary code per group, written on shared bit variables, excludes
 * two true literals in different groups. group_count picks m for both encode and estimate_clauses,
 * and a result below 1 leads to the pairwise fallback or to an estimate of -1.
 */
#include "pb/encoders/bimander_amo_encoder.h"

#include <cmath>

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

std::int64_t Bimander_amo_encoding::group_count(std::int64_t n) const {
    switch (config->bimander_m_is) {
        case BIMANDER_M_IS::N_HALF: return (n + 1) / 2;
        case BIMANDER_M_IS::N_SQRT: return static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        default: return config->bimander_m >= 1 ? config->bimander_m : 0;
    }
}

void Bimander_amo_encoding::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with bimander amo", literals_, false, [&] {
        const auto n = static_cast<std::int64_t>(literals_.size());
        const std::int64_t m = group_count(n);
        if (m < 1) {
            log_bad_parameter("bimander_m");
            pairwise_amo(literals_, db);
            return;
        }
        m_ = static_cast<std::int32_t>(m);
        groups_.assign(static_cast<std::size_t>(m), {});
        std::int64_t placed = 0;
        for (std::int64_t j = 0; j < m && placed < n; ++j) {
            // Ceiling division over what is left, so 7 literals in 3 groups are dealt out as 3, 2,
            // 2.
            const std::int64_t take = (n - placed + (m - j) - 1) / (m - j);
            for (std::int64_t t = 0; t < take && placed < n; ++t) groups_[static_cast<std::size_t>(j)].push_back(literals_[static_cast<std::size_t>(placed++)]);
        }
        for (const auto& g : groups_) pairwise_amo(g, db);
        make_code_bits(m, aux_vars, bits_, b_, P_, D_);
        std::size_t gi = 0;
        for (std::int32_t t = 0; 2 * t < D_; ++t, ++gi) {
            const std::int32_t c0 = gray(2 * t), c1 = gray(2 * t + 1);
            for (std::int32_t k = 0; k < b_; ++k) {
                const std::int32_t b0 = (c0 >> k) & 1, b1 = (c1 >> k) & 1;
                // The bit in which the two codes differ is left free. With m = 3, P_ = 4 and D_ =
                // 2, so the first group owns codes 00 and 01 and only fixes the upper bit.
                if (b0 != b1) continue;
                for (auto y : groups_[gi]) db.add_clause({-y, b0 ? bits_[k] : -bits_[k]});
            }
        }
        for (std::int32_t i = D_; i < P_; ++i, ++gi) {
            const std::int32_t code = gray(i);
            for (std::int32_t k = 0; k < b_; ++k)
                for (auto y : groups_[gi]) db.add_clause({-y, ((code >> k) & 1) ? bits_[k] : -bits_[k]});
        }
    });
}

std::int64_t Bimander_amo_encoding::estimate_clauses(const SimplePBConstraint& c) {
    const auto n = static_cast<std::int64_t>(c.weighted_literals.size());
    const std::int64_t m = group_count(n);
    if (m < 1) return -1;
    const double nd = static_cast<double>(n), md = static_cast<double>(m);
    // Code clauses plus pairs inside the groups: n = 10 and m = 4 give 20 + 13 - 5 = 28.
    return static_cast<std::int64_t>(ceil_log2(m) * nd + std::ceil(nd * nd / (2 * md)) - std::ceil(nd / 2));
}
