// Conflict analysis, learnt-clause minimisation, activities and final conflicts.
#include <algorithm>

#include "sat/glcs/gs_solver.h"

namespace glcs {

// Scaling each activity and the increment by the same factor keeps their order and their ratios,
// so the heap needs no rebuild. Leaving out var_inc_ would make the next bump outweigh the whole
// history.
void gs_solver::rescaleVarActivity() {
    for (double& a : activity_) a *= 1e-100;
    var_inc_ *= 1e-100;
}

// The activity is raised, and rescaled if it passed 1e100, before the heap is told, because the
// heap compares the values in activity_. Variables outside the heap only get the new number.
inline void gs_solver::varBumpActivity(Var v) {
    if ((activity_[v] += var_inc_) > 1e100) rescaleVarActivity();
    if (order_heap_.inHeap(v)) order_heap_.decrease(v, activity_);
}

// Clause activities are floats, which end near 3.4e38, hence the much lower limit of 1e20. A
// clause reaching 1.5e20 drops to about 1.5, and the other learnt clauses and cla_inc_ shrink with
// it, so their ranking holds.
void gs_solver::claBumpActivity(Clause c) {
    float a = c.activity() + static_cast<float>(cla_inc_);
    c.activity(a);
    if (a > 1e20f) {
        for (CRef r : learnts_) {
            Clause d = cl(r);
            d.activity(d.activity() * 1e-20f);
        }
        cla_inc_ *= 1e-20;
    }
}

// Counts the distinct decision levels among the literals, which must all be assigned: levels 5, 5,
// 3, 1 give 3. A fresh stamp makes old marks stale without clearing the table. binResMinimize uses
// the same table and stamp indexed by variable, so a call here invalidates its marks.
unsigned gs_solver::computeLBD(const Lit* lits, int n) {
    ++stamp_;
    unsigned nblevels = 0;
    for (int i = 0; i < n; ++i) {
        int l = level(var(lits[i]));
        if (perm_diff_[l] != stamp_) {
            perm_diff_[l] = stamp_;
            ++nblevels;
        }
    }
    return nblevels;
}

// Pre: confl is false under the current assignment at a level > 0.
// Post: out_learnt is the asserting first-UIP clause (asserting literal first,
// a literal of the backtrack level second), out_btlevel the level to return
// to, out_lbd its LBD; all seen marks are clear.
void gs_solver::analyze(CRef confl, std::vector<Lit>& out_learnt, int& out_btlevel, unsigned& out_lbd) {
    // Number of marked literals of the current level that are still to be resolved; the loop ends
    // when it reaches 0, and p is then the first UIP.
    int pathC = 0;
    Lit p = lit_Undef;
    out_learnt.clear();
    out_learnt.push_back(lit_Undef);
    int index = static_cast<int>(trail_.size()) - 1;
    // Locals: the byte stores below could otherwise alias every member. No
    // table is resized during the analysis.
    char* const seen = seen_.data();
    signed char* const conf_phase = conf_phase_.data();
    const VarData* const vdata = vardata_.data();
    const Lit* const trail = trail_.data();
    const int dl = decision_level();
    do {
        Clause c = cl(confl);
        // A binary reason may hold its implied literal in either slot. The literal loop below
        // skips slot 0 as p itself, so the true literal has to be moved there first. The conflict
        // clause is exempt: it is read from slot 0.
        if (p != lit_Undef && c.size() == 2 && val(c[0]) == l_False) std::swap(c[0], c[1]);
        if (c.learnt()) {
            claBumpActivity(c);
            if (c.lbd() > 2) {
                unsigned nblevels = computeLBD(c.lits(), static_cast<int>(c.size()));
                // The LBD has to fall by at least two to count: a stored 6 stays when 5 is
                // computed and changes when 4 is.
                if (nblevels + 1 < c.lbd()) {
                    if (c.lbd() <= static_cast<unsigned>(lbd_frozen_clause)) c.canBeDel(false);
                    if (permanent_tier && nblevels <= static_cast<unsigned>(permanent_lbd_bound)) {
                        // Promotion moves the clause between the lists and shifts its literals
                        // from the learnt to the original count, so flag, list and statistics have
                        // to change together.
                        c.learnt(false);
                        auto it = std::find(learnts_.begin(), learnts_.end(), confl);
                        if (it != learnts_.end()) learnts_.erase(it);
                        permanent_.push_back(confl);
                        ++stats_[st::permanent_learnts];
                        stats_[st::learnt_literals] -= c.size();
                        stats_[st::orig_literals] += c.size();
                    } else {
                        c.lbd(nblevels);
                    }
                }
            }
        } else if (!c.seen()) {
            c.seen(true);
            ++stats_[st::orig_seen];
        }
        const Lit* const lits = c.lits();
        const std::uint32_t n = c.size();
        for (std::uint32_t j = (p == lit_Undef) ? 0 : 1; j < n; ++j) {
            const Lit q = lits[j];
            const Var vq = var(q);
            const int lq = vdata[vq].level;
            // Level 0 literals are false for good and can be dropped. The seen test keeps a
            // variable shared by several reasons from being counted or added twice.
            if (!seen[vq] && lq > 0) {
                varBumpActivity(vq);
                conf_phase[vq] = sign(q) ? 1 : -1;
                seen[vq] = 1;
                if (lq >= dl) {
                    ++pathC;
                    CRef r = vdata[vq].reason;
                    if (r != CRef_Undef && cl(r).learnt()) last_decision_level_.push_back(q);
                } else {
                    out_learnt.push_back(q);
                }
            }
        }
        // Walks back to the latest marked literal on the trail. The post-decrement leaves index
        // one below it, hence the index + 1 that follows.
        while (!seen[var(trail[index--])]) {
        }
        p = trail[index + 1];
        confl = vdata[var(p)].reason;
        seen[var(p)] = 0;
        --pathC;
    } while (pathC > 0);
    out_learnt[0] = ~p;

    // Copied before minimisation, because literals removed from the clause still carry seen marks
    // that have to be cleared at the end.
    analyze_toclear_.assign(out_learnt.begin(), out_learnt.end());
    std::size_t i, j;
    if (ccmin_mode == 2) {
        // A 32-bit summary of the clause's levels lets litRedundant give up early. Levels 3 and 35
        // share a bit, which costs time but never a wrong removal.
        std::uint32_t abstract_level = 0;
        for (i = 1; i < out_learnt.size(); ++i) abstract_level |= abstractLevel(var(out_learnt[i]));
        for (i = j = 1; i < out_learnt.size(); ++i)
            if (reason(var(out_learnt[i])) == CRef_Undef || !litRedundant(out_learnt[i], abstract_level))
                out_learnt[j++] = out_learnt[i];
    } else if (ccmin_mode == 1) {
        for (i = j = 1; i < out_learnt.size(); ++i) {
            Var x = var(out_learnt[i]);
            CRef r = reason(x);
            if (r == CRef_Undef) {
                out_learnt[j++] = out_learnt[i];
                continue;
            }
            Clause c = cl(r);
            std::uint32_t from = c.size() == 2 ? 0 : 1;
            for (std::uint32_t k = from; k < c.size(); ++k) {
                Var y = var(c[k]);
                if (y != x && !seen_[y] && level(y) > 0) {
                    out_learnt[j++] = out_learnt[i];
                    break;
                }
            }
        }
    } else {
        i = j = out_learnt.size();
    }
    out_learnt.resize(j);

    if (out_learnt.size() <= static_cast<std::size_t>(size_minim_clause)) binResMinimize(out_learnt);

    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        std::size_t max_i = 1;
        // Puts a literal of the highest remaining level in slot 1: levels 9, 3, 7, 5 become 9, 7,
        // 3, 5 and the backtrack level is 7. This has to follow both minimisations, which reorder
        // or drop literals.
        for (std::size_t k = 2; k < out_learnt.size(); ++k)
            if (level(var(out_learnt[k])) > level(var(out_learnt[max_i]))) max_i = k;
        std::swap(out_learnt[1], out_learnt[max_i]);
        out_btlevel = level(var(out_learnt[1]));
    }
    out_lbd = computeLBD(out_learnt.data(), static_cast<int>(out_learnt.size()));

