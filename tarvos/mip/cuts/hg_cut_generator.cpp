/*
 * Turns one valid row into a cutting plane by trying a lifted cover and a complemented
 * mixed-integer rounding and keeping the better. An entry point loads the row into the shared
 * working state, prepareBaseRow scales and shortens it, and buildCut makes the cut. Until then the
 * row is over variables that start at 0, some of them complemented, and the entry point must undo
 * this before it returns to columns. Cuts for the pool also pass normaliseCut. The coefficient and
 * column pointers lead into the caller's vectors, which are workspace and may be left changed when
 * a call returns false.
 */
#include "tarvos/mip/cuts/hg_cut_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_pdqsort.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {

// The 31-bit draw of the generator: advance, then the first pair hash >> 33.
std::uint32_t drawInt31(HgRandomGenerator& random) {
    std::uint64_t s = random.state;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    random.state = s;
    return static_cast<std::uint32_t>(hg_detail::pairHash(s, 0) >> 33);
}

std::uint64_t tieBreakHash(std::uint64_t x) { return (hg_detail::pairHash(x, 0) >> 32) ^ hg_detail::pairHash(x, 1); }

// The product of the two low parts is left out, as it lies near the last bits a double-double
// holds. Both cross terms are there: the first product takes the whole of a.
HgDoubleDouble mulDD(const HgDoubleDouble& a, const HgDoubleDouble& b) {
    HgDoubleDouble r = a * b.hi;
    r += a.hi * b.lo;
    return r;
}

// Exact product of two doubles as a double-double.
HgDoubleDouble productDD(double a, double b) { return HgDoubleDouble(a) * b; }

// The largest a*u of a position whose bound range the cut may use (2^20): its rounding error
// stays below 2^-33.
constexpr double kMaxExactLoad = 1048576.0;

double roundHalfAway(double x) { return std::trunc(x + std::copysign(0.5, x)); }

// v[i] = ldexp(v[i], -e) for every entry. A product with a normal power of
// two is rounded once, as ldexp rounds, so it gives the same values without
// a library call per entry.
void scaleByPowerOfTwo(double* v, int n, int e) {
    const double f = std::ldexp(1.0, -e);
    if (f >= std::numeric_limits<double>::min() && f <= std::numeric_limits<double>::max()) {
        for (int i = 0; i < n; ++i) v[i] *= f;
    } else {
        for (int i = 0; i < n; ++i) v[i] = std::ldexp(v[i], -e);
    }
}

HgDoubleDouble operator+(HgDoubleDouble a, const HgDoubleDouble& b) {
    a += b;
    return a;
}

}  // namespace

// Keeps pointers to the LP and the pool, so both must outlive the generator. The seed mixes the
// run's seed with the LP iterations and the pool size: a repeated run breaks ties in the same way,
// while later rounds can break them differently.
HgCutGenerator::HgCutGenerator(const HgLpRelaxation& lprelaxation, HgCutPool& cutpool)
    : lp(&lprelaxation), pool(&cutpool) {
    mipsolver_ = &hg_cut_access::mipsolverOf(lprelaxation);
    const HgMipSolverData& d = *mipsolver_->mipdata_;
    feasTol = d.feastol;
    epsilon = d.epsilon;
    const std::uint32_t seed = static_cast<std::uint32_t>(mipsolver_->options->random_seed) +
                               static_cast<std::uint32_t>(lprelaxation.numLpIterations()) +
                               static_cast<std::uint32_t>(hg_cut_access::poolNumCuts(cutpool));
    random.reseed(seed);
}

// Sets no LP, pool or MIP solver. cutFromBoundedRow gets by without them, while the other entry
// points read the solver or the LP and need the first constructor.
HgCutGenerator::HgCutGenerator(double feastol, double eps, std::uint32_t seed) : feasTol(feastol), epsilon(eps) {
    random.reseed(seed);
}

// Replaces x by u - x'. In 3 x <= 5 with u = 2 and x = 1.5 this gives -3 x' <= -1 with x' = 0.5. A
// second call restores the position, which is how trial flips are undone and finished cuts return
// to their first variables. The range must be finite.
inline void HgCutGenerator::flipComplementation(int i) {
    complemented[i] = 1 - complemented[i];
    pointValue[i] = boundRange[i] - pointValue[i];
    rhs -= coefs[i] * boundRange[i];
    coefs[i] = -coefs[i];
}

bool HgCutGenerator::isIntegralIndex(int index) const {
    const int n = lp->numCols();
    // Indices from the number of LP columns on stand for row slacks: with 100 columns, index 103
    // is the slack of LP row 3.
    if (index < n) return mipsolver_->model->integrality_[index] != HgVarType::kContinuous;
    return hg_cut_access::lpRowIntegral(*lp, index - n);
}

// Fills each gap with the last entry, which has already been tested because the loop runs
// backwards. Ranges, points and complementation flags do not move along, so call this after the
// complementation has been undone. The caller's vectors still have to be cut to the new length.
void HgCutGenerator::removeZeros() {
    for (int i = length - 1; i >= 0; --i) {
        if (coefs[i] != 0) continue;
        --length;
        coefs[i] = coefs[length];
        cols[i] = cols[length];
    }
}

// ---------------------------------------------------------------------------
// Preparation

