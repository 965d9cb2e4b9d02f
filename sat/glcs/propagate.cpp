// Watches, unit propagation and backtracking.
#include <algorithm>

#include "sat/glcs/gs_solver.h"

namespace glcs {

void gs_solver::attachClause(CRef cr) {
    Clause c = cl(cr);
    watch_set& ws = c.size() == 2 ? watches_bin_ : watches_;
    ws[~c[0]].push_back(Watcher{cr, c[1]});
    ws[~c[1]].push_back(Watcher{cr, c[0]});
    stats_[c.learnt() ? st::learnt_literals : st::orig_literals] += c.size();
}

void gs_solver::detachClause(CRef cr, bool strict) {
    Clause c = cl(cr);
    watch_set& ws = c.size() == 2 ? watches_bin_ : watches_;
    if (strict) {
        for (int k = 0; k < 2; ++k) {
            std::vector<Watcher>& w = ws[~c[k]];
            auto it = std::find_if(w.begin(), w.end(), [cr](const Watcher& x) { return x.cref == cr; });
            if (it != w.end()) w.erase(it);
        }
    } else {
        ws.smudge(~c[0]);
        ws.smudge(~c[1]);
    }
    stats_[c.learnt() ? st::learnt_literals : st::orig_literals] -= c.size();
}

bool gs_solver::locked(CRef cr) {
    Clause c = cl(cr);
    if (c.size() == 2 && val(c[1]) == l_True && reason(var(c[1])) == cr) return true;
    return val(c[0]) == l_True && reason(var(c[0])) == cr;
}

void gs_solver::removeClause(CRef cr) {
    Clause c = cl(cr);
    detachClause(cr, false);
    if (locked(cr)) vardata_[var(c[0])].reason = CRef_Undef;
    c.mark(1);
    ca_.free_words(c.words());
}

bool gs_solver::satisfied(Clause c) const {
    for (std::uint32_t i = 0; i < c.size(); ++i)
        if (val(c[i]) == l_True) return true;
    return false;
}

void gs_solver::cleanWatches() {
    for (watch_set* ws : {&watches_bin_, &watches_}) {
        for (Lit p : ws->dirties) {
            if (ws->dirty[p.x] == 0) continue;
            std::vector<Watcher>& w = (*ws)[p];
            std::size_t j = 0;
            for (std::size_t i = 0; i < w.size(); ++i)
                if (Clause(ca_.ptr(w[i].cref)).mark() != 1) w[j++] = w[i];
            w.resize(j);
            ws->dirty[p.x] = 0;
        }
        ws->dirties.clear();
    }
}

// Pre: decision levels and trail consistent; every clause of size >= 2 watched
// by its first two literals. Post: every trail literal up to qhead_ is
// propagated; answers the conflicting clause or CRef_Undef.
// Quiet (learnt-clause minimisation): implied literals get a reason but keep
// their stored level, and no counter changes.
template <bool Quiet>
CRef gs_solver::propagate_watches() {
    CRef confl = CRef_Undef;
    int num_props = 0;
    cleanWatches();
    // The arrays below do not move during propagation: the trail has room for
    // every variable, no variable is created and no clause is allocated here.
    lbool* const vals = lit_vals_.data();
    VarData* const vdata = vardata_.data();
    std::uint32_t* const mem = ca_.ptr(0);
    std::vector<Watcher>* const long_lists = watches_.lists.data();
    const std::vector<Watcher>* const bin_lists = watches_bin_.lists.data();
    const int lvl = decision_level();
    auto is_true = [vals](Lit q) { return vals[q.x].value == 0; };
    auto is_false = [vals](Lit q) { return vals[q.x].value == 1; };
    auto assign = [&](Lit q, CRef from) {
        vals[q.x] = l_True;
        vals[q.x ^ 1] = l_False;
        if constexpr (Quiet) vdata[q.x >> 1].reason = from;
        else vdata[q.x >> 1] = VarData{from, lvl};
        trail_.push_back(q);
    };
    while (qhead_ < static_cast<int>(trail_.size())) {
        Lit p = trail_[qhead_++];
        ++num_props;
        // The long list of the next trail literal is requested while this one is scanned.
        if (qhead_ < static_cast<int>(trail_.size())) __builtin_prefetch(long_lists[trail_[qhead_].x].data());
        // Binary clauses: the blocker is the other literal.
        for (const Watcher& w : bin_lists[p.x]) {
            Lit imp = w.blocker;
            if (is_false(imp)) return w.cref;
            if (!is_true(imp)) assign(imp, w.cref);
        }
        std::vector<Watcher>& ws = long_lists[p.x];
        Watcher* i = ws.data();
        Watcher* const end = i + ws.size();
        // Leading watchers with a true blocker stay in place: no copy needed.
        while (i != end && is_true(i->blocker)) ++i;
        Watcher* j = i;
        const Lit false_lit = ~p;
        // The clause of a watcher whose blocker is not true is read from the
        // region, usually a cache miss: its words are requested three watchers
        // ahead so that the loads overlap (a hint only; nothing is read early).
        for (Watcher* f = i; f != end && f != i + 3; ++f) __builtin_prefetch(mem + f->cref);
        while (i != end) {
            const Lit blocker = i->blocker;
            if (is_true(blocker)) {
                *j++ = *i++;
                continue;
            }
            const CRef cr = i->cref;
            std::uint32_t* const cw = mem + cr;
            if (end - i > 3) __builtin_prefetch(mem + i[3].cref);
            Lit* const lits = reinterpret_cast<Lit*>(cw + 2);
            // One of the two watched literals is ~p; the other one goes first
            // (codes combined without a branch: the swap is taken about half
            // the time, which no predictor gets right).
            const Lit first{lits[0].x ^ lits[1].x ^ false_lit.x};
            lits[0] = first;
            lits[1] = false_lit;
            ++i;
            const Watcher w{cr, first};
            // first == blocker cannot be true here (the blocker was just found not true).
            if (is_true(first)) {
                *j++ = w;
                continue;
            }
            // A clause in the long lists has at least three literals (attach
            // sorts by size, and minimisation shortens only detached clauses),
            // so the scan starts without an end test.
            Lit* const lend = lits + cw[1];
            Lit* k = lits + 2;
            while (is_false(*k) && ++k != lend) {
            }
            if (k != lend) {
                const Lit nw = *k;
                lits[1] = nw;
                *k = false_lit;
                long_lists[nw.x ^ 1].push_back(w);
                continue;
            }
            *j++ = w;
            if (is_false(first)) {
                confl = cr;
                qhead_ = static_cast<int>(trail_.size());
                while (i != end) *j++ = *i++;
            } else {
                assign(first, cr);
            }
        }
        ws.resize(static_cast<std::size_t>(j - ws.data()));
        if (confl != CRef_Undef) break;
    }
    if constexpr (!Quiet) {
        propagations_ += static_cast<std::uint64_t>(num_props);
        simp_props_ -= num_props;
    }
    return confl;
}

CRef gs_solver::propagate() { return propagate_watches<false>(); }
CRef gs_solver::propagate_quiet() { return propagate_watches<true>(); }

// Post: decision level <= lvl; unassigned variables carry their saved phase
// and are back in the order heap.
void gs_solver::cancelUntil(int lvl) {
    if (decision_level() <= lvl) return;
    const int stop = trail_lim_[lvl];
    const int last_start = trail_lim_.back();
    // Locals: the byte stores below could otherwise alias every member.
    const int ps = phase_saving;
    const Lit* const trail = trail_.data();
    char* const pol = polarity_.data();
    const char* const user_pol = user_pol_.data();
    const char* const dec = decision_.data();
    for (int c = static_cast<int>(trail_.size()) - 1; c >= stop; --c) {
        const Lit q = trail[c];
        const Var x = var(q);
        unassign(x);
        if ((ps > 1 || (ps == 1 && c > last_start)) && !user_pol[x]) pol[x] = sign(q) ? 1 : 0;
        if (dec[x] && !order_heap_.inHeap(x)) order_heap_.insert(x, activity_);
    }
    qhead_ = stop;
    trail_.resize(stop);
    trail_lim_.resize(lvl);
}

}  // namespace glcs
