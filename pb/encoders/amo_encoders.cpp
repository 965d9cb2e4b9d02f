/*
 * Turns at-most-one constraints into clauses by several schemes, each paired with an estimate of
 * its clause count. Every encode hands its body to amo_frame, which opens the conditional scope,
 * copies the literals into a member vector and runs the body on it. The nested, commander, product
 * and bimander schemes split the literals and finish small groups with pairwise_amo, while the
 * binary and chain schemes exclude pairs through fresh variables alone. Term weights are not read.
 */
#include "pb/encoders/amo_encoders.h"

#include <cmath>

namespace {

// Neighbouring values get codes that differ in exactly one bit, such as gray(2) = 3 and gray(3) =
// 2. The paired codes below depend on it.
std::int32_t gray(std::int32_t i) { return i ^ (i >> 1); }

// Smallest b with 2^b >= n (0 for n <= 1).
std::int32_t ceil_log2(std::int64_t n) {
    std::int32_t b = 0;
    while ((std::int64_t{1} << b) < n) ++b;
    return b;
}

void copy_literals(const SimplePBConstraint& c, std::vector<std::int32_t>& out) {
    out.clear();
    for (const auto& t : c.weighted_literals) out.push_back(t.lit);
}

bool exactly_one(const SimplePBConstraint& c) { return c.comparator == PBL::BOTH && c.geq == 1; }

// Common frame: conditionals pushed, log line, literals copied, exactly-one clause first.
template <class Body>
void amo_frame(const SimplePBConstraint& c, ClauseDatabase& db, const PBConfigClass& cfg, const char* text,
               std::vector<std::int32_t>& literals, bool handles_exactly_one, Body body) {
    ConditionalScope scope(db, c.conditionals);
    if (cfg.print_used_encodings) PBL::log_i(text);
    copy_literals(c, literals);
    // Skipped for commander_encoding, whose body replaces this vector level by level and adds its
    // own clause.
    if (!handles_exactly_one && exactly_one(c)) db.add_clause(literals);
    body();
}

void log_bad_parameter(const char* what) {
    PBL::log_e(std::string("c [PBL] error: ") + what + " out of range, using the pairwise encoding");
}

}  // namespace

void pairwise_amo(const std::vector<std::int32_t>& lits, ClauseDatabase& db) {
    for (std::size_t i = 0; i + 1 < lits.size(); ++i)
        for (std::size_t j = i + 1; j < lits.size(); ++j) db.add_clause({-lits[i], -lits[j]});
}

// ---- pairwise

void Naive_amo_encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager&) {
    amo_frame(c, db, *config, "c encode with naive amo encoder", literals_, false,
              [&] { pairwise_amo(literals_, db); });
}

std::int64_t Naive_amo_encoder::estimate_clauses(const SimplePBConstraint& c) {
    const double n = static_cast<double>(c.weighted_literals.size());
    return static_cast<std::int64_t>((n * n + n) * 0.5);
}

// ---- nested

void AMO_Encoder::encode_nested(std::vector<std::int32_t> lits, ClauseDatabase& db, AuxVarManager& aux_vars) {
    // The cut-off also ends the recursion, since three literals would split into lists of two and
    // three and never get smaller.
    if (lits.size() <= 4) {
        pairwise_amo(lits, db);
        return;
    }
    const std::size_t half = lits.size() / 2;
    std::vector<std::int32_t> left(lits.begin(), lits.begin() + static_cast<std::ptrdiff_t>(half));
    std::vector<std::int32_t> right(lits.begin() + static_cast<std::ptrdiff_t>(half), lits.end());
    const std::int32_t v = aux_vars.get_variable();
    left.push_back(v);
    right.push_back(-v);
    encode_nested(std::move(left), db, aux_vars);
    encode_nested(std::move(right), db, aux_vars);
}

void AMO_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with nested amo encoder", literals_, false,
              [&] { encode_nested(literals_, db, aux_vars); });
}

