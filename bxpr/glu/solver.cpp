// Small CDCL solver: clause storage, propagation, decisions, search loop.
#include "bxpr/glu/solver.h"

#include <algorithm>
#include <stdexcept>

namespace glu {

// Optional hook, separate for each thread. search calls it at every 1024th conflict and solve
// calls it between restarts; a true result stops solving with an undefined answer.
thread_local bool (*interrupt_poll)() = nullptr;

Solver::Solver() {
    arena_.reserve(1048576);
    glue_queue_.init(50);
    trail_queue_.init(5000);
}

Solver::~Solver() = default;

// Grows every per-variable array by one entry and every per-literal array by two, so that variable
// v owns literals 2v and 2v+1. Variable 3, for example, has literals 6 and 7, and flipping the
// lowest bit negates a literal.
int Solver::add_variable(bool negative_first, bool decision) {
    const int v = num_vars();
    for (int k = 0; k < 2; ++k) {
        bin_watches_.emplace_back();
        long_watches_.emplace_back();
        bin_dirty_.push_back(0);
        long_dirty_.push_back(0);
    }
    lit_value_.push_back(l_undef);
    lit_value_.push_back(l_undef);
    vardata_.push_back({cref_none, 0});
    activity_.push_back(0.0);
    seen_.push_back(0);
    stamp_.push_back(0);
    phase_.push_back(negative_first ? 1 : 0);
    decision_.push_back(0);
    heap_pos_.push_back(-1);
    // Keeps room on the trail for every variable, so pushes during propagation need no
    // reallocation. From an empty trail, variable 0 reserves 16 entries and, if exactly that many
    // were given, variable 16 reserves 48.
    if (trail_.capacity() <= static_cast<std::size_t>(v)) trail_.reserve(2 * trail_.capacity() + 16);
    decision_[v] = decision ? 1 : 0;
    // Variables that are not decision variables stay out of the heap. They get values only through
    // propagation or unit clauses.
    if (!heap_contains(v) && decision_[v]) heap_insert(v);
    return v;
}

// Does not check the old value, so p must be unassigned. The level is taken from decision_level(),
// and the literal waits on the trail until propagate reaches it.
void Solver::assign(lit_t p, cref_t reason) {
    const int v = p >> 1;
    lit_value_[p] = l_true;
    lit_value_[p ^ 1] = l_false;
    vardata_[v] = {reason, decision_level()};
    trail_.push_back(p);
}

// Literals start at word 3, after the flags, the size and a zeroed word. A learnt clause of 5
// literals requests 5 + 1 + 4 = 10 words, and remove_clause must report the same sum as wasted.
cref_t Solver::alloc_record(Arena& a, const lit_t* lits, std::uint32_t size, bool learnt) {
    const std::uint32_t extra = learnt ? 1 : 0;
    const cref_t c = a.alloc(size + extra + 4);
    std::uint32_t* r = a.at(c);
    r[0] = (learnt ? rec::learnt_bit : 0u) | (extra << rec::extra_shift);
    r[1] = size;
    r[2] = 0;
    std::memcpy(r + 3, lits, size * sizeof(lit_t));
    if (learnt) set_rec_activity(r, 0.0f);
    return c;
}

// Must run at decision level 0, because literals that are false now are dropped for good. The
// caller's vector is sorted and shortened in place. A true result also covers clauses skipped as
// already satisfied or tautological.
bool Solver::add_clause(std::vector<lit_t>& ps) {
    if (!consistent_) return false;
    const lit_t max_lit = 2 * num_vars() - 1;
    for (lit_t p : ps)
        if (p < 0 || p > max_lit) throw std::out_of_range("glu::Solver::add_clause: literal names no variable");
    // Sorting brings duplicates and the two literals of a variable next to each other, so
    // comparing with prev is enough. {6, 2, 6} becomes {2, 6}, while {4, 7, 5} is skipped because
    // 5 negates 4.
    std::sort(ps.begin(), ps.end());
    lit_t prev = lit_none;
    std::size_t j = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const lit_t p = ps[i];
        const lbool_t v = value_lit(p);
        if (v == l_true || p == (prev ^ 1)) return true;
        if (v != l_false && p != prev) {
            ps[j++] = p;
            prev = p;
        }
    }
    ps.resize(j);
    if (ps.empty()) {
        consistent_ = false;
        return false;
    }
    if (ps.size() == 1) {
        // A unit clause is not stored. It becomes a root assignment and is propagated at once, so
        // a contradiction shows up here.
        assign(ps[0], cref_none);
        consistent_ = propagate() == cref_none;
        return consistent_;
    }
    if (ps.size() > rec::max_size) throw std::length_error("glu::Solver::add_clause: clause too long");
    const cref_t c = alloc_record(arena_, ps.data(), static_cast<std::uint32_t>(ps.size()), false);
    clauses_.push_back(c);
    attach(c);
    return true;
}

