// Small CDCL solver: conflict analysis, activities, learnt-clause reduction,
// root-level cleanup and arena compaction.
#include <algorithm>

#include "bxpr/glu/solver.h"

namespace glu {

// Counts the distinct decision levels among the literals, so levels 5, 5, 3 and 0 give 3. Each
// call draws a fresh number from stamp_counter_ and marks a level with it on first sight, so
// stamp_ needs no clearing between calls. Every literal must be assigned, since its level is read
// from vardata_.
std::uint32_t Solver::glue_of(const lit_t* lits, std::size_t n) {
    const std::uint32_t round = static_cast<std::uint32_t>(++stamp_counter_);
    std::uint32_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int lv = vardata_[lits[k] >> 1].level;
        if (stamp_[lv] != round) {
            stamp_[lv] = round;
            ++count;
        }
    }
    return count;
}

// Rescaling multiplies var_inc_ along with the activities, so later bumps keep their weight
// relative to old ones. A uniform factor does not reorder variables, which is why the heap needs
// only one heap_up for v, whose activity alone grew.
void Solver::bump_var(int v) {
    activity_[v] += var_inc_;
    if (activity_[v] > 1e100) {
        for (double& a : activity_) a *= 1e-100;
        var_inc_ *= 1e-100;
    }
    if (heap_contains(v)) heap_up(heap_pos_[v]);
}

// Works like bump_var but at a threshold of 1e20, because clause activity is stored as a float,
// whose range ends near 3.4e38. Only records listed in learnts_ are rescaled, so c has to be in
// that list already.
void Solver::bump_clause(cref_t c) {
    std::uint32_t* r = rec(c);
    const float a = static_cast<float>(cla_inc_) + rec_activity(r);
    set_rec_activity(r, a);
    if (static_cast<double>(a) > 1e20) {
        for (cref_t l : learnts_) {
            std::uint32_t* lr = rec(l);
            set_rec_activity(lr, rec_activity(lr) * 1e-20f);
        }
        cla_inc_ *= 1e-20;
    }
}

// Needs at least two literals, because attach watches positions 0 and 1. analyze has put the
// asserting literal and one of the backtrack level there, so these two are the first to become
// unassigned when the solver backtracks further.
cref_t Solver::create_learnt(const std::vector<lit_t>& lits, std::uint32_t glue) {
    const cref_t c = alloc_record(arena_, lits.data(), static_cast<std::uint32_t>(lits.size()), true);
    std::uint32_t* r = rec(c);
    r[0] |= rec::deletable_bit;
    set_rec_glue(r, glue);
    learnts_.push_back(c);
    attach(c);
    return c;
}