    // Second bump for current-level variables implied by a learnt clause of lower LBD than the new
    // one. It waits until here because out_lbd is known only after minimisation.
    for (Lit q : last_decision_level_) {
        CRef r = reason(var(q));
        if (r != CRef_Undef && cl(r).lbd() < out_lbd) varBumpActivity(var(q));
    }
    last_decision_level_.clear();

    for (Lit q : analyze_toclear_) seen_[var(q)] = 0;
    analyze_toclear_.clear();
}

// Redundancy of p in the learnt clause: every path back through reasons ends
// in seen literals or level 0. Marks of a failed test are undone.
bool gs_solver::litRedundant(Lit p, std::uint32_t abstract_levels) {
    analyze_stack_.clear();
    analyze_stack_.push_back(p);
    std::size_t top = analyze_toclear_.size();
    char* const seen = seen_.data();  // no table is resized here
    const VarData* const vdata = vardata_.data();
    while (!analyze_stack_.empty()) {
        Lit q = analyze_stack_.back();
        analyze_stack_.pop_back();
        // A reason exists for each literal on the stack: analyze checks it for p, and the loop
        // below checks it before pushing.
        Clause c = cl(vdata[var(q)].reason);
        if (c.size() == 2 && val(c[0]) == l_False) std::swap(c[0], c[1]);
        const Lit* const lits = c.lits();
        const std::uint32_t n = c.size();
        for (std::uint32_t i = 1; i < n; ++i) {
            Lit l = lits[i];
            Var v = var(l);
            const VarData d = vdata[v];
            if (!seen[v] && d.level > 0) {
                if (d.reason != CRef_Undef && ((1u << (d.level & 31)) & abstract_levels) != 0) {
                    seen[v] = 1;
                    analyze_stack_.push_back(l);
                    analyze_toclear_.push_back(l);
                } else {
                    // Only marks made since top are undone. After a success they stay, so later
                    // tests can stop at literals already proved redundant.
                    for (std::size_t j = top; j < analyze_toclear_.size(); ++j) seen[var(analyze_toclear_[j])] = 0;
                    analyze_toclear_.resize(top);
                    return false;
                }
            }
        }
    }
    return true;
}

