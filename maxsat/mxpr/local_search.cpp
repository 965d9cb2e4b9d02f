/*
 * Looks for a cheap assignment that satisfies the hard clauses by flipping one variable per step.
 * runLocalSearch loads the clauses into a new WeightedLocalSearch, and run then sets the
 * parameters, the starting assignment and the scores before it loops. Each round first records an
 * improved feasible assignment, then picks a variable and flips it. The picker reads the scores
 * and the stack of good variables, which flip and the two weight updates keep in step with the
 * satisfied counts and the stacks of falsified clauses. Dynamic weights steer the choice, while
 * cost is measured in input weights.
 */
#include "maxsat/mxpr/local_search.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/platform/crt_random.h"
#include "framework/util/time_utils.h"
#include "maxsat/mxpr/instance.h"

namespace mxpr {

namespace {

constexpr std::uint64_t hard_marker = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Compares p with a draw from [0, 1) in steps of 1e-7. The test is strict, so p = 0 does not fire
// even on a draw of 0.
bool fires(double p) { return p > (zk::crt_rand() % 10000000) * 1e-7; }

// One object serves one run: initAssignment and falsify append to the stacks and counters without
// clearing them, so a second run would start from stale entries.
class WeightedLocalSearch {
public:
    struct lit_ref {
        int var;   // 1-based
        int sign;  // 1 positive, 0 negative
    };

    void buildInstance(const Instance& in) {
        const std::int64_t start = zk::get_run_time_mks();
        n_ = in.variables;
        occ_.assign(static_cast<std::size_t>(n_) + 1, {});
        for (std::size_t c = 0; c < in.clauses.size(); ++c) {
            // Empty clauses are left out because they have no variable to flip, and pickVariable
            // takes cl[0] without a check. The ids given below are therefore dense and can differ
            // from the instance's clause indices.
            if (in.removed[c] || in.clauses[c].lits.empty()) continue;
            const Clause& cl = in.clauses[c];
            const int id = static_cast<int>(lits_.size());
            std::vector<lit_ref> lr;
            for (int l : cl.lits) lr.push_back({lit_var(l) + 1, is_negative(l) ? 0 : 1});
            const bool hard = cl.weights.empty() || cl.weights.front() == hard_marker;
            const std::uint64_t w = cl.weights.empty() ? hard_marker : cl.weights.front();
            for (const lit_ref& r : lr) occ_[static_cast<std::size_t>(r.var)].push_back({id, r.sign});
            lits_.push_back(std::move(lr));
            hard_.push_back(hard);
            weight_.push_back(hard ? 0 : w);
            if (!hard) {
                ++soft_count_;
                total_soft_ += w;
                if (w != 1) weighted_ = true;
            }
        }
        const double secs = static_cast<double>(zk::get_run_time_mks() - start) / 1e6;
        // Neighbour lists can grow much larger than the clauses, so they are built only when
        // loading took at most a second. Otherwise updateGoodVariables walks the clauses of the
        // flipped variable instead.
        if (secs <= 1.0 && lits_.size() <= 10000000) buildNeighbours();
        // One more than the largest possible cost, so the first feasible assignment counts as an
        // improvement even if it falsifies every soft clause.
        best_ = total_soft_ + 1;
    }

    void settings() {
        if (weighted_) {
            max_flips_ = 10000000;
            hd_threshold_ = 15;
            rw_prob_ = 0.1f;
            smooth_prob_ = n_ > 2000 ? 0.0001f : 0.01f;
            const bool big = soft_count_ > 0 && hard_marker / soft_count_ > 10000;
            h_inc_ = big ? 300 : 3;
            soft_threshold_ = big ? 500 : 0;
        } else {
            max_flips_ = 200000000;
            hd_threshold_ = n_ < 1100 ? 15 : 42;
            rw_prob_ = n_ < 1100 ? 0.0f : 0.091f;
            smooth_prob_ = n_ < 1100 ? 0.01f : 0.000003f;
            h_inc_ = 1;
            soft_threshold_ = n_ < 1100 ? 0 : 400;
        }
        max_non_improve_ = 10000000;
        rd_prob_ = 0.01f;
    }

