// Self-checks of the search core on hand-built states of a loaded solver:
// what each check logs (message, its arguments and the operation named in
// the log line) and what the checked operation answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/framework/log_capture.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using kis::ksat_solver;
using ksat_test::root_solver;

// Five variables, each in some clause, none fixed by the input.
glcs_test::cnf five_variables() {
    glcs_test::cnf f;
    f.nvars = 5;
    f.clauses = {{1, 2, 3}, {-1, 4, 5}, {2, -3, -5}, {-2, -4, 5}};
    return f;
}

// Level 1 decides c, level 2 implies a by the binary clause (a or not c);
// b is set true at level 2 without a place on the trail, so that a
// conflict on not a and not b leaves two open literals of level 2 of which
// the trail holds one: the first-UIP walk runs off the trail's start.
void off_trail_conflict(ksat_solver& s, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    s.frames.push_back(kis::frame_t{0, static_cast<std::int32_t>(c), static_cast<std::uint32_t>(s.trail.size()), 0, 0});
    s.level = 1;
    s.assign_literal(false, 1, false, false, c, kis::decision_reason);
    s.frames.push_back(kis::frame_t{0, -1, static_cast<std::uint32_t>(s.trail.size()), 0, 0});
    s.level = 2;
    s.assign_literal(false, 2, true, false, a, c ^ 1u);
    s.values[b] = 1;
    s.values[b ^ 1u] = -1;
    s.assigned[b >> 1].level = 2;
    s.propagated = s.trail.size();
}

TEST(KsatCoreSelfCheck, MessagesNameTheirOperationAndArguments) {
    zk::test::log_capture cap("ksat_core_self_check");
    cap.params().set_bool(zk::store::fw::log_func_name, true);
    cap.log().show_function_name(true);
    kis::register_parameters(cap.params());
    struct row {
        const char* what;
        std::function<int(root_solver&)> call;  // the operation's answer
        int answer;
        std::string function, message;
    };
    const row rows[] = {
        {"focused choice without a search position",
         [](root_solver& r) {
             r.s->queue.search = -1;
             return static_cast<int>(r.s->last_enqueued_unassigned_variable());
         },
         0, "kis::ksat_solver::is_valid_index", "Invalid literal <-1>. Literal count = <10>"},
        {"missing conflict", [](root_solver& r) { return r.s->analyze_conflict(nullptr); }, 101,
         "kis::ksat_solver::one_literal_on_conflict_level", "Conflict is null!"},
        {"conflict of one literal",
         [](root_solver& r) {
             kis::clause* cc = r.s->conflict_clause();
             cc->size = 1;
             cc->lits()[0] = r.lit(1);
             return r.s->analyze_conflict(cc);
         },
         101, "kis::ksat_solver::one_literal_on_conflict_level", "Conflict size <1> is less 1."},
        {"first-UIP walk past the trail's start",
         [](root_solver& r) {
             const std::uint32_t a = r.lit(1), b = r.lit(2), c = r.lit(3);
             off_trail_conflict(*r.s, a, b, c);
             kis::clause* cc = r.s->conflict_clause();
             cc->size = 2;
             cc->lits()[0] = a ^ 1u;
             cc->lits()[1] = b ^ 1u;
             int status = 0;
             EXPECT_EQ(r.s->ksat_deduce_first_uip_clause(cc, status), nullptr);
             return status;
         },
         // the literal looked at last is c, the first literal of the trail
         -111, "kis::ksat_solver::ksat_deduce_first_uip_clause", "Out of range for trail. (trail size = <2>){"},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        root_solver r(five_variables(), false);
        cap.take();
        EXPECT_EQ(x.call(r), x.answer);
        const std::string log = cap.take();
        const std::size_t at = log.find(x.message);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no \"" << x.message << "\" in:\n" << log;
            continue;
        }
        const std::size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at);
        EXPECT_NE(log.substr(line, at - line).find(x.function + "("), std::string::npos) << log;
        if (std::string(x.what) == "first-UIP walk past the trail's start") {
            EXPECT_NE(log.find(x.message + std::to_string(r.lit(3)) + "}"), std::string::npos) << log;
        }
    }
}

// ---- assignment, propagation, backtracking -------------------------------------------

// n variables in one all-positive clause (so all are active and no clause
// has a negative literal): the blocks of negative literals hold only what a
// test adds, and propagating a positive literal walks only those.
glcs_test::cnf all_positive(int n) {
    glcs_test::cnf f;
    f.nvars = n;
    std::vector<int> all;
    for (int v = 1; v <= n; ++v) all.push_back(v);
    f.clauses.push_back(all);
    return f;
}

