// Group-subsumed label elimination (letter g): a label whose every hard
// clause also holds cheaper labels of its objective, coverable by labels of
// total weight at most its own, is fixed with its soft clause satisfied.
#include <set>

#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {

// Depth-first search for a choice of variables that hits every group at a total weight within
// capacity. Each group visited spends one unit of `budget`; if that runs out first, `found` stays
// false, which only means a missed fix. The references need the caller's vectors to outlive the
// search. `chosen` is undone on the way back, so just `found` survives.
struct cover_search {
    const std::vector<std::vector<int>>& groups;  // entries: indexes of distinct variables
    const std::vector<std::uint64_t>& weights;    // per distinct variable
    std::vector<int> chosen;
    long budget_full;
    long budget;
    bool found = false;

    bool holds_chosen(std::size_t g) const {
        for (int e : groups[g])
            if (chosen[static_cast<std::size_t>(e)]) return true;
        return false;
    }

    void search(std::size_t depth, std::uint64_t capacity) {
        for (;;) {
            if (depth == groups.size()) {
                found = true;
                return;
            }
            if (budget == 0) return;
            --budget;
            // A group hit by an earlier choice needs no branch and no further weight.
            if (!holds_chosen(depth)) break;
            ++depth;
        }
        for (int e : groups[depth]) {
            const std::uint64_t w = weights[static_cast<std::size_t>(e)];
            if (w > capacity) continue;
            chosen[static_cast<std::size_t>(e)] = 1;
            search(depth + 1, capacity - w);
            chosen[static_cast<std::size_t>(e)] = 0;
        }
    }

    // Does the first two levels itself so that each entry of the first group gets a fresh budget.
    // Entries that are too heavy don't count as tries. The check comes after the attempt: tries =
    // 2 allows three failed entries, tries = 0 one.
    bool run(std::uint64_t capacity, int tries) {
        if (groups.empty()) return true;
        for (int e : groups[0]) {
            const std::uint64_t w = weights[static_cast<std::size_t>(e)];
            if (w > capacity) continue;
            budget = budget_full;
            chosen[static_cast<std::size_t>(e)] = 1;
            if (groups.size() == 1) {
                found = true;
            } else if (budget != 0) {
                --budget;
                const std::uint64_t cap = capacity - w;
                if (holds_chosen(1)) {
                    search(2, cap);
                } else {
                    for (int f : groups[1]) {
                        const std::uint64_t wf = weights[static_cast<std::size_t>(f)];
                        if (wf > cap) continue;
                        chosen[static_cast<std::size_t>(f)] = 1;
                        search(2, cap - wf);
                        chosen[static_cast<std::size_t>(f)] = 0;
                    }
                }
            }
            chosen[static_cast<std::size_t>(e)] = 0;
            if (found) return true;
            if (--tries < 0) return false;
        }
        return false;
    }
};

}  // namespace

