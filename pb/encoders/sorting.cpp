/*
 * Builds clauses that yield the first k sorted outputs of a list of literals, choosing by clause
 * count between recursion, a sequential counter and plain subset enumeration. sort settles tiny
 * inputs itself; its recursive form splits the list, sorts both parts and lets merge join them,
 * and merge in turn weighs a direct form against an odd-even recursion. The recursive costs come
 * from running the same routines against a counting database with throwaway variables. Their
 * results stay in tables shared by the whole process.
 */
#include "pb/encoders/sorting.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace PBL::Sorting {

namespace {

using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

std::mutex table_mutex;                    // guards the three tables
std::map<Key, std::int64_t> split_costs;   // (k, n, split) -> clauses
std::map<Key, std::int64_t> merge_costs;   // (k, nA, nB) -> clauses
std::map<Key, std::int64_t> sort_costs;    // (k, n, 0) -> clauses
std::atomic<std::int64_t> trial_runs{0};   // trial runs made

// The lock ends with this call, before a caller starts a trial run. Holding it longer would
// deadlock, because a trial run can reach lookup again on the same thread and std::mutex is not
// recursive.
bool lookup(const std::map<Key, std::int64_t>& table, const Key& key, std::int64_t& value) {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = table.find(key);
    if (it == table.end()) return false;
    value = it->second;
    return true;
}

// Two threads may miss the same key and both count it. emplace leaves an existing entry alone, so
// the first stored value wins and both callers return it.
std::int64_t store(std::map<Key, std::int64_t>& table, const Key& key, std::int64_t value) {
    std::lock_guard<std::mutex> lock(table_mutex);
    return table.emplace(key, value).first->second;
}

// Consecutive positive literals: from = 4 and count = 3 give 4, 5, 6. Callers pass the next free
// number to their AuxVarManager so that inputs and new variables stay apart.
Lits trial_inputs(std::int64_t from, std::int64_t count) {
    Lits v;
    for (std::int64_t i = 0; i < count; ++i) v.push_back(static_cast<std::int32_t>(from + i));
    return v;
}

std::int64_t best_split(std::int64_t k, std::int64_t n, Impl_Dir dir) {
    // Large inputs are halved without a trial run; the loop below may need n - 1 of them.
    if (n > 100) return n / 2;
    std::int64_t best = 1;
    std::int64_t best_cost = std::numeric_limits<std::int64_t>::max();
    // Splits from 1 to n - 1 keep both parts non-empty and shorter than n, which is what lets
    // nested trial runs come to an end.
    for (std::int64_t i = 1; i < n; ++i) {
        const std::int64_t c = split_cost(k, n, i, dir);
        // Strictly less, so the smallest split wins a tie.
        if (c < best_cost) {
            best_cost = c;
            best = i;
        }
    }
    return best;
}

// Runs recursive_sort, not sort: sort would ask sort_cost for the same k and n and end up here
// again without end.
std::int64_t count_recursive_sort(std::int64_t k, std::int64_t n, std::int64_t split, Impl_Dir dir) {
    ++trial_runs;
    CountingClauseDatabase counter(std::make_shared<PBConfigClass>());
    AuxVarManager aux(static_cast<std::int32_t>(n + 1));
    Lits out;
    recursive_sort(k, split, trial_inputs(1, n), counter, aux, out, dir);
    return counter.clause_count;
}

// Keeps the low 32 bits and reads them as signed, so 2^31 becomes -2^31.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

// Makes c the OR and d the AND of a and b, so the pair (c, d) is (a, b) with true values first.
// Each direction takes three clauses.
void comparator(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, ClauseDatabase& db, Impl_Dir dir) {
    if (dir == INPUT_TO_OUTPUT || dir == BOTH) {
        db.add_clause({-a, c});
        db.add_clause({-b, c});
        db.add_clause({-a, -b, d});
    }
    if (dir == OUTPUT_TO_INPUT || dir == BOTH) {
        db.add_clause({-c, a, b});
        db.add_clause({-d, a});
        db.add_clause({-d, b});
    }
}

// The OR half of comparator, for places where the smaller output is not wanted; it saves a
// variable and the clauses for d.
void max_comparator(std::int32_t a, std::int32_t b, std::int32_t c, ClauseDatabase& db, Impl_Dir dir) {
    if (dir == INPUT_TO_OUTPUT || dir == BOTH) {
        db.add_clause({-a, c});
        db.add_clause({-b, c});
    }
    if (dir == OUTPUT_TO_INPUT || dir == BOTH) db.add_clause({-c, a, b});
}

void sort(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux, Lits& output, Impl_Dir dir) {
    output.clear();
    const auto n = static_cast<std::int64_t>(input.size());
    if (k <= 0 || n == 0) return;
    // From here on k is at most n, so no output is created that could not become true.
    k = std::min(k, n);
    if (n == 1) {
        // One literal is already sorted and is passed through without a new variable.
        output.push_back(input[0]);
        return;
    }
    if (n == 2) {
        const std::int32_t e = aux.get_variable();
        if (k == 2) {
            const std::int32_t f = aux.get_variable();
            comparator(input[0], input[1], e, f, db, dir);
            output = {e, f};
        } else {
            max_comparator(input[0], input[1], e, db, dir);
            output = {e};
        }
        return;
    }
    // sequential_counter and direct_sort emit only clauses from inputs to outputs, so the other
    // directions have to use recursion.
    if (dir != INPUT_TO_OUTPUT) {
        recursive_sort_best_split(k, input, db, aux, output, dir);
        return;
    }
    // Closed-form estimate for sequential_counter; k = 2 and n = 3 give 2 * 4 + 3 * 1 - 2 = 9.
    const std::int64_t counter_cost =
        wrap32(2 * (n - ((k - 2) * (k - 1)) / 2 + 1) + (2 * n - 3) * (k - 1) - k);
    // 2^n - 1 is the number of non-empty subsets, an upper bound because direct_sort skips those
    // larger than k. Above 30 inputs the maximum rules that form out.
    const std::int64_t direct_cost = n <= 30 ? (std::int64_t{1} << n) - 1 : std::numeric_limits<std::int64_t>::max();
    const std::int64_t recursive_cost = sort_cost(k, n, INPUT_TO_OUTPUT);
    // A form must beat both others strictly, so ties fall to recursion. For k = 2 and n = 3 the
    // costs are 9, 7 and 7, and recursion is taken.
    if (counter_cost < direct_cost && counter_cost < recursive_cost)
        sequential_counter(k, input, db, aux, output, dir);
    else if (direct_cost < counter_cost && direct_cost < recursive_cost)
        direct_sort(k, input, db, aux, output);
    else
        recursive_sort_best_split(k, input, db, aux, output, INPUT_TO_OUTPUT);
}

void recursive_sort(std::int64_t k, std::int64_t split, const Lits& input, ClauseDatabase& db, AuxVarManager& aux,
                    Lits& output, Impl_Dir dir) {
    // split must lie between 0 and the input size. Both parts are sorted for the full k, since the
    // k largest values may all sit in one of them.
    Lits left(input.begin(), input.begin() + split), right(input.begin() + split, input.end());
    Lits sl, sr;
    sort(k, left, db, aux, sl, dir);
    sort(k, right, db, aux, sr, dir);
    merge(k, sl, sr, db, aux, output, dir);
}

void recursive_sort_best_split(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux,
                               Lits& output, Impl_Dir dir) {
    const std::int64_t split = best_split(k, static_cast<std::int64_t>(input.size()), dir);
    recursive_sort(k, split, input, db, aux, output, dir);
}

void sequential_counter(std::int64_t k, const Lits& x, ClauseDatabase& db, AuxVarManager& aux, Lits& output,
                        Impl_Dir dir) {
    output.clear();
    const auto n = static_cast<std::int64_t>(x.size());
    k = std::min(k, n);
    if (k <= 0) return;
    // s[j][c] stands for "at least c + 1 of x[0..j] are true". Row j stops at column min(j, k -
    // 1), because j + 1 inputs cannot reach a higher count.
    std::vector<Lits> s(static_cast<std::size_t>(n));
    for (std::int64_t j = 0; j < n; ++j) s[j].assign(static_cast<std::size_t>(std::min(j, k - 1) + 1), 0);
    // Replaces every 0 placeholder: the columns of row j are exactly those with c <= j and c < k.
    for (std::int64_t c = 0; c < k; ++c)
        for (std::int64_t j = c; j < n; ++j) s[j][c] = aux.get_variable();
    if (dir == INPUT_TO_OUTPUT || dir == BOTH) {
        for (std::int64_t j = 0; j < n; ++j) {
            db.add_clause({-x[j], s[j][0]});
            if (j > 0) db.add_clause({-s[j - 1][0], s[j][0]});
        }
        for (std::int64_t c = 1; c < k; ++c)
            for (std::int64_t j = c; j < n; ++j) {
                // If x[j] is true and c of the earlier inputs are, the count reaches c + 1.
                db.add_clause({-x[j], -s[j - 1][c - 1], s[j][c]});
                // For c == j the previous row has no column c, so there is no count to carry
                // forward.
                if (c < j) db.add_clause({-s[j - 1][c], s[j][c]});
            }
    }
    for (std::int64_t c = 0; c < k; ++c) output.push_back(s[n - 1][c]);
}

// For each set of at most k inputs, one clause says that if all of them are true, the output for
// that set size is true. With n = 3, mask 5 picks x[0] and x[2] and forces output[1].
void direct_sort(std::int64_t k, const Lits& x, ClauseDatabase& db, AuxVarManager& aux, Lits& output) {
    output.clear();
    const auto n = static_cast<std::int64_t>(x.size());
    for (std::int64_t i = 0; i < k; ++i) output.push_back(aux.get_variable());
    Lits clause;
    // The shift needs n below 64; sort comes here only with n <= 30.
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
        const auto size = static_cast<std::int64_t>(__builtin_popcountll(mask));
        if (size > k) continue;
        clause.clear();
        for (std::int64_t b = 0; b < n; ++b)
            if ((mask >> b) & 1u) clause.push_back(-x[b]);
        clause.push_back(output[size - 1]);
        db.add_clause(clause);
    }
}

void merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux, Lits& output,
           Impl_Dir dir) {
    output.clear();
    if (k <= 0) return;
    // With one side empty the other is already the answer and is returned uncut. recursive_sort
    // and recursive_merge pass lists no longer than k, so the result still fits.
    if (a.empty() || b.empty()) {
        output = a.empty() ? b : a;
        return;
    }
    const auto na = static_cast<std::int64_t>(a.size()), nb = static_cast<std::int64_t>(b.size());
    k = std::min(k, na + nb);
    if (dir != INPUT_TO_OUTPUT) {
        recursive_merge(k, a, b, db, aux, output, dir);
        return;
    }
    // Clause count of direct_merge: na = 1, nb = 2, k = 2 give 6 - 1 - 0 - 1 = 4. The recursive
    // merge needs 5 there, so the direct one is used; a tie would go to recursion.
    const std::int64_t direct = wrap32((na + nb) * k - (nb * (nb - 1)) / 2 - (na * (na - 1)) / 2 - (k * (k - 1)) / 2);
    if (direct < merge_cost(k, na, nb, INPUT_TO_OUTPUT))
        direct_merge(k, a, b, db, aux, output);
    else
        recursive_merge(k, a, b, db, aux, output, dir);
}

void direct_merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux, Lits& y) {
    y.clear();
    for (std::int64_t i = 0; i < k; ++i) y.push_back(aux.get_variable());
    const auto na = static_cast<std::int64_t>(a.size()), nb = static_cast<std::int64_t>(b.size());
    for (std::int64_t i = 0; i < std::min(k, na); ++i) db.add_clause({-a[i], y[i]});
    for (std::int64_t i = 0; i < std::min(k, nb); ++i) db.add_clause({-b[i], y[i]});
    // i + 1 true values in a and j + 1 in b make i + j + 2 in total, which is output index i + j +
    // 1. Pairs beyond the first k outputs are dropped.
    for (std::int64_t i = 0; i < na; ++i)
        for (std::int64_t j = 0; j < nb; ++j)
            if (i + j + 1 < k) db.add_clause({-a[i], -b[j], y[i + j + 1]});
}