struct level_solver {
    root_solver r;
    explicit level_solver(int n) : r(all_positive(n), false) {}
    ksat_solver& s() { return *r.s; }
    std::uint32_t lit(int e) const { return r.lit(e); }
    // Makes the external literal e true at level lvl, opening the levels up
    // to lvl (each with a frame); the current level becomes the larger one.
    void put(int e, std::uint32_t lvl) {
        ksat_solver& x = *r.s;
        while (x.frames.size() <= lvl)
            x.frames.push_back(kis::frame_t{0, -1, static_cast<std::uint32_t>(x.trail.size()), 0, 0});
        x.level = std::max<std::uint32_t>(x.level, lvl);
        x.assign_literal(false, lvl, false, false, lit(e), kis::decision_reason);
    }
    void binary(int a, int b, bool redundant = false) {
        const std::uint32_t l[2] = {lit(a), lit(b)};
        r.s->new_clause(true, redundant, 0, 2, l);
    }
    std::uint32_t large(const std::vector<int>& ext) {
        std::vector<std::uint32_t> l;
        for (int e : ext) l.push_back(lit(e));
        return r.s->new_clause(true, false, 0, static_cast<std::uint32_t>(l.size()), l.data());
    }
    kis::clause* at(std::uint32_t ref) { return reinterpret_cast<kis::clause*>(r.s->arena.data() + ref); }
    const kis::watch_block& block(int e) { return r.s->watches[lit(e)]; }
    kis::watch_unit unit(int e, std::uint64_t i) {
        return r.s->watch_store_.stack_data[r.s->watches[lit(e)].begin + i];
    }
};

// The walk of one literal's block: ticks, conflicts by propagation type,
// implied levels, blocking literals and the ignored clause.
TEST(KsatPropagate, OneLiteralWalks) {
    {
        SCOPED_TRACE("empty block");
        level_solver t(8);
        t.put(5, 1);
        t.s().propagation_ticks = 0;
        EXPECT_EQ(t.s().propagate_literal_full(nullptr, t.lit(5), 2), nullptr);
        EXPECT_EQ(t.s().propagation_ticks, 1u);
    }
    {
        SCOPED_TRACE("40 satisfied binary watches");
        level_solver t(50);
        for (int k = 6; k < 46; ++k) {
            t.binary(-5, k);
            t.put(k, 1);
        }
        ASSERT_EQ(t.block(-5).size, 40u);
        t.put(5, 1);
        t.s().propagation_ticks = 0;
        EXPECT_EQ(t.s().propagate_literal_full(nullptr, t.lit(5), 2), nullptr);
        EXPECT_EQ(t.s().propagation_ticks, 3u);  // 1 + ceil(40 / 32)
        EXPECT_EQ(t.block(-5).size, 40u);
    }
    {
        SCOPED_TRACE("binary conflict");
        level_solver t(8);
        t.binary(-5, 6, true);
        t.put(-6, 1);
        t.put(5, 1);
        kis::clause* c = t.s().propagate_literal_full(nullptr, t.lit(5), 2);
        ASSERT_EQ(c, t.s().conflict_clause());
        EXPECT_EQ(c->size, 2u);
        EXPECT_EQ(c->lits()[0], t.lit(-5));
        EXPECT_EQ(c->lits()[1], t.lit(6));
        EXPECT_TRUE(c->redundant());
    }
    {
        SCOPED_TRACE("implied level is the largest of the other literals");
        level_solver t(12);
        // watched: -7 and 9; -6 false at level 2, -7 false at level 5
        const std::uint32_t ref = t.large({-7, 9, -6});
        t.put(6, 2);
        t.put(7, 5);
        t.put(10, 7);
        EXPECT_EQ(t.s().propagate_literal_full(nullptr, t.lit(7), 2), nullptr);
        ASSERT_EQ(t.s().values[t.lit(9)], 1);
        const kis::assigned_t& a = t.s().assigned[t.lit(9) >> 1];
        EXPECT_EQ(a.level, 5u);
        EXPECT_EQ(a.reason, ref);
        EXPECT_EQ(a.trail, t.s().trail.size() - 1);
        EXPECT_EQ(t.s().trail.back(), t.lit(9));
    }
    {
        SCOPED_TRACE("false blocking literal, true other watched literal");
        level_solver t(12);
        const std::uint32_t ref = t.large({-7, 9, -6, -8});
        ASSERT_EQ(t.block(-7).size, 2u);
        // the watch of -7 names -6 (false) as blocking literal
        kis::watch_unit& w = t.s().watch_store_.stack_data[t.block(-7).begin];
        w.value = t.lit(-6);
        t.put(6, 1);
        t.put(9, 1);
        t.put(7, 2);
        const std::uint64_t ticks = t.s().propagation_ticks;
        EXPECT_EQ(t.s().propagate_literal_full(nullptr, t.lit(7), 2), nullptr);
        EXPECT_EQ(t.s().propagation_ticks - ticks, 3u);  // 1 + ceil(2 / 32), the clause read
        ASSERT_EQ(t.block(-7).size, 2u);
        EXPECT_EQ(t.unit(-7, 0).value, t.lit(9));
        EXPECT_EQ(t.unit(-7, 1).value, ref);
        EXPECT_EQ(t.at(ref)->lits()[0], t.lit(-7));
        EXPECT_EQ(t.at(ref)->lits()[2], t.lit(-6));
        EXPECT_EQ(t.at(ref)->searched, 2u);
    }
    // A binary and then a large clause, both false, in one block.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE("two conflicts, type " + std::to_string(type));
        level_solver t(12);
        t.binary(-5, 6);
        const std::uint32_t ref = t.large({-5, -7, -8});
        t.put(-6, 1);
        t.put(7, 1);
        t.put(8, 1);
        t.put(5, 2);
        kis::clause* c = t.s().propagate_literal_full(nullptr, t.lit(5), type);
        // type 1 goes on and returns the last; 0 and 2 stop at the first
        EXPECT_EQ(c, type == 1 ? t.at(ref) : t.s().conflict_clause());
        EXPECT_EQ(t.block(-5).size, 3u);
    }
    {
        SCOPED_TRACE("type 0 ignores the given clause");
        level_solver t(12);
        const std::uint32_t ref = t.large({-5, -7, 9});
        t.put(7, 1);
        t.put(5, 2);
        const std::uint64_t ticks = t.s().propagation_ticks;
        EXPECT_EQ(t.s().propagate_literal_full(t.at(ref), t.lit(5), 0), nullptr);
        EXPECT_EQ(t.s().values[t.lit(9)], 0);
        EXPECT_EQ(t.s().propagation_ticks - ticks, 2u);  // 1 + ceil(2 / 32), none for the clause
        EXPECT_EQ(t.block(-5).size, 2u);
        EXPECT_EQ(t.unit(-5, 1).value, ref);
    }
}