// A clause is listed under the negations of its first two literals, so the list of p holds the
// clauses in which a watched literal turns false when p becomes true. The blocker is the other
// watched literal, which for a binary clause is all propagation needs.
void Solver::attach(cref_t c) {
    std::uint32_t* r = rec(c);
    const lit_t* l = rec_lits(r);
    const std::uint32_t sz = rec_size(r);
    auto& ws = sz == 2 ? bin_watches_ : long_watches_;
    ws[l[0] ^ 1].push_back({c, l[1]});
    ws[l[1] ^ 1].push_back({c, l[0]});
    (rec_learnt(r) ? learnt_lits_ : problem_lits_) += sz;
}

// Detaching is lazy: the two lists are only flagged, and their watchers remain until clean_watches
// runs. The positions 0 and 1 must still be the watched ones. The dirty flag keeps a list from
// being queued twice.
void Solver::detach(cref_t c) {
    std::uint32_t* r = rec(c);
    const lit_t* l = rec_lits(r);
    const std::uint32_t sz = rec_size(r);
    auto& dirty = sz == 2 ? bin_dirty_ : long_dirty_;
    auto& dirty_lits = sz == 2 ? bin_dirty_lits_ : long_dirty_lits_;
    for (int k = 0; k < 2; ++k) {
        const lit_t w = l[k] ^ 1;
        if (!dirty[w]) {
            dirty[w] = 1;
            dirty_lits.push_back(w);
        }
    }
    (rec_learnt(r) ? learnt_lits_ : problem_lits_) -= sz;
}

void Solver::remove_clause(cref_t c) {
    detach(c);
    std::uint32_t* r = rec(c);
    const lit_t* l = rec_lits(r);
    const std::uint32_t sz = rec_size(r);
    // Long clauses hold an implied literal at position 0, but a binary clause may have implied
    // either one, so both are checked. Clearing the reason keeps vardata_ from pointing at a
    // removed record.
    const int checks = sz == 2 ? 2 : 1;
    for (int k = 0; k < checks; ++k) {
        const int v = l[k] >> 1;
        if (value_lit(l[k]) == l_true && vardata_[v].reason == c) {
            vardata_[v].reason = cref_none;
            break;
        }
    }
    // The record stays in the arena, because flagged watch lists still refer to it and read this
    // mark. Its space comes back only with compact_arena.
    r[0] = (r[0] & ~3u) | 1u;
    arena_.add_wasted(sz + 4 + rec_extra(r));
}

// The value test matters because backtrack leaves old reasons in vardata_. A reason counts only
// while its literal is true.
bool Solver::locked(cref_t c) {
    std::uint32_t* r = rec(c);
    const lit_t* l = rec_lits(r);
    const int checks = rec_size(r) == 2 ? 2 : 1;
    for (int k = 0; k < checks; ++k)
        if (value_lit(l[k]) == l_true && vardata_[l[k] >> 1].reason == c) return true;
    return false;
}

// Filters each flagged list in place and keeps the order of the remaining watchers. It reads the
// clause records, so it has to run before the arena holding them is replaced.
void Solver::clean_watches(std::vector<std::vector<Watcher>>& ws, std::vector<std::uint8_t>& dirty,
                           std::vector<lit_t>& dirty_lits) {
    for (lit_t p : dirty_lits) {
        if (!dirty[p]) continue;
        auto& list = ws[p];
        std::size_t j = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!rec_deleted(rec(list[i].cref))) list[j++] = list[i];
        list.resize(j);
        dirty[p] = 0;
    }
    dirty_lits.clear();
}

