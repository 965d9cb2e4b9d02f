// The lucky-phase tries against a plain replay of their definition: two
// solvers built alike, one running the tries, the other the eight patterns
// written out decision by decision with the same assign, propagate and
// backtrack steps. Everything the later search reads must come out the same:
// the answer, the trail and values, every watch list entry in order, every
// clause's literal order and search position, the score heap's order, the
// queue pointer, the phases and the counters. The formulas are large enough
// for the propagation's fetching ahead across lists (clause memory above
// 4 MB), and are run with and without learned clauses and under termination
// countdowns that stop the tries at various points. A third solver runs the
// tries with the search's walk instead of their deep one (which fetches
// ahead across lists): the same state again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "tests/cdst/cnf_oracle.h"

namespace {

using namespace cdst_test;
using cdst::InternalState;

// ---------------------------------------------------------------- the replay

int undo(InternalState& s, int code) {
    if (s.level() > 0) s.backtrack(0);
    s.conflict = cdst::k_no_reason;
    return code;
}

bool decide(InternalState& s, int lit) {
    s.assign_decision(lit);
    return s.propagate();
}

// Variables 1..max_var (or max_var..1) decided with one sign.
int replay_vars(InternalState& s, bool forward, bool positive, unsigned factor) {
    for (int i = 1; i <= s.max_var; i++) {
        const int v = forward ? i : s.max_var + 1 - i;
        if (s.terminated_asynchronously(factor)) return undo(s, 101);
        if (s.vals[v]) continue;
        if (!decide(s, positive ? v : -v)) return undo(s, 0);
    }
    return 10;
}

// All false / all true: every irredundant clause needs a true literal or an
// unassigned one of the wanted sign.
int replay_all(InternalState& s, bool negative) {
    for (cdst::cref r : s.clauses) {
        if (s.terminated_asynchronously(100)) return undo(s, 101);
        const cdst::Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        bool ok = false;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (s.vals[l] > 0 || (!s.vals[l] && (l < 0) == negative)) ok = true;
        }
        if (!ok) return undo(s, 0);
    }
    return replay_vars(s, true, !negative, 10);
}

// Positive first / negative first: one chosen literal per clause, then the rest.
int replay_first(InternalState& s, bool positive) {
    for (cdst::cref r : s.clauses) {
        if (s.terminated_asynchronously(10)) return undo(s, 101);
        const cdst::Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        int choice = 0;
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size && !sat; k++) {
            const int l = c->lits()[k];
            if (s.vals[l] > 0) sat = true;
            else if (!s.vals[l] && !choice && (l > 0) == positive) choice = l;
        }
        if (sat) continue;
        if (!choice || !decide(s, choice)) return undo(s, 0);
    }
    return replay_vars(s, true, !positive, 10);
}

int replay_lucky(InternalState& s) {
    if (s.level() > 0) s.backtrack(0);
    s.lucky_running = true;
    s.stats.lucky_tried++;
    std::int64_t* const found[8] = {&s.stats.lucky_all_false,     &s.stats.lucky_all_true,
                                    &s.stats.lucky_forward_true,  &s.stats.lucky_forward_false,
                                    &s.stats.lucky_backward_false, &s.stats.lucky_backward_true,
                                    &s.stats.lucky_positive_first, &s.stats.lucky_negative_first};
    int code = 0, kind = 0;
    for (; kind < 8 && code == 0; kind++) {
        switch (kind) {
            case 0: code = replay_all(s, true); break;
            case 1: code = replay_all(s, false); break;
            case 2: code = replay_vars(s, true, true, 10); break;
            case 3: code = replay_vars(s, true, false, 100); break;
            case 4: code = replay_vars(s, false, false, 10); break;
            case 5: code = replay_vars(s, false, true, 10); break;
            case 6: code = replay_first(s, true); break;
            default: code = replay_first(s, false); break;
        }
        if (code != 10 && code != 0) code = undo(s, code);
    }
    if (code == 10) {
        s.stats.lucky_succeeded++;
        ++*found[kind - 1];
    }
    s.report('l');
    s.lucky_running = false;
    return code == 10 ? 10 : 0;
}

// ---------------------------------------------------------------- the state

struct snapshot {
    std::vector<int> trail, heap, control;
    std::vector<std::int8_t> vals, saved, target, best;
    std::vector<std::vector<std::uint64_t>> watches;
    std::vector<std::vector<int>> clauses;  // literals, then the search position
    std::vector<std::int64_t> numbers;