bool HgCutGenerator::prepareBaseRow(bool& hasUnboundedInts, bool& hasGeneralInts, bool& hasContinuous) {
    // Returns false when the row is too long to shorten, or when its integer terms at their upper
    // bounds do not exceed the right-hand side by more than feasTol, so that the bounds already
    // imply what is left of it. Positions may move and length may shrink. positionIntegral_ is not
    // moved along, so later steps have to use integerFlag.
    hasUnboundedInts = hasGeneralInts = hasContinuous = false;
    double maxAbs = 0;
    for (int i = 0; i < length; ++i) maxAbs = std::max(maxAbs, std::fabs(coefs[i]));
    // frexp writes the largest coefficient as m * 2^e with m in [0.5, 1): 12 has e = 4 and becomes
    // 0.75. The absolute tolerances below thus act relative to the row. initialScale is kept
    // because searchCmirScale tries it as a divisor.
    int expshift = 0;
    if (maxAbs > 0) std::frexp(maxAbs, &expshift);
    initialScale = std::ldexp(1.0, -expshift);
    rhs = HgDoubleDouble(rhs.hi * initialScale, rhs.lo * initialScale);
    scaleByPowerOfTwo(coefs, length, expshift);

    integerFlag.resize(length);
    double maxAct = -feasTol;
    int numZeros = 0;
    const double tenTol = 10 * feasTol;
    for (int i = 0; i < length; ++i) {
        // Complementing a position, and a cover over it, move the right-hand side by a*u: once that
        // product is past kMaxExactLoad its rounding is no longer small beside the tolerances (a
        // range of 4e15 put 0.03 into the side of a cut over integers), so such a column counts
        // as unbounded and is neither complemented nor covered.
        if (boundRange[i] != kHgInf && std::fabs(coefs[i]) * boundRange[i] > kMaxExactLoad) boundRange[i] = kHgInf;
        integerFlag[i] = positionIntegral_[i] && std::fabs(coefs[i]) > tenTol;
        if (integerFlag[i]) {
            if (boundRange[i] == kHgInf) {
                hasUnboundedInts = true;
                hasGeneralInts = true;
            } else if (boundRange[i] != 1.0) {
                hasGeneralInts = true;
            }
            if (coefs[i] > 0) maxAct += coefs[i] * boundRange[i];
            continue;
        }
        // a continuous position, or an integral one whose coefficient is negligible (an exact 0
        // included: it is complemented like the others and then counted as dropped)
        if (2 * pointValue[i] > boundRange[i]) {
            if (complemented.empty()) complemented.assign(length, 0);
            flipComplementation(i);
        }
        // A term with a positive coefficient is at least 0, so leaving it out keeps the row valid.
        // A negative one is at least a*u: with a = -1e-7, u = 2 and feasTol = 1e-6 the right-hand
        // side grows by 2e-7 and the term goes. Larger negative terms have to stay.
        if (coefs[i] > 0) {
            coefs[i] = 0;
            ++numZeros;
        } else if (std::fabs(coefs[i]) * boundRange[i] <= tenTol) {
            if (coefs[i] < 0) rhs -= coefs[i] * boundRange[i];
            coefs[i] = 0;
            ++numZeros;
        } else {
            hasContinuous = true;
        }
    }

    const int numLpCols = lp ? lp->numCols() : length;
    // With 1000 LP columns the limit is 250 nonzeros. The excess is taken from terms whose removal
    // costs next to no violation at the point: positive ones at 0 and negative ones at their upper
    // bound. The smallest coefficients go first, and with too few such terms the row is given up.
    const int maxLength = static_cast<int>(0.15 * numLpCols + 100);
    if (length - numZeros > maxLength) {
        const int toRemove = length - maxLength - numZeros;
        heap_.clear();
        // positions already zeroed are candidates as well, by their distance to the upper bound
        for (int i = 0; i < length; ++i) {
            const double dist = coefs[i] > 0 ? pointValue[i] : boundRange[i] - pointValue[i];
            if (dist <= feasTol) heap_.emplace_back(std::fabs(coefs[i]), i);
        }
        if (static_cast<int>(heap_.size()) < toRemove) return false;
        std::partial_sort(heap_.begin(), heap_.begin() + toRemove, heap_.end(),
                          [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
        for (int k = 0; k < toRemove; ++k) {
            const int i = heap_[k].second;
            // A negative term is replaced by its value at the upper bound. A positive one was
            // counted in maxAct, so its share must leave there, or the final test would rely on a
            // term that is gone.
            if (coefs[i] < 0) rhs -= coefs[i] * boundRange[i];
            else maxAct -= coefs[i] * boundRange[i];
            coefs[i] = 0;
        }
        numZeros = length - maxLength;
    }

    if (numZeros > 0) {
        int removed = 0;
        for (int i = length - 1; i >= 0 && removed < numZeros; --i) {
            if (coefs[i] != 0) continue;
            --length;
            ++removed;
            cols[i] = cols[length];
            coefs[i] = coefs[length];
            boundRange[i] = boundRange[length];
            pointValue[i] = pointValue[length];
            integerFlag[i] = integerFlag[length];
            if (!complemented.empty()) complemented[i] = complemented[length];
        }
    }
    return maxAct > rhs.value();
}

// ---------------------------------------------------------------------------
// Cover selection and lifting

bool HgCutGenerator::selectCover(bool lpSol) {
    // Picks integer positions whose load, the sum of a*u, exceeds the right-hand side, and leaves
    // the excess in coverExcess. Callers must have made integer coefficients positive and ranges
    // finite. With b = 5, coefficients 3, 4, 2, ranges 1 and points 1, 0.6, 0.5, the first
    // position is taken at once, the second follows with a*x = 2.4, and the load 7 gives an excess
    // of 2.
    const double b = rhs.value();
    if (b <= 10 * feasTol) return false;
    cover.clear();
    cover.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (!integerFlag[i]) continue;
        if (lpSol && pointValue[i] <= feasTol) continue;
        cover.push_back(i);
    }
    const std::uint64_t r = drawInt31(random);
    auto h = [&](int i) { return tieBreakHash(static_cast<std::uint32_t>(cols[i]) + (r << 32)); };
    coverLoad = HgDoubleDouble(0.0);
    int k = 0;
    if (lpSol) {
        // Positions at their upper bound enter the cover together, even when fewer would do, since
        // they add nothing to the slack of the cover inequality. The others follow with binary
        // ranges first, then by larger a*x, then by larger coefficient.
        auto mid = std::partition(cover.begin(), cover.end(),
                                  [&](int i) { return pointValue[i] >= boundRange[i] - feasTol; });
        k = static_cast<int>(mid - cover.begin());
        for (int t = 0; t < k; ++t) coverLoad += coefs[cover[t]] * boundRange[cover[t]];
        const double ft = feasTol;
        pdqsort(cover.begin() + k, cover.end(), [&](int p, int q) {
            if (boundRange[p] < 1.5 && boundRange[q] > 1.5) return true;
            if (boundRange[p] > 1.5 && boundRange[q] < 1.5) return false;
            const double wp = coefs[p] * pointValue[p], wq = coefs[q] * pointValue[q];
            if (wp > wq + ft) return true;
            if (wp < wq - ft) return false;
            if (std::fabs(coefs[p] - coefs[q]) > ft) return coefs[p] > coefs[q];
            return h(p) > h(q);
        });
    } else {
        const double ft = feasTol;
        // Counts the open nodes that moved the column towards the cover. For a complemented
        // position that means a lowered upper bound, hence the negated flag.
        auto nodes = [&](int i) {
            if (!mipsolver_) return 0;
            const bool complementedPos = !complemented.empty() && complemented[i];
            return hg_cut_access::openNodesWithChange(*mipsolver_, cols[i], !complementedPos);
        };
        pdqsort(cover.begin(), cover.end(), [&](int p, int q) {
            if (pointValue[p] > ft && pointValue[q] <= ft) return true;
            if (pointValue[p] <= ft && pointValue[q] > ft) return false;
            const int np = nodes(p), nq = nodes(q);
            if (np != nq) return np > nq;
            return h(p) > h(q);
        });
    }
    // The excess has to be clear of rounding: with feasTol = 1e-6 it must pass 1e-3 at b = 1000
    // and 1e-5 at b = 1. Running out of candidates before that means there is no cover.
    const double minExcess = std::max(std::fabs(b) * feasTol, 10 * feasTol);
    int c = k;
    const int numCand = static_cast<int>(cover.size());
    for (int t = k; t < numCand; ++t) {
        if ((coverLoad - rhs).value() > minExcess) break;
        coverLoad += coefs[cover[t]] * boundRange[cover[t]];
        ++c;
    }
    if (c == 0) return false;
    coverExcess = coverLoad - rhs;
    if (coverExcess.value() <= minExcess) return false;
    cover.resize(c);
    return true;
}

void HgCutGenerator::liftKnapsackCover() {
    // Lifts a cover of a row over binaries alone. At most p - 1 of the p cover variables can be 1,
    // and weights outside the cover get their coefficient from a step function. For weights 6, 4,
    // 3 and b = 10 the cut is x1 + x2 + x3 <= 2, and a further weight of 8 gets coefficient 2.
    const int p = static_cast<int>(cover.size());
    pdqsort(cover.begin(), cover.end(), [&](int a, int b) { return coefs[a] > coefs[b]; });
    HgDoubleDouble lambda = coverExcess;
    double abar = 0;
    bool found = false;
    // Finds the level abar at which the weights, each capped at abar, sum to the right-hand side.
    // With 6, 4, 3 and excess 3, lowering 6 to 4 uses 2 and the remaining 1 is shared by two
    // weights, so abar = 3.5 and the prefix sums become 3.5, 7, 10. If the smallest weight has to
    // be lowered too, abar is the equal share b / p.
    for (int t = 1; t < p; ++t) {
        HgDoubleDouble delta = (HgDoubleDouble(coefs[cover[t - 1]]) - coefs[cover[t]]) * static_cast<double>(t);
        if (lambda.value() <= delta.value()) {
            HgDoubleDouble q = lambda;
            q /= static_cast<double>(t);
            abar = (HgDoubleDouble(coefs[cover[t - 1]]) - q).value();
            found = true;
            break;
        }
        lambda -= delta;
    }
    if (!found) {
        HgDoubleDouble q = rhs;
        q /= static_cast<double>(p);
        abar = q.value();
    }
    prefixS_.resize(p);
    HgDoubleDouble sum(0.0);
    int numLarge = 0;
    isCover_.assign(length, 0);
    for (int t = 0; t < p; ++t) {
        const double a = coefs[cover[t]];
        sum += std::min(a, abar);
        prefixS_[t] = sum.value();
        if (a > abar + feasTol) {
            ++numLarge;
            isCover_[cover[t]] = 2;  // large
        } else {
            isCover_[cover[t]] = 1;  // small
        }
    }
    rhs = HgDoubleDouble(static_cast<double>(p - 1));
    bool halfUsed = false;
    for (int i = 0; i < length; ++i) {
        const double a = coefs[i];
        if (a == 0) continue;
        if (isCover_[i] == 1) {
            coefs[i] = 1;
            continue;
        }
        // n is the multiple of abar nearest to the weight. A weight that hits such a multiple,
        // with n below the number of large cover weights, takes an extra half: 3.5 has n = 1 and h
        // = 0 and gets 0.5. The search starts at n - 1 because smaller prefix sums cannot reach
        // the weight.
        const double ratio = a / abar;
        const double n = std::floor(ratio + 0.5);
        const bool half = n != 0 && epsilon >= std::fabs(ratio - n) * std::max(abar, 1.0) && n <= numLarge - 1;
        const int t0 = static_cast<int>(std::max(n - 1, 0.0));
        int h;
        if (t0 >= p) {
            h = t0;
        } else {
            h = p;
            for (int t = t0; t < p; ++t)
                if (a <= prefixS_[t] + feasTol) {
                    h = t;
                    break;
                }
        }
        coefs[i] = half ? h + 0.5 : h;
        halfUsed = halfUsed || half;
    }
    // Doubling removes the halves and keeps the coefficients integral: with a fourth weight of 3.5
    // the example becomes 2 x1 + 2 x2 + 2 x3 + x4 <= 4.
    if (halfUsed) {
        rhs = rhs * 2.0;
        for (int i = 0; i < length; ++i) coefs[i] *= 2;
    }
    integerSupport = 1;
    integerCoefficients = 1;
}

bool HgCutGenerator::liftMixedBinaryCover() {
    // Handles binaries together with continuous terms of negative coefficient. Cover coefficients
    // are capped at the excess lambda: 5 x1 + 4 x2 - s <= 7 has lambda = 2 and gives 2 x1 + 2 x2 -
    // s <= 2. Some cover coefficient has to exceed lambda, and this is tested before the row
    // changes, so a false return leaves coefficients and right-hand side as they were.
    integerSupport = 0;
    integerCoefficients = 0;
    isCover_.assign(length, 0);
    for (int i : cover) isCover_[i] = 1;
    pdqsort(cover.begin(), cover.end(), [&](int a, int b) { return coefs[a] > coefs[b]; });
    const double lambda = coverExcess.value();
    const int c = static_cast<int>(cover.size());
    int p = 0;
    while (p < c && coefs[cover[p]] - lambda > epsilon) ++p;
    if (p == 0) return false;
    prefixS_.resize(p);
    HgDoubleDouble sum(0.0);
    for (int t = 0; t < p; ++t) {
        sum += coefs[cover[t]];
        prefixS_[t] = sum.value();
    }
    // Gives the coefficient of an integer position outside the cover. With prefix sums 5 and 9 and
    // lambda = 2 it is 0 up to 3, rises to 2 at 5, stays there up to 7 and reaches 4 at 9; beyond
    // the last sum it grows with slope 1.
    auto phi = [&](double z) {
        for (int t = 0; t < p; ++t) {
            if (z <= prefixS_[t] - lambda) return (coverExcess * static_cast<double>(t)).value();
            if (z <= prefixS_[t]) return ((coverExcess * static_cast<double>(t + 1)) + (HgDoubleDouble(z) - prefixS_[t])).value();
        }
        return ((coverExcess * static_cast<double>(p)) + (HgDoubleDouble(z) - prefixS_[p - 1])).value();
    };
    rhs = -coverExcess;
    integerSupport = 1;
    for (int i = 0; i < length; ++i) {
        if (!integerFlag[i]) {
            if (coefs[i] < 0) integerSupport = 0;
            else coefs[i] = 0;
        } else if (isCover_[i]) {
            coefs[i] = std::min(coefs[i], lambda);
            rhs += coefs[i];
        } else {
            coefs[i] = phi(coefs[i]);
        }
    }
    return true;
}

bool HgCutGenerator::liftMixedIntegerCover() {
    // Lifts a cover with ranges above 1, built around one chosen position ell. Example: 4 x1 + 3
    // x2 <= 15 with ranges 3 and 2 has load 18 and lambda = 3. For ell = x1, mu = 12 - 3 = 9 and 9
    // / 4 = 2.25, so kmin = 3 and the remainder is 1. Both coefficients become 3 and the
    // right-hand side 12, that is x1 + x2 <= 4. If no position qualifies, false is returned before
    // the row changes.
    integerSupport = 0;
    integerCoefficients = 0;
    isCover_.assign(length, 0);
    for (int i : cover) isCover_[i] = 1;
    pdqsort(cover.begin(), cover.end(), [&](int a, int b) { return coefs[a] > coefs[b]; });
    const int c = static_cast<int>(cover.size());
    liftA_.resize(c);
    liftU_.resize(c + 1);
    liftW_.resize(c + 1);
    liftU_[0] = HgDoubleDouble(0.0);
    liftW_[0] = HgDoubleDouble(0.0);
    for (int t = 0; t < c; ++t) {
        const int j = cover[t];
        liftA_[t] = HgDoubleDouble(coefs[j]);
        liftU_[t + 1] = liftU_[t] + boundRange[j];
        liftW_[t + 1] = liftW_[t] + productDD(coefs[j], boundRange[j]);
    }
    const HgDoubleDouble lambda = coverExcess;

    HgDoubleDouble best(0.0);
    bool allAtUpper = true;
    int ell = -1, ellPos = -1;
    for (int t = 0; t < c; ++t) {
        const int j = cover[t];
        const bool atUpper = pointValue[j] >= boundRange[j] - feasTol;
        // A position below its upper bound beats those at it, whatever the score; once one is
        // found, the latter are skipped. Otherwise the larger score wins. A quotient mu / a that
        // is integral within feasTol is passed over, since the remainder the cut is built on would
        // be lost in the tolerance.
        if (atUpper && !allAtUpper) continue;
        const double a = coefs[j];
        const HgDoubleDouble mu = productDD(a, boundRange[j]) - lambda;
        if (mu.value() <= 10 * feasTol || std::fabs(a) < 1000 * feasTol) continue;
        HgDoubleDouble wq = mu;
        wq /= a;
        const double w = wq.value();
        const double f = std::fabs(w - std::trunc(w));
        if (feasTol >= std::min(f, 1 - f)) continue;
        const double kmin = std::ceil(w);
        const double threshold = (boundRange[j] - kmin + 1) * a;
        // leading cover positions with coefficient >= threshold
        int lo = 0, hi = c;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (coefs[cover[mid]] >= threshold) lo = mid + 1;
            else hi = mid;
        }
        const int pos = lo;
        HgDoubleDouble score = liftW_[pos];
        if (t < pos) score -= productDD(a, boundRange[j]);
        score += productDD(a, kmin);
        if (score.value() > best.value() || (!atUpper && allAtUpper)) {
            ell = t;
            ellPos = pos;
            best = score;
            allAtUpper = atUpper;
        }
    }
    if (ell == -1) return false;

    const int jl = cover[ell];
    const double al = coefs[jl];
    const double ul = boundRange[jl];
    const HgDoubleDouble mu = productDD(al, ul) - lambda;
    // The cover and its running sums are cut to the prefix found above and freed of ell, whose
    // range and load leave the later sums. isCover_ still marks the whole cover chosen at first,
    // so the last loop treats the positions cut off here as cover positions too.
    cover.resize(ellPos);
    liftA_.resize(ellPos);
    liftU_.resize(ellPos + 1);
    liftW_.resize(ellPos + 1);
    if (ell < ellPos) {
        liftA_.erase(liftA_.begin() + ell);
        cover.erase(cover.begin() + ell);
        liftU_.erase(liftU_.begin() + ell + 1);
        liftW_.erase(liftW_.begin() + ell + 1);
        const HgDoubleDouble alul = productDD(al, ul);
        for (int t = ell + 1; t < ellPos; ++t) {
            liftU_[t] -= ul;
            liftW_[t] -= alul;
        }
    }
    const int K = static_cast<int>(liftA_.size());
    HgDoubleDouble wq = mu;
    wq /= al;
    const double w = wq.value();
    const double kmin = std::ceil(w);
    HgDoubleDouble rdd = mu - productDD(std::floor(w), al);
    if (rdd.value() < 0) rdd = HgDoubleDouble(0.0);
    const double I = ul - kmin;
    const double J = I + 1;
    const HgDoubleDouble C = productDD(J, al);
    const HgDoubleDouble alr = HgDoubleDouble(al) - rdd;  // a_l - r

    // Value for cover positions, called with the negated coefficient. From t*a_l to t*a_l + r it
    // stays at t*(a_l - r), then rises with slope 1 to the next multiple; below -J*a_l it is
    // constant. In the example, with a_l = 4 and r = 1, both -4 and -3 give -3, so x1 and x2 get
    // coefficient 3.
    auto phi1 = [&](double z) -> double {
        // z <= 0
        const double t0 = std::min(std::trunc(z / al), -1.0);
        for (double t = t0; t >= -J; t -= 1) {
            const HgDoubleDouble tal = productDD(t, al);
            if (z >= (tal + rdd).value()) return (HgDoubleDouble(z) - rdd * (t + 1)).value();
            if (z >= tal.value()) return (alr * t).value();
        }
        return (alr * (-J)).value();
    };
    // Value for integer positions outside the cover. It walks the unit steps j of the remaining
    // cover positions, each followed by flat and slope-1 pieces, and continues that pattern past
    // the last of them. In the example none remains besides ell: a coefficient of 5 gives 3 and
    // one of 6 gives 4.
    auto phi2 = [&](double z) -> double {
        for (int t = 0; t < K; ++t) {
            const double nt = std::trunc(boundRange[cover[t]]);
            if (nt < 0) continue;
            // Steps j whose z_tj lies more than (I + 2) a_l below z neither
            // return the base value nor enter the search over k: start
            // past them (with a margin of three steps against rounding).
            double jStart = std::floor((z - (I + 2) * al - (liftW_[t] - C).value()) / liftA_[t].value()) - 3;
            if (!(jStart > 0)) jStart = 0;
            for (double j = jStart; j <= nt; j += 1) {
                const HgDoubleDouble ztj = liftW_[t] + liftA_[t] * (j + 1) - C;
                const HgDoubleDouble base = alr * ((liftU_[t] + j) * J).value();
                if (z <= ztj.value()) return base.value();
                HgDoubleDouble kq = HgDoubleDouble(z) - ztj;
                kq /= al;
                double k = std::trunc(kq.value());
                while (k - 1 <= I) {
                    if (z <= (ztj + productDD(k - 1, al) + rdd).value())
                        return (alr * (((liftU_[t] + j) * J) + (k - 1)).value()).value();
                    if (z <= (ztj + productDD(k, al)).value())
                        return (base + (HgDoubleDouble(z) - ztj) - rdd * k).value();
                    k += 1;
                }
            }
        }
        const HgDoubleDouble y = HgDoubleDouble(z) - liftW_[K];
        HgDoubleDouble kq = y;
        kq /= al;
        double k = std::trunc(kq.value());
        const double UKJ = (liftU_[K] * J).value();
        if (z <= (liftW_[K] + productDD(k - 1, al) + rdd).value()) return (alr * (UKJ + k - 1)).value();
        // Ends because each pass raises the compared bounds by a_l, which is positive.
        for (;;) {
            if (z <= (liftW_[K] + productDD(k, al)).value()) return (alr * UKJ + y - rdd * k).value();
            if (z <= (liftW_[K] + productDD(k, al) + rdd).value()) return (alr * (UKJ + k)).value();
            k += 1;
        }
    };

    // Each cover position adds u*g to this start value: in the example -3 + 3*3 + 2*3 = 12.
    rhs = rdd * I - lambda;
    integerSupport = 1;
    for (int i = 0; i < length; ++i) {
        const double a = coefs[i];
        if (a == 0) continue;
        if (integerFlag[i] && isCover_[i]) {
            const double g = -phi1(-a);
            coefs[i] = g;
            rhs += productDD(boundRange[i], g);
        } else if (integerFlag[i]) {
            coefs[i] = phi2(a);
        } else if (a < 0) {
            integerSupport = 0;
        } else {
            coefs[i] = 0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Complemented mixed-integer rounding

namespace {
// max(fraction - f0, 0) as std::max gives it (the difference itself when it
// is not below 0, so also a NaN or -0), without a branch.
inline double roundingExcess(double fraction, double f0) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_setzero_pd(), _mm_set_sd(fraction - f0)));
#else
    return std::max(fraction - f0, 0.0);
#endif
}

// x when keep holds, else +0, without a branch.
inline double keepIf(bool keep, double x) {
#if defined(__SSE2__)
    const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(-static_cast<long long>(keep)));
    return _mm_cvtsd_f64(_mm_and_pd(mask, _mm_set_sd(x)));
#else
    return keep ? x : 0.0;
#endif
}
}  // namespace

