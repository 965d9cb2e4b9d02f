/*
 * Finds the clauses that contain another clause of the same group by sorting their literal lists
 * and searching the sorted array like a trie. Both public queries copy the clauses into (literals,
 * id) pairs, may recode the literals through renumber(), and map the positions from
 * subsumedPositions() back through the ids. Each literal list has to be ascending before that
 * search, since both of its passes rest on the order. The per-literal tables survive between calls
 * and are invalidated by a generation counter, so one object must not run two queries at the same
 * time.
 */
#include "maxsat/mxpr/subsumption_index.h"

#include <algorithm>
#include <numeric>

#include "maxsat/mxpr/instance.h"

namespace mxpr {

namespace {

using set_list = std::vector<std::pair<std::vector<int>, int>>;

bool is_prefix(const std::vector<int>& base, const std::vector<int>& x) {
    return base.size() <= x.size() && std::equal(base.begin(), base.end(), x.begin());
}

// Is there a clause at positions [from, end) whose literals all occur in x?
// Narrows, depth by depth, the sorted range whose d-th literal equals the
// current literal of x.
bool has_subset_after(const set_list& sets, std::size_t from, const std::vector<int>& x) {
    // The clauses in [lo, hi) agree on their first `depth` literals, and those were matched in x
    // before position xpos.
    struct frame {
        std::size_t lo, hi, depth, xpos;
    };
    std::vector<frame> stack{{from, sets.size(), 0, 0}};
    while (!stack.empty()) {
        frame f = stack.back();
        stack.pop_back();
        if (f.lo >= f.hi) continue;
        // A clause whose length equals the matched depth is a subset; an equal
        // clause was reported by the prefix pass already.
        if (sets[f.lo].first.size() == f.depth) {
            // Among clauses with a common prefix the shortest sorts first, so testing the one at
            // lo is enough. Once this test fails, every clause in the range has a literal at this
            // depth.
            if (f.depth < x.size()) return true;
            continue;
        }
        // With x = {1, 3, 5} and a clause {3, 5}, literal 3 opens a range at depth 1 with xpos 2,
        // literal 5 opens one at depth 2, and there the clause length 2 is below 3, so a subset is
        // found.
        for (std::size_t xi = f.xpos; xi < x.size(); ++xi) {
            const int lit = x[xi];
            std::size_t lo = f.lo, hi = f.hi;
            auto at = [&](std::size_t k) {
                const auto& s = sets[k].first;
                return f.depth < s.size() ? s[f.depth] : -1;
            };
            // Both branches cut the range to the run whose literal at this depth equals lit.
            // Bisection is valid because clauses that share a prefix are ordered by their next
            // literal; ranges of up to 17 are scanned instead.
            if (hi - lo > 17) {
                std::size_t a = lo, b = hi;
                while (a < b) {
                    std::size_t m = (a + b) / 2;
                    if (at(m) < lit) a = m + 1;
                    else b = m;
                }
                lo = a;
                b = hi;
                std::size_t c = lo;
                while (c < b) {
                    std::size_t m = (c + b) / 2;
                    if (at(m) <= lit) c = m + 1;
                    else b = m;
                }
                hi = c;
            } else {
                while (lo < hi && at(lo) < lit) ++lo;
                std::size_t e = lo;
                while (e < hi && at(e) == lit) ++e;
                hi = e;
            }
            if (lo < hi) stack.push_back({lo, hi, f.depth + 1, xi + 1});
        }
    }
    return false;
}

}  // namespace

std::vector<std::size_t> SubsumptionIndex::subsumedPositions(set_list& sets) {
    std::sort(sets.begin(), sets.end());
    std::vector<char> marked(sets.size(), 0);
    if (sets.empty()) return {};
    std::size_t base = 0;
    // All extensions of a list directly follow it in sorted order, so comparing with the last
    // unmarked list suffices. Of equal lists the one with the lowest id comes first and stays
    // unmarked.
    for (std::size_t i = 1; i < sets.size(); ++i) {
        if (is_prefix(sets[base].first, sets[i].first)) marked[i] = 1;
        else base = i;
    }
    // A subset that is not a prefix sorts after its superset: at the first difference it has
    // skipped a literal of x and so holds a larger one. Searching from i on therefore misses
    // nothing. Marked clauses may still serve as subsets, because whatever subsumes them subsumes
    // x too.
    for (std::size_t i = 1; i <= sets.size(); ++i) {
        if (marked[i - 1]) continue;
        if (has_subset_after(sets, i, sets[i - 1].first)) marked[i - 1] = 1;
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (marked[i]) out.push_back(i);
    return out;
}

void SubsumptionIndex::renumber(set_list& sets) {
    // A new generation makes all old entries of seen_ stale without clearing the table. Slots
    // added later hold 0, which never equals the current generation because counting starts at 1.
    ++generation_;
    int next = 0;
    std::vector<int> first_order;  // literal codes in order of first appearance
    for (auto& [lits, id] : sets) {
        for (int l : lits) {
            const auto k = static_cast<std::size_t>(l);
            if (seen_.size() <= k) {
                seen_.resize(k + 1, 0);
                number_.resize(k + 1, 0);
            }
            if (seen_[k] != generation_) {
                seen_[k] = generation_;
                number_[k] = next++;
                first_order.push_back(l);
                if (count_.size() < static_cast<std::size_t>(next)) count_.resize(static_cast<std::size_t>(next));
                // The slot may still hold a count from an earlier call.
                count_[static_cast<std::size_t>(next - 1)] = 0;
            }
            ++count_[static_cast<std::size_t>(number_[k])];
        }
    }
    // Rarest first; equal counts in order of first appearance.
    std::vector<int> order(static_cast<std::size_t>(next));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return count_[static_cast<std::size_t>(a)] < count_[static_cast<std::size_t>(b)];
    });
    // Inverts the order: counts {3, 1, 2} give order {1, 2, 0} and rank {2, 0, 1}.
    std::vector<int> rank(static_cast<std::size_t>(next));
    for (int r = 0; r < next; ++r) rank[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r;
    for (auto& [lits, id] : sets) {
        for (int& l : lits) l = rank[static_cast<std::size_t>(number_[static_cast<std::size_t>(l)])];
        // The new numbers do not follow the old order, so each list must be sorted again before
        // subsumedPositions().
        std::sort(lits.begin(), lits.end());
    }
}

std::vector<int> SubsumptionIndex::findSubsumed(const std::vector<int>& list, long) {
    set_list sets;
    sets.reserve(list.size());
    for (int c : list) sets.emplace_back(instance_->clauses[static_cast<std::size_t>(c)].lits, c);
    // Smaller lists are searched with the literals as stored, which requires them to be ascending
    // in the instance.
    if (list.size() > 700) renumber(sets);
    std::vector<int> out;
    for (std::size_t p : subsumedPositions(sets)) out.push_back(sets[p].second);
    return out;
}

std::pair<std::vector<int>, std::vector<int>> SubsumptionIndex::findStrengthenable(const std::vector<int>& positives,
                                                                                 const std::vector<int>& negatives,
                                                                                 int v) {
    const int p = pos_lit(v), n = neg_lit(v);
    const auto& cls = instance_->clauses;
    // Without its literal on v a unit clause is empty and would subsume every other clause, so all
    // clauses are returned as candidates at once.
    for (int c : positives)
        if (cls[static_cast<std::size_t>(c)].lits.size() == 1) return {positives, negatives};
    for (int c : negatives)
        if (cls[static_cast<std::size_t>(c)].lits.size() == 1) return {positives, negatives};
    set_list sets;
    const int np = static_cast<int>(positives.size());
    // The id is a position in the two lists joined together: with np = 3, id 4 means negatives[1].
    // This keeps track of which side a clause came from.
    for (int i = 0; i < np + static_cast<int>(negatives.size()); ++i) {
        const int c = i < np ? positives[static_cast<std::size_t>(i)] : negatives[static_cast<std::size_t>(i - np)];
        std::vector<int> rest;
        for (int l : cls[static_cast<std::size_t>(c)].lits)
            if (l != p && l != n) rest.push_back(l);
        sets.emplace_back(std::move(rest), i);
    }
    renumber(sets);
    std::pair<std::vector<int>, std::vector<int>> out;
    for (std::size_t q : subsumedPositions(sets)) {
        const int i = sets[q].second;
        if (i < np) out.first.push_back(positives[static_cast<std::size_t>(i)]);
        else out.second.push_back(negatives[static_cast<std::size_t>(i - np)]);
    }
    return out;
}

}  // namespace mxpr