    // Variables beyond the end of start get a random value, so an empty start gives a random
    // assignment. The order matters: values come first, then the satisfied counts, the scores and
    // the good stack, each computed from what precedes it.
    void initAssignment(const std::vector<bool>& start) {
        const std::size_t m = lits_.size();
        cw_.assign(m, 1);
        sat_count_.assign(m, 0);
        sat_var_.assign(m, 0);
        large_soft_flag_.assign(m, 0);
        for (std::size_t c = 0; c < m; ++c) {
            cw_[c] = hard_[c] ? 1 : weight_[c];
            if (!hard_[c] && cw_[c] > 1) {
                large_soft_flag_[c] = 1;
                large_soft_.push_back(static_cast<int>(c));
            }
        }
        value_.assign(static_cast<std::size_t>(n_) + 1, 0);
        stamp_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int v = 1; v <= n_; ++v)
            value_[static_cast<std::size_t>(v)] = static_cast<std::size_t>(v - 1) < start.size()
                                                       ? (start[static_cast<std::size_t>(v - 1)] ? 1 : 0)
                                                       : zk::crt_rand() % 2;
        fpos_.assign(m, -1);
        for (std::size_t c = 0; c < m; ++c) {
            for (const lit_ref& r : lits_[c])
                if (value_[static_cast<std::size_t>(r.var)] == r.sign) {
                    ++sat_count_[c];
                    sat_var_[c] = r.var;
                }
            if (sat_count_[c] == 0) falsify(static_cast<int>(c));
        }
        score_.assign(static_cast<std::size_t>(n_) + 1, 0);
        // A score is the dynamic weight a flip would newly satisfy minus the weight it would
        // break. A variable that lies in a falsified clause of weight 3 and is the sole satisfier
        // of one of weight 2 scores +1.
        for (int v = 1; v <= n_; ++v)
            for (const auto& [c, sign] : occ_[static_cast<std::size_t>(v)]) {
                if (sat_count_[static_cast<std::size_t>(c)] == 0) score_[static_cast<std::size_t>(v)] += static_cast<std::int64_t>(cw_[static_cast<std::size_t>(c)]);
                else if (sat_count_[static_cast<std::size_t>(c)] == 1 && sat_var_[static_cast<std::size_t>(c)] == v)
                    score_[static_cast<std::size_t>(v)] -= static_cast<std::int64_t>(cw_[static_cast<std::size_t>(c)]);
            }
        good_pos_.assign(static_cast<std::size_t>(n_) + 1, -1);
        for (int v = 1; v <= n_; ++v)
            if (score_[static_cast<std::size_t>(v)] > 0) pushGood(v);
    }

