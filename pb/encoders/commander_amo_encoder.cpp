/*
 * Splits the literals into groups of k_, allows at most one true literal per group, and repeats on
 * one commander literal per group until at most k_ remain. The vectors are members reused as
 * scratch space: amo_frame is handed current_level_, and encode_levels overwrites it level by
 * level.
 */
#include "pb/encoders/commander_amo_encoder.h"

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

commander_encoding::commander_encoding(std::shared_ptr<PBConfigClass> cfg)
    : Encoder(std::move(cfg)), k_(config->commander_encoding_k) {}

void commander_encoding::encode_levels(bool one, ClauseDatabase& db, AuxVarManager& aux_vars) {
    const std::size_t k = static_cast<std::size_t>(k_);
    // The input already fits in one group, so no commander is needed and an at-least-one clause is
    // added only on request.
    if (current_level_.size() <= k) {
        pairwise_amo(current_level_, db);
        if (one) db.add_clause(current_level_);
        return;
    }
    while (current_level_.size() > k) {
        group_.clear();
        next_level_.clear();
        for (std::size_t i = 0; i < current_level_.size(); ++i) {
            group_.push_back(current_level_[i]);
            if (i % k == k - 1 || i + 1 == current_level_.size()) {
                pairwise_amo(group_, db);
                const std::int32_t cv = aux_vars.get_variable();
                group_.push_back(cv);
                // A true cv means the group is empty, so its negation stands for "has a true
                // literal" and moves up. With k = 3, seven literals form groups of 3, 3 and 1 and
                // leave three commanders.
                next_level_.push_back(-cv);
                if (one) db.add_clause(group_);
                // cv is the last entry by now, and the bound g + 1 keeps it out.
                for (std::size_t g = 0; g + 1 < group_.size(); ++g) db.add_clause({-cv, -group_[g]});
                group_.clear();
            }
        }
        current_level_.swap(next_level_);
        one = true;
    }
    pairwise_amo(current_level_, db);
    db.add_clause(current_level_);
}

void commander_encoding::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with command encoder amo", current_level_, true, [&] {
        // Groups of one would never shrink a level, and the loop in encode_levels would not end.
        if (k_ < 2) {
            log_bad_parameter("commander_encoding_k");
            if (exactly_one(c)) db.add_clause(current_level_);
            pairwise_amo(current_level_, db);
            return;
        }
        encode_levels(exactly_one(c), db, aux_vars);
    });
}

std::int64_t commander_encoding::estimate_clauses(const SimplePBConstraint& c) {
    const double k = config->commander_encoding_k;
    if (k < 2 || k_ < 2) return -1;
    const double n = static_cast<double>(c.weighted_literals.size());
    const auto f1 = static_cast<std::int64_t>(n * (1.0 / k) / (1.0 - 1.0 / k));
    // Per full group: k(k - 1)/2 pairs, k commander clauses and one at-least-one clause, so 7 for
    // k = 3.
    const auto f2 = static_cast<std::int64_t>((k + 1) * k * 0.5 + 1);
    return f1 * f2;
}