// Removes literals l of the clause with a binary clause (first, ~l) whose ~l
// is true: resolving on l leaves the clause without it.
void gs_solver::binResMinimize(std::vector<Lit>& out_learnt) {
    unsigned lbd = computeLBD(out_learnt.data(), static_cast<int>(out_learnt.size()));
    if (lbd > static_cast<unsigned>(lbd_minim_clause)) return;
    ++stamp_;
    for (std::size_t i = 1; i < out_learnt.size(); ++i) perm_diff_[var(out_learnt[i])] = stamp_;
    const std::vector<Watcher>& wbin = watches_bin_[~out_learnt[0]];
    int nb = 0;
    for (const Watcher& w : wbin) {
        Lit imp = w.blocker;
        if (perm_diff_[var(imp)] == stamp_ && val(imp) == l_True) {
            ++nb;
            // Unmarks the variable so that a repeated binary clause can't count it twice; the
            // compaction below finds removed literals by this missing mark.
            perm_diff_[var(imp)] = stamp_ - 1;
        }
    }
    if (nb > 0) {
        ++stats_[st::bin_minimized];
        std::size_t l = out_learnt.size() - 1;
        // Swaps each unmarked literal to the tail, then steps i back to examine the one swapped
        // in. Slot 0 never moves.
        for (std::size_t i = 1; i < out_learnt.size() - nb; ++i) {
            if (perm_diff_[var(out_learnt[i])] != stamp_) {
                std::swap(out_learnt[l], out_learnt[i]);
                --l;
                --i;
            }
        }
        out_learnt.resize(out_learnt.size() - nb);
    }
}

// Final conflict for the true literal p whose negation is a failed
// assumption: p and the negations of the decisions (assumptions) it rests on.
void gs_solver::analyzeFinal(Lit p, std::vector<Lit>& out_conflict) {
    out_conflict.clear();
    out_conflict.push_back(p);
    if (decision_level() == 0) return;
    seen_[var(p)] = 1;
    for (int i = static_cast<int>(trail_.size()) - 1; i >= trail_lim_[0]; --i) {
        Var x = var(trail_[i]);
        if (!seen_[x]) continue;
        CRef r = reason(x);
        if (r == CRef_Undef) {
            if (level(x) > 0) out_conflict.push_back(~trail_[i]);
        } else {
            Clause c = cl(r);
            // A binary reason is read from slot 0 and so marks x again, which is why x is unmarked
            // only after this loop.
            for (std::uint32_t j = c.size() == 2 ? 0 : 1; j < c.size(); ++j)
                if (level(var(c[j])) > 0) seen_[var(c[j])] = 1;
        }
        seen_[x] = 0;
    }
    // The walk stops at the first decision, so a p assigned at level 0 would otherwise keep its
    // mark.
    seen_[var(p)] = 0;
}

}  // namespace glcs
