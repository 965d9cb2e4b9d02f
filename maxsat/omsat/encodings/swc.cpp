/*
 * Limits a weighted sum through a table with one row per literal and one column per sum value up
 * to the bound. encode filters the terms, checks the table's size and the clock, creates all
 * counter literals, then links each row to the one before. The last row becomes the outputs, which
 * update and updateAssumps negate to lower the bound, as clauses or as assumptions. Both start
 * from the remembered bound, so sums excluded earlier are not negated again.
 */
#include "maxsat/omsat/encodings/swc.h"

#include <cstdint>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"

namespace omsat {

namespace {
void log_overflow(const char* fn, std::uint64_t v) {
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::msat, fn, "Overflow in the Encoding (%zd)",
           static_cast<std::int64_t>(v));
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::msat, fn, "%s", "s UNKNOWN");
}
// The counter holds n * k literals, and k may reach 2^31 - 1: with large
// weights the encoding alone outlasts the search's global time limit. It
// stops there (the search then ends on the limit with its best model).
class EncodingClock {
public:
    EncodingClock() {
        if (zk::holder_ptr h = zk::global_manager_holder()) timer_ = h->get_dispatcher().get_timer("global_timer");
    }
    // False when there is no timer, when it is stopped or when its limit is 0. Otherwise the time
    // accumulated earlier plus the current run is held against the limit.
    bool expired() const {
        const zk::events::timer* t = timer_.get();
        if (!t || !t->running || t->limit_mks == 0) return false;
        return t->accumulated_mks + (zk::get_run_time_mks() - t->start_mks) >= t->limit_mks;
    }

private:
    std::shared_ptr<zk::events::timer> timer_;
};
}  // namespace

void SWC::reset() {
    hasEncoding = false;
    outputs_.clear();
    current_bound_ = UINT64_MAX;
}

