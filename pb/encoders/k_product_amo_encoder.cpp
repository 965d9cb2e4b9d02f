/*
 * Gives each literal a cell on a grid with k_ axes and lets it imply one variable per axis. Two
 * literals differ on some axis, so at most one true variable per axis means at most one true
 * literal. encode_product applies itself to each axis until the lists are short enough for
 * pairwise clauses.
 */
#include "pb/encoders/k_product_amo_encoder.h"

#include <cmath>

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

k_Product::k_Product(std::shared_ptr<PBConfigClass> cfg)
    : Encoder(std::move(cfg)),
      minimum_lit_count_(config->k_product_minimum_lit_count_for_splitting),
      k_(config->k_product_k) {}

void k_Product::encode_product(const std::vector<std::int32_t>& lits, ClauseDatabase& db, AuxVarManager& aux_vars) {
    // A variable and its negation can never both be true, so the two-entry axis built below ends
    // the recursion here.
    if (lits.size() == 1 || (lits.size() == 2 && lits[0] == -lits[1])) return;
    if (static_cast<std::int64_t>(lits.size()) < minimum_lit_count_) {
        pairwise_amo(lits, db);
        return;
    }
    std::vector<std::vector<std::int32_t>> dims;
    double x = static_cast<double>(lits.size());
    for (std::int32_t d = 0; d + 1 < k_; ++d) {
        // For 10 literals and k_ = 2, p is 4 and x becomes ceil(10 / 4) = 3. The grid has 12
        // cells, enough for all ten.
        const auto p = static_cast<std::int64_t>(std::ceil(std::pow(x, 1.0 / k_)));
        dims.emplace_back();
        if (p == 2) {
            const std::int32_t v = aux_vars.get_variable();
            dims.back() = {v, -v};
        } else {
            for (std::int64_t j = 0; j < p; ++j) dims.back().push_back(aux_vars.get_variable());
        }
        x = std::ceil(x / static_cast<double>(p));
    }
    dims.emplace_back();
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(std::floor(x)); ++j) dims.back().push_back(aux_vars.get_variable());
    // The index is read as a mixed-radix number: on the 4 by 3 grid, i = 6 gets 6 % 4 = 2 and (6 /
    // 4) % 3 = 1.
    for (std::size_t i = 0; i < lits.size(); ++i) {
        std::size_t e = 1;
        for (const auto& dim : dims) {
            db.add_clause({-lits[i], dim[(i / e) % dim.size()]});
            e *= dim.size();
        }
    }
    for (const auto& dim : dims) encode_product(dim, db, aux_vars);
}

void k_Product::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with k-product amo", literals_, false, [&] {
        // A single axis would be as long as the input, so the recursion would make no progress.
        if (k_ < 2) {
            log_bad_parameter("k_product_k");
            pairwise_amo(literals_, db);
            return;
        }
        encode_product(literals_, db, aux_vars);
    });
}

std::int64_t k_Product::estimate_clauses(const SimplePBConstraint& c) {
    if (config->k_product_k < 2 || k_ < 2) return -1;
    const double n = static_cast<double>(c.weighted_literals.size());
    // For n = 16 this is 32 + 16 + 2 = 50. Other dimension counts are measured by a trial encoding
    // into a counter.
    if (config->k_product_k == 2) return static_cast<std::int64_t>(std::ceil(2 * n + 4 * std::sqrt(n) + std::pow(n, 0.25)));
    CountingClauseDatabase counter(config);
    AuxVarManager trial_aux(1000000);
    std::vector<std::int32_t> lits;
    copy_literals(c, lits);
    if (c.comparator == PBL::BOTH) counter.add_clause(lits);
    encode_product(lits, counter, trial_aux);
    return counter.clause_count;
}