// Pre:  all trail literals before qhead_ have been propagated.
// Post: either every trail literal is propagated and cref_none is returned, or
//       a clause whose literals are all false is returned.
cref_t Solver::propagate() {
    clean_watches(long_watches_, long_dirty_, long_dirty_lits_);
    clean_watches(bin_watches_, bin_dirty_, bin_dirty_lits_);
    cref_t confl = cref_none;
    std::uint64_t count = 0;
    // The value table and the arena keep their addresses during propagation.
    lbool_t* const vals = lit_value_.data();
    std::uint32_t* const mem = arena_.at(0);
    // One level serves the whole call, since propagation opens no new decision level.
    const int level = decision_level();
    const auto enqueue = [&](lit_t q, cref_t reason) {
        vals[q] = l_true;
        vals[q ^ 1] = l_false;
        vardata_[static_cast<std::size_t>(q >> 1)] = {reason, level};
        trail_.push_back(q);
    };
    while (qhead_ < trail_.size()) {
        const lit_t p = trail_[qhead_++];
        ++count;
        // Binary clauses go first because they need no access to clause memory: the blocker is
        // either false, unassigned and thus implied, or already true.
        for (const Watcher& w : bin_watches_[p]) {
            const lbool_t v = vals[w.blocker];
            // A binary conflict returns at once, leaving the local count out of the counters.
            if (v == l_false) return w.cref;
            if (v & 2) enqueue(w.blocker, w.cref);
        }
        auto& ws = long_watches_[p];
        Watcher* i = ws.data();
        Watcher* j = i;
        Watcher* const end = i + ws.size();
        const lit_t f = p ^ 1;
        while (i != end) {
            const lit_t blocker = i->blocker;
            // A true blocker satisfies the clause, so the watcher is kept without loading the
            // record.
            if (vals[blocker] == l_true) {
                *j++ = *i++;
                continue;
            }
            const cref_t cr = i->cref;
            std::uint32_t* const r = mem + cr;
            lit_t* const c = rec_lits(r);
            // Puts the falsified literal at position 1. If the clause turns out to be unit, the
            // implied literal is then at position 0, where analyze, locked and reduce_learnts
            // expect it.
            if (c[0] == f) {
                c[0] = c[1];
                c[1] = f;
            }
            ++i;
            const lit_t first = c[0];
            // The rewritten watcher carries the other watched literal as its blocker, which may
            // let the next visit stop early.
            const Watcher w{cr, first};
            if (first != blocker && vals[first] == l_true) {
                *j++ = w;
                continue;
            }
            lit_t* const stop = c + rec_size(r);
            lit_t* k = c + 2;
            while (k != stop && vals[*k] == l_false) ++k;
            if (k != stop) {
                // Swaps in a literal that is not false. With f = 3, {3, 8, 5, 10} first becomes
                // {8, 3, 5, 10}; if 5 is false and 10 is not, the result is {8, 10, 5, 3}, and the
                // watcher moves to list 11.
                c[1] = *k;
                *k = f;
                // This cannot be the list being walked: c[1] is not false, so it differs from f.
                // The pointers i, j and end therefore stay valid. Nothing is copied to j, which
                // drops the watcher from the current list.
                long_watches_[c[1] ^ 1].push_back(w);
                continue;
            }
            *j++ = w;
            if (vals[first] == l_false) {
                confl = cr;
                // Ends the outer loop after this list. The remaining watchers must still be copied
                // down, or the resize below would lose them.
                qhead_ = trail_.size();
                while (i != end) *j++ = *i++;
            } else {
                enqueue(first, cr);
            }
        }
        ws.resize(static_cast<std::size_t>(j - ws.data()));
    }
    propagations_ += count;
    simp_props_ -= static_cast<std::int64_t>(count);
    return confl;
}