// a is the polarity of the label found in its hard clauses and ~a its soft one. The fix rests on
// an exchange: a solution that pays for this label can pay for the covering labels instead, at no
// greater cost, and every clause of a stays satisfied.
bool Preprocessor::tryGSLE(int a, int j) {
    const std::uint32_t bit = std::uint32_t{1} << j;
    const int var = lit_var(a);
    const std::uint64_t w = instance.labelWeight(var, j);
    // p counts if ~p is soft for objective j and its variable is a label of no other objective.
    // For j = 1 a negative p passes with mask 0x2, but not with 0x3, which also has objective 0.
    auto hard_literal_of_j = [&](int p) {
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(lit_var(p))];
        const bool hard = is_negative(p) ? (m & bit) != 0 : (m & (bit << 16)) != 0;
        return hard && ((m & 0xFFFFu) | (m >> 16)) == bit;
    };
    auto weight_of = [&](int p) { return instance.labelWeight(lit_var(p), j); };
    const std::vector<int> clauses = instance.occurrences[static_cast<std::size_t>(a)];
    for (int c : clauses) {
        bool ok = false;
        for (int p : instance.clauses[static_cast<std::size_t>(c)].lits)
            if (p != a && hard_literal_of_j(p) && weight_of(p) <= w) {
                ok = true;
                break;
            }
        if (!ok) return false;
    }
    const int soft_a = lit_neg(a);
    std::vector<std::vector<int>> groups;
    for (int c : clauses) {
        std::vector<int> group;
        for (int p : instance.clauses[static_cast<std::size_t>(c)].lits) {
            if (p == a || !hard_literal_of_j(p) || weight_of(p) > w) continue;
            const int s = lit_neg(p);
            const auto& so = instance.occurrences[static_cast<std::size_t>(s)];
            bool taken = true;
            // The exchange makes s false. Its soft unit sits at index 0, so any further clause of
            // s must hold ~a, which becomes true, or it could break.
            for (std::size_t i = 1; i < so.size() && taken; ++i)
                taken = instance.clauses[static_cast<std::size_t>(so[i])].contains(soft_a);
            if (taken) group.push_back(lit_var(p));
        }
        if (group.empty()) return false;
        groups.push_back(std::move(group));
    }
    std::set<int> forced;
    std::uint64_t forced_sum = 0;
    // A group of one leaves no choice, so its label is charged up front, once even if several
    // groups name it.
    for (const auto& g : groups)
        if (g.size() == 1 && forced.insert(g[0]).second) forced_sum += instance.labelWeight(g[0], j);
    // Also keeps the unsigned w - forced_sum below from wrapping.
    if (w < forced_sum) return false;
    std::vector<std::vector<int>> rest;
    long S = 0;
    for (const auto& g : groups) {
        if (g.size() < 2) continue;
        bool has_forced = false;
        for (int v : g) has_forced = has_forced || forced.count(v);
        if (has_forced) continue;
        S += static_cast<long>(g.size());
        rest.push_back(g);
    }
    std::sort(rest.begin(), rest.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    std::vector<int> distinct;
    for (const auto& g : rest) distinct.insert(distinct.end(), g.begin(), g.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::uint64_t> weights;
    for (int v : distinct) weights.push_back(instance.labelWeight(v, j));
    // Variables become positions in `distinct`, which is how cover_search indexes `weights` and
    // `chosen`.
    for (auto& g : rest)
        for (int& v : g) v = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin());
    std::vector<int> counts(distinct.size(), 0);
    // Going backwards, `counts` covers this group and the later ones, so it is at least 1 for each
    // entry divided here. Entries are ordered by weight per group hit: weight 6 in three groups (2
    // each) goes before weight 3 in one.
    for (std::size_t g = rest.size(); g-- > 0;) {
        for (int e : rest[g]) ++counts[static_cast<std::size_t>(e)];
        std::sort(rest[g].begin(), rest[g].end(), [&](int x, int y) {
            return static_cast<double>(weights[static_cast<std::size_t>(x)]) / counts[static_cast<std::size_t>(x)] <
                   static_cast<double>(weights[static_cast<std::size_t>(y)]) / counts[static_cast<std::size_t>(y)];
        });
    }
    // Three groups of four entries give min(30, 12) = 12 visits per first pick.
    const long budget = std::min<long>(10 * static_cast<long>(rest.size()), S);
    cover_search cs{rest, weights, std::vector<int>(distinct.size(), 0), budget, budget};
    if (!cs.run(w - forced_sum, params.gsleLimit)) return false;
    const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(var)];
    setVariable(var, (m & bit) && !(m & (bit << 16)));
    return true;
}

int Preprocessor::doGSLE() {
    log.begin(11);
    const bool limited = !log.isUnlimited();
    if (limited && !log.requestTime(11)) {
        log.end(11);
        return 0;
    }
    std::vector<int> cands = instance.changes.allTouchedVariables("GSLE");
    sortByOccurrences(instance, log, cands);
    int count = 0;
    auto time_ok = [&] { return !limited || log.requestTime(11); };
    auto test = [&](int x, int i) {
        const std::uint32_t bit = std::uint32_t{1} << i;
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
        // A label of both polarities (only the random tries take one) is
        // tested through its positive literal, as the fixing below reads it.
        const bool soft_positive = (m & bit) != 0 && (m & (bit << 16)) == 0;
        const int hard = soft_positive ? neg_lit(x) : pos_lit(x);
        // No clause needs the hard literal, so the label is fixed to its soft side for free.
        if (instance.occurrences[static_cast<std::size_t>(hard)].empty()) {
            setVariable(x, soft_positive);
            return 1;
        }
        return tryGSLE(hard, i) ? 1 : 0;
    };
    const int n = static_cast<int>(cands.size());
    const int tries = params.samplingTries;
    // With many candidates a random sample decides if the full pass is worth it: 10 tries and
    // factor 5 sample from 50 candidates on. No success in the sample ends the pass.
    if (tries > 0 && n > 0 && static_cast<long>(n) >= static_cast<long>(tries) * params.samplingFactor) {
        if (instance.objectives == 0) {
            log.end(11);
            return 0;
        }
        int sampled = 0;
        for (int i = 0; i < instance.objectives && i < 16 && time_ok(); ++i) {
            for (int t = 0; t < tries; ++t) {
                if (!time_ok()) break;
                const int x = cands[drawBelow(static_cast<std::uint32_t>(n))];
                const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
                // Folding the upper half onto the lower ignores polarity; the label must belong to
                // objective i alone, and an earlier test may have fixed it.
                if (((m & 0xFFFFu) | (m >> 16)) != (std::uint32_t{1} << i) || instance.isVariableUnused(x)) continue;
                sampled += test(x, i);
            }
        }
        if (sampled == 0) {
            log.end(11);
            return 0;
        }
        count += sampled;
    }
    for (int x : cands) {
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
        // m & (m - 1) clears the lowest bit, so only masks with one objective and one polarity get
        // through.
        if (m == 0 || (m & (m - 1)) != 0 || instance.isVariableUnused(x)) continue;
        if (!time_ok()) break;
        // Bits 16 and up are negative soft literals: mask 0x40000 has bit 18, hence objective 2.
        int i = 0;
        while (((m >> i) & 1u) == 0) ++i;
        count += test(x, i % 16);
    }
    log.end(11);
    return count;
}

}  // namespace mxpr