// Backtracking keeps a literal of a lower level that was assigned out of
// order, moving it down behind the kept levels, and propagates it again.
TEST(KsatPropagate, BacktrackKeepsLowerLevelLiterals) {
    level_solver t(30);
    for (int l = 1; l <= 6; ++l) t.put(10 + l, static_cast<std::uint32_t>(l));
    t.put(20, 2);  // at level 2, behind the decision of level 6
    t.put(17, 7);
    t.s().propagated = t.s().trail.size();
    const std::uint32_t unassigned = t.s().unassigned;
    t.s().backtrack(3);
    EXPECT_EQ(t.s().level, 3u);
    EXPECT_EQ(t.s().frames.size(), 4u);
    const std::vector<std::uint32_t> kept{t.lit(11), t.lit(12), t.lit(13), t.lit(20)};
    EXPECT_EQ(t.s().trail, kept);
    EXPECT_EQ(t.s().assigned[t.lit(20) >> 1].trail, 3u);
    EXPECT_EQ(t.s().propagated, 3u);
    for (int e : {14, 15, 16, 17}) EXPECT_EQ(t.s().values[t.lit(e)], 0) << e;
    EXPECT_EQ(t.s().values[t.lit(20)], 1);
    EXPECT_EQ(t.s().unassigned, unassigned + 4);
}

// A conflict-free search propagation at the root with new units empties
// the trail; the values stay and the variables are fixed.
TEST(KsatPropagate, RootPropagationFlushesNewUnits) {
    level_solver t(8);
    t.binary(-5, 6);
    t.put(5, 0);
    EXPECT_EQ(t.s().new_units, 1u);
    EXPECT_EQ(t.s().search_propagate(), nullptr);
    EXPECT_TRUE(t.s().trail.empty());
    EXPECT_EQ(t.s().propagated, 0u);
    EXPECT_EQ(t.s().new_units, 0u);
    EXPECT_EQ(t.s().values[t.lit(6)], 1);
    EXPECT_TRUE(t.s().flags[t.lit(6) >> 1] & kis::vflag::fixed);
}

// ---- queue, scores, decisions ------------------------------------------------------------

