// Conflict analysis: an infeasible local domain, or an LP infeasibility
// proof, is explained backwards over the local change stack, level by level
// between branchings, by the reasons of the changes (rows, cuts, conflicts,
// the objective cutoff, clique implications). The most useful causes are
// taken first and bounds stronger than needed are relaxed; what the global
// domain implies is left out. The resulting conflicts and reconvergence cuts
// go to the conflict pool.
#include "tarvos/mip/domain/hg_conflict_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// The conflict builders of a thread take their lists from one pool: an
// analysis runs at most nodes and would otherwise allocate every list anew.
std::pmr::memory_resource* builderMemory() {
    thread_local std::pmr::unsynchronized_pool_resource pool;
    return &pool;
}

// A hook for tests: sees every conflict and reconvergence cut stored.
HgConflictObserver g_observer = nullptr;

// The changes of a conflict or reconvergence set keyed by their position on
// the local change stack: one bit per position tells membership and the
// change sits in a slot indexed by the position, so a lookup, insertion or
// erasure touches one word and one slot, and the walk in position order
// runs over the bit words. The words ever set lie in [lo_, hi_] and are all
// that clearing touches.
class PositionSet {
public:
    // An empty set for the positions 0 .. capacity - 1.
    void open(int capacity) {
        clear();
        cap_ = capacity;
        const std::size_t words = (static_cast<std::size_t>(capacity) + 63) >> 6;
        if (bits_.size() < words) bits_.resize(words, 0);
        if (vals_.size() < static_cast<std::size_t>(capacity)) vals_.resize(capacity);
    }
    bool contains(int p) const {
        return p >= 0 && p < cap_ && ((bits_[static_cast<std::size_t>(p) >> 6] >> (p & 63)) & 1u);
    }
    HgBoundChange& at(int p) { return vals_[p]; }
    const HgBoundChange& at(int p) const { return vals_[p]; }
    // Inserts the change unless the position is taken (then nothing changes).
    bool insert(int p, const HgBoundChange& c) {
        const std::size_t w = static_cast<std::size_t>(p) >> 6;
        const std::uint64_t bit = std::uint64_t{1} << (p & 63);
        if (bits_[w] & bit) return false;
        bits_[w] |= bit;
        vals_[p] = c;
        ++size_;
        if (static_cast<int>(w) < lo_) lo_ = static_cast<int>(w);
        if (static_cast<int>(w) > hi_) hi_ = static_cast<int>(w);
        return true;
    }
    // Inserts the change, or, when the position is taken (by a change of the
    // same column and bound type: a stack position holds one change), keeps
    // the tighter of the two values. A conflict stays valid when one of its
    // bounds is tightened, never when it is loosened. True when inserted.
    bool merge(int p, const HgBoundChange& c) {
        if (insert(p, c)) return true;
        HgBoundChange& have = vals_[p];
        if (have.boundtype == HgBoundType::kLower)
            have.boundval = std::max(have.boundval, c.boundval);
        else
            have.boundval = std::min(have.boundval, c.boundval);
        return false;
    }
    void erase(int p) {
        bits_[static_cast<std::size_t>(p) >> 6] &= ~(std::uint64_t{1} << (p & 63));
        --size_;
    }
    // The first member at or after p, INT_MAX when there is none.
    int next(int p) const {
        if (p < 0) p = 0;
        if (p >= cap_ || size_ == 0) return INT_MAX;
        int w = p >> 6;
        if (w < lo_) {
            w = lo_;
            p = w << 6;
        }
        std::uint64_t m = bits_[w] & (~std::uint64_t{0} << (p & 63));
        while (m == 0) {
            if (++w > hi_) return INT_MAX;
            m = bits_[w];
        }
        return (w << 6) + __builtin_ctzll(m);
    }
    int size() const { return size_; }
    void clear() {
        for (int w = lo_; w <= hi_; ++w) bits_[w] = 0;
        lo_ = INT_MAX;
        hi_ = -1;
        size_ = 0;
    }

private:
    std::vector<std::uint64_t> bits_;
    std::vector<HgBoundChange> vals_;
    int cap_ = 0;
    int size_ = 0;
    int lo_ = INT_MAX;
    int hi_ = -1;
};

// The two sets of a builder and the list a stored set is copied into, kept
// per thread between analyses so that their arrays only grow. A builder made
// while another one on the thread holds them gets sets of its own.
struct BuilderSets {
    PositionSet conflict;
    PositionSet reconvergence;
    std::vector<HgDomain::PositionedChange> stored;
    bool busy = false;
};

