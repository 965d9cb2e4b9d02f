/*
 * Finds a multiplier that turns a set of reals into near-integers. A trial scale built from powers
 * of two and 75 is tested on each value in double-double arithmetic, and where it fails, the
 * continued-fraction denominator of the remaining fraction enlarges it. A running gcd of the
 * scaled values finally divides out the excess.
 */
#include "tarvos/base/hg_numerics.h"

#include <cstdlib>
#include <numeric>

// Builds convergents p/q until the remainder is within eps or q would pass 1000. For 0.75 they are
// 1/1 and 3/4; the semiconvergent 748/997 is worse, so 4 is returned.
std::int64_t rationalDenominator(double x, double eps) {
    std::int64_t a0 = static_cast<std::int64_t>(x);
    double a0d = static_cast<double>(a0);
    HgDoubleDouble f(x - a0d, hg_detail::twoSumError(x, -a0d));
    std::int64_t p = a0, p_prev = 1, q = 1, q_prev = 0;
    while (eps < f.value()) {
        HgDoubleDouble gh = HgDoubleDouble(1.0, 0.0) / f;
        double g = gh.value();
        // With g at most 2^53 and q at most 1000, a * q below stays under 2^63.
        if (g > 9007199254740992.0) break;  // 2^53
        std::int64_t a = static_cast<std::int64_t>(g);
        std::int64_t q_new = q_prev + a * q;
        if (q_new > 1000) break;
        double ad = static_cast<double>(a);
        f = HgDoubleDouble(gh.hi - ad, hg_detail::twoSumError(gh.hi, -ad) + gh.lo);
        q_prev = q;
        q = q_new;
        std::int64_t p_new = p_prev + p * a;
        p_prev = p;
        p = p_new;
    }
    // Largest multiple of the last convergent that keeps the denominator within 1000.
    std::int64_t t = (1000 - q_prev) / q;
    std::int64_t q_semi = q_prev + t * q;
    std::int64_t p_semi = p_prev + t * p;
    double ax = std::fabs(x);
    double err = std::fabs(ax - static_cast<double>(p) / static_cast<double>(q));
    double err_semi = std::fabs(ax - static_cast<double>(p_semi) / static_cast<double>(q_semi));
    return err < err_semi ? q : q_semi;
}

namespace {

// s = v * d exactly, r = floor(s + deltaup); integral when s - r <= deltadown.
bool integralAt(double v, double d, double deltadown, double deltaup, HgDoubleDouble& s, HgDoubleDouble& r) {
    s = HgDoubleDouble(v) * d;
    r = floor(s + deltaup);
    return (s - r).value() <= deltadown;
}

}  // namespace

// For {0.5, 1.5} the start is 75 * 2^3 = 600, the products are 300 and 900, their gcd is 300, and
// the result is 2.
double findIntegralScale(const double* values, int count, double deltadown, double deltaup) {
    if (count == 0) return 0.0;
    int min_i = 0, max_i = 0;
    for (int i = 1; i < count; ++i) {
        if (std::fabs(values[i]) < std::fabs(values[min_i])) min_i = i;
        if (std::fabs(values[i]) >= std::fabs(values[max_i])) max_i = i;
    }
    int e_min = 0;
    double vmin = values[min_i];
    if (!(vmin >= -deltadown && vmin <= deltaup)) std::frexp(vmin, &e_min);
    int shift = std::max(-e_min, 0) + 3;
    int e_max;
    std::frexp(values[max_i], &e_max);
    e_max = std::min(e_max, 32);
    if (e_max + shift > 32) shift = 32 - e_max;
    if (shift < 0) shift = 0;
    std::uint64_t start = std::uint64_t{75} << shift;
    std::uint64_t d = start;

    HgDoubleDouble s, r;
    // A lone 1/7 starts at 2400, leaves the fraction 6/7, gets d = 16800 and product 2400, and so
    // yields 7.
    if (!integralAt(values[0], static_cast<double>(d), deltadown, deltaup, s, r)) {
        double frac = (s - r).value();
        d = start * static_cast<std::uint64_t>(rationalDenominator(frac, deltaup));
        if (!integralAt(values[0], static_cast<double>(d), deltadown, deltaup, s, r)) return 0.0;
    }
    std::uint64_t g = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(r.value())));
    for (int i = 1; i < count; ++i) {
        double v = values[i];
        if (!integralAt(v, static_cast<double>(d), deltadown, deltaup, s, r)) {
            HgDoubleDouble vs = HgDoubleDouble(v) * static_cast<double>(start);
            double frac = (vs - floor(vs)).value();
            d *= static_cast<std::uint64_t>(rationalDenominator(frac, deltaup));
            if (!integralAt(v, static_cast<double>(d), deltadown, deltaup, s, r)) return 0.0;
        }
        if (g != 1) {
            std::uint64_t m = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(r.value())));
            g = std::gcd(g, m);
            if (d > 4294967295ull) {
                if (g != 0) d /= g;
                if (start != 1) start /= std::gcd(g, start);
                g = 1;
            }
        }
    }
    // g is 0 when every product rounded to zero; d is then returned undivided.
    if (g == 0) g = 1;
    return static_cast<double>(d) / static_cast<double>(g);
}