// Three variables activated in clause order: linked first to last with
// stamps 1, 2, 3, the search position on the third, scores 0, 1/2, 2/3.
TEST(KsatQueue, ActivationDeactivationAndRestamping) {
    glcs_test::cnf f;
    f.nvars = 4;
    f.clauses = {{1, 2, 3}};
    root_solver r(f, false);
    ksat_solver& s = *r.s;
    const std::uint32_t v1 = r.lit(1) >> 1, v2 = r.lit(2) >> 1, v3 = r.lit(3) >> 1;
    EXPECT_EQ(s.queue.first, static_cast<std::int32_t>(v1));
    EXPECT_EQ(s.queue.last, static_cast<std::int32_t>(v3));
    EXPECT_EQ(s.links[v1].next, static_cast<std::int32_t>(v2));
    EXPECT_EQ(s.links[v3].prev, static_cast<std::int32_t>(v2));
    EXPECT_EQ(s.links[v1].stamp, 1u);
    EXPECT_EQ(s.links[v2].stamp, 2u);
    EXPECT_EQ(s.links[v3].stamp, 3u);
    EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v3));
    EXPECT_EQ(s.queue.search_stamp, 3u);
    EXPECT_DOUBLE_EQ(s.heap->score(v1), 0.0);
    EXPECT_DOUBLE_EQ(s.heap->score(v2), 0.5);
    EXPECT_DOUBLE_EQ(s.heap->score(v3), 2.0 / 3.0);
    EXPECT_FALSE(s.heap->contains(v1));  // scored, not pushed
    // an active variable again: true, nothing changes
    const std::uint64_t activated = r.stat(kis::stat_id::variables_activated);
    EXPECT_TRUE(s.activate_literal(r.lit(2)));
    EXPECT_EQ(r.stat(kis::stat_id::variables_activated), activated);
    EXPECT_EQ(s.links[v2].stamp, 2u);
    // the unused fourth variable enqueued with the stamp counter at its
    // maximum: the queue is renumbered 1 .. 4 in order, the new one last
    s.queue.stamp = 0xFFFFFFFFu;
    const std::uint32_t l4 = s.ksat_import_literal(4);
    ASSERT_NE(l4, kis::invalid_lit);
    EXPECT_TRUE(s.activate_literal(l4));
    const std::uint32_t v4 = l4 >> 1;
    EXPECT_EQ(s.links[v1].stamp, 1u);
    EXPECT_EQ(s.links[v3].stamp, 3u);
    EXPECT_EQ(s.links[v4].stamp, 4u);
    EXPECT_EQ(s.queue.stamp, 4u);
    EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v4));
    EXPECT_EQ(s.queue.search_stamp, 4u);
    // deactivating the search variable: to its successor, or to its
    // predecessor when it is the last
    s.deactivate_variable(v4);
    EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v3));
    EXPECT_EQ(s.queue.search_stamp, 3u);
    EXPECT_EQ(s.queue.last, static_cast<std::int32_t>(v3));
    s.queue.search = static_cast<std::int32_t>(v1);
    s.deactivate_variable(v1);
    EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v2));
    EXPECT_EQ(s.queue.first, static_cast<std::int32_t>(v2));
    EXPECT_EQ(s.links[v1].prev, -1);
    EXPECT_EQ(s.links[v1].next, -1);
    // an unassigned search variable is the choice, without moving
    EXPECT_EQ(s.last_enqueued_unassigned_variable(), v2);
    EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v2));
}

// The phase of a decision and the statistic that counts it, by the phase
// options and the mode.
TEST(KsatDecide, PhaseChoice) {
    struct row {
        bool force, phase, saving;
        int target_mode;
        bool stable;
        std::int8_t target, saved;
        bool positive;
        kis::stat_id counted;
    };
    using kis::stat_id;
    const row rows[] = {
        {true, true, true, 1, true, -1, -1, true, stat_id::initial_decisions},
        {true, false, true, 2, false, 1, 1, false, stat_id::initial_decisions},
        {false, true, true, 1, true, -1, 1, false, stat_id::target_decisions},
        {false, true, true, 1, false, -1, 1, true, stat_id::saved_decisions},
        {false, true, true, 2, false, -1, 1, false, stat_id::target_decisions},
        {false, true, true, 0, true, -1, 1, true, stat_id::saved_decisions},
        {false, true, true, 1, true, 0, -1, false, stat_id::saved_decisions},
        {false, true, false, 1, false, 1, -1, true, stat_id::initial_decisions},
        {false, false, false, 1, false, 1, 1, false, stat_id::initial_decisions},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(testing::Message() << "force " << x.force << " phase " << x.phase << " saving " << x.saving
                                        << " target_mode " << x.target_mode << " stable " << x.stable);
        // one active unassigned variable: the second one of the clause is
        // taken out of the queue again
        glcs_test::cnf g;
        g.nvars = 2;
        g.clauses = {{1, 2}};
        root_solver r(g, false);
        ksat_solver& s = *r.s;
        const std::uint32_t v = r.lit(1) >> 1, w = r.lit(2) >> 1;
        s.deactivate_variable(w);
        --s.unassigned;
        s.opt.force_phase = x.force;
        s.opt.phase = x.phase;
        s.opt.phase_saving = x.saving;
        s.opt.target_mode = x.target_mode;
        s.stable = x.stable;
        if (x.stable) s.fill_score_heap();
        s.target[v] = x.target;
        s.saved[v] = x.saved;
        const std::uint64_t before = r.stat(x.counted);
        s.decide();
        EXPECT_EQ(s.level, 1u);
        ASSERT_EQ(s.trail.size(), 1u);
        EXPECT_EQ(s.trail[0], 2 * v + (x.positive ? 0u : 1u));
        EXPECT_EQ(r.stat(x.counted), before + 1);
        EXPECT_EQ(r.stat(x.stable ? stat_id::stable_decisions : stat_id::focused_decisions), 1u);
        EXPECT_EQ(s.frames.back().decision, static_cast<std::int32_t>(s.trail[0]));
        EXPECT_EQ(s.assigned[v].reason, kis::decision_reason);
    }
}