// Odd-even merge of two sorted, non-empty lists; merge filters out empty ones before calling, and
// a[0] and b[0] are read unchecked.
void recursive_merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux,
                     Lits& output, Impl_Dir dir) {
    output.clear();
    if (k == 1) {
        const std::int32_t c = aux.get_variable();
        max_comparator(a[0], b[0], c, db, dir);
        output.push_back(c);
        return;
    }
    // Entries past position k cannot influence the first k outputs.
    const std::int64_t na = std::min<std::int64_t>(static_cast<std::int64_t>(a.size()), k);
    const std::int64_t nb = std::min<std::int64_t>(static_cast<std::int64_t>(b.size()), k);
    if (na == 1 && nb == 1) {
        const std::int32_t d = aux.get_variable();
        const std::int32_t c = aux.get_variable();
        comparator(a[0], b[0], d, c, db, dir);
        output = {d, c};
        return;
    }
    Lits ae, ao, be, bo;
    for (std::int64_t i = 0; i < na; ++i) (i % 2 == 0 ? ae : ao).push_back(a[i]);
    for (std::int64_t i = 0; i < nb; ++i) (i % 2 == 0 ? be : bo).push_back(b[i]);
    Lits v, w;
    // The even positions hold the overall maximum and so supply output 0; the rest comes from
    // pairs of v[i + 1] and w[i]. For k = 4 that takes up to three values of v and two of w, hence
    // the uneven limits.
    merge(k / 2 + 1, ae, be, db, aux, v, dir);
    merge(k / 2, ao, bo, db, aux, w, dir);
    output.push_back(v[0]);
    std::size_t i = 0, j = 1;
    bool stopped = false;
    if (v.size() >= 2) {
        while (i < w.size()) {
            // Room for both results of a pair: m is the OR and o the AND, with the same clauses as
            // comparator.
            if (k >= static_cast<std::int64_t>(output.size()) + 2) {
                const std::int32_t m = aux.get_variable();
                const std::int32_t o = aux.get_variable();
                const std::int32_t u = v[j], t = w[i];
                if (dir == INPUT_TO_OUTPUT || dir == BOTH) {
                    db.add_clause({-u, m});
                    db.add_clause({-t, m});
                    db.add_clause({-u, -t, o});
                }
                if (dir == OUTPUT_TO_INPUT || dir == BOTH) {
                    db.add_clause({-m, u, t});
                    db.add_clause({-o, u});
                    db.add_clause({-o, t});
                }
                output.push_back(m);
                output.push_back(o);
                if (static_cast<std::int64_t>(output.size()) == k) {
                    stopped = true;
                    break;
                }
            } else if (k == static_cast<std::int64_t>(output.size()) + 1) {
                // One slot is left, so the smaller value of this pair would be output k and is not
                // built.
                const std::int32_t m = aux.get_variable();
                max_comparator(v[j], w[i], m, db, dir);
                output.push_back(m);
                stopped = true;
                break;
            }
            ++j;
            ++i;
            if (j >= v.size()) break;
        }
    }
    // The lists ran out before k was reached, leaving one unpaired value that is the smallest.
    // With two values in v and two in w, v[0] and the pair v[1], w[0] are placed and w[1] follows
    // here.
    if (!stopped) {
        if (j < v.size())
            output.push_back(v.back());
        else if (i < w.size())
            output.push_back(w.back());
    }
}

