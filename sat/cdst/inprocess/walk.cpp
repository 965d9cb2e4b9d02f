// Local search walk: probability-based flips of the literals of falsified
// clauses, the flip's probability falling exponentially with its break value.
// The round works on the solver's own values and watch lists: every
// satisfied clause is watched by one true literal, its first, with its second
// literal as blocking literal. Its product is phases: the assignment with the
// fewest falsified clauses any round has reached becomes the saved phases.
#include <algorithm>
#include <climits>

#include "sat/cdst/internal.h"

namespace cdst {

namespace {
// Average clause size to the base of the break-value scores.
constexpr int k_cb_rows = 6;
constexpr double k_cb_size[k_cb_rows] = {0.0, 3.0, 4.0, 5.0, 6.0, 7.0};
constexpr double k_cb_value[k_cb_rows] = {2.00, 2.50, 2.85, 3.70, 5.10, 7.40};

inline Watch one_watch(const Clause* c, cref r, int blit) {
    return Watch{blit, c->size == 2 ? (r | 0x80000000u) : r};
}

// Two bits per literal: a broken clause whose signature lacks a bit of the
// flipped literal does not contain it, and its literals need not be read.
inline std::uint64_t literal_bit(int lit) {
    const std::uint32_t h = std::uint32_t(lit) * 2654435761u;
    return (std::uint64_t(1) << (h >> 26)) | (std::uint64_t(1) << ((h >> 20) & 63));
}

inline std::uint64_t clause_signature(const Clause* c) {
    std::uint64_t sig = 0;
    for (std::uint32_t k = 0; k < c->size; k++) sig |= literal_bit(c->lits()[k]);
    return sig;
}
}  // namespace

walk_state::walk_state(double average_size, std::int64_t lim, std::int64_t round, std::uint32_t seed)
    : generator(std::make_shared<random_generator_impl>()), propagations(0), limit(lim) {
    generator->seed(seed);
    double cb = 2.0;
    if (round & 1) {
        int i = 4;  // beyond the last row: extrapolate from the last two
        for (int r = 0; r < 4; r++)
            if (k_cb_size[r] <= average_size && average_size <= k_cb_size[r + 1]) {
                i = r;
                break;
            }
        cb = k_cb_value[i] +
             (k_cb_value[i + 1] - k_cb_value[i]) * (average_size - k_cb_size[i]) / (k_cb_size[i + 1] - k_cb_size[i]);
    }
    const double base = 1.0 / cb;
    for (double x = 1.0; x > 0; x *= base) table.push_back(x);
    epsilon = table.back();
}

walk_state::~walk_state() = default;

// Pre: every literal of the clause is false. Returns a literal of the second
// level (never an assumption) drawn with probability proportional to its score.
int InternalState::walk_pick_literal(walk_state& state, cref clause) {
    Clause* const c = cl(clause);
    int* const lits = c->lits();
    const std::uint32_t size = c->size;
    double sum = 0;
    std::int64_t work = 0;
    for (std::uint32_t k = 0; k < size; k++) {
        const int lit = lits[k];
        if (vtab[std::abs(lit)].level != 2) continue;
        work++;
        std::uint64_t breaks = 0;
        for (Watch& w : watches[vlit(-lit)]) {
            if (vals[w.blit] > 0) continue;
            if (w.binary()) {
                breaks++;
                continue;
            }
            Clause* const d = cl(w.clause());
            int* const dl = d->lits();
            std::uint32_t j = 1;
            while (j < d->size && vals[dl[j]] <= 0) j++;
            if (j == d->size) {
                breaks++;
                continue;
            }
            // the true literal moves to the second position, the ones passed over follow it
            const int t = dl[j];
            for (std::uint32_t i = j; i > 1; i--) dl[i] = dl[i - 1];
            dl[1] = t;
            w.blit = t;
        }
        const double score = breaks < state.table.size() ? state.table[std::size_t(breaks)] : state.epsilon;
        state.scores.push_back(score);
        sum += score;
    }
    state.propagations += work;
    stats.walk_propagations += work;
    const std::uint32_t a = state.generator->next();
    const std::uint32_t b = state.generator->next();
    const double u = (double(b) * 2097152.0 + double(a >> 11)) * (1.0 / 9007199254740992.0);
    const double threshold = sum * u;
    int candidate = 0;
    double total = 0;
    std::size_t s = 0;
    for (std::uint32_t k = 0; k < size; k++) {
        const int lit = lits[k];
        if (vtab[std::abs(lit)].level != 2) continue;
        candidate = lit;
        total += state.scores[s++];
        if (total > threshold) break;
    }
    state.scores.clear();
    return candidate;
}

// Pre: lit is false. Makes it true, watches the clauses it repairs by it and
// moves the clauses it breaks to the broken list.
void InternalState::walk_flip_literal(walk_state& state, int lit) {
    vals[lit] = 1;
    vals[-lit] = -1;
    const std::int64_t act = active_variables();
    const std::int64_t ratio = act > 0 ? stats.irredundant_current / act : 0;
    std::vector<cref>& broken = state.broken;
    std::vector<std::uint64_t>& signatures = state.signatures;
    watch_list& repaired = watches[vlit(lit)];
    const std::uint64_t bit = literal_bit(lit);
    // one unit for the first clause visited and then for every ratio + 1
    const std::int64_t visited = std::int64_t(broken.size());
    const std::int64_t units = (visited + ratio) / (ratio + 1);
    state.propagations += units;
    stats.walk_propagations += units;
    cref* const bd = broken.data();
    std::uint64_t* const sd = signatures.data();
    const std::size_t n = broken.size();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < n; i++) {
        const cref r = bd[i];
        const std::uint64_t sig = sd[i];
        if ((sig & bit) == bit) {
            Clause* const c = cl(r);
            int* const lits = c->lits();
            const std::uint32_t size = c->size;
            std::uint32_t k = 0;
            while (k < size && lits[k] != lit) k++;
            if (k < size) {
                for (std::uint32_t j = k; j > 0; j--) lits[j] = lits[j - 1];
                lits[0] = lit;
                repaired.push_back(one_watch(c, r, lits[1]));
                continue;
            }
        }
        bd[keep] = r;
        sd[keep++] = sig;
    }
    broken.resize(keep);
    signatures.resize(keep);
    state.propagations++;
    stats.walk_propagations++;
    const int falsified = -lit;
    watch_list& ws = watches[vlit(falsified)];
    for (const Watch& w : ws) {
        const cref r = w.clause();
        Clause* const c = cl(r);
        int* const lits = c->lits();
        std::uint32_t k = 1;
        while (k < c->size && vals[lits[k]] <= 0) k++;
        if (k == c->size) {
            broken.push_back(r);
            signatures.push_back(clause_signature(c));
            continue;
        }
        const int t = lits[k];
        for (std::uint32_t j = k; j > 1; j--) lits[j] = lits[j - 1];
        lits[0] = t;
        lits[1] = falsified;
        watches[vlit(t)].push_back(one_watch(c, r, falsified));
    }
    ws.clear();
}

