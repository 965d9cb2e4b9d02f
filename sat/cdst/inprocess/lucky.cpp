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
        for (int v = 1; v <= max_var; v++) {
            if (terminated_asynchronously(10)) return undo(101);
            if (vals[v]) continue;
            if (!decide_lit(neg ? -v : v)) return undo(0);
        }
        return 10;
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
        for (int v = 1; v <= max_var; v++) {
            if (terminated_asynchronously(10)) return undo(101);
            if (vals[v]) continue;
            if (!decide_lit(pos ? -v : v)) return undo(0);
        }
        return 10;
    }
    const bool forward = kind == forward_true || kind == forward_false;
    const bool positive = kind == forward_true || kind == backward_true;
    const unsigned factor = kind == forward_false ? 100 : 10;
    for (int i = 1; i <= max_var; i++) {
        const int v = forward ? i : max_var + 1 - i;
        if (terminated_asynchronously(factor)) return undo(101);
        if (vals[v]) continue;
        if (!decide_lit(positive ? v : -v)) return undo(0);
    }
    return 10;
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