std::int64_t split_cost(std::int64_t k, std::int64_t n, std::int64_t split, Impl_Dir dir) {
    const Key key{k, n, split};
    std::int64_t v;
    if (lookup(split_costs, key, v)) return v;
    return store(split_costs, key, count_recursive_sort(k, n, split, dir));
}

// Counts recursive_merge directly, because merge would ask for this same cost again. Its nested
// merges work on shorter lists, so the recursion ends.
std::int64_t merge_cost(std::int64_t k, std::int64_t na, std::int64_t nb, Impl_Dir dir) {
    const Key key{k, na, nb};
    std::int64_t v;
    if (lookup(merge_costs, key, v)) return v;
    ++trial_runs;
    CountingClauseDatabase counter(std::make_shared<PBConfigClass>());
    AuxVarManager aux(static_cast<std::int32_t>(na + nb + 1));
    Lits out;
    recursive_merge(k, trial_inputs(1, na), trial_inputs(na + 1, nb), counter, aux, out, dir);
    return store(merge_costs, key, counter.clause_count);
}

std::int64_t sort_cost(std::int64_t k, std::int64_t n, Impl_Dir dir) {
    const Key key{k, n, 0};
    std::int64_t v;
    if (lookup(sort_costs, key, v)) return v;
    const std::int64_t split = best_split(k, n, dir);
    return store(sort_costs, key, count_recursive_sort(k, n, split, dir));
}

std::int64_t trial_run_count() { return trial_runs.load(); }

}  // namespace PBL::Sorting