// ---- watched literals and the clause arena -----------------------------------------------

// The choice of the literal for a watched position: unassigned first, else
// the false literal of the highest level; bad arguments answer 101.
TEST(KsatWatches, MoveSmallestLiteralToFront) {
    zk::test::log_capture cap("ksat_move_smallest");
    kis::register_parameters(cap.params());
    level_solver t(12);
    t.put(6, 2);
    t.put(7, 5);
    t.put(8, 3);
    {
        std::uint32_t l[3] = {t.lit(-6), t.lit(-7), t.lit(9)};
        EXPECT_EQ(t.s().move_smallest_literal_to_front(false, 0, 3, l), 0);
        EXPECT_EQ(l[0], t.lit(9));
        EXPECT_EQ(l[2], t.lit(-6));
    }
    {
        std::uint32_t l[3] = {t.lit(-6), t.lit(-7), t.lit(-8)};
        EXPECT_EQ(t.s().move_smallest_literal_to_front(false, 0, 3, l), -1);
        EXPECT_EQ(l[0], t.lit(-7));
        EXPECT_EQ(l[1], t.lit(-6));
    }
    {
        // a true literal in front stays when it is enough
        std::uint32_t l[3] = {t.lit(7), t.lit(9), t.lit(-6)};
        EXPECT_EQ(t.s().move_smallest_literal_to_front(true, 0, 3, l), 1);
        EXPECT_EQ(l[0], t.lit(7));
    }
    struct bad {
        std::uint32_t start, size;
        const char* message;
    } rows[] = {{0, 1, "Sort: size (1) < 2"}, {3, 3, "Sort: start pos (3) >= size (3)"}};
    for (const bad& b : rows) {
        std::uint32_t l[3] = {t.lit(-6), t.lit(-7), t.lit(9)};
        cap.take();
        EXPECT_EQ(t.s().move_smallest_literal_to_front(false, b.start, b.size, l), 101);
        EXPECT_NE(cap.take().find(b.message), std::string::npos) << b.message;
        EXPECT_EQ(l[0], t.lit(-6));
    }
}

