// Decisions, restarts with trail reuse, mode switching and rephasing.
#include <algorithm>
#include <climits>
#include <numeric>
#include <random>

#include "sat/cdst/internal.h"

namespace cdst {

// Returns 0 when its source has no unassigned variable left. In stable score mode, assigned
// variables are popped from the heap for good, so one that is unassigned later is found here again
// only after a new push.
int InternalState::next_decision_variable() {
    if (opts.score && stable) {
        while (!heap.empty() && vals[heap.top()]) heap.pop_top();
        return heap.empty() ? 0 : heap.top();
    }
    // The walk goes towards the front only, so it relies on everything behind queue_unassigned
    // being assigned. Storing the stopping point keeps later calls from repeating the same steps.
    int v = queue_unassigned;
    std::int64_t steps = 0;
    while (v && vals[v]) {
        v = qprev[v];
        steps++;
    }
    if (steps) {
        stats.searched += steps;
        queue_unassigned = v;
        queue_stamp = v ? stamps[v] : 0;
    }
    return v;
}

// Assumptions first (one level each), then the best unassigned variable.
// Post: 0 after opening a level, 20 when an assumption is false.
zk::result_status InternalState::decide() {
    profile_scope timing(pm_decide, profiles);
    const int L = level();
    // The assumption at index L is handled while L levels are open, so with three assumptions the
    // first free decision is made at level 3 and opens level 4.
    if (L < int(assumptions.size())) {
        const int a = assumptions[std::size_t(L)];
        const int val = vals[a];
        if (val < 0) {
            failed_analyzed = false;
            return zk::result_status::unsat;
        }
        // An assumption that is already true still opens a level, with decision 0. Without it the
        // level count would not advance and the same assumption would be picked forever.
        if (val > 0) {
            control.push_back(Level{0, std::int32_t(trail.size()), 0, INT_MAX});
            return zk::result_status::unknown;
        }
        assign_decision(a);
        return zk::result_status::unknown;
    }
    int v = next_decision_variable();
    if (!v)
        for (int u = 1; u <= max_var && !v; u++)
            if (!vals[u]) v = u;
    if (!v) {
        // Every variable is assigned; a pseudo level keeps the loop moving.
        control.push_back(Level{0, std::int32_t(trail.size()), 0, INT_MAX});
        return zk::result_status::unknown;
    }
    stats.decisions++;
    int p;
    // A stored phase of 0 means none, so the choice falls through to the next source. Target
    // phases outrank saved ones, which is why rephase clears them before its new saved phases can
    // count.
    if (force_saved_phase && saved_phases[v]) p = saved_phases[v];
    else if (forced_phases[v]) p = forced_phases[v];
    else if (opts.force_phase) p = initial_phase();
    else if ((opts.target_mode > 1 || (opts.target_mode == 1 && stable)) && target_phases[v]) p = target_phases[v];
    else if (saved_phases[v]) p = saved_phases[v];
    else p = initial_phase();
    assign_decision(p < 0 ? -v : v);
    return zk::result_status::unknown;
}

// Not a pure query: a call can switch between stable and unstable mode, and it consumes
// reluctant_trigger. A trigger that arrives while the level is too low stays set for a later call.
bool InternalState::restart_due() {
    if (!opts.restart) return false;
    if (level() < int(assumptions.size()) + 2) return false;
    auto unstable_test = [&] {
        if (stats.conflicts <= restart_limit) return false;
        const mode_averages& a = averages.current;
        const double m = double(opts.restart_margin);
        // With a margin of 10 and a slow average of 5.0, the fast average must reach 5.5 before a
        // restart is due.
        return a.glue_fast.value >= (100.0 + m) / 100.0 * a.glue_slow.value;
    };
    if (!opts.stabilize) return unstable_test();
    // With stabilize_only the solver may still enter stable mode, but never leaves it here.
    if (!(stable && opts.stabilize_only) && stats.conflicts >= stabilize_limit) {
        report(stable ? ']' : '}');
        profiles.stop_profiling_module(stable ? pm_stable : pm_unstable);
        stable = !stable;
        if (stable) stats.stable_phases++;
        // the whole part of the percent factor: 200 and 250 double the phase
        // length, 150 keeps it
        std::int64_t inc = stabilize_increment * (opts.stabilize_factor / 100);
        if (inc > opts.stabilize_max_int) inc = opts.stabilize_max_int;
        // A factor below 100 has a whole part of 0, so the increment would vanish and the mode
        // would flip at every check; the floor of 1 prevents that.
        if (inc < 1) inc = 1;
        stabilize_increment = inc;
        stabilize_limit = stats.conflicts + inc;
        swap_averages();
        report(stable ? '[' : '{');
        profiles.start_profiling_module(stable ? pm_stable : pm_unstable);
    }
    if (!stable) return unstable_test();
    if (reluctant_trigger) {
        reluctant_trigger = false;
        return true;
    }
    return false;
}

// Returns the level to backtrack to. Levels above the assumptions are kept as long as their
// decisions outrank the variable that would be decided next, since they would probably be chosen
// again.
int InternalState::reusable_levels() {
    int trivial = int(assumptions.size());
    // A pseudo level directly above the assumptions has no decision variable to compare, so it is
    // kept too; otherwise the loops below would stop at it immediately.
    if (trivial + 1 <= level() && control[std::size_t(trivial) + 1].decision == 0) trivial++;
    if (!opts.restart_reuse_trail) return trivial;
    const int d = next_decision_variable();
    if (!d) return trivial;
    int res = trivial;
    const int L = level();
    if (opts.score && stable) {
        // Stops at the first level that loses. With decision scores 9, 7, 4, 8 and a score of 5
        // for d, two levels are kept, although the fourth would win. Equal scores favour the
        // smaller index.
        while (res < L) {
            const int dv = std::abs(control[std::size_t(res) + 1].decision);
            if (!dv || !(scores[dv] > scores[d] || (scores[dv] == scores[d] && dv < d))) break;
            res++;
        }
    } else {
        while (res < L) {
            const int dv = std::abs(control[std::size_t(res) + 1].decision);
            // A larger stamp means a place nearer the queue's end, where the search for a decision
            // starts.
            if (!dv || stamps[dv] <= stamps[d]) break;
            res++;
        }
    }
    if (res > trivial) {
        stats.reused++;
        stats.reused_levels += res - trivial;
        if (stable) stats.reused_stable++;
    }
    return res;
}

void InternalState::restart() {
    profile_scope timing(pm_restart, profiles);
    stats.restarts++;
    stats.restart_levels += level();
    if (stable) stats.stable_restarts++;
    backtrack(reusable_levels());
    // The test in restart_due is strict: at conflict 1000 with an interval of 2 the limit is 1002,
    // so an unstable restart is possible from conflict 1003.
    restart_limit = stats.conflicts + live->restart_interval;
    report('R');
}

void InternalState::save_target_and_best_phases() {
    bool pending = false;
    // Waits for a conflict after the rephase, then drops the old records so that trails found
    // under the new phases can set them afresh. The best record is dropped only after a 'B'
    // rephase.
    if (rephased && stats.conflicts > last_rephase_conflicts) {
        target_trail_size = 0;
        if (rephased == 'B') best_trail_size = 0;
        pending = true;
    }
    // Strictly greater, so a trail of equal length keeps the phases stored earlier.
    if (std::int64_t(conflict_free_trail) > target_trail_size) {
        std::copy(saved_phases.begin() + 1, saved_phases.begin() + max_var + 1, target_phases.begin() + 1);
        target_trail_size = std::int64_t(conflict_free_trail);
    }
    if (std::int64_t(conflict_free_trail) > best_trail_size) {
        std::copy(saved_phases.begin() + 1, saved_phases.begin() + max_var + 1, best_phases.begin() + 1);
        best_trail_size = std::int64_t(conflict_free_trail);
    }
    if (pending) {
        report(rephased);
        // Clearing the kind makes the reset above happen once per rephase.
        rephased = 0;
    }
}

// Reverses the score order of the heap, or with shuffle_random shuffles it;
// the last variable placed gets the highest score.
void InternalState::shuffle_scores() {
    if (!opts.shuffle || !opts.shuffle_scores) return;
    stats.shuffled++;
    std::vector<int> order;
    order.reserve(std::size_t(max_var));
    if (opts.shuffle_random) {
        heap.clear();
        for (int v = max_var; v >= 1; v--) order.push_back(v);
        random_generator_impl gen;
        // The shuffle count enters the seed, so successive shuffles differ while a run with the
        // same seed can be repeated.
        gen.seed(std::uint32_t(opts.seed + stats.shuffled));
        for (int i = 0; i <= max_var - 2; i++) std::swap(order[std::size_t(i)], order[std::size_t(gen.pick_int(i, max_var - 1))]);
    } else {
        while (!heap.empty()) order.push_back(heap.pop_top());
    }
    // The heap is empty at this point in both branches, so rewriting scores cannot break its
    // order. If 7, 3, 5 were popped, they get 0, 1, 2 and 5 comes out on top; score_inc ends at 3,
    // above them all.
    score_inc = 0;
    for (int v : order) {
        scores[std::size_t(v)] = score_inc;
        score_inc += 1.0;
        heap.push(v);
    }
}

// Without shuffle_random the queue is reversed: 1, 2, 3 becomes 3, 2, 1, and 1 is then tried
// first.
void InternalState::shuffle_queue() {
    if (!opts.shuffle || !opts.shuffle_queue) return;
    std::vector<int> order;
    stats.shuffled++;
    if (opts.shuffle_random) {
        for (int v = max_var; v >= 1; v--) order.push_back(v);
        random_generator_impl gen;
        gen.seed(std::uint32_t(opts.seed + stats.shuffled));
        for (int i = 0; i <= max_var - 2; i++) std::swap(order[std::size_t(i)], order[std::size_t(gen.pick_int(i, max_var - 1))]);
    } else {
        // The order is collected completely before the queue is rebuilt, because the walk needs
        // the old links.
        for (int v = queue_last; v; v = qprev[v]) order.push_back(v);
    }
    queue_first = queue_last = 0;
    for (int v : order) queue_append(v);
    std::int64_t st = queue_stamp;
    // Stamps must fall from the end to the front, as reusable_levels compares them in place of
    // queue positions.
    for (int v = queue_last; v; v = qprev[v]) stamps[v] = st--;
    // Starting from the very end is always valid, since no variable lies behind it that could be
    // missed.
    queue_unassigned = queue_last;
    queue_stamp = queue_last ? stamps[queue_last] : 0;
}

// Resets the saved phases by the schedule of the current mode.
void InternalState::rephase() {
    stats.rephased++;
    report('~');
    backtrack(0);
    std::fill(target_phases.begin(), target_phases.begin() + max_var + 1, 0);
    target_trail_size = 0;
    // Each mode counts its own rephases, so a mode switch resumes that mode's schedule where it
    // stopped.
    const std::int64_t n = rephase_count[stable ? 1 : 0]++;
    const bool single = !opts.stabilize || (opts.stabilize && opts.stabilize_only);
    const bool W = opts.walk_use;
    char kind;
    if (single) {
        static const char with_walk[] = "IBWFBW#BWOBW";
        static const char without[] = "IBFB#BOB";
        kind = W ? with_walk[n % 12] : without[n % 8];
    } else if (stable) {
        static const char with_walk[] = "BWOBWI";
        static const char without[] = "BOBI";
        // The first two rounds are fixed and the cycle starts at n = 2. With walking, n = 7 gives
        // index 5, 'I', and n = 8 wraps to 'B'.
        kind = n == 0 ? 'O' : n == 1 ? 'I' : (W ? with_walk[(n - 2) % 6] : without[(n - 2) % 4]);
    } else {
        static const char with_walk[] = "#BWFBW";
        static const char without[] = "#BFB";
        const bool ww = W && opts.walk_non_stable;
        kind = n == 0 ? 'F' : (ww ? with_walk[(n - 1) % 6] : without[(n - 1) % 4]);
    }
    const int init = initial_phase();
    switch (kind) {
        case 'B':
            stats.rephased_best++;
            for (int v = 1; v <= max_var; v++)
                if (best_phases[v]) saved_phases[v] = best_phases[v];
            break;
        case 'F':
            stats.rephased_flipped++;
            // A variable without a saved phase stays at 0.
            for (int v = 1; v <= max_var; v++) saved_phases[v] = std::int8_t(-saved_phases[v]);
            break;
        case 'I':
            stats.rephased_inverted++;
            for (int v = 1; v <= max_var; v++) saved_phases[v] = std::int8_t(-init);
            break;
        case 'O':
            stats.rephased_original++;
            for (int v = 1; v <= max_var; v++) saved_phases[v] = std::int8_t(init);
            break;
        case '#': {
            stats.rephased_random++;
            random_generator_impl gen;
            gen.seed(std::uint32_t(opts.seed + stats.rephased_random));
            for (int v = 1; v <= max_var; v++) saved_phases[v] = gen.coin() ? -1 : 1;
            break;
        }
        default: {
            stats.rephased_walk++;
            // all search propagations times the whole part of the per-mille
            // factor, within the walk's bounds
            walk_round(effort_budget(0, opts.walk_rel_eff, opts.walk_min_eff, opts.walk_max_eff), false);
            break;
        }
    }
    // The gap grows with the number of rephases: with an interval of 1000, the first at conflict
    // 1000 sets the limit to 3000, and the second at 3000 sets it to 6000.
    rephase_limit = stats.conflicts + (stats.rephased + 1) * live->rephase_interval;
    last_rephase_conflicts = stats.conflicts;
    // Left pending for save_target_and_best_phases, which acts on it after the next conflict.
    rephased = kind;
    if (stable) shuffle_scores();
    else shuffle_queue();
}

}  // namespace cdst