    bool run(const std::vector<bool>& start, std::vector<bool>& out, double time_limit, std::int64_t t0) {
        settings();
        initAssignment(start);
        bool result = false;
        for (std::int64_t step = 1; step < max_flips_; ++step) {
            if (hard_unsat_ == 0 && (soft_unsat_weight_ < best_ || !feasible_)) {
                // Each improvement renews the allowance of flips: one found at step 5000 moves the
                // limit to 10005000. It also replaces the larger initial limit of the unweighted
                // settings.
                max_flips_ = step + max_non_improve_;
                if (soft_unsat_weight_ < best_) {
                    feasible_ = true;
                    best_ = soft_unsat_weight_;
                    out.assign(static_cast<std::size_t>(n_), false);
                    for (int v = 1; v <= n_; ++v) out[static_cast<std::size_t>(v - 1)] = value_[static_cast<std::size_t>(v)] == 1;
                    result = true;
                    if (best_ == 0) break;
                }
            }
            const int v = pickVariable();
            if (v <= 0) break;
            flip(v);
            stamp_[static_cast<std::size_t>(v)] = step;
            // Checked after the flip, so even with a zero limit the starting assignment has been
            // judged and, if feasible, stored.
            if (static_cast<double>(zk::get_run_time_mks() - t0) / 1e6 > time_limit) break;
        }
        return result;
    }

private:
    // fpos_ can serve both stacks because a clause is either hard or soft and so lies in at most
    // one of them. The cost grows by the input weight, not by cw_.
    void falsify(int c) {
        const auto k = static_cast<std::size_t>(c);
        if (hard_[k]) {
            fpos_[k] = static_cast<int>(false_hard_.size());
            false_hard_.push_back(c);
            ++hard_unsat_;
        } else {
            fpos_[k] = static_cast<int>(false_soft_.size());
            false_soft_.push_back(c);
            soft_unsat_weight_ += weight_[k];
        }
    }
    void satisfy(int c) {
        const auto k = static_cast<std::size_t>(c);
        std::vector<int>& stack = hard_[k] ? false_hard_ : false_soft_;
        const int p = fpos_[k];
        const int last = stack.back();
        stack[static_cast<std::size_t>(p)] = last;
        fpos_[static_cast<std::size_t>(last)] = p;
        stack.pop_back();
        // Has to follow the move of the last entry: when c is itself the last one, that move
        // stores p and this value must win.
        fpos_[k] = -1;
        if (hard_[k]) --hard_unsat_;
        else soft_unsat_weight_ -= weight_[k];
    }
    void pushGood(int v) {
        good_pos_[static_cast<std::size_t>(v)] = static_cast<int>(good_.size());
        good_.push_back(v);
    }
    void removeGood(int v) {
        const int p = good_pos_[static_cast<std::size_t>(v)];
        if (p < 0) return;
        const int last = good_.back();
        good_[static_cast<std::size_t>(p)] = last;
        good_pos_[static_cast<std::size_t>(last)] = p;
        good_.pop_back();
        good_pos_[static_cast<std::size_t>(v)] = -1;
    }
    void gain(int v, std::int64_t d) {
        score_[static_cast<std::size_t>(v)] += d;
        if (score_[static_cast<std::size_t>(v)] > 0 && good_pos_[static_cast<std::size_t>(v)] < 0) pushGood(v);
    }
    bool better(int a, int b) const {
        const auto sa = score_[static_cast<std::size_t>(a)], sb = score_[static_cast<std::size_t>(b)];
        if (sa != sb) return sa > sb;
        // On equal scores the variable flipped longest ago wins; those not yet flipped have stamp
        // 0.
        return stamp_[static_cast<std::size_t>(a)] < stamp_[static_cast<std::size_t>(b)];
    }

    void buildNeighbours() {
        neighbours_.assign(static_cast<std::size_t>(n_) + 1, {});
        std::vector<int> mark(static_cast<std::size_t>(n_) + 1, 0);
        for (int v = 1; v <= n_; ++v) {
            // mark holds the last variable that reached each entry, so it needs no clearing
            // between rounds, and marking v first keeps v out of its own list.
            mark[static_cast<std::size_t>(v)] = v;
            for (const auto& [c, sign] : occ_[static_cast<std::size_t>(v)])
                for (const lit_ref& r : lits_[static_cast<std::size_t>(c)])
                    if (mark[static_cast<std::size_t>(r.var)] != v) {
                        mark[static_cast<std::size_t>(r.var)] = v;
                        neighbours_[static_cast<std::size_t>(v)].push_back(r.var);
                    }
        }
        have_neighbours_ = true;
    }