// Footprints, growth by doubling, shrinking to a power of two and the text
// of a clause.
TEST(KsatArena, AllocationShrinkingAndTexts) {
    zk::test::log_capture cap("ksat_arena");
    kis::register_parameters(cap.params());
    glcs_test::cnf f;
    f.nvars = 12;
    f.clauses = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    root_solver r(f, false);
    ksat_solver& s = *r.s;
    // loading reserved room from the input's size; start from no room
    ASSERT_TRUE(s.arena.empty());
    std::vector<kis::arena_word>().swap(s.arena);
    EXPECT_EQ(s.ksat_allocate_clause(3), 0u);
    EXPECT_EQ(s.arena.capacity(), 2u);
    EXPECT_EQ(s.ksat_allocate_clause(3), 2u);
    EXPECT_EQ(s.arena.capacity(), 4u);
    EXPECT_EQ(r.stat(kis::stat_id::arena_enlarged), 2u);
    // 4 literals take 30 bytes (2 words), 5 take 34 (3), 12 take 62 (4)
    for (auto [size, words] : {std::pair<std::uint64_t, std::size_t>{4, 2}, {5, 3}, {12, 4}}) {
        const std::size_t before = s.arena.size();
        s.ksat_allocate_clause(size);
        EXPECT_EQ(s.arena.size() - before, words) << size;
    }
    struct shrink_case {
        std::size_t capacity, occupied, after;
        bool refused;
    } cases[] = {{64, 16, 16, false}, {64, 17, 64, true}, {64, 0, 1, false}, {64, 9, 16, false}};
    for (const shrink_case& c : cases) {
        SCOPED_TRACE(c.occupied);
        std::vector<kis::arena_word>().swap(s.arena);
        s.arena.reserve(c.capacity);
        s.arena.resize(c.occupied);
        const std::uint64_t shrunken = r.stat(kis::stat_id::arena_shrunken);
        cap.take();
        s.shrink_clause_arena();
        EXPECT_EQ(s.arena.capacity(), c.after);
        EXPECT_EQ(s.arena.size(), c.occupied);
        EXPECT_EQ(cap.take().find("not shrinking since more than 25% filled") != std::string::npos, c.refused);
        EXPECT_EQ(r.stat(kis::stat_id::arena_shrunken), shrunken + (c.refused ? 0 : 1));
    }
    // a redundant reason clause of glue 3 and 5 literals
    std::vector<kis::arena_word>().swap(s.arena);
    std::uint32_t lits[5] = {r.lit(1), r.lit(3), r.lit(5), r.lit(7), r.lit(9)};
    const std::uint32_t ref = s.new_clause(true, true, 3, 5, lits);
    kis::clause* c = reinterpret_cast<kis::clause*>(s.arena.data() + ref);
    c->set_flag(kis::clause::reason_bit, true);
    EXPECT_EQ(std::string(s.clause_to_text(c)),
              "redundant glue <3> <size=5> reason clause[index=" + std::to_string(ref) + "]");
    c->set_flag(kis::clause::redundant_bit, false);
    c->set_flag(kis::clause::reason_bit, false);
    c->set_flag(kis::clause::garbage_bit, true);
    EXPECT_EQ(std::string(s.clause_to_text(c)), "irr <size=5> garbage clause[index=" + std::to_string(ref) + "]");
    // a clause of 12 literals that lost literals twice keeps its footprint
    // of 4 words through the terminator written at the first shrinking
    std::vector<kis::arena_word>().swap(s.arena);
    std::vector<std::uint32_t> twelve;
    for (int e = 1; e <= 12; ++e) twelve.push_back(r.lit(e));
    const std::uint32_t big = s.new_clause(true, false, 0, 12, twelve.data());
    kis::clause* b = reinterpret_cast<kis::clause*>(s.arena.data() + big);
    b->set_flag(kis::clause::shrunken_bit, true);
    b->lits()[11] = kis::invalid_lit;
    b->size = 10;
    b->size = 7;
    EXPECT_EQ(s.clause_footprint(b), 62u);
    EXPECT_EQ(reinterpret_cast<kis::arena_word*>(s.next_clause(b)) - s.arena.data(), static_cast<std::ptrdiff_t>(big + 4));
    s.conflict_clause()->set_flag(kis::clause::redundant_bit, true);
    EXPECT_EQ(std::string(s.clause_to_text(s.conflict_clause())), "static redundant binary conflict clause");
}

// ---- learning --------------------------------------------------------------------------------

// The jump level of a learned clause (chronological backtracking beyond
// ksat.chrono_levels), its tier by glue and the asserting assignment.
TEST(KsatLearn, JumpLevelTierAndAssertion) {
    struct row {
        std::uint32_t top;                   // current level; level l decides variable l
        std::vector<std::uint32_t> others;   // levels of the other literals, position 1 first
        std::uint32_t jump;
        bool chronological, keep;
        std::uint8_t used;  // of a large clause
    };
    const row rows[] = {
        {103, {1}, 102, true, false, 0},   // skips 101 levels: one level back
        {103, {2}, 2, false, false, 0},    // skips 100: jumps
        {5, {3, 1}, 3, false, true, 2},    // glue 2: tier 1
        {9, {2, 7, 3, 1, 4, 5, 6}, 7, false, false, 1},  // glue 7: neither tier
        {9, {2, 6, 3, 1, 4, 5}, 6, false, false, 2},     // glue 6: tier 2
    };
    for (const row& x : rows) {
        SCOPED_TRACE(testing::Message() << "top " << x.top << " with " << x.others.size() << " others");
        level_solver t(120);
        ksat_solver& s = t.s();
        s.opt.chrono = true;
        s.opt.chrono_levels = 100;
        s.opt.tier1 = 2;
        s.opt.tier2 = 6;
        for (std::uint32_t l = 1; l <= x.top; ++l) t.put(static_cast<int>(l), l);
        s.clause_lits = {t.lit(-static_cast<int>(x.top))};
        for (std::uint32_t l : x.others) {
            s.clause_lits.push_back(t.lit(-static_cast<int>(l)));
            s.levels.push_back(l);
        }
        const std::uint32_t a = s.clause_lits[0];
        const std::uint64_t chrono = t.r.stat(kis::stat_id::chronological);
        s.learn_clause();
        EXPECT_EQ(s.level, x.jump);
        EXPECT_EQ(t.r.stat(kis::stat_id::chronological), chrono + (x.chronological ? 1 : 0));
        ASSERT_EQ(s.values[a], 1);
        const kis::assigned_t& as = s.assigned[a >> 1];
        const std::uint32_t highest = *std::max_element(x.others.begin(), x.others.end());
        EXPECT_EQ(as.level, highest);
        if (x.others.size() == 1) {
            EXPECT_TRUE(as.binary());
            EXPECT_TRUE(as.redundant());
            EXPECT_EQ(as.reason, t.lit(-static_cast<int>(x.others[0])));
            continue;
        }
        ASSERT_FALSE(as.binary());
        const kis::clause* c = t.at(as.reason);
        EXPECT_TRUE(c->redundant());
        EXPECT_EQ(c->glue, x.others.size());
        EXPECT_EQ(c->keep(), x.keep);
        EXPECT_EQ(c->used, x.used);
        EXPECT_EQ(c->lits()[0], a);
        // position 1 holds a literal of the highest level among the others
        EXPECT_EQ(s.assigned[c->lits()[1] >> 1].level, highest);
        s.levels.clear();
        s.clause_lits.clear();
    }
}

