// Lucky phases: eight fixed assignment patterns tried before the search.
#include "sat/cdst/internal.h"

namespace cdst {

namespace {
enum lucky_kind {
    all_false,
    all_true,
    forward_true,
    forward_false,
    backward_false,
    backward_true,
    positive_first,
    negative_first,
    lucky_kinds
};
}

// Memory fetched ahead of the decisions of a variable loop: the head of the
// watch list that a decision walks `k_head_ahead` variables before it (the
// loop reads it `k_list_ahead` variables before it to fetch the list), the
// list `k_list_ahead` variables before it, the
// records of its long clauses that the walk opens `k_records_ahead` variables
// before it (the list has arrived by then). The loops are bound by these
// misses; fetching changes nothing the solver computes.
constexpr int k_head_ahead = 32;
constexpr int k_list_ahead = 16;
constexpr int k_records_ahead = 8;
// At most this many records fetched for one list.
constexpr int k_records_per_list = 16;

// Decides every unassigned variable in index order (forward) or reverse
// order, positive or negative, checking termination before each variable.
// 10 when all are assigned without conflict, 0 on a conflict, 101 on a
// termination request (the caller undoes the last two).
int InternalState::lucky_decide_all(bool forward, bool positive, unsigned factor) {
    const int n = max_var;
    // branch-free: the variable i-th in the order, its decision literal and
    // the list that deciding it walks (that of its negation)
    const int first = forward ? 1 : n, step = forward ? 1 : -1, sign = positive ? 1 : -1;
    const unsigned negated = positive ? 1u : 0u;
    const auto var_at = [&](int i) { return first + step * i; };
    const auto lit_of = [&](int v) { return sign * v; };
    const auto list_of = [&](int v) -> const watch_list& { return watches[(unsigned(v) << 1) | negated]; };
    for (int i = 0; i < n; i++) {
        if (i + k_head_ahead < n) {
            const int u = var_at(i + k_head_ahead);
            if (!vals[u]) __builtin_prefetch(&list_of(u));
        }
        if (i + k_list_ahead < n) {
            const int u = var_at(i + k_list_ahead);
            if (!vals[u]) __builtin_prefetch(list_of(u).data());
        }
        if (i + k_records_ahead < n) {
            const int u = var_at(i + k_records_ahead);
            if (!vals[u]) prefetch_watched_records(list_of(u), vals, arena.data(), k_records_per_list);
        }
        const int v = var_at(i);
        if (terminated_asynchronously(factor)) return 101;
        if (vals[v]) continue;
        assign_decision(lit_of(v));
        if (!propagate()) return 0;
    }
    return 10;
}

// One try. Post: 10 with a full assignment on the trail, otherwise 0 (or 101
// on termination) with the trail back at the root and no conflict.
int InternalState::lucky_try(int kind) {
    auto undo = [&](int code) {
        if (level() > 0) backtrack(0);
        conflict = k_no_reason;
        return code;
    };
    auto decide_lit = [&](int lit) {
        assign_decision(lit);
        return propagate();
    };
    auto finish = [&](int code) { return code == 10 ? 10 : undo(code); };
    if (kind == all_false || kind == all_true) {
        const bool neg = kind == all_false;
        for (cref r : clauses) {
            if (terminated_asynchronously(100)) return undo(101);
            Clause* c = cl(r);
            if (c->garbage() || c->redundant()) continue;
            bool ok = false;
            for (std::uint32_t k = 0; k < c->size && !ok; k++) {
                const int l = c->lits()[k];
                if (vals[l] > 0) ok = true;
                else if (!vals[l] && ((l < 0) == neg)) ok = true;
            }
            if (!ok) return undo(0);
        }
        return finish(lucky_decide_all(true, !neg, 10));
    }
    if (kind == positive_first || kind == negative_first) {
        const bool pos = kind == positive_first;
        for (cref r : clauses) {
            if (terminated_asynchronously(10)) return undo(101);
            Clause* c = cl(r);
            if (c->garbage() || c->redundant()) continue;
            int choice = 0;
            bool sat = false;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int l = c->lits()[k];
                if (vals[l] > 0) {
                    sat = true;
                    break;
                }
                if (!vals[l] && !choice && ((l > 0) == pos)) choice = l;
            }
            if (sat) continue;
            if (!choice) return undo(0);
            if (!decide_lit(choice)) return undo(0);
        }
        return finish(lucky_decide_all(true, !pos, 10));
    }
    const bool forward = kind == forward_true || kind == forward_false;
    const bool positive = kind == forward_true || kind == backward_true;
    const unsigned factor = kind == forward_false ? 100 : 10;
    return finish(lucky_decide_all(forward, positive, factor));
}

zk::result_status InternalState::search_lucky_phases() {
    if (!opts.lucky || !assumptions.empty()) return zk::result_status::unknown;
    // The tries time themselves under "search" and "lucky" and keep phase
    // saving off, also when they are left early.
    struct lucky_phase {
        InternalState& s;
        profile_scope search, lucky;
        explicit lucky_phase(InternalState& st)
            : s(st), search(pm_search, st.profiles), lucky(pm_lucky, st.profiles) {
            s.lucky_running = true;
        }
        ~lucky_phase() { s.lucky_running = false; }
    };
    zk::result_status res = zk::result_status::unknown;
    {
        lucky_phase phase(*this);
        if (level() > 0) backtrack(0);
        stats.lucky_tried++;
        int code = 0;
        int kind = 0;
        for (; kind < lucky_kinds && code == 0; kind++) code = lucky_try(kind);
        if (code == 10) {
            stats.lucky_succeeded++;
            std::int64_t* const found[lucky_kinds] = {
                &stats.lucky_all_false,     &stats.lucky_all_true,       &stats.lucky_forward_true,
                &stats.lucky_forward_false, &stats.lucky_backward_false, &stats.lucky_backward_true,
                &stats.lucky_positive_first, &stats.lucky_negative_first};
            ++*found[kind - 1];
            res = zk::result_status::sat;
        }
        report('l');
    }
    return res;
}

}  // namespace cdst