// One walk round of at most `limit` work units, starting from the previous
// phases when `use_previous` is set. Post: the trail is at the root with the
// CDCL watches rebuilt; the saved phases hold the assignment with the fewest
// broken clauses any round has reached. Returns 10 when this round satisfied
// every clause taking part (that assignment is in the saved phases), 20 on a
// root conflict or when the assumptions are false or falsify a clause (the
// phases are then left alone), else 0.
zk::result_status InternalState::walk_round(std::int64_t limit, bool use_previous) {
    // the walk times itself and sets its own bit, without the simplify bracket
    // (the search clocks only when it interrupts the search)
    struct walk_phase {
        InternalState& s;
        const bool in_search;
        explicit walk_phase(InternalState& st)
            : s(st), in_search(!st.preprocessing && st.profiles.modules[pm_search].active) {
            if (in_search) s.stop_search_clocks();
            s.profiles.start_profiling_module(pm_walk);
            s.mode |= mode_bit::walk;
        }
        ~walk_phase() {
            s.mode &= ~mode_bit::walk;
            s.profiles.stop_profiling_module(pm_walk);
            if (in_search) s.start_search_clocks();
        }
    } phase(*this);
    backtrack(0);
    if (propagated < trail.size() && !propagate()) {
        learn_empty_clause();
        return zk::result_status::unsat;
    }
    stats.walk_rounds++;
    if (std::size_t(stats.fixed) != fixed_at_last_collect) garbage_collection();
    for (int v = 1; v <= max_var; v++) {
        watches[vlit(v)].clear();
        watches[vlit(-v)].clear();
    }
    const auto takes_part = [&](const Clause* c) {
        if (c->garbage()) return false;
        if (!c->redundant()) return true;
        return opts.walk_redundant &&
               (c->keep() || (std::int64_t(c->glue) <= kept_glue && std::int64_t(c->size) <= kept_size));
    };
    std::int64_t count = 0, literals = 0;
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (!takes_part(c)) continue;
        count++;
        literals += c->size;
    }
    const double average = count ? double(literals) / double(count) : 0.0;
    walk_state state(average, limit, stats.walk_rounds, std::uint32_t(opts.seed + stats.walk_rounds));

    // level 1: the assumptions, level 2: every other active variable
    bool contradictory = false;
    control.push_back(Level{0, 0, 0, INT_MAX});
    for (int a : assumptions) {
        if (vals[a] > 0) continue;
        if (vals[a] < 0) {
            contradictory = true;
            break;
        }
        const int v = std::abs(a);
        if (!active(v)) continue;
        vals[a] = 1;
        vals[-a] = -1;
        vtab[v].level = 1;
    }
    control.push_back(Level{0, 0, 0, INT_MAX});
    if (!contradictory)
        for (int v = 1; v <= max_var; v++) {
            if (!active(v) || vals[v]) continue;
            int p = use_previous ? previous_phases[v] : 0;
            if (!p && force_saved_phase) p = saved_phases[v];
            if (!p) p = forced_phases[v];
            if (!p && opts.force_phase) p = initial_phase();
            if (!p) p = target_phases[v];
            if (!p) p = saved_phases[v];
            if (!p) p = initial_phase();
            const int lit = p < 0 ? -v : v;
            vals[lit] = 1;
            vals[-lit] = -1;
            vtab[v].level = 2;
        }
    if (!contradictory)
        for (cref r : clauses) {
            Clause* const c = cl(r);
            if (!takes_part(c)) continue;
            int* const lits = c->lits();
            std::uint32_t front = 0;
            bool flippable = false;
            for (std::uint32_t k = 0; k < c->size && front < 2; k++) {
                const int l = lits[k];
                if (vals[l] > 0) {
                    std::swap(lits[front], lits[k]);
                    front++;
                } else if (vals[l] < 0 && vtab[std::abs(l)].level == 2) {
                    flippable = true;
                }
            }
            if (front) {
                watches[vlit(lits[0])].push_back(one_watch(c, r, lits[1]));
            } else if (!flippable) {
                contradictory = true;  // falsified by the assumptions
                break;
            } else {
                state.broken.push_back(r);
                state.signatures.push_back(clause_signature(c));
            }
        }

    zk::result_status res = zk::result_status::unsat;
    if (!contradictory) {
        // A round that satisfies everything stores its assignment even when an
        // earlier round got there already: the formula may have changed since.
        const auto save_minimum = [&](std::size_t broken) {
            if (std::int64_t(broken) >= walk_minimum && broken != 0) return;
            walk_minimum = std::int64_t(broken);
            for (int v = 1; v <= max_var; v++) {
                const std::int8_t value = vals[v];
                if (!value) continue;
                saved_phases[v] = minimum_phases[v] = value;
            }
        };
        std::size_t best = state.broken.size();
        save_minimum(best);
        if (!terminated_asynchronously(1))
            while (!state.broken.empty() && state.propagations < state.limit) {
                stats.walk_broken_sum += std::int64_t(state.broken.size());
                stats.walk_flips++;
                const std::size_t n = std::min<std::size_t>(state.broken.size(), 2147483647);
                const cref clause = state.broken[std::size_t(state.generator->pick_int(0, int(n - 1)))];
                const int lit = walk_pick_literal(state, clause);
                if (!lit) break;  // no literal of the second level: nothing to flip
                walk_flip_literal(state, lit);
                if (state.broken.size() < best) {
                    best = state.broken.size();
                    save_minimum(best);
                }
                if (terminated_asynchronously(1)) break;
            }
        res = best == 0 ? zk::result_status::sat : zk::result_status::unknown;
    }
    {
        profile_scope copying(pm_copy, profiles);
        for (int v = 1; v <= max_var; v++) previous_phases[v] = saved_phases[v];
    }
    for (int v = 1; v <= max_var; v++)
        if (active(v)) vals[v] = vals[-v] = 0;
    control.resize(1);
    connect_watches();
    return res;
}

}  // namespace cdst