// Follows encode_nested split by split, the + 1 being v or -v. n = 5 gives 3 + 6 = 9.
static std::int64_t nested_estimate(std::int64_t n) {
    if (n <= 1) return 0;
    if (n == 2) return 1;
    if (n == 3) return 3;
    if (n == 4) return 6;
    return nested_estimate(n / 2 + 1) + nested_estimate((n + 1) / 2 + 1);
}

std::int64_t AMO_Encoder::estimate_clauses(const SimplePBConstraint& c) {
    return nested_estimate(static_cast<std::int64_t>(c.weighted_literals.size()));
}

// ---- commander

commander_encoding::commander_encoding(std::shared_ptr<PBConfigClass> cfg)
    : Encoder(std::move(cfg)), k_(config->commander_encoding_k) {}

// Replaces each group of up to k literals by one literal -cv until at most k remain. A true member
// forces cv false, so -cv stands for its group on the next level. Needs k of at least 2, since
// groups of one would never shrink the level.
void commander_encoding::encode_levels(bool one, ClauseDatabase& db, AuxVarManager& aux_vars) {
    const std::size_t k = static_cast<std::size_t>(k_);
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
                next_level_.push_back(-cv);
                // Lets cv be false only when a member is true. A plain at-most-one omits this on
                // the first level, so -cv may be true over an all-false group and setting no
                // literal stays possible.
                if (one) db.add_clause(group_);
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
        if (k_ < 2) {
            log_bad_parameter("commander_encoding_k");
            // The frame was told that this encoder handles exactly-one itself, so the fallback has
            // to add the clause too.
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
    // About n / (k - 1) groups over all levels, each with k(k-1)/2 pairs, k implications and one
    // group clause. For n = 12 and k = 4 that is 4 * 11 = 44.
    const auto f1 = static_cast<std::int64_t>(n * (1.0 / k) / (1.0 - 1.0 / k));
    const auto f2 = static_cast<std::int64_t>((k + 1) * k * 0.5 + 1);
    return f1 * f2;
}

// ---- binary

void Binary_AMO_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with binary amo", literals_, false, [&] {
        const auto n = static_cast<std::int32_t>(literals_.size());
        b_ = ceil_log2(n);
        P_ = 1 << b_;
        // D_ / 2 literals take two codes each and P_ - D_ take one, which adds up to n. For n = 5,
        // P_ = 8 and D_ = 6, so three literals use pairs and two use single codes.
        D_ = 2 * (P_ - n);
        bits_.clear();
        for (std::int32_t k = 0; k < b_; ++k) bits_.push_back(aux_vars.get_variable());
        std::size_t next = 0;
        for (std::int32_t a = 0; 2 * a < D_; ++a) {
            const std::int32_t x = literals_[next++];
            const std::int32_t c0 = gray(2 * a), c1 = gray(2 * a + 1);
            for (std::int32_t k = 0; k < b_; ++k) {
                const std::int32_t b0 = (c0 >> k) & 1, b1 = (c1 >> k) & 1;
                // The two codes differ in one bit, which stays free and needs no clause. Codes 000
                // and 001 only force the upper two bits false.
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

// ---- k-product

k_Product::k_Product(std::shared_ptr<PBConfigClass> cfg)
    : Encoder(std::move(cfg)),
      minimum_lit_count_(config->k_product_minimum_lit_count_for_splitting),
      k_(config->k_product_k) {}

// Places the literals in a grid with k_ dimensions. Each literal implies its coordinate variable
// in each dimension, so two true literals would set two variables in some dimension, which the
// recursive call on that dimension forbids.
void k_Product::encode_product(const std::vector<std::int32_t>& lits, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (lits.size() == 1 || (lits.size() == 2 && lits[0] == -lits[1])) return;
    if (static_cast<std::int64_t>(lits.size()) < minimum_lit_count_) {
        pairwise_amo(lits, db);
        return;
    }
    std::vector<std::vector<std::int32_t>> dims;
    double x = static_cast<double>(lits.size());
    for (std::int32_t d = 0; d + 1 < k_; ++d) {
        // Rounding up here and after each division keeps the grid at least as large as the list.
        // 10 literals with k_ = 2 give sizes 4 and 3, 12 cells in all.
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
    for (std::size_t i = 0; i < lits.size(); ++i) {
        // Mixed-radix digits of i: with sizes 4 and 3, literal 7 gets 7 % 4 = 3 and (7 / 4) % 3 =
        // 1.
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
    if (config->k_product_k == 2) return static_cast<std::int64_t>(std::ceil(2 * n + 4 * std::sqrt(n) + std::pow(n, 0.25)));
    // Other values of k are counted by a trial run with its own allocator, which leaves the real
    // variable numbering alone.
    CountingClauseDatabase counter(config);
    AuxVarManager trial_aux(1000000);
    std::vector<std::int32_t> lits;
    copy_literals(c, lits);
    if (c.comparator == PBL::BOTH) counter.add_clause(lits);
    encode_product(lits, counter, trial_aux);
    return counter.clause_count;
}

// ---- sequential chain

void BDD_Seq_Amo::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with BDD Seq Amo", literals_, false, [&] {
        // chain_[i] is forced true once one of literals 0 to i is true, and then forbids literal i
        // + 1.
        const std::size_t n = literals_.size();
        if (n <= 1) return;
        chain_.clear();
        for (std::size_t i = 0; i + 1 < n; ++i) chain_.push_back(aux_vars.get_variable());
        for (std::size_t i = 0; i + 3 <= n; ++i) {
            db.add_clause({chain_[i], -literals_[i]});
            db.add_clause({-chain_[i], chain_[i + 1]});
            db.add_clause({-chain_[i], -literals_[i + 1]});
        }
        // The last link has no successor, so it gets two clauses instead of three. With n = 2
        // these two are enough.
        db.add_clause({chain_[n - 2], -literals_[n - 2]});
        db.add_clause({-chain_[n - 2], -literals_[n - 1]});
    });
}

std::int64_t BDD_Seq_Amo::estimate_clauses(const SimplePBConstraint& c) {
    // Three clauses for each of n - 2 links plus the closing two: n = 4 gives 8.
    return 3 * static_cast<std::int64_t>(c.weighted_literals.size()) - 4;
}

// ---- bimander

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
            // Remaining literals over remaining groups, rounded up, so sizes differ by at most
            // one: 10 literals in 4 groups give 3, 3, 2, 2.
            const std::int64_t take = (n - placed + (m - j) - 1) / (m - j);
            for (std::int64_t t = 0; t < take && placed < n; ++t) groups_[static_cast<std::size_t>(j)].push_back(literals_[static_cast<std::size_t>(placed++)]);
        }
        for (const auto& g : groups_) pairwise_amo(g, db);
        b_ = ceil_log2(m);
        P_ = 1 << b_;
        D_ = 2 * (P_ - m_);
        bits_.clear();
        for (std::int32_t k = 0; k < b_; ++k) bits_.push_back(aux_vars.get_variable());
        // Runs on through both loops: D_ / 2 groups with paired codes, then P_ - D_ with single
        // ones, m groups in all.
        std::size_t gi = 0;
        for (std::int32_t t = 0; 2 * t < D_; ++t, ++gi) {
            const std::int32_t c0 = gray(2 * t), c1 = gray(2 * t + 1);
            for (std::int32_t k = 0; k < b_; ++k) {
                const std::int32_t b0 = (c0 >> k) & 1, b1 = (c1 >> k) & 1;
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
    return static_cast<std::int64_t>(ceil_log2(m) * nd + std::ceil(nd * nd / (2 * md)) - std::ceil(nd / 2));
}