// ---- bumping ---------------------------------------------------------------------------------

// Focused bumping appends the analysed variables in the order of their old
// stamps behind every other variable; the search position follows an
// unassigned bumped variable and leaves an assigned one for its neighbour.
TEST(KsatBump, FocusedOrderAndSearchPosition) {
    auto order = [](ksat_solver& s) {
        std::vector<std::uint32_t> o;
        for (std::int32_t v = s.queue.first; v >= 0; v = s.links[static_cast<std::uint32_t>(v)].next)
            o.push_back(static_cast<std::uint32_t>(v));
        return o;
    };
    {
        level_solver t(10);
        ksat_solver& s = t.s();
        auto v = [&](int e) { return t.lit(e) >> 1; };
        t.put(5, 1);
        s.queue.search = static_cast<std::int32_t>(v(5));
        s.analyzed = {v(7), v(2), v(5)};
        s.bump_focused();
        EXPECT_EQ(order(s), (std::vector<std::uint32_t>{v(1), v(3), v(4), v(6), v(8), v(9), v(10), v(2), v(5), v(7)}));
        EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v(7)));
        EXPECT_EQ(s.queue.search_stamp, s.links[v(7)].stamp);
        EXPECT_EQ(s.links[v(2)].stamp, 11u);
        EXPECT_EQ(s.links[v(7)].stamp, 13u);
    }
    {
        level_solver t(10);
        ksat_solver& s = t.s();
        auto v = [&](int e) { return t.lit(e) >> 1; };
        t.put(5, 1);
        s.queue.search = static_cast<std::int32_t>(v(5));
        s.analyzed = {v(5)};
        s.bump_focused();
        EXPECT_EQ(s.queue.search, static_cast<std::int32_t>(v(4)));
        EXPECT_EQ(s.queue.search_stamp, 4u);
        EXPECT_EQ(s.queue.last, static_cast<std::int32_t>(v(5)));
    }
}

// Stable bumping adds the increment, which grows by 1 / (1 - decay / 1000);
// past 1e150 scores and increment are scaled down to at most 1.
TEST(KsatBump, StableIncrementAndRescaling) {
    level_solver t(10);
    ksat_solver& s = t.s();
    s.stable = true;
    s.opt.decay = 50;
    const std::uint32_t v = t.lit(3) >> 1;
    const double activated = s.heap->score(v);  // 2/3, the third one activated
    s.score_increment = 2.0;
    s.analyzed = {v};
    s.bump_analyzed();
    EXPECT_DOUBLE_EQ(s.heap->score(v), activated + 2.0);
    EXPECT_TRUE(s.heap->contains(v));
    EXPECT_DOUBLE_EQ(s.score_increment, 2.0 / 0.95);
    EXPECT_EQ(t.r.stat(kis::stat_id::rescaled), 0u);
    s.score_increment = 9.6e149;
    s.bump_analyzed();
    EXPECT_EQ(t.r.stat(kis::stat_id::rescaled), 1u);
    double m = 0;
    for (double x : s.heap->scores) m = std::max(m, x);
    EXPECT_LE(m, 1.0);
    EXPECT_LE(s.score_increment, 1.0);
    EXPECT_GT(s.heap->score(v), 0.9);  // 9.6e149 + 2 against the increment 9.6e149 / 0.95
    EXPECT_EQ(t.r.stat(kis::stat_id::literals_bumped), 2u);
}