// The efficacy of the MIR cut at a scale: terms(add) calls add once per
// active integer term, in visiting order, with its rounded-down scaled
// coefficient, that coefficient's fraction, its point value and whether
// the point sits at its lower or upper bound within feasTol.
template <typename Terms>
double HgCutGenerator::cmirEfficacy(double scale, double contActivity, double contSqrNorm, Terms terms) const {
    const double b = rhs.value();
    const double y = b * scale;
    const double down = std::floor(y);
    const double f0 = y - down;
    // At the integral scale of a row of integer terms alone the cut only rounds
    // the right-hand side down: valid and well conditioned for any f0 far above
    // the tolerance (an equality 5 x + 4 y = 0.002 over integers has none).
    const bool integralRow = scale == integralRowScale_;
    // At f0 = 0.995 the factor 1 / (1 - f0) on continuous terms has already grown to 200.
    const double minF0 = integralRow ? kIntegralRowMinF0 : 0.005;
    const double maxF0 = integralRow ? integralRowMaxF0_ : 0.995;
    if (f0 < minF0 || f0 > maxF0) return -kHgInf;
    double violation = scale * contActivity / (1 - f0) - down;
    double sqrNorm = scale * scale * contSqrNorm;
    // Whether a fraction passes f0 and whether a term counts in the norm
    // change from term to term without a pattern: both are selected
    // without branches. sqrNorm is +0 or more from the start, so adding 0
    // for a term left out of the norm leaves it exactly as it was.
    terms([&](double dj, double fraction, double point, bool atLower, bool atUpper) {
        const double cj = dj + roundingExcess(fraction, f0);
        violation += cj * point;
        // A term stays out of the norm while the point holds it at the bound where it is smallest.
        // For 3 x + 3 y <= 4 at scale 1/3 with x = 1 and y = 1/3, the violation is 4/3 - 1 = 1/3
        // and the norm sqrt(2), so the efficacy is about 0.24.
        const bool counted = !(((cj > 0) & atLower) | ((cj < 0) & atUpper));
        sqrNorm += keepIf(counted, cj * cj);
    });
    if (sqrNorm <= 0) return violation > 0 ? kHgInf : -kHgInf;
    return violation / std::sqrt(sqrNorm);
}