// Undoes every level above the given one and keeps that level itself. With level_starts_ {3, 7},
// backtrack(1) removes trail entries from index 7 on and leaves those of level 1.
void Solver::backtrack(int level) {
    if (decision_level() <= level) return;
    const std::size_t start = static_cast<std::size_t>(level_starts_[level]);
    for (std::size_t k = trail_.size(); k-- > start;) {
        const lit_t p = trail_[k];
        const int v = p >> 1;
        lit_value_[p] = l_undef;
        lit_value_[p ^ 1] = l_undef;
        // Saves the last sign, so pick_branch tries the same value again. The lowest bit of a
        // literal is 1 for the negative one.
        phase_[v] = static_cast<std::uint8_t>(p & 1);
        if (!heap_contains(v) && decision_[v]) heap_insert(v);
    }
    qhead_ = start;
    trail_.resize(start);
    level_starts_.resize(static_cast<std::size_t>(level));
}

// Assigned variables are not removed from the heap when they get a value, so they are discarded
// here. backtrack puts them back once they are unassigned. Variable 3 with phase 1 yields literal
// 7.
lit_t Solver::pick_branch() {
    while (!heap_.empty()) {
        const int v = heap_pop();
        if ((value_var(v) & 2) && decision_[v]) return 2 * v + phase_[v];
    }
    return lit_none;
}

// Pre:  decision level 0, consistent clause set.
// Post: 0 when every decision variable is assigned without conflict, 1 when a
//       conflict arises at level 0, 2 at a glue-driven restart (level 0 again).
lbool_t Solver::search() {
    for (;;) {
        const cref_t confl = propagate();
        if (confl != cref_none) {
            ++conflicts_;
            if (conflicts_ % 5000 == 0 && var_decay_ < var_decay_max_) var_decay_ += 0.01;
            if (decision_level() == 0) return l_false;
            trail_queue_.push(static_cast<std::uint32_t>(trail_.size()));
            // A trail much longer than the recent average suggests that a full assignment is near.
            // Emptying the glue queue delays the next restart, since that requires a full queue.
            if (conflicts_ > blocking_min_conflicts_ && glue_queue_.full() &&
                static_cast<double>(trail_.size()) > blocking_factor_ * static_cast<double>(trail_queue_.avg()))
                glue_queue_.clear();
            int bt = 0;
            std::uint32_t glue = 0;
            analyze(confl, learnt_buf_, bt, glue);
            glue_queue_.push(glue);
            glue_sum_ += static_cast<float>(glue);
            // Backtracking precedes the assignment: at level bt the other literals of the learnt
            // clause are still false and the first one is unassigned, so the clause implies it
            // there.
            backtrack(bt);
            if (learnt_buf_.size() == 1) {
                assign(learnt_buf_[0], cref_none);
            } else {
                const cref_t c = create_learnt(learnt_buf_, glue);
                bump_clause(c);
                assign(learnt_buf_[0], c);
            }
            // Raising the increment has the effect of decaying all older activities, without
            // touching each of them.
            var_inc_ *= 1.0 / var_decay_;
            cla_inc_ *= 1.0 / cla_decay_;
            if ((conflicts_ & 1023u) == 0 && interrupt_poll && interrupt_poll()) {
                interrupted_ = true;
                backtrack(0);
                return l_undef;
            }
        } else {
            // Restarts when recent glue is poor against the lifetime average. With a factor of
            // 0.8, a recent average of 10 counts as 8 and restarts if the overall average is below
            // 8. A full queue also implies that conflicts_ is not zero.
            if (glue_queue_.full() &&
                static_cast<double>(glue_queue_.avg()) * restart_factor_ >
                    static_cast<double>(glue_sum_ / static_cast<float>(conflicts_))) {
                glue_queue_.clear();
                backtrack(0);
                return l_undef;
            }
            if (decision_level() == 0 && !simplify_root()) return l_false;
            const std::uint32_t next_reduce = static_cast<std::uint32_t>(conflicts_per_reduction_) *
                                              static_cast<std::uint32_t>(reduction_round_);
            if (conflicts_ >= next_reduce && !learnts_.empty()) {
                // With 2000 conflicts per reduction and 4100 conflicts so far, the round becomes
                // 3. The next threshold is then three times the interval as enlarged by
                // reduce_learnts and the line after it.
                reduction_round_ = static_cast<std::int32_t>(conflicts_ / static_cast<std::uint64_t>(conflicts_per_reduction_)) + 1;
                reduce_learnts();
                conflicts_per_reduction_ += reduction_inc_;
            }
            const lit_t next = pick_branch();
            if (next == lit_none) return l_true;
            // The level must be opened before assign, which records the current level for the
            // decision.
            level_starts_.push_back(static_cast<int>(trail_.size()));
            assign(next, cref_none);
        }
    }
}