bool SWC::encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs) {
    if (rhs >= weight_limit) {
        log_overflow("omsat::SWC::encode", rhs);
        return false;
    }
    hasEncoding = false;
    // The caller's lists are rewritten to just the terms that enter the counter. With rhs 4 and
    // weights 5, 3, 0, 2 the first literal is forced false, the 0 is dropped, and 3 and 2 remain.
    lits_t in_lits;
    weights_t in_coeffs;
    in_lits.swap(lits);
    in_coeffs.swap(coeffs);
    for (std::size_t i = 0; i < in_lits.size(); ++i) {
        const std::uint64_t c = in_coeffs[i];
        if (c == 0) continue;
        if (c >= weight_limit) {
            log_overflow("omsat::SWC::encode", c);
            return false;
        }
        if (c > rhs) {
            addClause(~in_lits[i]);
            continue;
        }
        lits.push_back(in_lits[i]);
        coeffs.push_back(c);
    }
    const std::size_t n = lits.size();
    const std::size_t k = static_cast<std::size_t>(rhs);
    // A single kept term weighs at most rhs and cannot break the bound. rhs 0 also ends here,
    // since no nonzero weight is kept, so k is at least 1 below.
    if (n <= 1) return true;
    const EncodingClock clock;
    auto outOfTime = [&](std::size_t row) {
        if (!clock.expired()) return false;
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::msat, "omsat::SWC::encode",
               "Time limit reached while encoding (%zd of %zd counter rows built)", static_cast<std::int64_t>(row),
               static_cast<std::int64_t>(n));
        outputs_.clear();
        return true;
    };
    if (outOfTime(0)) return false;
    // The size is known before anything is allocated: n * k counter literals,
    // each a solver variable. Past the variable range the literals would
    // wrap; past size_limit the table and the solver's variables take
    // gigabytes before the time limit is next looked at.
    const std::uint64_t size = static_cast<std::uint64_t>(n) * k;  // n < 2^32 and k < 2^31: no overflow
    std::uint64_t vars = 0;
    if (solver_unit == glcs_unit && glcs_solver) vars = static_cast<std::uint64_t>(glcs_solver->var_count());
    else if (solver_unit == cdst_unit && cdst_solver) vars = static_cast<std::uint64_t>(cdst_solver->var_count());
    if (size >= static_cast<std::uint64_t>(INT32_MAX) - vars) {
        log_overflow("omsat::SWC::encode", size);
        return false;
    }
    // For example, 1000 inputs with bound 40000 need 40000000 literals, above the 33554432
    // allowed.
    if (size > size_limit) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::msat, "omsat::SWC::encode",
               "The sequential weight counter would hold %zd literals (%zd inputs, bound %zd), more than %zd: "
               "use msat.pb_encoding 1 or 2 for such a bound",
               static_cast<std::int64_t>(size), static_cast<std::int64_t>(n), static_cast<std::int64_t>(k),
               static_cast<std::int64_t>(size_limit));
        return false;
    }
    // s[i][j], i = 1 .. n, j = 1 .. k; row 0 and column 0 unused.
    std::vector<lits_t> s(n + 1);
    outputs_.reserve(outputs_.size() + k);
    for (std::size_t i = 1; i <= n; ++i) {
        if (outOfTime(i - 1)) return false;
        s[i].assign(k + 1, lit_undef);
        for (std::size_t j = 1; j <= k; ++j) {
            // With n at least 2 a row can still have 2^24 columns, so the clock is also read every
            // 2^20 columns.
            if ((j & 0xFFFFF) == 0 && outOfTime(i - 1)) return false;
            s[i][j] = freshLiteral();
        }
    }
    for (std::size_t j = 1; j <= k; ++j) outputs_.push_back(s[n][j]);
    for (std::size_t i = 1; i <= n; ++i) {
        if (outOfTime(i - 1)) return false;
        const std::size_t w = static_cast<std::size_t>(coeffs[i - 1]);
        const glcs::Lit x = lits[i - 1];
        for (std::size_t j = 1; j <= k; ++j) {
            if ((j & 0xFFFFF) == 0 && outOfTime(i - 1)) return false;
            if (i >= 2) addClause(~s[i - 1][j], s[i][j]);
            if (j <= w) addClause(~x, s[i][j]);
            // With k = 5 and w = 3, s[i - 1][2] and x give s[i][5]. Larger sums have no column and
            // are left to the clause after the loop.
            if (i >= 2 && j + w <= k) addClause(~s[i - 1][j], ~x, s[i][j + w]);
        }
        // This enforces the bound: with k = 5 and w = 2, an earlier sum of at least 4 forbids x,
        // as 6 would exceed 5. The filter kept w in 1 .. k, so the index stays in that range too.
        if (i >= 2) addClause(~s[i - 1][k + 1 - w], ~x);
    }
    current_bound_ = rhs;
    hasEncoding = true;
    return true;
}

bool SWC::update(std::uint64_t rhs) {
    if (rhs >= weight_limit) {
        log_overflow("omsat::SWC::update", rhs);
        return false;
    }
    // outputs_[i] stands for a sum of at least i + 1, so going from bound 10 to 7 negates
    // positions 7, 8 and 9.
    for (std::uint64_t i = rhs; i < current_bound_ && i < outputs_.size(); ++i) addClause(~outputs_[i]);
    current_bound_ = rhs;
    return true;
}

bool SWC::updateAssumps(lits_t& assumptions, std::uint64_t rhs) {
    if (rhs >= weight_limit) {
        log_overflow("omsat::SWC::updateAssumps", rhs);
        return false;
    }
    // The list is extended, not cleared, and a later call adds only positions below the bound set
    // here. The caller must keep the earlier assumptions for the whole range to stay excluded.
    for (std::uint64_t i = rhs; i < current_bound_ && i < outputs_.size(); ++i) assumptions.push_back(~outputs_[i]);
    current_bound_ = rhs;
    return true;
}

}  // namespace omsat
