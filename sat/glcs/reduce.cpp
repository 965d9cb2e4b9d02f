// Level-0 simplification, learnt-clause reduction, learnt-clause
// minimisation by propagation, and garbage collection of the region.
#include <algorithm>

#include "sat/glcs/gs_solver.h"

namespace glcs {

namespace {
// Order A: low activity first, binary clauses last.
struct by_activity {
    bool operator()(const learnt_sort_key& a, const learnt_sort_key& b) const {
        return a.size > 2 && (b.size == 2 || a.activity < b.activity);
    }
};
// Order B: high LBD first, then low activity; binary clauses last.
struct by_lbd {
    bool operator()(const learnt_sort_key& a, const learnt_sort_key& b) const {
        if (a.size == 2) return false;
        if (b.size == 2) return true;
        if (a.lbd != b.lbd) return a.lbd > b.lbd;
        return a.activity < b.activity;
    }
};
}  // namespace

// Sorts v by an order over the keys; the comparisons and moves are those of
// sorting the references themselves, so the resulting order is the same.
template <class Less>
void gs_solver::sort_learnts(std::vector<CRef>& v, Less less) {
    sort_keys_.clear();
    sort_keys_.reserve(v.size());
    for (CRef r : v) {
        Clause c = cl(r);
        sort_keys_.push_back(learnt_sort_key{c.activity(), c.lbd(), c.size(), r});
    }
    std::sort(sort_keys_.begin(), sort_keys_.end(), less);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = sort_keys_[i].cref;
}

void gs_solver::sort_learnts_by_activity(std::vector<CRef>& v) { sort_learnts(v, by_activity{}); }
void gs_solver::sort_learnts_by_lbd(std::vector<CRef>& v) { sort_learnts(v, by_lbd{}); }

bool gs_solver::reduce_due() const {
    if (learnts_.empty()) return false;
    if (glu_reduction)
        return conflicts_ >= static_cast<std::uint64_t>(reduce_round_) * static_cast<std::uint64_t>(reduce_interval_);
    if (permanent_tier) return learnts_.size() > static_cast<std::size_t>(first_reduce_db);
    return false;
}

// Post: about half of the deletable learnt clauses (LBD > 2, size > 2, not
// protected, not a reason) are removed; protections of this round are lifted.
void gs_solver::reduce_learnts() {
    ++stats_[st::reductions];
    if (use_lcm && !permanent_tier) {
        sort_learnts_by_activity(learnts_);
        for (std::size_t i = learnts_.size() * 90 / 100; i < learnts_.size(); ++i) cl(learnts_[i]).canBeDel(false);
    }
    if (permanent_tier) {
        sort_learnts_by_activity(learnts_);
    } else {
        sort_learnts_by_lbd(learnts_);
        if (!learnts_.empty()) {
            if (cl(learnts_[learnts_.size() / 2]).lbd() <= 3) reduce_interval_ += spec_inc_reduce_db;
            if (cl(learnts_.back()).lbd() <= 5) reduce_interval_ += spec_inc_reduce_db;
        }
    }
    std::size_t limit = learnts_.size() / 2;
    std::size_t j = 0;
    for (std::size_t i = 0; i < learnts_.size(); ++i) {
        CRef cr = learnts_[i];
        Clause c = cl(cr);
        if (c.lbd() > 2 && c.size() > 2 && c.canBeDel() && !locked(cr) && i < limit) {
            removeClause(cr);
            ++stats_[st::reduced_clauses];
        } else {
            if (!c.canBeDel()) ++limit;
            c.canBeDel(true);
            learnts_[j++] = cr;
        }
    }
    learnts_.resize(j);
    check_garbage();
}

void gs_solver::removeSatisfied(std::vector<CRef>& cs) {
    std::size_t j = 0;
    for (CRef cr : cs) {
        Clause c = cl(cr);
        if (c.mark() == 1) continue;
        if (satisfied(c)) removeClause(cr);
        else cs[j++] = cr;
    }
    cs.resize(j);
}

void gs_solver::rebuildOrderHeap() {
    heap_tmp_.clear();
    for (Var v = 0; v < var_count(); ++v)
        if (decision_[v] && value_var(v) == l_Undef) heap_tmp_.push_back(v);
    order_heap_.build(heap_tmp_, activity_);
}

// Pre: decision level 0. Post: false when the clause set is unsatisfiable;
// otherwise satisfied clauses may have been removed.
bool gs_solver::simplify() {
    if (!ok_ || propagate() != CRef_Undef) {
        ok_ = false;
        return false;
    }
    if (static_cast<int>(trail_.size()) == simp_trail_ || simp_props_ > 0) return true;
    removeSatisfied(learnts_);
    removeSatisfied(permanent_);
    removeSatisfied(clauses_);
    check_garbage();
    rebuildOrderHeap();
    simp_trail_ = static_cast<int>(trail_.size());
    simp_props_ = static_cast<std::int64_t>(stats_[st::orig_literals] + stats_[st::learnt_literals]);
    return true;
}

// Learnt-clause minimisation over the second half of the learnt list (by
// LBD order). Pre: decision level 0. Post: false when unsatisfiable.
bool gs_solver::lcm_simplify_all() {
    if (!ok_ || propagate() != CRef_Undef) {
        ok_ = false;
        return false;
    }
    removeSatisfied(clauses_);
    // In permanent-tier mode only the satisfied original clauses go; the
    // region is left for the next collection point.
    if (permanent_tier) return true;
    sort_learnts_by_lbd(learnts_);
    std::size_t half = learnts_.size() / 2;
    std::size_t j = 0;
    for (std::size_t ci = 0; ci < learnts_.size(); ++ci) {
        CRef cr = learnts_[ci];
        Clause c = cl(cr);
        if (c.mark() == 1) continue;
        if (satisfied(c)) {
            removeClause(cr);
            continue;
        }
        detachClause(cr, true);
        std::uint32_t k = 0;
        for (std::uint32_t i = 0; i < c.size(); ++i)
            if (val(c[i]) != l_False) c[k++] = c[i];
        if (k < c.size()) {
            ca_.free_words(c.size() - k);
            c.shrink_to(k);
        }
        if (ci < half || c.simplified()) {
            attachClause(cr);
            learnts_[j++] = cr;
            continue;
        }
        std::uint32_t before = c.size();
        lcm_shorten(cr);
        if (c.size() < before) ++stats_[st::lcm_reduced];
        if (c.size() == 1) {
            uncheckedEnqueue(c[0]);
            if (propagate() != CRef_Undef) {
                ok_ = false;
                learnts_.resize(j);
                return false;
            }
            c.mark(1);
            ca_.free_words(c.words());
        } else {
            attachClause(cr);
            learnts_[j++] = cr;
            c.simplified(true);
        }
    }
    learnts_.resize(j);
    check_garbage();
    return true;
}

// Shortens one detached clause by assigning the negations of its literals
// and explaining the first conflict or implied true literal.
// Pre: level 0, clause has no false literal, size >= 2. Post: trail as at entry.
bool gs_solver::lcm_shorten(CRef cr) {
    Clause c = cl(cr);
    ++stats_[st::lcm_tried];
    int mark = static_cast<int>(trail_.size());
    lcm_mark_ = mark;
    CRef confl = CRef_Undef;
    Lit true_lit = lit_Undef;
    std::uint32_t k = 0;
    std::uint32_t n = c.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        Lit l = c[i];
        lbool v = val(l);
        if (v == l_Undef) {
            c[k++] = l;
            set_true(~l);
            vardata_[var(l)].reason = CRef_Undef;
            trail_.push_back(~l);
            confl = propagate_quiet();
            if (confl != CRef_Undef) break;
        } else if (v == l_True) {
            c[k++] = l;
            true_lit = l;
            break;
        }
    }
    bool changed = false;
    if (k < n) {
        c.shrink_to(k);
        changed = true;
    }
    if (lcm_update_lbd && c.lbd() > k) c.lbd(k);
    if (confl != CRef_Undef || true_lit != lit_Undef) {
        lcm_explain(confl, true_lit, lcm_lits_);
        if (lcm_lits_.size() < c.size()) {
            for (std::uint32_t i = 0; i < lcm_lits_.size(); ++i) c[i] = lcm_lits_[i];
            c.shrink_to(static_cast<std::uint32_t>(lcm_lits_.size()));
            changed = true;
            if (lcm_update_lbd) {
                unsigned nb = computeLBD(lcm_lits_.data(), static_cast<int>(lcm_lits_.size()));
                if (nb < c.lbd()) c.lbd(nb);
            }
        }
    }
    for (int i = static_cast<int>(trail_.size()) - 1; i >= mark; --i) unassign(var(trail_[i]));
    trail_.resize(mark);
    qhead_ = mark;
    if (c.size() < n) ca_.free_words(n - c.size());
    return changed;
}