// Pre:  confl is a clause whose literals are all false, decision level > 0.
// Post: out holds the first-UIP clause, asserting literal first and a literal of
//       the backtrack level second; bt_level and glue are set; seen marks clear.
void Solver::analyze(cref_t confl, std::vector<lit_t>& out, int& bt_level, std::uint32_t& glue) {
    // Counts the marked literals of the current level that are still to be resolved on. When it
    // drops to zero, p is the single literal through which the conflict passes at this level.
    int path = 0;
    lit_t p = lit_none;
    std::size_t index = trail_.size() - 1;
    out.clear();
    out.push_back(lit_none);
    const int dl = decision_level();
    do {
        std::uint32_t* r = rec(confl);
        lit_t* c = rec_lits(r);
        const std::uint32_t sz = rec_size(r);
        // propagate enqueues from a binary clause without reordering it, so the implied literal
        // may sit at position 1. The loop below skips position 0 as the literal being resolved on,
        // hence the swap.
        if (p != lit_none && sz == 2 && value_lit(c[0]) == l_false) std::swap(c[0], c[1]);
        if (rec_learnt(r)) {
            bump_clause(confl);
            const std::uint32_t g = rec_glue(r);
            if (g > 2) {
                const std::uint32_t g2 = glue_of(c, sz);
                if (g2 + 1 < g) {
                    // Clearing the bit shields a clause whose glue has just improved from the next
                    // reduce_learnts, which sets the bit again. The test uses the old glue g. With
                    // g of 6, a new glue of 5 changes nothing, while 4 is stored.
                    if (g <= protect_glue_) r[0] &= ~rec::deletable_bit;
                    set_rec_glue(r, g2);
                }
            }
        }
        for (std::uint32_t k = (p == lit_none ? 0 : 1); k < sz; ++k) {
            const lit_t q = c[k];
            const int v = q >> 1;
            if (!seen_[v] && vardata_[v].level > 0) {
                bump_var(v);
                seen_[v] = 1;
                if (vardata_[v].level >= dl) {
                    ++path;
                    const cref_t rs = vardata_[v].reason;
                    // Remembers current-level variables implied by learnt clauses. They can be
                    // judged only at the end, once the glue of the new clause is known.
                    if (rs != cref_none && rec_learnt(rec(rs))) current_level_.push_back(q);
                } else {
                    out.push_back(q);
                }
            }
        }
        while (!seen_[trail_[index] >> 1]) --index;
        p = trail_[index];
        confl = vardata_[p >> 1].reason;
        // Marks of the current level are removed as the walk passes them, while those of literals
        // put in out stay set. lit_redundant relies on these remaining marks to recognise literals
        // already in the clause.
        seen_[p >> 1] = 0;
        --index;
        --path;
    } while (path > 0);
    out[0] = p ^ 1;

    // Saved before out shrinks, so that marks of dropped literals are cleared too. lit_redundant
    // appends the variables it marks to the same list.
    clear_list_.assign(out.begin(), out.end());

    // A 32-bit summary of the levels in the clause. Levels 1 and 33 share a bit, so a set bit may
    // be a false match, which only costs extra search, but a clear bit proves that the level is
    // absent.
    std::uint32_t levels = 0;
    for (std::size_t k = 1; k < out.size(); ++k) levels |= 1u << (vardata_[out[k] >> 1].level & 31);
    std::size_t j = 1;
    for (std::size_t k = 1; k < out.size(); ++k)
        if (vardata_[out[k] >> 1].reason == cref_none || !lit_redundant(out[k], levels)) out[j++] = out[k];
    out.resize(j);

    if (out.size() <= binmin_max_size_) binary_minimise(out);

    if (out.size() == 1) {
        bt_level = 0;
    } else {
        // Finds the highest level after the asserting literal's. With levels 9, 2, 6, 4 the
        // literal of level 6 moves to position 1 and bt_level becomes 6, where the clause is unit.
        std::size_t m = 1;
        for (std::size_t k = 2; k < out.size(); ++k)
            if (vardata_[out[k] >> 1].level > vardata_[out[m] >> 1].level) m = k;
        std::swap(out[m], out[1]);
        bt_level = vardata_[out[1] >> 1].level;
    }

    glue = glue_of(out.data(), out.size());

    for (lit_t q : current_level_) {
        const cref_t rs = vardata_[q >> 1].reason;
        // Gives a second bump to variables whose learnt reason has a lower glue than the new
        // clause.
        if (rec_glue(rec(rs)) < glue) bump_var(q >> 1);
    }
    current_level_.clear();

    for (lit_t q : clear_list_) seen_[q >> 1] = 0;
}

// Tests whether q follows from other marked literals by walking back through reasons with an
// explicit stack. q must have a reason. Success leaves the newly marked variables set, so later
// calls can reuse them as proven; analyze clears them at the end.
bool Solver::lit_redundant(lit_t q, std::uint32_t levels) {
    redundancy_stack_.clear();
    redundancy_stack_.push_back(q);
    const std::size_t top = clear_list_.size();
    while (!redundancy_stack_.empty()) {
        const lit_t l = redundancy_stack_.back();
        redundancy_stack_.pop_back();
        std::uint32_t* r = rec(vardata_[l >> 1].reason);
        lit_t* c = rec_lits(r);
        const std::uint32_t sz = rec_size(r);
        if (sz == 2 && value_lit(c[0]) == l_false) std::swap(c[0], c[1]);
        for (std::uint32_t k = 1; k < sz; ++k) {
            const lit_t x = c[k];
            const int v = x >> 1;
            if (seen_[v] || vardata_[v].level == 0) continue;
            // A decision has no reason to expand, and a level missing from the mask cannot lead
            // back to clause literals alone. Either one ends the test with false.
            if (vardata_[v].reason != cref_none && ((levels >> (vardata_[v].level & 31)) & 1u)) {
                seen_[v] = 1;
                redundancy_stack_.push_back(x);
                clear_list_.push_back(x);
            } else {
                // Only marks added by this call are undone. Entries below top belong to the clause
                // or to earlier successful calls.
                for (std::size_t t = top; t < clear_list_.size(); ++t) seen_[clear_list_[t] >> 1] = 0;
                clear_list_.resize(top);
                return false;
            }
        }
    }
    return true;
}