    // Returns 0 when there is nothing to choose. While good_ has entries the pick comes from
    // there. Otherwise the search sits in a local optimum, so clause weights are changed first and
    // the variable is then taken from a falsified clause, hard before soft.
    int pickVariable() {
        if (!good_.empty()) {
            if (fires(rd_prob_)) return good_[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(good_.size()))];
            int best = good_[0];
            if (static_cast<int>(good_.size()) < hd_threshold_) {
                for (int v : good_)
                    if (better(v, best)) best = v;
            } else {
                best = good_[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(good_.size()))];
                for (int i = 1; i < hd_threshold_; ++i) {
                    const int v = good_[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(good_.size()))];
                    if (better(v, best)) best = v;
                }
            }
            return best;
        }
        if (fires(smooth_prob_) && static_cast<int>(large_hard_.size()) > large_clause_threshold_) smoothWeights();
        else increaseWeights();
        int c;
        if (!false_hard_.empty()) c = false_hard_[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(false_hard_.size()))];
        else if (!false_soft_.empty()) c = false_soft_[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(false_soft_.size()))];
        else return 0;
        const auto& cl = lits_[static_cast<std::size_t>(c)];
        if (fires(rw_prob_)) return cl[static_cast<std::size_t>(zk::crt_rand() % static_cast<int>(cl.size()))].var;
        int best = cl[0].var;
        for (std::size_t i = 1; i < cl.size(); ++i)
            if (better(cl[i].var, best)) best = cl[i].var;
        return best;
    }

    // Flipping any variable of a falsified clause would satisfy it, so the added weight goes in
    // full to the score of each of them.
    void increaseWeights() {
        for (int c : false_hard_) {
            const auto k = static_cast<std::size_t>(c);
            cw_[k] += h_inc_;
            // Holds just when the weight has left 1, which lists the clause once: with h_inc_ = 3
            // the weight goes 1, 4, 7 and the clause is added at 4.
            if (cw_[k] == h_inc_ + 1) large_hard_.push_back(c);
            for (const lit_ref& r : lits_[k]) gain(r.var, static_cast<std::int64_t>(h_inc_));
        }
        for (int c : false_soft_) {
            const auto k = static_cast<std::size_t>(c);
            // A threshold of 400 lets a weight climb from 1 to 401 and stop there; with 0, weights
            // of 1 or more do not grow.
            if (cw_[k] > soft_threshold_) continue;
            cw_[k] += 1;
            if (cw_[k] > 1 && !large_soft_flag_[k]) {
                large_soft_flag_[k] = 1;
                large_soft_.push_back(c);
            }
            for (const lit_ref& r : lits_[k]) gain(r.var, 1);
        }
    }

    void smoothWeights() {
        for (std::size_t i = 0; i < large_hard_.size();) {
            const int c = large_hard_[i];
            const auto k = static_cast<std::size_t>(c);
            if (sat_count_[k] == 0) {
                ++i;
                continue;
            }
            // Hard weights move from 1 in steps of h_inc_, so going down lands on 1 exactly and
            // the unsigned value cannot wrap.
            cw_[k] -= h_inc_;
            // With a single satisfied literal, flipping its variable now breaks less weight. With
            // two or more, no score depends on this clause.
            if (sat_count_[k] == 1) gain(sat_var_[k], static_cast<std::int64_t>(h_inc_));
            if (cw_[k] <= 1) {
                large_hard_[i] = large_hard_.back();
                large_hard_.pop_back();
            } else {
                ++i;
            }
        }
        for (std::size_t i = 0; i < large_soft_.size();) {
            const int c = large_soft_[i];
            const auto k = static_cast<std::size_t>(c);
            if (sat_count_[k] == 0) {
                ++i;
                continue;
            }
            // This may take a soft clause below its input weight. The cost is unaffected, as it is
            // summed from weight_.
            cw_[k] -= 1;
            if (sat_count_[k] == 1) gain(sat_var_[k], 1);
            if (cw_[k] <= 1) {
                large_soft_flag_[k] = 0;
                large_soft_[i] = large_soft_.back();
                large_soft_.pop_back();
            } else {
                ++i;
            }
        }
    }

    // Scores change here without touching the good-variable stack: it is
    // brought up to date once, by updateGoodVariables, after the flip, in
    // the order of v's neighbours (v itself is not among them).
    void flip(int v) {
        // Flipping v back would undo this flip, so its new score is the old one negated. The saved
        // value later overwrites whatever the loop adds to v.
        const std::int64_t s = score_[static_cast<std::size_t>(v)];
        const int val = value_[static_cast<std::size_t>(v)] = 1 - value_[static_cast<std::size_t>(v)];
        for (const auto& [c, sign] : occ_[static_cast<std::size_t>(v)]) {
            const auto k = static_cast<std::size_t>(c);
            const auto w = static_cast<std::int64_t>(cw_[k]);
            if (sign == val) {
                ++sat_count_[k];
                if (sat_count_[k] == 2) {
                    score_[static_cast<std::size_t>(sat_var_[k])] += w;
                } else if (sat_count_[k] == 1) {
                    sat_var_[k] = v;
                    // The clause was falsified, so each of its variables held w as a reward, which
                    // is now gone. With two false literals in a clause of weight 3, flipping the
                    // first takes 3 off the score of the second.
                    for (const lit_ref& r : lits_[k]) score_[static_cast<std::size_t>(r.var)] -= w;
                    satisfy(c);
                }
            } else {
                --sat_count_[k];
                if (sat_count_[k] == 1) {
                    // value_[v] has already changed, so v's own literal cannot match and the one
                    // found is the remaining satisfier.
                    for (const lit_ref& r : lits_[k])
                        if (value_[static_cast<std::size_t>(r.var)] == r.sign) {
                            score_[static_cast<std::size_t>(r.var)] -= w;
                            sat_var_[k] = r.var;
                            break;
                        }
                } else if (sat_count_[k] == 0) {
                    for (const lit_ref& r : lits_[k]) score_[static_cast<std::size_t>(r.var)] += w;
                    falsify(c);
                }
            }
        }
        score_[static_cast<std::size_t>(v)] = -s;
        updateGoodVariables(v);
    }

    void updateGoodVariables(int v) {
        // Going backwards means that the entry removeGood moves into place i has been looked at
        // already.
        for (std::size_t i = good_.size(); i-- > 0;)
            if (i < good_.size() && score_[static_cast<std::size_t>(good_[i])] <= 0) removeGood(good_[i]);
        if (have_neighbours_) {
            for (int u : neighbours_[static_cast<std::size_t>(v)])
                if (score_[static_cast<std::size_t>(u)] > 0 && good_pos_[static_cast<std::size_t>(u)] < 0) pushGood(u);
        } else {
            for (const auto& [c, sign] : occ_[static_cast<std::size_t>(v)])
                for (const lit_ref& r : lits_[static_cast<std::size_t>(c)])
                    if (score_[static_cast<std::size_t>(r.var)] > 0 && good_pos_[static_cast<std::size_t>(r.var)] < 0)
                        pushGood(r.var);
            // The loop above also visits v, whose score may be positive after an unfavourable
            // flip. Removing it matches the neighbour branch, so the next step cannot take v
            // straight back from good_.
            removeGood(v);
        }
    }

    int n_ = 0;
    std::vector<std::vector<lit_ref>> lits_;                 // per clause
    std::vector<char> hard_;                                  // per clause
    std::vector<std::uint64_t> weight_;                       // per clause, input weight (0 hard)
    std::vector<std::vector<std::pair<int, int>>> occ_;       // per variable: (clause, sign)
    std::vector<std::vector<int>> neighbours_;                // per variable
    bool have_neighbours_ = false;
    std::uint64_t soft_count_ = 0, total_soft_ = 0;
    bool weighted_ = false;
    std::vector<int> value_;                                  // per variable 0/1
    std::vector<std::uint64_t> cw_;                           // dynamic clause weights
    // sat_var_ is meaningful only while sat_count_ is 1; flip sets it again whenever a count
    // returns to 1.
    std::vector<int> sat_count_, sat_var_;
    std::vector<std::int64_t> score_, stamp_;
    std::vector<int> false_hard_, false_soft_, fpos_;
    int hard_unsat_ = 0;
    std::uint64_t soft_unsat_weight_ = 0;
    std::vector<int> good_, good_pos_;
    std::vector<int> large_hard_, large_soft_;
    std::vector<char> large_soft_flag_;
    std::uint64_t best_ = 0;
    bool feasible_ = false;
    std::int64_t max_flips_ = 0, max_non_improve_ = 0;
    int hd_threshold_ = 15;
    float rw_prob_ = 0, rd_prob_ = 0, smooth_prob_ = 0;
    std::uint64_t h_inc_ = 1, soft_threshold_ = 0;
    int large_clause_threshold_ = 0;
};

}  // namespace

bool runLocalSearch(const Instance& instance, const std::vector<bool>& start, std::vector<bool>& out,
                    double timeLimit) {
    // Taken before loading, so the time spent building the clause lists counts against the limit.
    const std::int64_t t0 = zk::get_run_time_mks();
    WeightedLocalSearch search;
    search.buildInstance(instance);
    return search.run(start, out, timeLimit, t0);
}

}  // namespace mxpr