    bool operator==(const snapshot&) const = default;
};

snapshot take(InternalState& s) {
    snapshot p;
    p.trail = s.trail;
    p.heap = s.heap.elements();
    for (const cdst::Level& l : s.control) p.control.insert(p.control.end(), {l.decision, l.trail});
    for (int v = 1; v <= s.max_var; v++) {
        p.vals.push_back(s.vals[v]);
        p.saved.push_back(s.saved_phases[std::size_t(v)]);
        p.target.push_back(s.target_phases[std::size_t(v)]);
        p.best.push_back(s.best_phases[std::size_t(v)]);
        for (int lit : {v, -v}) {
            std::vector<std::uint64_t> ws;
            for (const cdst::Watch& w : s.watches[cdst::vlit(lit)])
                ws.push_back(std::uint64_t(std::uint32_t(w.blit)) << 32 | w.ref);
            p.watches.push_back(ws);
        }
    }
    for (cdst::cref r : s.clauses) {
        const cdst::Clause* c = s.cl(r);
        std::vector<int> lits(c->lits(), c->lits() + c->size);
        lits.push_back(int(c->pos));
        p.clauses.push_back(lits);
    }
    const cdst::statistics& st = s.stats;
    p.numbers = {st.backtracks, st.propagations, st.conflicts, st.lucky_tried, st.lucky_succeeded,
                 st.lucky_all_true, st.lucky_all_false, st.lucky_forward_true, st.lucky_forward_false,
                 st.lucky_backward_true, st.lucky_backward_false, st.lucky_positive_first,
                 st.lucky_negative_first, std::int64_t(s.propagated), std::int64_t(s.conflict),
                 std::int64_t(s.conflict_free_trail), s.queue_unassigned, s.queue_stamp, s.target_trail_size,
                 s.best_trail_size, s.terminate_countdown};
    return p;
}

struct setup {
    formula f;
    int conflicts_before;  // search before the tries (learned clauses, moved watches); 0 none
    int countdown;         // termination countdown when the tries start; 0 none
};

std::unique_ptr<cdst::cd_solver> build(const setup& u) {
    cdst::options o = cdst::options::defaults();
    o.walk_use = false;
    o.lucky = false;
    auto s = std::make_unique<cdst::cd_solver>(o);
    s->init();
    load(*s, u.f);
    if (u.conflicts_before) {
        s->limit("conflicts", u.conflicts_before);
        s->solve();
    }
    s->internal->opts.lucky = true;
    s->internal->terminate_countdown = u.countdown;
    return s;
}

TEST(CdstLucky, TriesLeaveTheStateOfAPlainReplay) {
    // 5-SAT at a low ratio: many long clauses, long propagation chains
    const formula big = random_ksat(24000, 130000, 5, 7);
    const formula mid = random_ksat(600, 2500, 3, 11);
    const formula sat = random_ksat(400, 1200, 3, 5);
    // dense: a walk often moves several watches to one literal's list
    const formula dense = random_ksat(3000, 110000, 5, 13);
    const setup setups[] = {
        {big, 0, 0},    {big, 300, 0},  {big, 0, 4000}, {big, 300, 150000},
        {mid, 0, 0},    {mid, 200, 0},  {mid, 200, 900}, {sat, 0, 0},
        {sat, 50, 0},   {sat, 0, 1500}, {dense, 0, 0},  {dense, 100, 0},
    };
    bool deep = false;  // some setup fetches ahead across lists
    int i = 0;
    for (const setup& u : setups) {
        SCOPED_TRACE(testing::Message() << "setup " << i++);
        auto tried = build(u);
        auto replayed = build(u);
        auto plain = build(u);
        plain->internal->deep_walk = false;
        ASSERT_TRUE(take(*tried->internal) == take(*replayed->internal)) << "the two solvers start alike";
        deep |= tried->internal->arena.size() > (std::size_t(1) << 20);
        const int a = int(tried->internal->search_lucky_phases());
        const int b = replay_lucky(*replayed->internal);
        const int c = int(plain->internal->search_lucky_phases());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        const snapshot after = take(*tried->internal);
        EXPECT_TRUE(after == take(*replayed->internal));
        EXPECT_TRUE(after == take(*plain->internal)) << "the deep walk leaves the state of the search's walk";
        if (a == 10) {
            EXPECT_EQ(tried->internal->trail.size(), std::size_t(tried->internal->max_var));
        }
    }
    EXPECT_TRUE(deep);
}

}  // namespace
