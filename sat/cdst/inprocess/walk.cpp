// Local search walk: probability-based flips over the irredundant clauses,
// whose best assignment becomes the saved phases.
#include <algorithm>
#include <random>

#include "sat/cdst/internal.h"

namespace cdst {

// One walk round of at most `limit` work units.
// Post: the trail is at the root; the saved phases hold the assignment with
// the fewest broken clauses any round has reached. Returns 10 when every
// irredundant clause was satisfied, 20 on a root conflict or when the
// assumptions contradict each other or falsify a clause (the phases are then
// left alone), else 0.
zk::result_status InternalState::walk_round(std::int64_t limit) {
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
    const int n = max_var;
    std::vector<std::int8_t> val(std::size_t(n) + 1, 0);
    std::vector<std::uint8_t> frozen(std::size_t(n) + 1, 0);
    for (int v = 1; v <= n; v++)
        if (vals[v]) {
            val[v] = vals[v];
            frozen[v] = 1;
        }
    for (int a : assumptions) {
        const int v = std::abs(a);
        if (frozen[v]) {
            if ((a > 0 ? 1 : -1) != val[v]) return zk::result_status::unsat;  // contradictory assumptions
            continue;
        }
        val[v] = a > 0 ? 1 : -1;
        frozen[v] = 1;
    }
    for (int v = 1; v <= n; v++) {
        if (frozen[v]) continue;
        std::int8_t p = forced_phases[v];
        if (!p && opts.force_phase) p = std::int8_t(initial_phase());
        if (!p) p = target_phases[v];
        if (!p) p = saved_phases[v];
        if (!p) p = std::int8_t(initial_phase());
        val[v] = p;
    }
    auto truth = [&](int l) { return l > 0 ? val[l] > 0 : val[-l] < 0; };
    // flat clause table over the literals that are not false at the root
    std::vector<int> lits;
    std::vector<std::uint32_t> start;
    std::size_t total = 0;
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage()) continue;
        // learned clauses take part only on request, and only those reduction would keep
        if (c->redundant() && !(opts.walk_redundant && (c->keep() || (std::int64_t(c->glue) <= kept_glue &&
                                                                        std::int64_t(c->size) <= kept_size))))
            continue;
        bool sat = false;
        const std::size_t s0 = lits.size();
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            const int v = std::abs(l);
            if (vals[l] && vtab[v].level == 0) {
                if (vals[l] > 0) sat = true;
                continue;
            }
            lits.push_back(l);
        }
        if (sat || lits.size() == s0) {
            lits.resize(s0);
            continue;
        }
        start.push_back(std::uint32_t(s0));
        total += lits.size() - s0;
    }
    const std::size_t m = start.size();
    start.push_back(std::uint32_t(lits.size()));
    std::vector<std::uint32_t> occ_start(2 * std::size_t(n) + 3, 0), occ;
    for (int l : lits) occ_start[vlit(l) + 1]++;
    for (std::size_t k = 1; k < occ_start.size(); k++) occ_start[k] += occ_start[k - 1];
    occ.resize(lits.size());
    {
        std::vector<std::uint32_t> fill(occ_start.begin(), occ_start.end() - 1);
        for (std::size_t c = 0; c < m; c++)
            for (std::uint32_t k = start[c]; k < start[c + 1]; k++) occ[fill[vlit(lits[k])]++] = std::uint32_t(c);
    }
    std::vector<std::uint32_t> numtrue(m, 0), bpos(m, 0xFFFFFFFFu), broken;
    for (std::size_t c = 0; c < m; c++) {
        for (std::uint32_t k = start[c]; k < start[c + 1]; k++) numtrue[c] += truth(lits[k]);
        if (!numtrue[c]) {
            bool flippable = false;
            for (std::uint32_t k = start[c]; k < start[c + 1] && !flippable; k++) flippable = !frozen[std::abs(lits[k])];
            if (!flippable) return zk::result_status::unsat;  // falsified by the assumptions
            bpos[c] = std::uint32_t(broken.size());
            broken.push_back(std::uint32_t(c));
        }
    }
    // break-value table
    const double avg_size = m ? double(total) / double(m) : 0;
    double cb = 2.0;
    if (stats.walk_rounds & 1) {
        static const double sz[] = {0, 3, 4, 5, 6, 7}, cbv[] = {2.0, 2.5, 2.85, 3.7, 5.1, 7.4};
        int i = 4;
        for (int r = 0; r < 4; r++)
            if (sz[r] <= avg_size && avg_size <= sz[r + 1]) {
                i = r;
                break;
            }
        cb = cbv[i] + (cbv[i + 1] - cbv[i]) * (avg_size - sz[i]) / (sz[i + 1] - sz[i]);
    }
    std::vector<double> table;
    const double base = 1.0 / cb;
    for (double x = 1.0; x > 0 && table.size() < 4096; x *= base) table.push_back(x);
    const double epsilon = table.back();
    random_generator_impl gen;
    gen.seed(std::uint32_t(opts.seed + stats.walk_rounds));
    std::size_t best = broken.size();
    auto save_min = [&] {
        if (broken.empty() || std::int64_t(broken.size()) < walk_minimum) {
            walk_minimum = std::int64_t(broken.size());
            for (int v = 1; v <= n; v++) saved_phases[v] = min_phases[v] = val[v];
        }
    };
    save_min();
    std::vector<int> cand;
    std::vector<double> score;
    // Work units approximate propagations: one per literal scored, one per
    // flip, and one per (ratio + 1) broken clauses scanned for repair.
    const std::int64_t active = active_variables();
    const std::int64_t ratio = active > 0 ? stats.irredundant_current / active : 0;
    std::int64_t work = 0;
    std::uint64_t flips = 0;
    while (!broken.empty() && work < limit) {
        if ((++flips & 255) == 0 && terminated_asynchronously(1)) break;
        const std::uint32_t c = broken[std::size_t(gen.pick_int(0, int(broken.size()) - 1))];
        cand.clear();
        score.clear();
        double sum = 0;
        for (std::uint32_t k = start[c]; k < start[c + 1]; k++) {
            const int l = lits[k];
            if (frozen[std::abs(l)]) continue;
            std::uint32_t brk = 0;
            const unsigned nl = vlit(-l);
            for (std::uint32_t o = occ_start[nl]; o < occ_start[nl + 1]; o++) brk += numtrue[occ[o]] == 1;
            const double s = brk < table.size() ? table[brk] : epsilon;
            cand.push_back(l);
            score.push_back(s);
            sum += s;
        }
        if (cand.empty()) break;  // falsified by fixed literals only
        const std::int64_t scan = (std::int64_t(broken.size()) + ratio) / (ratio + 1);
        const std::int64_t step = std::int64_t(cand.size()) + scan + 1;
        work += step;
        stats.walk_propagations += step;
        const double t = gen.real() * sum;
        std::size_t pick = 0;
        double acc = score[0];
        while (acc < t && pick + 1 < cand.size()) acc += score[++pick];
        const int l = cand[pick];
        stats.walk_flips++;
        val[std::abs(l)] = l > 0 ? 1 : -1;
        const unsigned pl = vlit(l), nl = vlit(-l);
        for (std::uint32_t o = occ_start[pl]; o < occ_start[pl + 1]; o++) {
            const std::uint32_t d = occ[o];
            if (numtrue[d]++ == 0) {
                const std::uint32_t p = bpos[d], last = broken.back();
                broken[p] = last;
                bpos[last] = p;
                broken.pop_back();
                bpos[d] = 0xFFFFFFFFu;
            }
        }
        for (std::uint32_t o = occ_start[nl]; o < occ_start[nl + 1]; o++) {
            const std::uint32_t d = occ[o];
            if (--numtrue[d] == 0) {
                bpos[d] = std::uint32_t(broken.size());
                broken.push_back(d);
            }
        }
        if (broken.size() < best) {
            best = broken.size();
            save_min();
        }
    }
    return best == 0 ? zk::result_status::sat : zk::result_status::unknown;
}

}  // namespace cdst