// Drops literals by resolving with binary clauses. If the clause holds l[0] and the negation of b,
// and a binary clause (l[0] or b) exists, the negation of b is superfluous. b is true in that
// case, because the other clause literals are false.
void Solver::binary_minimise(std::vector<lit_t>& l) {
    if (glue_of(l.data(), l.size()) > binmin_max_glue_) return;
    const std::uint32_t f = static_cast<std::uint32_t>(++stamp_counter_);
    for (std::size_t k = 1; k < l.size(); ++k) stamp_[l[k] >> 1] = f;
    std::size_t n = 0;
    for (const Watcher& w : bin_watches_[l[0] ^ 1]) {
        const lit_t b = w.blocker;
        if (stamp_[b >> 1] == f && value_lit(b) == l_true) {
            ++n;
            // Changing the stamp marks the variable for removal and also keeps a duplicate binary
            // clause from being counted twice in n.
            stamp_[b >> 1] = f - 1;
        }
    }
    if (n == 0) return;
    std::size_t last = l.size() - 1;
    // Moves the n literals to be dropped to the tail. The index steps back after a swap because
    // the literal brought in from the end has not been checked yet. Position 0 is not touched.
    for (std::size_t j = 1; j < l.size() - n; ++j) {
        if (stamp_[l[j] >> 1] != f) {
            std::swap(l[j], l[last]);
            --last;
            --j;
        }
    }
    l.resize(l.size() - n);
}

// ---- learnt-clause reduction -----------------------------------------------

bool Solver::learnt_before(cref_t x, cref_t y) {
    const std::uint32_t* rx = rec(x);
    const std::uint32_t* ry = rec(y);
    const std::uint32_t sx = rec_size(rx), sy = rec_size(ry);
    if (sx > 2 && sy == 2) return true;
    if (sx <= 2 || sy <= 2) return false;
    const std::uint32_t gx = rec_glue(rx), gy = rec_glue(ry);
    if (gx != gy) return gx > gy;
    return rec_activity(rx) < rec_activity(ry);
}