// Minimization removes a clause literal implied by other clause literals
// through its reason, never one that is alone on its level or a decision;
// with ksat.shrink 3 it only marks (shrinking minimizes per level).
TEST(KsatMinimize, ImpliedLiteralsGoLoneOnesStay) {
    for (int shrink : {0, 3}) {
        SCOPED_TRACE(shrink);
        level_solver t(12);
        ksat_solver& s = t.s();
        s.shrink_mode = shrink;
        t.put(1, 1);
        t.put(3, 3);
        // 4 follows from 3 at level 3; 6 follows from 3 too, placed at level 2
        s.assign_literal(false, 3, true, false, t.lit(4), t.lit(-3));
        s.assign_literal(false, 2, true, false, t.lit(6), t.lit(-3));
        t.put(5, 5);
        s.clause_lits = {t.lit(-5), t.lit(-3), t.lit(-4), t.lit(-6)};
        s.frames[3].used = 2;
        s.frames[2].used = 1;
        const std::uint64_t before = t.r.stat(kis::stat_id::literals_minimized);
        s.ksat_minimize_clause();
        const std::vector<std::uint32_t> minimized{t.lit(-5), t.lit(-3), t.lit(-6)};
        const std::vector<std::uint32_t> unchanged{t.lit(-5), t.lit(-3), t.lit(-4), t.lit(-6)};
        EXPECT_EQ(s.clause_lits, shrink == 3 ? unchanged : minimized);
        EXPECT_EQ(t.r.stat(kis::stat_id::literals_minimized), before + (shrink == 3 ? 0 : 1));
        for (std::uint32_t l : unchanged) EXPECT_TRUE(s.assigned[l >> 1].removable()) << l;
        EXPECT_TRUE(s.poisoned_vars.empty());
    }
}

// Shrinking replaces the three literals of one level, all implied by that
// level's decision, by the negated decision.
TEST(KsatShrink, LevelToItsImplicationPoint) {
    level_solver t(12);
    ksat_solver& s = t.s();
    s.shrink_mode = 3;
    s.opt.shrink = 3;
    t.put(7, 4);
    for (int e : {8, 9, 10}) s.assign_literal(false, 4, true, false, t.lit(e), t.lit(-7));
    t.put(5, 5);
    s.clause_lits = {t.lit(-5), t.lit(-8), t.lit(-9), t.lit(-10)};
    s.frames[4].used = 3;
    const std::uint64_t before = t.r.stat(kis::stat_id::literals_shrunken);
    s.ksat_minimize_clause();
    s.shrink_clause();
    EXPECT_EQ(s.clause_lits, (std::vector<std::uint32_t>{t.lit(-5), t.lit(-7)}));
    EXPECT_EQ(t.r.stat(kis::stat_id::literals_shrunken), before + 2);
    EXPECT_TRUE(s.assigned[t.lit(7) >> 1].analyzed());  // bumped with the others
    EXPECT_TRUE(s.assigned[t.lit(7) >> 1].removable());
    EXPECT_TRUE(s.shrinkable_vars.empty());
}

// ---- model extension -------------------------------------------------------------------------

// Chunks read from the end of the extension stack: a satisfied chunk is
// skipped; otherwise the unassigned eliminated literal of the highest slot
// is made true when it is not the witness, else the witness; a second run
// first undoes the first.
TEST(KsatExtend, ChunksFromTheEnd) {
    struct row {
        const char* what;
        std::vector<std::vector<int>> chunks;  // witness first, pushed in order
        std::vector<std::int8_t> values;       // of the slots of 3, 4, 5
    };
    const row rows[] = {
        {"a lone witness", {{3}}, {1, 0, 0}},
        {"the highest slot besides the witness", {{3, 4, 5}}, {0, 0, 1}},
        {"a later literal before the witness", {{-3, 4}}, {0, 1, 0}},
        {"satisfied by an assigned variable", {{3, 6}}, {0, 0, 0}},
        {"the last chunk first", {{4, 3}, {-3}}, {-1, 1, 0}},
        {"the witness when no other literal is open", {{-5, -3}, {3}}, {1, 0, -1}},
        {"satisfied by a literal the later chunk set", {{-5, 3}, {3}}, {1, 0, 0}},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        level_solver t(8);
        ksat_solver& s = t.s();
        t.put(6, 0);
        // the entries first: elimination turns the import entries into slots
        for (const auto& chunk : x.chunks)
            for (std::size_t i = 0; i < chunk.size(); ++i)
                s.extension_stack.push_back(s.encode_extension(t.lit(chunk[i])) | (i == 0 ? 0x80000000u : 0u));
        for (int e : {3, 4, 5}) s.mark_variable_eliminated(t.lit(e) >> 1);
        for (int run = 0; run < 2; ++run) {
            s.extend();
            EXPECT_TRUE(s.extended);
            EXPECT_EQ(s.eliminated_values, x.values) << "run " << run;
            std::size_t set = 0;
            for (std::int8_t v : x.values) set += v != 0;
            EXPECT_EQ(s.extended_slots.size(), set);
        }
    }
}

}  // namespace