double HgCutGenerator::efficacyOfCmir(double delta, double contActivity, double contSqrNorm) const {
    // The terms rounded at this scale, read from the packed copy of the
    // active terms.
    const double scale = 1.0 / delta;
    return cmirEfficacy(scale, contActivity, contSqrNorm, [&](auto&& add) {
        for (const ActiveTerm& term : activeTerms_) {
            const double t = scale * term.coef;
            // The 1e-14 lifts products that rounding left just under an integer, such as
            // 2.9999999999999996 to 3. The fraction may then be slightly negative, which
            // roundingExcess turns into 0.
            const double dj = std::floor(t + 1e-14);
            add(dj, t - dj, term.point, (term.atBound & 1) != 0, (term.atBound & 2) != 0);
        }
    });
}

void HgCutGenerator::scaleIntegerTerm(double scale, int k) {
    // Must run again after a flip of position k, because the flip negates the coefficient that was
    // rounded.
    const double t = scale * coefs[integerPositions[k]];
    termFloor_[k] = std::floor(t + 1e-14);
    termFraction_[k] = t - termFloor_[k];
}

bool HgCutGenerator::searchCmirScale(double minEfficacy, bool onlyInitialScale) {
    // Looks for the divisor delta whose rounded cut has the largest efficacy above minEfficacy,
    // then tries flipping single positions at that delta, and at last writes the cut over the row.
    // On false no coefficient has been rounded, but positions may have been complemented, which is
    // why buildCut saves the points and flags.
    integerSupport = 0;
    integerCoefficients = 0;
    scaleCandidates.clear();
    scaleCandidates.reserve(length + 3);
    integerPositions.clear();
    integerPositions.reserve(length);
    complemented.resize(length, 0);
    double maxAbsDelta = 0, contActivity = 0, contSqrNorm = 0;
    bool contNegative = false;  // a continuous term that the cut keeps (scaled by 1 / (1 - f0))
    for (int i = 0; i < length; ++i) {
        if (integerFlag[i]) {
            integerPositions.push_back(i);
            // Positions are measured from their nearer bound, and unbounded ones stay as they are.
            // Coefficients of positions away from 0 then serve as divisors, because dividing by
            // one makes that term's coefficient 1 or -1.
            if (boundRange[i] < 2 * pointValue[i]) flipComplementation(i);
            if (!onlyInitialScale && pointValue[i] > feasTol) {
                const double d = std::fabs(coefs[i]);
                if (d > 1e-4 && d != maxAbsDelta) {
                    maxAbsDelta = std::max(maxAbsDelta, d);
                    scaleCandidates.push_back(d);
                }
            }
        } else {
            contNegative |= coefs[i] < 0;
            contActivity += coefs[i] * pointValue[i];
            if (!((coefs[i] > 0 && pointValue[i] <= feasTol) ||
                  (coefs[i] < 0 && pointValue[i] >= boundRange[i] - feasTol)))
                contSqrNorm += coefs[i] * coefs[i];
        }
    }
    integralRowScale_ = 0;
    integralRowMaxF0_ = 0.995;
    // A common scale s that makes the divisors integral, as 4 does for 0.5 and 0.75, adds the
    // divisor 1 / s. A right-hand side whose scaled fraction is under 0.005 is let in for this
    // scale alone. cmirEfficacy recognises it by exact comparison, so integralRowScale_ has to
    // come from the same two divisions.
    if (contSqrNorm == 0 && scaleCandidates.size() >= 2) {
        const double s = findIntegralScale(scaleCandidates.data(), static_cast<int>(scaleCandidates.size()),
                                           feasTol, 1e-14);
        if (s != 0 && s <= 10000) {
            const double y = rhs.value() * s;
            const double f = y - std::floor(y);
            if (f >= 0.005 && f <= 0.995) scaleCandidates.push_back(1.0 / s);
            else if (f >= kIntegralRowMinF0 && f < 0.005) {
                scaleCandidates.push_back(1.0 / s);
                integralRowScale_ = 1.0 / (1.0 / s);   // the scale efficacyOfCmir computes from that delta
            }
        }
    }
    if (integralRowScale_ == 0 && contSqrNorm == 0 && !contNegative && !onlyInitialScale) {
        // Every continuous term is dropped from the cut, so no term is scaled
        // by 1 / (1 - f0): at the integral scale of the integer terms (those at
        // 0 included) the cut rounds the right-hand side down, also by a
        // fraction above 0.995 (x0 + 2 x3 + 1e4 x2 >= 0.001 with x2 <= 2 gives
        // x0 + 2 x3 >= -19999, where the rows allow x0 + 2 x3 = -19999.999).
        integralRowValues_.clear();
        for (const int i : integerPositions)
            if (coefs[i] != 0) integralRowValues_.push_back(std::fabs(coefs[i]));
        const double s = integralRowValues_.empty()
                             ? 0
                             : findIntegralScale(integralRowValues_.data(), static_cast<int>(integralRowValues_.size()),
                                                 feasTol, 1e-14);
        if (s != 0 && s <= 10000) {
            const double y = rhs.value() * s;
            const double f = y - std::floor(y);
            if (f > 0.995 && f <= 1 - kIntegralRowMinF0) {
                scaleCandidates.push_back(1.0 / s);
                integralRowScale_ = 1.0 / (1.0 / s);   // the scale efficacyOfCmir computes from that delta
                integralRowMaxF0_ = 1 - kIntegralRowMinF0;
            }
        }
    }
    // Dividing by initialScale restores the caller's scale: 12 was stored as 0.75, and 0.75 /
    // (1/16) is 12. The sum with maxAbsDelta exceeds each collected coefficient, so those terms
    // fall below 1 in size.
    const double initDelta = initialScale < 1 ? initialScale : 1.0;
    scaleCandidates.push_back(initDelta);
    if (!onlyInitialScale) scaleCandidates.push_back(initDelta + maxAbsDelta);
    pdqsort(scaleCandidates.begin(), scaleCandidates.end());
    if (!scaleCandidates.empty()) {
        double prev = scaleCandidates[0];
        for (std::size_t k = 1; k < scaleCandidates.size(); ++k) {
            if (scaleCandidates[k] - prev <= 10 * feasTol) scaleCandidates[k] = 0;
            else prev = scaleCandidates[k];
        }
        scaleCandidates.erase(std::remove(scaleCandidates.begin(), scaleCandidates.end(), 0.0),
                              scaleCandidates.end());
    }
    if (scaleCandidates.empty()) return false;
    // An integer term with a non-negative coefficient at point value 0
    // adds nothing to the violation at any scale, and its rounded
    // coefficient is either 0 or left out of the norm: the efficacies skip
    // it. The complementation below never flips such a term.
    activeIntegerTerms_.clear();
    for (int k = 0; k < static_cast<int>(integerPositions.size()); ++k) {
        const int j = integerPositions[k];
        if (!(coefs[j] >= 0 && pointValue[j] == 0)) activeIntegerTerms_.push_back(k);
    }
    activeTerms_.clear();
    for (const int k : activeIntegerTerms_) {
        const int j = integerPositions[k];
        const std::uint8_t atBound = (pointValue[j] <= feasTol ? 1 : 0) | (pointValue[j] >= boundRange[j] - feasTol ? 2 : 0);
        activeTerms_.push_back({coefs[j], pointValue[j], atBound});
    }

    double best = minEfficacy;
    double bestDelta = -1;
    for (double delta : scaleCandidates) {
        const double e = efficacyOfCmir(delta, contActivity, contSqrNorm);
        if (e > best) {
            best = e;
            bestDelta = delta;
        }
    }
    if (bestDelta == -1) return false;
    if (!onlyInitialScale) {
        // ldexp starts from the best divisor so far, so gains compound: from 1, an improvement at
        // 2 makes the next trial 8; without it the next trial is 4.
        for (int k = 1; k <= 3; ++k) {
            const double delta = std::ldexp(bestDelta, k);
            const double e = efficacyOfCmir(delta, contActivity, contSqrNorm);
            if (e > best) {
                best = e;
                bestDelta = delta;
            }
        }
    }
    // Complementing one position at a time: the scaled terms of the others
    // stay as they are, so they are rounded once and kept.
    {
        const double scale = 1.0 / bestDelta;
        const int n = static_cast<int>(integerPositions.size());
        termFloor_.resize(n);
        termFraction_.resize(n);
        for (int k = 0; k < n; ++k) scaleIntegerTerm(scale, k);
        const auto cached = [&](auto&& add) {
            for (const int k : activeIntegerTerms_) {
                const int j = integerPositions[k];
                add(termFloor_[k], termFraction_[k], pointValue[j], pointValue[j] <= feasTol,
                    pointValue[j] >= boundRange[j] - feasTol);
            }
        };
        for (int k = 0; k < n; ++k) {
            const int j = integerPositions[k];
            // A flip is kept when it raises the efficacy and is otherwise undone by flipping
            // again. The cached rounding is refreshed both times, or later trials would use a
            // coefficient of the wrong sign.
            if (boundRange[j] == kHgInf || pointValue[j] <= feasTol) continue;
            flipComplementation(j);
            scaleIntegerTerm(scale, k);
            const double e = cmirEfficacy(scale, contActivity, contSqrNorm, cached);
            if (e > best) {
                best = e;
            } else {
                flipComplementation(j);
                scaleIntegerTerm(scale, k);
            }
        }
    }

    const double delta = bestDelta;
    // The winning cut is computed once more in double-double, since rounding errors here would
    // enter the cut itself. Multiplying back by delta keeps the units of the row: 3 x + 3 y <= 4
    // with delta = 3 becomes 3 x + 3 y <= 3.
    HgDoubleDouble scale(1.0);
    scale /= delta;
    const HgDoubleDouble y = mulDD(rhs, scale);
    const double down = std::floor(y.value());
    const HgDoubleDouble f0 = y - down;
    const HgDoubleDouble q = HgDoubleDouble(1.0) / (HgDoubleDouble(1.0) - f0);
    rhs = HgDoubleDouble(delta * down);
    integerSupport = 1;
    integerCoefficients = 0;
    for (int i = 0; i < length; ++i) {
        if (coefs[i] == 0) continue;
        if (integerFlag[i]) {
            const HgDoubleDouble t = scale * coefs[i];
            const double di = std::floor((t + 1e-14).value());
            const HgDoubleDouble fi = t - di;
            HgDoubleDouble ci(di);
            if (fi.value() > f0.value()) ci += fi - f0;
            coefs[i] = (ci * delta).value();
        } else if (coefs[i] > 0) {
            coefs[i] = 0;
        } else {
            coefs[i] = (q * coefs[i]).value();
            integerSupport = 0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building the cut

bool HgCutGenerator::buildCut(std::vector<int>& inds, std::vector<double>& vals, bool hasUnboundedInts,
                              bool hasGeneralInts, bool hasContinuous, double minEfficacy, bool onlyInitialScale,
                              bool allowRejectCut, bool lpSol) {
    // A cover needs finite loads, so with an unbounded integer position the rounding works
    // directly on the caller's row.
    if (hasUnboundedInts) return searchCmirScale(minEfficacy, onlyInitialScale);
    // Lifting overwrites the row, so the rounding needs a copy of it. The rounding in turn flips
    // positions, so flags and points are saved for a return to the cover.
    savedCoefs_.assign(coefs, coefs + length);
    savedCols_.assign(cols, cols + length);
    savedComplemented_ = complemented;
    savedPointValue_.assign(pointValue.begin(), pointValue.begin() + length);
    const HgDoubleDouble savedRhs = rhs;

    bool coverFound = false;
    double coverEfficacy = 0;
    HgDoubleDouble coverRhs;
    std::uint8_t coverIntSupport = 0, coverIntCoefs = 0;
    if (selectCover(lpSol)) {
        if (!hasContinuous && !hasGeneralInts) {
            liftKnapsackCover();
            coverFound = true;
        } else if (hasGeneralInts) {
            coverFound = liftMixedIntegerCover();
        } else {
            coverFound = liftMixedBinaryCover();
        }
    }
    // The rounded cut must beat the cover cut by more than minEfficacy, so close calls go to the
    // cover. With allowRejectCut a cover cut at or below minEfficacy is dropped; conflictFromProof
    // passes false and keeps a weak one.
    double threshold = minEfficacy;
    if (coverFound) {
        coverIntSupport = integerSupport;
        coverIntCoefs = integerCoefficients;
        double violation = -rhs.value();
        double sqrNorm = 0;
        for (int i = 0; i < length; ++i) {
            violation += coefs[i] * pointValue[i];
            if ((coefs[i] > 0 && pointValue[i] <= feasTol) ||
                (coefs[i] < 0 && pointValue[i] >= boundRange[i] - feasTol))
                continue;
            sqrNorm += coefs[i] * coefs[i];
        }
        coverEfficacy = sqrNorm > 0 ? violation / std::sqrt(sqrNorm) : (violation > 0 ? kHgInf : -kHgInf);
        if (allowRejectCut && minEfficacy >= coverEfficacy) {
            rhs = savedRhs;
            coverFound = false;
        } else {
            coverRhs = rhs;
            rhs = savedRhs;
            threshold = coverEfficacy + minEfficacy;
        }
    }
    if (cutKind_ == CutKind::kCoverOnly) {
        if (!coverFound) return false;
        rhs = coverRhs;
        integerSupport = coverIntSupport;
        integerCoefficients = coverIntCoefs;
        return true;
    }
    if (cutKind_ == CutKind::kCmirOnly) {
        // the cover's coefficients are discarded
        coverFound = false;
        threshold = minEfficacy;
    }

    // The search works on the copy while inds and vals hold the lifted cover. If it succeeds, the
    // swap hands its result to the caller and the pointers are set anew. If it fails, they go back
    // to the cover, whose right-hand side, flags and points are restored.
    coefs = savedCoefs_.data();
    cols = savedCols_.data();
    if (searchCmirScale(threshold, onlyInitialScale)) {
        inds.swap(savedCols_);
        vals.swap(savedCoefs_);
        cols = inds.data();
        coefs = vals.data();
        return true;
    }
    cols = inds.data();
    coefs = vals.data();
    if (coverFound) {
        rhs = coverRhs;
        complemented = savedComplemented_;
        std::copy(savedPointValue_.begin(), savedPointValue_.end(), pointValue.begin());
        integerSupport = coverIntSupport;
        integerCoefficients = coverIntCoefs;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Normalisation

bool HgCutGenerator::normaliseCut() {
    // Expects a cut over columns, with complementation and shifts undone. It drops tiny
    // coefficients, then scales to integers where a scale is found and by a power of two
    // elsewhere. False means that a bound needed for a valid change is infinite; the row is then
    // partly altered and must not be used.
    const HgDomain& global = mipsolver_->mipdata_->domain;
    if (rhs.value() < 0 && rhs.value() > -epsilon) rhs = HgDoubleDouble(0.0);
    if (integerSupport && integerCoefficients) {
        removeZeros();
        return true;
    }
    double maxAbs = 0;
    for (int i = 0; i < length; ++i) maxAbs = std::max(maxAbs, std::fabs(coefs[i]));
    integerSupport = 1;
    // The limit is relative to the largest coefficient: 1e-4 for feasTol = 1e-6 and maxAbs = 1. A
    // dropped term is replaced by its smallest value, so 5e-5 x with lower bound 2 lowers the
    // right-hand side by 1e-4.
    const double tiny = 100 * feasTol * std::max(maxAbs, 0.001);
    for (int i = length - 1; i >= 0; --i) {
        if (coefs[i] == 0) continue;
        if (std::fabs(coefs[i]) <= tiny) {
            if (coefs[i] < 0) {
                const double ub = global.col_upper_[cols[i]];
                if (ub == kHgInf) return false;
                rhs -= HgDoubleDouble(coefs[i]) * ub;
            } else {
                const double lb = global.col_lower_[cols[i]];
                if (lb == -kHgInf) return false;
                rhs -= HgDoubleDouble(coefs[i]) * lb;
            }
            coefs[i] = 0;
        } else if (integerSupport && !isIntegralIndex(cols[i])) {
            integerSupport = 0;
        }
    }
    removeZeros();

    auto scaleCut = [&](double magnitude) {
        int e = 0;
        // Taking epsilon off first keeps a magnitude of exactly 1 at exponent 0; frexp of 1 itself
        // gives exponent 1 and would halve the cut. A magnitude of 6 gives exponent 3 and becomes
        // 0.75.
        std::frexp(magnitude - epsilon, &e);
        // both parts scale exactly: the rounded value would move a right-hand
        // side near 1e14 by up to 0.06
        rhs = HgDoubleDouble(std::ldexp(rhs.hi, -e), std::ldexp(rhs.lo, -e));
        scaleByPowerOfTwo(coefs, length, e);
    };
    if (!integerSupport) {
        scaleCut(maxAbs);
        return true;
    }
    const double s = findIntegralScale(coefs, length, feasTol, epsilon);
    if (s != 0 && std::max(maxAbs, 1.0) * s <= 4503599627370496.0) {
        rhs = rhs * s;
        const double bigCoef = roundHalfAway(maxAbs * s);
        for (int i = 0; i < length; ++i) {
            const HgDoubleDouble x = productDD(coefs[i], s);
            const double r = roundHalfAway(x.value());
            coefs[i] = r;
            // The rounding change d is absorbed by the bound it pushes
            // against: the upper bound when the coefficient grew, the lower
            // bound otherwise, and a column without that bound ends the
            // normalisation. An exactly integral coefficient changes nothing
            // and needs no bound: the cut stays valid as it is, also over a
            // column free below (dropping it left MIPs over such columns
            // without the cuts that prove them within their time limits).
            const double d = (x - r).value();
            if (d == 0) continue;
            if (d < 0) {
                const double ub = global.col_upper_[cols[i]];
                if (ub == kHgInf) return false;
                // If a scaled coefficient of 2.999 becomes 3 and the upper bound is 10, d is
                // -0.001 and the right-hand side grows by 0.01, the most that the change can add
                // on the left.
                rhs -= d * ub;
            } else {
                const double lb = global.col_lower_[cols[i]];
                if (lb == -kHgInf) return false;
                rhs -= d * lb;
            }
        }
        // Integer coefficients over integer columns give an integer left side, so the right-hand
        // side can be rounded down; with feasTol = 1e-6 a value of 6.9999999 stays 7. If the
        // tolerance scaled along with the coefficients reaches a half, the flag stays off and the
        // cut goes on to the scaling below.
        rhs = floor(rhs + feasTol);
        if (feasTol * s * bigCoef < 0.5) {
            integerCoefficients = 1;
            return true;
        }
    }
    double minAbs = kHgInf;
    for (int i = 0; i < length; ++i) minAbs = std::min(minAbs, std::fabs(coefs[i]));
    if (length == 0) return true;
    scaleCut(minAbs);
    return true;
}

// ---------------------------------------------------------------------------
// Entry points

bool HgCutGenerator::violatedAtLp(const std::vector<int>& inds, const std::vector<double>& vals, double cutRhs) const {
    const std::vector<double>& x = lp->colValues();
    // Summed in double-double from the right-hand side on, so that large terms which cancel do not
    // hide a small violation.
    HgDoubleDouble violation(-cutRhs);
    const int len = static_cast<int>(inds.size());
    for (int k = 0; k < len; ++k) violation += vals[k] * x[inds[k]];
    return violation.value() > 10 * feasTol;
}

bool HgCutGenerator::addToPool(std::vector<int>& inds, std::vector<double>& vals, double cutRhs, bool isConflict) {
    HgDomain& global = mipsolver_->mipdata_->domain;
    int len = static_cast<int>(inds.size());
    // A cut without columns (0 <= rhs < 0) is no row for the pool.
    if (len == 0) return false;
    hg_cut_access::tightenRowCoefficients(global, inds.data(), vals.data(), len, cutRhs);
    const bool integral = integerSupport && integerCoefficients;
    return hg_cut_access::poolAddCut(*pool, *mipsolver_, inds.data(), vals.data(), len, cutRhs, integral, true, true,
                                     isConflict) != -1;
}

bool HgCutGenerator::cutFromAggregatedRow(HgTransformedLp& transLp, std::vector<int>& inds,
                                          std::vector<double>& vals, double& rowRhs, bool onlyInitialScale) {
    // The order of the steps is fixed: transform to variables starting at 0, build, undo the
    // complementation, transform back, normalise, and test at the LP point. That last test is
    // needed because the cut can still change after buildCut measured its efficacy. inds, vals and
    // rowRhs are workspace throughout.
    bool intsPositive = true;
    if (!transLp.transform(vals, boundRange, pointValue, inds, rowRhs, intsPositive, false)) return false;
    length = static_cast<int>(inds.size());
    cols = inds.data();
    coefs = vals.data();
    rhs = HgDoubleDouble(rowRhs);
    complemented.clear();
    positionIntegral_.resize(length);
    for (int i = 0; i < length; ++i) positionIntegral_[i] = transLp.isIntegral(cols[i]);
    cutKind_ = CutKind::kBest;

    bool hasUnboundedInts, hasGeneralInts, hasContinuous;
    if (!prepareBaseRow(hasUnboundedInts, hasGeneralInts, hasContinuous)) return false;
    // The lifting functions need positive coefficients at integer positions. With an unbounded
    // position no cover is tried, and searchCmirScale picks the complementation itself.
    if (!hasUnboundedInts && !intsPositive) {
        complemented.resize(length, 0);
        for (int i = 0; i < length; ++i)
            if (integerFlag[i] && coefs[i] <= 0) flipComplementation(i);
    }
    if (!buildCut(inds, vals, hasUnboundedInts, hasGeneralInts, hasContinuous, 10 * feasTol, onlyInitialScale,
                  true, true))
        return false;
    // Has to come before removeZeros, which would part the entries from their flags and ranges,
    // and before untransform, which is not told of the flips.
    if (!complemented.empty())
        for (int i = 0; i < length; ++i)
            if (complemented[i]) flipComplementation(i);
    removeZeros();
    rowRhs = rhs.value();
    vals.resize(length);
    inds.resize(length);

    if (!transLp.untransform(vals, inds, rowRhs)) return false;
    // The vectors may have another size and storage now, so length and both pointers are read
    // again.
    length = static_cast<int>(inds.size());
    cols = inds.data();
    coefs = vals.data();
    rhs = HgDoubleDouble(rowRhs);
    if (!normaliseCut()) return false;
    rowRhs = rhs.value();
    vals.resize(length);
    inds.resize(length);
    if (!violatedAtLp(inds, vals, rowRhs)) return false;
    return addToPool(inds, vals, rowRhs, false);
}

bool HgCutGenerator::submitCut(std::vector<int>& inds, std::vector<double>& vals, double& cutRhs) {
    // Takes a finished cut over columns, so neither cover nor rounding is tried. It still has to
    // be violated at the LP point by more than 10 * feasTol after normalisation.
    complemented.clear();
    length = static_cast<int>(inds.size());
    cols = inds.data();
    coefs = vals.data();
    rhs = HgDoubleDouble(cutRhs);
    integerSupport = 1;
    integerCoefficients = 0;
    for (int i = length - 1; i >= 0; --i) {
        if (coefs[i] == 0) {
            --length;
            coefs[i] = coefs[length];
            cols[i] = cols[length];
        } else if (integerSupport && !isIntegralIndex(cols[i])) {
            integerSupport = 0;
        }
    }
    vals.resize(length);
    inds.resize(length);
    if (!normaliseCut()) return false;
    cutRhs = rhs.value();
    vals.resize(length);
    inds.resize(length);
    if (!violatedAtLp(inds, vals, cutRhs)) return false;
    return addToPool(inds, vals, cutRhs, false);
}

bool HgCutGenerator::conflictFromProof(HgDomain& localdom, std::vector<int>& inds, std::vector<double>& vals,
                                       double& proofRhs) {
    // Strengthens a proof row and stores it as a conflict. The row is shifted by the global
    // bounds, while the local bounds give the point to cut off. Unlike the other ways into the
    // pool, this one has no test at the LP solution.
    const HgDomain& global = mipsolver_->mipdata_->domain;
    length = static_cast<int>(inds.size());
    cols = inds.data();
    coefs = vals.data();
    rhs = HgDoubleDouble(proofRhs);
    complemented.assign(length, 0);
    boundRange.resize(length);
    pointValue.resize(length);
    positionIntegral_.resize(length);
    cutKind_ = CutKind::kBest;
    double activity = 0;
    for (int i = 0; i < length; ++i) {
        const int c = cols[i];
        const double gl = global.col_lower_[c], gu = global.col_upper_[c];
        const double ll = localdom.col_lower_[c], lu = localdom.col_upper_[c];
        positionIntegral_[i] = isIntegralIndex(c);
        boundRange[i] = gu - gl;
        // The point takes each column at the local bound where its term is smallest. For
        // coefficient -3, global bounds [0, 10] and local upper bound 4, the right-hand side gains
        // 30, the coefficient becomes 3 and the point 10 - 4 = 6. With an infinite global upper
        // bound the column keeps its sign and is measured from the lower one.
        double pv;
        if (coefs[i] < 0) pv = lu < gu ? lu : gu;
        else pv = ll > gl ? ll : gl;
        // The shifts by the global bounds are summed as exact products: a
        // bound near 1e15 times 0.1 rounds by up to 0.06, and the rounding
        // of the shifted row then cuts off points on the proof's boundary.
        if (coefs[i] < 0 && gu != kHgInf) {
            rhs -= HgDoubleDouble(coefs[i]) * gu;
            coefs[i] = -coefs[i];
            complemented[i] = 1;
            pv = gu - pv;
        } else {
            rhs -= HgDoubleDouble(coefs[i]) * gl;
            pv = pv - gl;
        }
        pointValue[i] = pv;
        activity += pv * coefs[i];
    }
    const double b = rhs.value();
    // A point beyond the row is scaled until the row holds with equality: activity 18 against b =
    // 9 halves each value.
    if (activity > b) {
        const double f = b / activity;
        for (int i = 0; i < length; ++i) pointValue[i] *= f;
    }
    bool hasUnboundedInts, hasGeneralInts, hasContinuous;
    if (!prepareBaseRow(hasUnboundedInts, hasGeneralInts, hasContinuous)) return false;
    if (!buildCut(inds, vals, hasUnboundedInts, hasGeneralInts, hasContinuous, feasTol, false, false, false))
        return false;
    // flipComplementation would not do here, as the shift by the global bounds has to go too. With
    // x' = gu - x the term a x' is a gu - a x, and with x' = x - gl it is a x - a gl. The flags
    // include the flips made by the search.
    if (!complemented.empty()) {
        for (int i = 0; i < length; ++i) {
            const int c = cols[i];
            if (complemented[i]) {
                rhs -= HgDoubleDouble(coefs[i]) * global.col_upper_[c];
                coefs[i] = -coefs[i];
            } else {
                rhs += HgDoubleDouble(coefs[i]) * global.col_lower_[c];
            }
        }
    }
    if (!normaliseCut()) return false;
    vals.resize(length);
    inds.resize(length);
    // The right-hand side as a double is rounded up: near 1e15 the nearest
    // double lies up to 0.06 below the exact one, below the proof's boundary
    // points.
    proofRhs = rhs.value();
    if ((rhs - proofRhs).value() > 0) proofRhs = std::nextafter(proofRhs, kHgInf);
    if (length == 0) return false;
    hg_cut_access::tightenRowCoefficients(mipsolver_->mipdata_->domain, inds.data(), vals.data(), length, proofRhs);
    const bool integral = integerSupport && integerCoefficients;
    return hg_cut_access::poolAddCut(*pool, *mipsolver_, inds.data(), vals.data(), length, proofRhs, integral,
                                     true, true, true) != -1;
}

bool HgCutGenerator::cutFromBoundedRow(std::vector<double>& rowCoefs, double& rowRhs,
                                       const std::vector<double>& range, const std::vector<double>& point,
                                       const std::vector<std::uint8_t>& integral, CutKind kind, bool onlyInitialScale,
                                       bool* integralCut) {
    // Works on a row given by itself, without normalisation or pool, so the cut stays in the units
    // of prepareBaseRow: a row with largest coefficient 12 comes back divided by 16. cols starts
    // as the identity and so records where an entry came from as positions move or drop out. On
    // false rowRhs is unchanged, but rowCoefs may not be.
    length = static_cast<int>(rowCoefs.size());
    boundedCols_.resize(length);
    for (int i = 0; i < length; ++i) boundedCols_[i] = i;
    cols = boundedCols_.data();
    coefs = rowCoefs.data();
    rhs = HgDoubleDouble(rowRhs);
    boundRange = range;
    pointValue = point;
    positionIntegral_ = integral;
    complemented.clear();
    cutKind_ = kind;
    bool hasUnboundedInts, hasGeneralInts, hasContinuous;
    bool ok = prepareBaseRow(hasUnboundedInts, hasGeneralInts, hasContinuous);
    if (ok) {
        complemented.resize(length, 0);
        if (!hasUnboundedInts)
            for (int i = 0; i < length; ++i)
                if (integerFlag[i] && coefs[i] <= 0) flipComplementation(i);
        if (kind == CutKind::kCoverOnly && hasUnboundedInts) ok = false;
        else if (kind == CutKind::kCmirOnly && hasUnboundedInts) ok = searchCmirScale(10 * feasTol, onlyInitialScale);
        else
            ok = buildCut(boundedCols_, rowCoefs, hasUnboundedInts, hasGeneralInts, hasContinuous, 10 * feasTol,
                          onlyInitialScale, true, true);
    }
    cutKind_ = CutKind::kBest;
    if (!ok) return false;
    for (int i = 0; i < length; ++i)
        if (complemented[i]) flipComplementation(i);
    // back to the caller's positions: position i holds column cols[i]
    scratchCoefs_.assign(range.size(), 0.0);
    // A second vector is needed because coefs points into rowCoefs and entries may have changed
    // places. Dropped positions stay 0.
    for (int i = 0; i < length; ++i) scratchCoefs_[cols[i]] = coefs[i];
    rowCoefs.assign(scratchCoefs_.begin(), scratchCoefs_.end());
    rowRhs = rhs.value();
    if (integralCut) *integralCut = integerSupport && integerCoefficients;
    return true;
}