// Quicksort that recurses into the left part and loops on the right one, finishing ranges of up to
// 15 entries by selection sort. Both inner scans run without bounds checks, so learnt_before must
// stay a strict ordering or they could leave the array.
void Solver::sort_learnts(cref_t* a, std::size_t n) {
    while (n > 15) {
        const cref_t pivot = a[n / 2];
        std::ptrdiff_t i = -1, j = static_cast<std::ptrdiff_t>(n);
        for (;;) {
            do ++i; while (learnt_before(a[i], pivot));
            do --j; while (learnt_before(pivot, a[j]));
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        sort_learnts(a, static_cast<std::size_t>(i));
        a += i;
        n -= static_cast<std::size_t>(i);
    }
    for (std::size_t p = 0; n > 1 && p + 1 < n; ++p) {
        std::size_t best = p;
        for (std::size_t j = p + 1; j < n; ++j)
            if (learnt_before(a[j], a[best])) best = j;
        std::swap(a[p], a[best]);
    }
}

// Pre:  any decision level. Post: about half of the deletable learnt clauses
//       with glue above 2 are removed (worst first); locked and binary clauses
//       stay; every kept clause is deletable for the next round.
void Solver::reduce_learnts() {
    sort_learnts(learnts_.data(), learnts_.size());
    if (learnts_.empty()) return;
    // Low glue in the middle of the order, or at its best end, signals a useful set of clauses, so
    // the interval to the next reduction grows. Both tests depend on the sort above.
    if (rec_glue(rec(learnts_[learnts_.size() / 2])) <= 3) conflicts_per_reduction_ += reduction_extra_inc_;
    if (rec_glue(rec(learnts_.back())) <= 5) conflicts_per_reduction_ += reduction_extra_inc_;
    std::size_t limit = learnts_.size() / 2;
    std::size_t j = 0;
    for (std::size_t i = 0; i < learnts_.size(); ++i) {
        const cref_t c = learnts_[i];
        std::uint32_t* r = rec(c);
        const lit_t first = rec_lits(r)[0];
        // Checking position 0 is enough here, because long clauses keep their implied literal
        // there and binary ones are excluded by size.
        const bool reason_of_first = value_lit(first) == l_true && vardata_[first >> 1].reason == c;
        const bool deletable = (r[0] & rec::deletable_bit) != 0;
        if (rec_glue(r) > 2 && rec_size(r) > 2 && deletable && !reason_of_first && i < limit) {
            remove_clause(c);
        } else {
            // A shielded clause does not use up a removal slot. With 10 clauses the limit is 5,
            // and one shielded clause at index 2 raises it to 6, so index 5 becomes a candidate as
            // well.
            if (!deletable) ++limit;
            r[0] |= rec::deletable_bit;
            learnts_[j++] = c;
        }
    }
    learnts_.resize(j);
    if (static_cast<double>(arena_.wasted()) > static_cast<double>(arena_.used()) * garbage_frac_) compact_arena();
}

// ---- root-level cleanup -----------------------------------------------------

bool Solver::satisfied(cref_t c) {
    std::uint32_t* r = rec(c);
    const lit_t* l = rec_lits(r);
    for (std::uint32_t k = 0, sz = rec_size(r); k < sz; ++k)
        if (value_lit(l[k]) == l_true) return true;
    return false;
}

void Solver::remove_satisfied(std::vector<cref_t>& cs) {
    std::size_t j = 0;
    for (cref_t c : cs) {
        if (satisfied(c))
            remove_clause(c);
        else
            cs[j++] = c;
    }
    cs.resize(j);
}

// Pre:  decision level 0. Post: false when the clause set is unsatisfiable;
//       otherwise satisfied clauses are gone once per new batch of root units.
bool Solver::simplify_root() {
    if (!consistent_) return false;
    if (propagate() != cref_none) {
        consistent_ = false;
        return false;
    }
    // Skips the scan when no root literal was added since the last one, or while the propagation
    // allowance, refilled below with the total literal count, is not yet used up.
    if (static_cast<std::int32_t>(trail_.size()) == simp_trail_ || simp_props_ > 0) return true;
    remove_satisfied(learnts_);
    remove_satisfied(clauses_);
    if (static_cast<double>(arena_.wasted()) > static_cast<double>(arena_.used()) * garbage_frac_) compact_arena();
    // Root assignments are permanent, so the heap is rebuilt from unassigned decision variables
    // alone.
    std::vector<int> vs;
    for (int v = 0; v < num_vars(); ++v)
        if (decision_[v] && (value_var(v) & 2)) vs.push_back(v);
    heap_rebuild(vs);
    simp_trail_ = static_cast<std::int32_t>(trail_.size());
    simp_props_ = static_cast<std::int64_t>(problem_lits_ + learnt_lits_);
    return true;
}

// ---- arena compaction -------------------------------------------------------

void Solver::compact_arena() {
    // Every cref changes here, so no caller may keep one across this call. The old arena has to
    // stay in place until move_clauses is done, because rec still reads from it.
    Arena fresh;
    const std::uint32_t live = arena_.used() - arena_.wasted();
    if (live > 0) fresh.reserve(live);
    move_clauses(fresh);
    arena_ = std::move(fresh);
}

cref_t Solver::move_clause(cref_t c, Arena& target) {
    std::uint32_t* r = rec(c);
    // A clause is reached from two watch lists, a clause list and perhaps a reason. The first
    // visit copies it, and later visits return the forwarding reference.
    if (r[1] & rec::moved_bit) return static_cast<cref_t>(r[3]);
    const bool learnt = rec_learnt(r);
    const std::uint32_t sz = rec_size(r);
    const cref_t n = alloc_record(target, rec_lits(r), sz, learnt);
    std::uint32_t* nr = target.at(n);
    nr[0] |= r[0] & 3u;
    if (learnt) {
        set_rec_activity(nr, rec_activity(r));
        set_rec_glue(nr, rec_glue(r));
        nr[0] |= r[0] & rec::deletable_bit;
    }
    r[1] |= rec::moved_bit;
    // Word 3 holds the first literal, so the old record is no longer a readable clause after this.
    // The copy must therefore be finished first.
    r[3] = n;
    return n;
}

void Solver::move_clauses(Arena& target) {
    // Watchers of removed clauses have to go first, or the loop below would copy dead records into
    // the new arena.
    clean_watches(long_watches_, long_dirty_, long_dirty_lits_);
    clean_watches(bin_watches_, bin_dirty_, bin_dirty_lits_);
    for (int v = 0; v < num_vars(); ++v)
        for (int s = 0; s < 2; ++s) {
            const lit_t p = 2 * v + s;
            for (Watcher& w : long_watches_[p]) w.cref = move_clause(w.cref, target);
            for (Watcher& w : bin_watches_[p]) w.cref = move_clause(w.cref, target);
        }
    for (lit_t p : trail_) {
        VarData& vd = vardata_[p >> 1];
        if (vd.reason == cref_none) continue;
        std::uint32_t* r = rec(vd.reason);
        // The moved bit is tested before locked, because locked reads the first literal, which
        // forwarding has overwritten.
        if ((r[1] & rec::moved_bit) || locked(vd.reason)) vd.reason = move_clause(vd.reason, target);
    }
    for (cref_t& c : learnts_) c = move_clause(c, target);
    for (cref_t& c : clauses_) c = move_clause(c, target);
}

}  // namespace glu