class BuilderSetsLease {
public:
    explicit BuilderSetsLease(int capacity) {
        thread_local BuilderSets shared;
        if (!shared.busy) {
            sets_ = &shared;
        } else {
            own_ = std::make_unique<BuilderSets>();
            sets_ = own_.get();
        }
        sets_->busy = true;
        sets_->conflict.open(capacity);
        sets_->reconvergence.open(capacity);
    }
    ~BuilderSetsLease() {
        sets_->conflict.clear();
        sets_->reconvergence.clear();
        sets_->busy = false;
    }
    BuilderSetsLease(const BuilderSetsLease&) = delete;
    BuilderSetsLease& operator=(const BuilderSetsLease&) = delete;
    BuilderSets& sets() { return *sets_; }

private:
    BuilderSets* sets_ = nullptr;
    std::unique_ptr<BuilderSets> own_;
};
}  // namespace

void setConflictObserver(HgConflictObserver observer) { g_observer = observer; }
HgConflictObserver conflictObserver() { return g_observer; }

class HgDomain::ConflictBuilder {
public:
    struct ExplanationCandidate {
        HgDoubleDouble delta;   // exact: a bound near 1e15 times 0.25 moves the activity by a rounded double
        double baseBound;
        double priority;
        int position;
        int entry;
    };
    using ChangeSet = PositionSet;

    ConflictBuilder(HgDomain& local, HgDomain& global)
        : localdom(local),
          globaldom(global),
          lease(local.stackSize() + 1),
          conflictSet(lease.sets().conflict),
          reconvergenceSet(lease.sets().reconvergence),
          resolveQueue(builderMemory()),
          resolvedChanges(builderMemory()),
          candidates(builderMemory()),
          chosen(builderMemory()),
          feastol(local.mipsolver->options->mip_feasibility_tolerance),
          epsilon(local.mipsolver->options->small_matrix_value),
          P(static_cast<int>(local.cutpoolprop_.size())) {}

    HgDomain& localdom;
    HgDomain& globaldom;
    BuilderSetsLease lease;
    ChangeSet& conflictSet;
    ChangeSet& reconvergenceSet;
    std::pmr::vector<int> resolveQueue;  // stack positions of members of the set being resolved
    std::pmr::vector<PositionedChange> resolvedChanges;
    std::pmr::vector<ExplanationCandidate> candidates;
    std::pmr::vector<int> chosen;
    double feastol;
    double epsilon;
    int P;

    bool integer(int col) const {
        const HgLp& lp = *localdom.mipsolver->model;
        return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous;
    }
    // 1 + the number of queued nodes that change the same bound of the column
    double nodeWeight(int col, HgBoundType type) const {
        const HgMipSolverData* d = localdom.mipsolver->mipdata_.get();
        if (d == nullptr) return 1.0;
        return 1.0 + (type == HgBoundType::kLower ? d->nodeQueue.numNodesWithLowerChange(col)
                                                  : d->nodeQueue.numNodesWithUpperChange(col));
    }
    bool branchEntryUnchanged(int pos) const {
        return localdom.prevboundval_[pos].value == localdom.domchgstack_[pos].boundval;
    }
    int numBranchings() const { return static_cast<int>(localdom.branchPos_.size()); }

    // The global activities unrounded: at rows near 2.5e14 a double holds
    // them to 0.016, beyond the margin by which an explanation is decided.
    HgDoubleDouble globalRowMin(int row) const {
        return globaldom.activitymininf_[row] == 0 ? globaldom.activitymin_[row] : HgDoubleDouble(-kInf);
    }
    HgDoubleDouble globalRowMax(int row) const {
        return globaldom.activitymaxinf_[row] == 0 ? globaldom.activitymax_[row] : HgDoubleDouble(kInf);
    }

    // The set in position order, in the builder's reused list.
    const std::vector<PositionedChange>& toVector(const ChangeSet& s) {
        std::vector<PositionedChange>& v = lease.sets().stored;
        v.clear();
        v.reserve(s.size());
        for (int p = s.next(0); p != INT_MAX; p = s.next(p + 1)) v.push_back({p, s.at(p)});
        return v;
    }

    // ---- choosing and relaxing row causes ----