// Decisions behind a conflict (or behind a true literal's reason) of the
// minimisation trail above its mark, as clause literals.
void gs_solver::lcm_explain(CRef confl, Lit true_lit, std::vector<Lit>& out) {
    out.clear();
    int pathC = 0;
    CRef cur;
    bool first_clause;
    if (true_lit != lit_Undef) {
        out.push_back(true_lit);
        cur = reason(var(true_lit));
        first_clause = false;
        if (cur == CRef_Undef) return;
    } else {
        cur = confl;
        first_clause = true;
    }
    std::size_t toclear_top = analyze_toclear_.size();
    int index = static_cast<int>(trail_.size()) - 1;
    int lower = lcm_mark_;
    for (;;) {
        Clause c = cl(cur);
        if (!first_clause && c.size() == 2 && val(c[0]) == l_False) std::swap(c[0], c[1]);
        for (std::uint32_t j = first_clause ? 0 : 1; j < c.size(); ++j) {
            Var v = var(c[j]);
            if (!seen_[v]) {
                seen_[v] = 1;
                analyze_toclear_.push_back(c[j]);
                ++pathC;
            }
        }
        first_clause = false;
        // Next marked variable on the trail above the mark.
        for (;;) {
            if (pathC == 0 || index < lower) goto done;
            Var x = var(trail_[index]);
            --index;
            if (!seen_[x]) continue;
            --pathC;
            CRef r = reason(x);
            if (r == CRef_Undef) {
                out.push_back(~trail_[index + 1]);
                continue;
            }
            cur = r;
            break;
        }
    }
done:
    for (std::size_t i = toclear_top; i < analyze_toclear_.size(); ++i) seen_[var(analyze_toclear_[i])] = 0;
    analyze_toclear_.resize(toclear_top);
}