// Pre:  decision level 0. Post: decision level 0; the model is filled on answer 0.
lbool_t Solver::solve(lbool_t& out) {
    model.clear();
    interrupted_ = false;
    lbool_t status = l_false;
    if (consistent_) {
        for (;;) {
            status = search();
            if (status != l_undef || interrupted_) break;
            if (conflict_budget >= 0 && conflicts_ >= static_cast<std::uint64_t>(conflict_budget)) break;
            if (propagation_budget >= 0 && propagations_ >= static_cast<std::uint64_t>(propagation_budget)) break;
            if (interrupt_poll && interrupt_poll()) {
                interrupted_ = true;
                break;
            }
        }
    }
    if (status == l_true) {
        // The values are copied before backtrack(0) erases them. A variable that is not a decision
        // variable may still be unassigned in the model.
        model.resize(static_cast<std::size_t>(num_vars()), 0);
        for (int v = 0; v < num_vars(); ++v) model[static_cast<std::size_t>(v)] = value_var(v);
    } else if (status == l_false) {
        // Unsatisfiability is permanent: later calls of add_clause and solve return at once
        // without searching.
        consistent_ = false;
    }
    backtrack(0);
    out = status;
    return status;
}

// ---- order heap -------------------------------------------------------------

void Solver::heap_insert(int v) {
    heap_pos_[v] = static_cast<int>(heap_.size());
    heap_.push_back(v);
    heap_up(heap_pos_[v]);
}

// The heap must not be empty. When the last entry is also the top, its position stays -1 and
// nothing is moved.
int Solver::heap_pop() {
    const int top = heap_[0];
    const int last = heap_.back();
    heap_.pop_back();
    heap_pos_[top] = -1;
    if (!heap_.empty()) {
        heap_[0] = last;
        heap_pos_[last] = 0;
        heap_down(0);
    }
    return top;
}

// Shifts less active parents down and writes v once, at its final slot. heap_pos_ is updated with
// each shift, because bump_var looks up positions there. Equal activities stop the climb.
void Solver::heap_up(int i) {
    const int v = heap_[i];
    const double a = activity_[v];
    while (i > 0) {
        const int parent = (i - 1) >> 1;
        if (!(a > activity_[heap_[parent]])) break;
        heap_[i] = heap_[parent];
        heap_pos_[heap_[i]] = i;
        i = parent;
    }
    heap_[i] = v;
    heap_pos_[v] = i;
}

void Solver::heap_down(int i) {
    const int v = heap_[i];
    const double a = activity_[v];
    const int n = static_cast<int>(heap_.size());
    for (;;) {
        const int left = 2 * i + 1;
        if (left >= n) break;
        const int right = left + 1;
        // Takes the more active child, so that after the shift it ranks at least as high as its
        // sibling. A missing right child falls back to the left one.
        const int child = (right < n && activity_[heap_[right]] > activity_[heap_[left]]) ? right : left;
        if (!(activity_[heap_[child]] > a)) break;
        heap_[i] = heap_[child];
        heap_pos_[heap_[i]] = i;
        i = child;
    }
    heap_[i] = v;
    heap_pos_[v] = i;
}

void Solver::heap_rebuild(const std::vector<int>& vs) {
    // Old positions are reset first, because a variable missing from vs must read as absent, or
    // backtrack would not insert it again.
    for (int v : heap_) heap_pos_[v] = -1;
    heap_.clear();
    for (int v : vs) {
        heap_pos_[v] = static_cast<int>(heap_.size());
        heap_.push_back(v);
    }
    // Starts at the last entry that has a child and works back to the root, so both subtrees are
    // already ordered at each step. With 7 entries it begins at index 2.
    for (int i = static_cast<int>(heap_.size()) / 2 - 1; i >= 0; --i) heap_down(i);
}

}  // namespace glu