    // Takes sorted candidates into the resolved changes until the activity m
    // reaches the target r, then relaxes the chosen bounds as far as the
    // target allows. The upper side explains m >= r for a minimum activity
    // (row <= rhs), the lower side m <= r for a maximum activity (row >= lhs);
    // `excess` measures the slack in the direction that explains.
    bool selectRowReasons(HgDoubleDouble m, const HgDoubleDouble& r, const double* vals, bool upperSide) {
        resolvedChanges.clear();
        chosen.clear();
        auto excess = [&](const HgDoubleDouble& act) {
            const double slack = (act - r).value();
            return upperSide ? slack : -slack;
        };
        double slack = excess(m);
        if (slack >= 0) return true;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const ExplanationCandidate& c = candidates[i];
            m += c.delta;
            resolvedChanges.push_back({c.position, localdom.domchgstack_[c.position]});
            chosen.push_back(static_cast<int>(i));
            slack = excess(m);
            if (slack >= 0) break;
        }
        if (slack < 0) return false;
        // A bound relaxed back to its base no longer explains anything.
        auto dropChosen = [&](int k) {
            m -= candidates[chosen[k]].delta;
            resolvedChanges[k] = resolvedChanges.back();
            resolvedChanges.pop_back();
            chosen[k] = chosen.back();
            chosen.pop_back();
        };
        if (slack > feastol) {
            for (int k = static_cast<int>(resolvedChanges.size()) - 1; k >= 0; --k) {
                const ExplanationCandidate& cand = candidates[chosen[k]];
                const double a = vals[cand.entry];
                const double b = cand.baseBound;
                HgDoubleDouble need = r - (m - cand.delta);
                PositionedChange& pc = resolvedChanges[k];
                const double v = pc.change.boundval;
                const int col = pc.change.column;
                HgDoubleDouble q = need;
                q /= a;
                double u = (q + b).value();
                if (pc.change.boundtype == HgBoundType::kUpper) {
                    if (integer(col)) u = std::floor(u);
                    if (u - v <= feastol) continue;
                    pc.change.boundval = u;
                    if (u - b < -epsilon) {
                        int p = pc.position;
                        while (localdom.prevboundval_[p].position != -1 && u >= localdom.prevboundval_[p].value)
                            p = localdom.prevboundval_[p].position;
                        pc.position = p;
                        m += (HgDoubleDouble(u) - v) * a;
                    } else {
                        dropChosen(k);
                    }
                } else {
                    if (integer(col)) u = std::ceil(u);
                    if (u - v >= -feastol) continue;
                    pc.change.boundval = u;
                    if (u - b > epsilon) {
                        int p = pc.position;
                        while (localdom.prevboundval_[p].position != -1 && u <= localdom.prevboundval_[p].value)
                            p = localdom.prevboundval_[p].position;
                        pc.position = p;
                        m += (HgDoubleDouble(u) - v) * a;
                    } else {
                        dropChosen(k);
                    }
                }
                if (excess(m) <= feastol) return true;
            }
        }
        return true;
    }

    void sortCandidates() {
        std::sort(candidates.begin(), candidates.end(),
                  [](const ExplanationCandidate& x, const ExplanationCandidate& y) {
                      if (x.priority != y.priority) return x.priority > y.priority;
                      return x.position < y.position;
                  });
    }

    // ---- explaining an infeasibility ----

    // The local bounds (set before the infeasibility) that move the row's
    // activity away from its global value towards the violated side: lower
    // bounds of positive entries and upper bounds of negative ones for the
    // upper side, the other way round for the lower side.
    void collectInfeasibilityCandidates(const int* inds, const double* vals, int len, bool upperSide) {
        const int limit = localdom.infeasible_ ? localdom.infeasible_pos : INT_MAX;
        candidates.clear();
        for (int k = 0; k < len; ++k) {
            const int j = inds[k];
            const double a = vals[k];
            int p;
            if ((a > 0) == upperSide) {
                const double l = localdom.boundAtPosition(j, HgBoundType::kLower, limit, p);
                const double G = globaldom.col_lower_[j];
                if (!(l > G) || p == -1) continue;
                const HgDoubleDouble delta = (HgDoubleDouble(l) - G) * a;
                candidates.push_back({delta, G, std::fabs(delta.value()) * nodeWeight(j, HgBoundType::kLower), p, k});
            } else {
                const double u = localdom.boundAtPosition(j, HgBoundType::kUpper, limit, p);
                const double G = globaldom.col_upper_[j];
                if (!(u < G) || p == -1) continue;
                const HgDoubleDouble delta = (HgDoubleDouble(u) - G) * a;
                candidates.push_back({delta, G, std::fabs(delta.value()) * nodeWeight(j, HgBoundType::kUpper), p, k});
            }
        }
        sortCandidates();
    }

    // Whether a row's side and its terms (coefficient times a finite global
    // or current local bound, which enclose every bound an explanation of the
    // row reads) stay below the magnitude M at which M times the double
    // precision (2^-52) exceeds the feasibility tolerance. Past it the
    // activities and the margins that decide whether a bound change is needed
    // are rounded by more than that tolerance, and an explanation can leave
    // out a change the infeasibility rests on: such a row explains nothing.
    bool rowWithinDoublePrecision(const int* inds, const double* vals, int len, double side) const {
        return globaldom.termsWithinDoublePrecision(inds, vals, len, side, feastol) &&
               localdom.termsWithinDoublePrecision(inds, vals, len, side, feastol);
    }

    bool explainInfeasibleUpperRow(const int* inds, const double* vals, int len, double rhs, double g) {
        if (g == -kInf) return false;
        if (!rowWithinDoublePrecision(inds, vals, len, rhs)) return false;
        collectInfeasibilityCandidates(inds, vals, len, true);
        return selectRowReasons(HgDoubleDouble(g), rhs + std::max(std::fabs(rhs), 10.0) * feastol, vals, true);
    }

    bool explainInfeasibleLowerRow(const int* inds, const double* vals, int len, double lhs, double g) {
        if (g == kInf) return false;
        if (!rowWithinDoublePrecision(inds, vals, len, lhs)) return false;
        collectInfeasibilityCandidates(inds, vals, len, false);
        return selectRowReasons(HgDoubleDouble(g), lhs - std::max(std::fabs(lhs), 10.0) * feastol, vals, false);
    }

    // A bound value of the entry's column and type that makes the entry hold.
    static bool implies(double value, const HgBoundChange& entry) {
        return entry.boundtype == HgBoundType::kLower ? value >= entry.boundval : value <= entry.boundval;
    }
    bool globallyImplied(const HgBoundChange& e) const {
        return e.boundtype == HgBoundType::kLower ? globaldom.col_lower_[e.column] >= e.boundval
                                                  : globaldom.col_upper_[e.column] <= e.boundval;
    }
    // The earliest stack position up to `limit` whose bound implies the entry.
    int earliestImplying(const HgBoundChange& e, int limit) const {
        int p;
        const double b = localdom.boundAtPosition(e.column, e.boundtype, limit, p);
        if (p == -1 || !implies(b, e)) return -1;
        while (localdom.prevboundval_[p].position != -1 && implies(localdom.prevboundval_[p].value, e))
            p = localdom.prevboundval_[p].position;
        return p;
    }

    bool explainInfeasibleByConflict(const HgBoundChange* entries, int len) {
        resolvedChanges.clear();
        const int limit = localdom.infeasible_pos;
        for (int k = 0; k < len; ++k) {
            const HgBoundChange& e = entries[k];
            if (globallyImplied(e)) continue;
            const int p = earliestImplying(e, limit);
            if (p == -1) return false;
            resolvedChanges.push_back({p, e});
        }
        return true;
    }

    bool explainDomainInfeasible() {
        const Reason r = localdom.infeasible_reason;
        const HgMipSolverData& d = *localdom.mipsolver->mipdata_;
        const HgLp& lp = *localdom.mipsolver->model;
        if (r.type >= P) {
            const int k = r.type - P;
            if (k >= static_cast<int>(localdom.conflictprop_.size())) return false;
            const ConflictPoolPropagator& prop = localdom.conflictprop_[k];
            if (prop.isDeleted(r.index) || !prop.conflictpool) return false;
            const std::pair<int, int> range = prop.conflictpool->range(r.index);
            if (range.first == -1) return false;
            return explainInfeasibleByConflict(prop.conflictpool->entries().data() + range.first,
                                               range.second - range.first);
        }
        if (r.type >= 0) {
            const HgCutPool* pool = localdom.cutpoolprop_[r.type].cutpool;
            if (!pool || pool->isDeleted(r.index)) return false;
            return explainInfeasibleUpperRow(pool->rowColumns(r.index), pool->rowValues(r.index),
                                             pool->rowLength(r.index), pool->getRhs(r.index),
                                             globaldom.getCutMinActivity(*pool, r.index));
        }
        switch (r.type) {
            case kHgReasonObjective: {
                if (!localdom.objProp_.domain) return false;
                const int* inds;
                const double* vals;
                int len;
                double rhs;
                localdom.objProp_.objectiveRow(localdom.infeasible_pos, -1, inds, vals, len, rhs);
                int ninf;
                HgDoubleDouble act;
                globaldom.rowMinActivity(0, len, inds, vals, ninf, act);
                if (ninf != 0) return false;
                return explainInfeasibleUpperRow(inds, vals, len, rhs, act.value());
            }
            case kHgReasonConflictingBounds: {
                resolvedChanges.clear();
                const int i = r.index;
                if (i < 0 || i >= localdom.stackSize()) return false;
                const HgBoundChange& c = localdom.domchgstack_[i];
                resolvedChanges.push_back({i, c});
                int p;
                localdom.boundAtPosition(c.column,
                                         c.boundtype == HgBoundType::kLower ? HgBoundType::kUpper : HgBoundType::kLower,
                                         i, p);
                if (p != -1) resolvedChanges.push_back({p, localdom.domchgstack_[p]});
                return true;
            }
            case kHgReasonModelRowLower: {
                const int row = r.index;
                const int s = d.rowStart[row];
                return explainInfeasibleLowerRow(d.rowIndex.data() + s, d.rowValue.data() + s,
                                                 d.rowStart[row + 1] - s, lp.row_lower_[row], globalRowMax(row).value());
            }
            case kHgReasonModelRowUpper: {
                const int row = r.index;
                const int s = d.rowStart[row];
                return explainInfeasibleUpperRow(d.rowIndex.data() + s, d.rowValue.data() + s,
                                                 d.rowStart[row + 1] - s, lp.row_upper_[row], globalRowMin(row).value());
            }
            default: return false;
        }
    }

    // ---- explaining one change ----

    bool explainChangeByConflict(const PositionedChange& q, const HgBoundChange* entries, int len) {
        resolvedChanges.clear();
        const HgBoundChange& c = q.change;
        HgBoundChange neg;
        neg.column = c.column;
        if (c.boundtype == HgBoundType::kUpper) {
            neg.boundtype = HgBoundType::kLower;
            neg.boundval = c.boundval + feastol;
            if (integer(c.column)) neg.boundval = std::ceil(neg.boundval);
        } else {
            neg.boundtype = HgBoundType::kUpper;
            neg.boundval = c.boundval - feastol;
            if (integer(c.column)) neg.boundval = std::floor(neg.boundval);
        }
        bool found = false;
        for (int k = 0; k < len; ++k) {
            const HgBoundChange& e = entries[k];
            if (!found && e.column == neg.column && e.boundtype == neg.boundtype &&
                (neg.boundtype == HgBoundType::kLower ? neg.boundval >= e.boundval : neg.boundval <= e.boundval)) {
                found = true;
                continue;
            }
            if (globallyImplied(e)) continue;
            const int p = earliestImplying(e, q.position - 1);
            if (p == -1) return false;
            resolvedChanges.push_back({p, localdom.domchgstack_[p]});
        }
        return found;
    }

    bool explainChangeByRow(const ChangeSet& S, const PositionedChange& q, const int* inds, const double* vals,
                            int len, double side, const HgDoubleDouble& g, bool upperSide) {
        if (upperSide ? g.value() == -kInf : g.value() == kInf) return false;
        if (!rowWithinDoublePrecision(inds, vals, len, side)) return false;
        const int s = q.position;
        const int kcol = q.change.column;
        HgDoubleDouble gg(g);
        double ak = 0;
        candidates.clear();
        for (int k = 0; k < len; ++k) {
            const int j = inds[k];
            const double a = vals[k];
            if (j == kcol) {
                ak = a;
                continue;
            }
            // upper side: minimum activity (lower bounds for a > 0);
            // lower side: maximum activity (upper bounds for a > 0)
            const bool useLower = upperSide ? a > 0 : a < 0;
            int p;
            if (useLower) {
                const double l = localdom.boundAtPosition(j, HgBoundType::kLower, s, p);
                const double G = globaldom.col_lower_[j];
                if (!(l > G) || p == -1) continue;
                double base = G;
                if (S.contains(p)) {
                    const double w = S.at(p).boundval;
                    if (w != G) gg += (HgDoubleDouble(w) - G) * a;
                    if (w >= l) continue;
                    base = w;
                }
                candidates.push_back({(HgDoubleDouble(l) - base) * a, base,
                                      std::fabs((l - G) * a) * nodeWeight(j, HgBoundType::kLower), p, k});
            } else {
                const double u = localdom.boundAtPosition(j, HgBoundType::kUpper, s, p);
                const double G = globaldom.col_upper_[j];
                if (!(u < G) || p == -1) continue;
                double base = G;
                if (S.contains(p)) {
                    const double w = S.at(p).boundval;
                    if (w != G) gg += (HgDoubleDouble(w) - G) * a;
                    if (w <= u) continue;
                    base = w;
                }
                candidates.push_back({(HgDoubleDouble(u) - base) * a, base,
                                      std::fabs((u - G) * a) * nodeWeight(j, HgBoundType::kUpper), p, k});
            }
        }
        if (ak == 0) return false;
        sortCandidates();
        const double v = q.change.boundval;
        double target;
        if (integer(kcol))
            target = q.change.boundtype == HgBoundType::kLower ? v - (1.0 - 10.0 * feastol) : v + (1.0 - 10.0 * feastol);
        else
            target = q.change.boundtype == HgBoundType::kLower ? v - epsilon : v + epsilon;
        // The side the other entries must reach is held exactly: the margin
        // that says the change is implied (1e-5 of a unit for an integer
        // column, times ak) rounds away in a side near 2.5e14, and a bound
        // explained so by the global bounds alone became a global cut.
        const HgDoubleDouble reach = HgDoubleDouble(side) - HgDoubleDouble(ak) * target;
        if (upperSide) {
            gg -= HgDoubleDouble(ak) * (ak < 0 ? globaldom.col_upper_[kcol] : globaldom.col_lower_[kcol]);
            return selectRowReasons(gg, reach, vals, true);
        }
        gg -= HgDoubleDouble(ak) * (ak < 0 ? globaldom.col_lower_[kcol] : globaldom.col_upper_[kcol]);
        return selectRowReasons(gg, reach, vals, false);
    }

    bool explainChange(const ChangeSet& S, const PositionedChange& q) {
        const Reason r = localdom.domchgreason_[q.position];
        const HgMipSolverData& d = *localdom.mipsolver->mipdata_;
        const HgLp& lp = *localdom.mipsolver->model;
        if (r.type >= P) {
            const int k = r.type - P;
            if (k >= static_cast<int>(localdom.conflictprop_.size())) return false;
            const ConflictPoolPropagator& prop = localdom.conflictprop_[k];
            if (prop.isDeleted(r.index) || !prop.conflictpool) return false;
            const std::pair<int, int> range = prop.conflictpool->range(r.index);
            if (range.first == -1) return false;
            return explainChangeByConflict(q, prop.conflictpool->entries().data() + range.first,
                                           range.second - range.first);
        }
        if (r.type >= 0) {
            const HgCutPool* pool = localdom.cutpoolprop_[r.type].cutpool;
            if (!pool || pool->isDeleted(r.index)) return false;
            return explainChangeByRow(S, q, pool->rowColumns(r.index), pool->rowValues(r.index),
                                      pool->rowLength(r.index), pool->getRhs(r.index),
                                      globaldom.getCutMinActivity(*pool, r.index), true);
        }
        switch (r.type) {
            case kHgReasonObjective: {
                if (!localdom.objProp_.domain) return false;
                const int* inds;
                const double* vals;
                int len;
                double rhs;
                localdom.objProp_.objectiveRow(q.position, q.change.column, inds, vals, len, rhs);
                int ninf;
                HgDoubleDouble act;
                globaldom.rowMinActivity(0, len, inds, vals, ninf, act);
                if (ninf != 0) return false;
                return explainChangeByRow(S, q, inds, vals, len, rhs, act, true);
            }
            case kHgReasonCliqueTable: {
                resolvedChanges.clear();
                const int col = r.index / 2, val = r.index % 2;
                int p;
                localdom.boundAtPosition(col, val ? HgBoundType::kLower : HgBoundType::kUpper, q.position, p);
                if (p == -1) return true;
                resolvedChanges.push_back({p, localdom.domchgstack_[p]});
                return true;
            }
            case kHgReasonModelRowLower: {
                const int row = r.index;
                const int s = d.rowStart[row];
                return explainChangeByRow(S, q, d.rowIndex.data() + s, d.rowValue.data() + s, d.rowStart[row + 1] - s,
                                          lp.row_lower_[row], globalRowMax(row), false);
            }
            case kHgReasonModelRowUpper: {
                const int row = r.index;
                const int s = d.rowStart[row];
                return explainChangeByRow(S, q, d.rowIndex.data() + s, d.rowValue.data() + s, d.rowStart[row + 1] - s,
                                          lp.row_upper_[row], globalRowMin(row), true);
            }
            default: return false;
        }
    }

    // ---- levels ----

    // The queue is a max-heap of positions: the latest change on top.
    void pushQueue(int pos) {
        resolveQueue.push_back(pos);
        std::push_heap(resolveQueue.begin(), resolveQueue.end());
    }
    int popLatest() {
        std::pop_heap(resolveQueue.begin(), resolveQueue.end());
        const int pos = resolveQueue.back();
        resolveQueue.pop_back();
        return pos;
    }
    bool resolvable(int pos) const {
        const int t = localdom.domchgreason_[pos].type;
        return t != kHgReasonBranching && t != kHgReasonUnknown;
    }

    int resolveLevel(ChangeSet& S, int d, int stopSize, int minResolutions, bool scores) {
        resolveQueue.clear();
        const std::vector<int>& bp = localdom.branchPos_;
        const int nb = static_cast<int>(bp.size());
        const int start = d == 0 ? 0 : bp[d - 1] + 1;
        int e = d;
        while (e < nb && branchEntryUnchanged(bp[e])) ++e;
        const int end = e == nb ? INT_MAX : bp[e];
        const int first = S.next(start);
        if (first == INT_MAX || first > end) return -1;
        for (int p = first; p != INT_MAX && p <= end; p = S.next(p + 1))
            if (resolvable(p)) pushQueue(p);
        HgPseudocost& pc = localdom.mipsolver->mipdata_->pseudocost;
        int count = 0;
        while (static_cast<int>(resolveQueue.size()) > stopSize || (!resolveQueue.empty() && count < minResolutions)) {
            const int top = popLatest();
            const PositionedChange q{top, S.at(top)};
            if (!explainChange(S, q)) continue;
            S.erase(top);
            ++count;
            for (const PositionedChange& rc : resolvedChanges) {
                if (S.merge(rc.position, rc.change)) {
                    if (scores) pc.addConflictParticipation(rc.change);
                    if (rc.position >= start && resolvable(rc.position)) pushQueue(rc.position);
                }
            }
        }
        return count;
    }

    void storeConflict(HgConflictPool& pool) {
        const std::vector<PositionedChange>& v = toVector(conflictSet);
        pool.addConflictCut(localdom, v);
        if (g_observer) g_observer(localdom, v, nullptr);
    }
    void storeReconvergence(HgConflictPool& pool, const HgBoundChange& implied) {
        const std::vector<PositionedChange>& v = toVector(reconvergenceSet);
        pool.addReconvergenceCut(localdom, v, implied);
        if (g_observer) g_observer(localdom, v, &implied);
    }

    int learnAtLevel(int d, HgConflictPool& pool) {
        const int r = resolveLevel(conflictSet, d, 1, d == numBranchings() ? 1 : 0, true);
        if (r == -1) return -1;
        int count = 0;
        if (r > 0) {
            storeConflict(pool);
            count = 1;
        }
        if (resolveQueue.size() == 1) {
            const int upos = popLatest();
            const PositionedChange u{upos, conflictSet.at(upos)};
            reconvergenceSet.clear();
            reconvergenceSet.insert(u.position, u.change);
            if (resolveLevel(reconvergenceSet, d, 0, 0, false) > 0 && !reconvergenceSet.contains(u.position)) {
                storeReconvergence(pool, u.change);
                ++count;
            }
        }
        return count;
    }

    bool tooLarge() const {
        const std::size_t nint = localdom.mipsolver->mipdata_->integralColumns.size();
        return 10 * resolvedChanges.size() > 3 * nint + 1000;
    }

    void learnFromResolved(HgConflictPool& pool) {
        HgPseudocost& pc = localdom.mipsolver->mipdata_->pseudocost;
        pc.growConflictWeight();
        for (const PositionedChange& rc : resolvedChanges) pc.addConflictParticipation(rc.change);
        if (tooLarge()) return;
        // An explanation by a conflict may name one position twice: entries
        // x >= 20 and x >= 21 of the conflict both go back to the change that
        // raised x to 21. Keeping the first value would turn the conflict
        // into one that no longer holds (x >= 20 with the other entries may
        // be feasible); the tighter value keeps it valid.
        for (const PositionedChange& rc : resolvedChanges) conflictSet.merge(rc.position, rc.change);
        int L = numBranchings();
        int N = 0;
        int d = L;
        for (; d >= 0; --d) {
            if (d > 0 && branchEntryUnchanged(localdom.branchPos_[d - 1])) {
                --L;
                continue;
            }
            const int k = learnAtLevel(d, pool);
            if (k == -1) {
                --L;
                continue;
            }
            N += k;
            if (N == 0) break;
            if (L - d >= 4 && k == 0) break;
        }
        if (d == L) storeConflict(pool);
    }

    void analyzeInfeasibleDomain(HgConflictPool& pool) {
        resolvedChanges.reserve(localdom.domchgstack_.size());
        if (!explainDomainInfeasible()) return;
        learnFromResolved(pool);
    }

    void analyzeProofRow(const int* inds, const double* vals, int len, double rhs, HgConflictPool& pool) {
        int ninf;
        HgDoubleDouble act;
        globaldom.rowMinActivity(0, len, inds, vals, ninf, act);
        if (ninf != 0) return;
        if (!explainInfeasibleUpperRow(inds, vals, len, rhs, act.value())) return;
        learnFromResolved(pool);
    }
};