void gs_solver::relocate_all(RegionAllocator<unsigned int>& to) {
    cleanWatches();
    auto reloc = [&](CRef& cr) {
        Clause c = cl(cr);
        if (c.reloced()) {
            cr = c.relocation();
            return;
        }
        // A clause that lost its learnt bit (a permanent one) is copied as an
        // original clause: no activity word, and only the seen bit is kept.
        bool learnt = c.learnt();
        CRef nr = to.alloc(c.lits(), c.size(), learnt);
        Clause n(to.ptr(nr));
        n.mark(c.mark());
        if (learnt) {
            n.learnt(c.learnt());
            n.activity(c.activity());
            n.lbd(c.lbd());
            n.exported(c.exported());
            n.oneWatched(c.oneWatched());
            n.simplified(c.simplified());
            n.canBeDel(c.canBeDel());
        } else {
            n.seen(c.seen());
        }
        c.relocate(nr);
        cr = nr;
    };
    // literal by literal (both of each variable), its long list and then its binary list
    for (std::size_t k = 0; k < watches_.lists.size(); ++k) {
        for (Watcher& w : watches_.lists[k]) reloc(w.cref);
        if (k < watches_bin_.lists.size())
            for (Watcher& w : watches_bin_.lists[k]) reloc(w.cref);
    }
    for (std::size_t k = watches_.lists.size(); k < watches_bin_.lists.size(); ++k)
        for (Watcher& w : watches_bin_.lists[k]) reloc(w.cref);
    for (Lit p : trail_) {
        Var v = var(p);
        CRef& r = vardata_[v].reason;
        if (r == CRef_Undef) continue;
        if (cl(r).reloced() || locked(r)) reloc(r);
        else r = CRef_Undef;
    }
    for (CRef& cr : learnts_) reloc(cr);
    for (CRef& cr : permanent_) reloc(cr);
    for (CRef& cr : clauses_) reloc(cr);
}

void gs_solver::collect_garbage() {
    RegionAllocator<unsigned int> to;
    // Live clauses fit in size - wasted words; without that room the old
    // region is kept as it is.
    if (!to.capacity(ca_.size() - ca_.wasted() + 2)) return;
    relocate_all(to);
    to.moveTo(ca_);
}

}  // namespace glcs