void HgDomain::analyzeConflict(HgConflictPool& pool) {
    if (!mipsolver->mipdata_ || isGlobal()) return;
    HgDomain& global = mipsolver->mipdata_->domain;
    if (global.infeasible_ || !infeasible_) return;
    global.propagate();
    if (global.infeasible_) return;
    ConflictBuilder builder(*this, global);
    builder.analyzeInfeasibleDomain(pool);
}

void HgDomain::analyzeProofConflict(const int* inds, const double* vals, int len, double rhs, HgConflictPool& pool) {
    if (!mipsolver->mipdata_ || isGlobal()) return;
    HgDomain& global = mipsolver->mipdata_->domain;
    if (global.infeasible_) return;
    global.propagate();
    if (global.infeasible_) return;
    ConflictBuilder builder(*this, global);
    builder.analyzeProofRow(inds, vals, len, rhs, pool);
}

void HgDomain::analyzeProofConflictGivenActivity(const HgBoundChange& implied, const int* inds, const double* vals,
                                                 int len, double rhs, HgConflictPool& pool,
                                                 ProofActivity* sameRow) {
    if (!mipsolver->mipdata_ || isGlobal()) return;
    HgDomain& global = mipsolver->mipdata_->domain;
    if (global.infeasible_) return;
    global.propagate();
    if (global.infeasible_) return;
    int ninf;
    HgDoubleDouble act;
    if (sameRow && sameRow->globalStackSize == global.stackSize()) {
        ninf = sameRow->numInfinite;
        act = sameRow->activity;
    } else {
        global.rowMinActivity(0, len, inds, vals, ninf, act);
        if (sameRow) *sameRow = ProofActivity{global.stackSize(), ninf, act};
    }
    if (ninf != 0) return;
    ConflictBuilder b(*this, global);
    const PositionedChange q{stackSize(), implied};
    if (!b.explainChangeByRow(b.reconvergenceSet, q, inds, vals, len, rhs, act.value(), true)) return;
    if (b.tooLarge()) return;
    for (const PositionedChange& rc : b.resolvedChanges) b.reconvergenceSet.merge(rc.position, rc.change);
    int d = static_cast<int>(branchPos_.size());
    while (d > 0 && b.branchEntryUnchanged(branchPos_[d - 1])) --d;
    b.resolveLevel(b.reconvergenceSet, d, 0, 0, false);
    b.storeReconvergence(pool, implied);
}

void HgDomain::tightenRowCoefficients(int* inds, double* vals, int len, double& rhs) const {
    const double feastol = mipsolver->options->mip_feasibility_tolerance;
    const HgLp& lp = *mipsolver->model;
    HgDoubleDouble maxact(0.0);
    for (int k = 0; k < len; ++k) {
        const double b = vals[k] > 0 ? col_upper_[inds[k]] : col_lower_[inds[k]];
        if (std::isinf(b)) return;
        maxact += HgDoubleDouble(vals[k]) * b;
    }
    const HgDoubleDouble slackdd = maxact - rhs;
    const double s = slackdd.value();
    if (!(s > feastol) || len == 0) return;
    HgDoubleDouble newrhs(rhs);
    bool changed = false;
    for (int k = 0; k < len; ++k) {
        const int j = inds[k];
        if (lp.integrality_.empty() || lp.integrality_[j] == HgVarType::kContinuous) continue;
        const double a = vals[k];
        if (a > s) {
            newrhs -= (HgDoubleDouble(a) - s) * col_upper_[j];
            vals[k] = s;
            changed = true;
        } else if (a < -s) {
            newrhs += (HgDoubleDouble(-a) - s) * col_lower_[j];
            vals[k] = -s;
            changed = true;
        }
    }
    if (changed) rhs = newrhs.value();
}
