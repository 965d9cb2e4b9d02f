// Every encoding checked by enumeration on both SAT back ends: for each
// assignment of the inputs the solver must answer SAT exactly when the
// constraint holds, after the first encoding and after each bound update.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "maxsat/omsat/encodings/adder.h"
#include "maxsat/omsat/encodings/cnetworks.h"
#include "maxsat/omsat/encodings/encoder.h"
#include "maxsat/omsat/encodings/ladder.h"
#include "maxsat/omsat/encodings/mtotalizer.h"
#include "maxsat/omsat/encodings/swc.h"
#include "tests/omsat/clause_recorder.h"
#include "tests/omsat/solver_harness.h"

namespace {

using omsat::lits_t;
using omsat::weights_t;
using omsat_test::harness;

// Input literals over variables 0 .. n-1, some negated.
lits_t inputs(int n, std::mt19937& rng) {
    lits_t l;
    for (int i = 0; i < n; ++i) l.push_back(glcs::mkLit(i, rng() % 3 == 0));
    return l;
}

// Assumptions fixing the variables to the bits of mask; the weighted count
// of the true input literals is returned through sum.
lits_t assignment(const lits_t& lits, const weights_t& w, unsigned mask, std::uint64_t& sum) {
    lits_t a;
    sum = 0;
    for (std::size_t i = 0; i < lits.size(); ++i) {
        const bool value = (mask >> i) & 1u;
        a.push_back(glcs::mkLit(glcs::var(lits[i]), !value));
        if (value != glcs::sign(lits[i])) sum += w[i];
    }
    return a;
}

// SAT exactly for the assignments whose weighted sum is at most bound.
void expect_exact(harness& h, const lits_t& lits, const weights_t& w, std::uint64_t bound, const lits_t& extra,
                  const std::string& what) {
    for (unsigned mask = 0; mask < (1u << lits.size()); ++mask) {
        std::uint64_t sum = 0;
        lits_t a = assignment(lits, w, mask, sum);
        a.insert(a.end(), extra.begin(), extra.end());
        const int expected = sum <= bound ? 10 : 20;
        ASSERT_EQ(h.solve(a), expected) << what << " mask=" << mask << " sum=" << sum << " bound=" << bound;
    }
}

class EncodingTest : public ::testing::TestWithParam<omsat::solver_unit_type> {
protected:
    std::mt19937 rng{12345};
    const char* unit_name() const { return GetParam() == omsat::glcs_unit ? "glcs" : "cdst"; }
};

TEST_P(EncodingTest, CardinalityEncodingsAreExactAndTighten) {
    for (int code : {omsat::CARD_CNETWORKS, omsat::CARD_TOTALIZER, omsat::CARD_MTOTALIZER}) {
        for (int n : {1, 2, 3, 5, 8}) {
            for (int k = 0; k < n; k += (n > 4 ? 2 : 1)) {
                harness h(GetParam(), n);
                omsat::Encoder e(0, code, 0, 1);
                e.setSolvers(h.g, h.c);
                e.setSolverUnit(GetParam());
                lits_t lits = inputs(n, rng);
                weights_t ones(lits.size(), 1);
                ASSERT_TRUE(e.encodeCardinality(lits, k));
                std::string what = std::string(unit_name()) + " card=" + std::to_string(code) + " n=" +
                                   std::to_string(n) + " k=" + std::to_string(k);
                expect_exact(h, lits, ones, k, {}, what);
                if (!e.hasCardEncoding()) continue;
                for (int k2 = k - 1; k2 >= 0; k2 -= 2) {
                    ASSERT_TRUE(e.updateCardinality(k2));
                    expect_exact(h, lits, ones, k2, {}, what + " updated to " + std::to_string(k2));
                }
            }
        }
    }
}

TEST_P(EncodingTest, TotalizerIncrementalStrategies) {
    for (int n : {2, 4, 7}) {
        // Blocking literal and assumptions: the bound goes down.
        for (int strategy : {omsat::INCREMENTAL_BLOCKING, omsat::INCREMENTAL_WEAKENING}) {
            harness h(GetParam(), n);
            omsat::Encoder e(strategy, omsat::CARD_TOTALIZER, 0, 1);
            e.setSolvers(h.g, h.c);
            e.setSolverUnit(GetParam());
            lits_t lits = inputs(n, rng);
            weights_t ones(lits.size(), 1);
            ASSERT_TRUE(e.buildCardinality(lits, n - 1));
            lits_t assumptions;
            for (int k = n - 1; k >= 0; --k) {
                ASSERT_TRUE(e.incUpdateCardinality({}, lits, k, assumptions));
                expect_exact(h, lits, ones, k, assumptions, "strategy " + std::to_string(strategy));
            }
        }
        // Iterative: the bound goes up, and literals join under a new root.
        harness h(GetParam(), n);
        omsat::Encoder e(omsat::INCREMENTAL_ITERATIVE, omsat::CARD_TOTALIZER, 0, 1);
        e.setSolvers(h.g, h.c);
        e.setSolverUnit(GetParam());
        lits_t all = inputs(n, rng);
        lits_t first(all.begin(), all.begin() + n / 2 + 1);
        lits_t rest(all.begin() + n / 2 + 1, all.end());
        ASSERT_TRUE(e.buildCardinality(first, 0 + 1));
        lits_t assumptions;
        for (int k = 1; k < n; ++k) {
            lits_t join = k == 1 ? rest : lits_t();
            ASSERT_TRUE(e.incUpdateCardinality(join, e.totalizer().inputs(), k, assumptions));
            if (k == 1 && rest.empty()) continue;
            weights_t ones(all.size(), 1);
            expect_exact(h, all, ones, k, assumptions, "iterative k=" + std::to_string(k));
        }
    }
}

TEST_P(EncodingTest, PseudoBooleanEncodingsAreExactAndTighten) {
    for (int code : {omsat::PB_SWC, omsat::PB_GTE, omsat::PB_ADDER}) {
        for (int n : {1, 2, 4, 6, 8}) {
            for (int round = 0; round < 3; ++round) {
                harness h(GetParam(), n);
                omsat::Encoder e(0, 1, 0, code);
                e.setSolvers(h.g, h.c);
                e.setSolverUnit(GetParam());
                lits_t lits = inputs(n, rng);
                weights_t w;
                std::uint64_t total = 0;
                // Small weights for the counter (its size grows with the bound), large ones elsewhere.
                const std::uint64_t span = code == omsat::PB_SWC ? 9 : (1ull << 40);
                for (int i = 0; i < n; ++i) {
                    // Round 2 repeats weights (equal-weight ties in the trees).
                    w.push_back(round == 2 && i % 2 == 1 ? w.back() : 1 + rng() % span);
                    total += w.back();
                }
                std::uint64_t rhs = total * (round + 1) / 4;
                std::string what = std::string(unit_name()) + " pb=" + std::to_string(code) + " n=" +
                                   std::to_string(n) + " rhs=" + std::to_string(rhs);
                ASSERT_TRUE(e.encodePB(lits, w, rhs));
                expect_exact(h, lits, w, rhs, {}, what);
                if (!e.hasPBEncoding()) continue;
                const std::uint64_t lower = rhs * 2 / 3;
                ASSERT_TRUE(e.updatePB(lower));
                expect_exact(h, lits, w, lower, {}, what + " updated to " + std::to_string(lower));
                if (code != omsat::PB_ADDER) {
                    lits_t assumptions;
                    const std::uint64_t assumed = rhs / 2;
                    ASSERT_TRUE(e.updatePBA(assumptions, assumed));
                    expect_exact(h, lits, w, assumed, assumptions, what + " assumed " + std::to_string(assumed));
                }
            }
        }
    }
}

TEST_P(EncodingTest, LadderIsExactWithPredictedSize) {
    for (int n : {1, 2, 3, 6, 8}) {
        harness h(GetParam(), n);
        omsat::Encoder e;
        e.setSolvers(h.g, h.c);
        e.setSolverUnit(GetParam());
        lits_t lits = inputs(n, rng);
        ASSERT_TRUE(e.encodeAMO(lits));
        EXPECT_EQ(h.var_count(), n + (n >= 2 ? n - 1 : 0));
        if (h.g) {
            EXPECT_EQ(h.g->input_clause_count(), static_cast<std::uint64_t>(n >= 2 ? 4 * n - 5 : 0));
        }
        expect_exact(h, lits, weights_t(lits.size(), 1), 1, {}, "ladder n=" + std::to_string(n));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, EncodingTest, ::testing::Values(omsat::glcs_unit, omsat::cdst_unit),
                         [](const auto& info) { return info.param == omsat::glcs_unit ? "glcs" : "cdst"; });

// Size figures that the encodings state exactly.
TEST(EncodingSize, CounterAndTotalizerPredictionsMatchTheClausesAdded) {
    std::mt19937 rng(7);
    for (int n : {2, 5, 8}) {
        for (std::uint64_t k : {1ull, 4ull, 11ull}) {
            harness h(omsat::glcs_unit, n);
            omsat::SWC swc;
            h.attach(swc);
            lits_t lits = inputs(n, rng);
            weights_t w;
            for (int i = 0; i < n; ++i) w.push_back(1 + rng() % k);
            const std::uint64_t w1 = w[0];
            ASSERT_TRUE(swc.encode(lits, w, k));
            EXPECT_EQ(h.var_count(), n + n * static_cast<int>(k));
            EXPECT_EQ(h.g->input_clause_count(), w1 + (n - 1) * (2 * k + 1));
        }
    }
    for (int n : {2, 3, 6, 8}) {
        for (std::uint64_t rhs : {3ull, 17ull, 1000ull}) {
            lits_t lits = inputs(n, rng);
            weights_t w;
            for (int i = 0; i < n; ++i) w.push_back(1 + rng() % 600);
            harness h(omsat::glcs_unit, n);
            omsat::GTE gte;
            h.attach(gte);
            lits_t pl = lits;
            weights_t pw = w;
            const std::int32_t predicted = gte.predict(pl, pw, rhs);
            EXPECT_EQ(h.var_count(), n) << "predict creates no variable";
            gte.reset();
            ASSERT_TRUE(gte.encode(lits, w, rhs));
            std::uint64_t final_units = 0;
            for (const auto& [weight, lit] : gte.outputs())
                if (weight > rhs) ++final_units;
            EXPECT_EQ(h.g->input_clause_count(), static_cast<std::uint64_t>(predicted) + final_units)
                << "n=" << n << " rhs=" << rhs;
        }
    }
}

// The generalized totalizer built step by step as its definition reads: a
// balanced split, children first, then the clauses of each child output and of
// each pair in ascending order, an output literal made when a clause first
// asks for its weight, and at the root the unit clauses above the bound.
struct gte_reference {
    int next_var;
    std::vector<lits_t> clauses;

    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
    std::map<std::uint64_t, glcs::Lit> node(std::uint64_t k, const std::vector<std::pair<std::uint64_t, glcs::Lit>>& in,
                                            std::size_t first, std::size_t count) {
        std::map<std::uint64_t, glcs::Lit> out;
        if (count == 1) {
            out.emplace(in[first].first, in[first].second);
            return out;
        }
        const std::size_t nl = count / 2;
        std::uint64_t sl = 0, sr = 0;
        for (std::size_t i = 0; i < nl; ++i) sl = add(sl, in[first + i].first);
        for (std::size_t i = nl; i < count; ++i) sr = add(sr, in[first + i].first);
        const auto left = node(std::min(k, sl), in, first, nl);
        const auto right = node(std::min(k, sr), in, first + nl, count - nl);
        auto lit = [&](std::uint64_t t) {
            auto it = out.find(t);
            if (it == out.end()) it = out.emplace(t, glcs::mkLit(next_var++)).first;
            return it->second;
        };
        for (const auto& [w, l] : left) clauses.push_back({~l, lit(std::min(w, k))});
        for (const auto& [w, l] : right) clauses.push_back({~l, lit(std::min(w, k))});
        for (const auto& [wl, ll] : left)
            for (const auto& [wr, lr] : right) clauses.push_back({~ll, ~lr, lit(std::min(add(wl, wr), k))});
        return out;
    }
    // Inputs in input order, weights at least 1; two or more at most rhs.
    void build(const std::vector<std::pair<std::uint64_t, glcs::Lit>>& inputs, std::uint64_t rhs) {
        std::vector<std::pair<std::uint64_t, glcs::Lit>> in;
        for (const auto& x : inputs) {
            if (x.first > rhs) clauses.push_back({~x.second});
            else in.push_back(x);
        }
        // The encoder's sort (the order of equal weights is the sort's own,
        // and the same sort on the same weights moves them the same way).
        std::sort(in.begin(), in.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        const auto root = node(rhs + 1, in, 0, in.size());
        for (auto it = root.rbegin(); it != root.rend() && it->first > rhs; ++it) clauses.push_back({~it->second});
    }
};

TEST(GteClauses, FollowTheConstructionInOrderAndNumbering) {
    // The worked example: x1 weight 3, x2 weight 5, bound 6.
    {
        omsat_test::clause_recorder r(2);
        std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
        omsat::GTE gte;
        gte.setSolvers(g, nullptr);
        gte.solver_unit = omsat::glcs_unit;
        lits_t lits = {glcs::mkLit(0), glcs::mkLit(1)};
        weights_t w = {3, 5};
        ASSERT_TRUE(gte.encode(lits, w, 6));
        const glcs::Lit x1 = glcs::mkLit(0), x2 = glcs::mkLit(1), a = glcs::mkLit(2), b = glcs::mkLit(3),
                        c = glcs::mkLit(4);
        const std::vector<lits_t> expected = {{~x1, a}, {~x2, b}, {~x1, ~x2, c}, {~c}};
        EXPECT_EQ(r.clauses, expected);
    }
    // Dense sums (unit and small weights), sparse sums (large distinct
    // weights), sums cut at the bound, and trees of up to 64 leaves.
    // Inputs heavier than the bound leave the tree (unit clauses first).
    struct weights_case {
        const char* name;
        std::uint64_t low, high, rhs;
        int max_n;  // distinct sums double with every leaf
    };
    const weights_case cases[] = {
        {"unit", 1, 1, 20, 64},
        {"small", 1, 4, 30, 64},
        {"capped", 1, 9, 7, 64},
        {"sparse", 1000, 1u << 30, 1ull << 33, 17},
        {"sparse capped", 1000, 1u << 30, 3000000000ull, 17},
        {"wide", 1, 1000000, 20000000, 17},
    };
    std::mt19937_64 rng(7);
    for (const weights_case& wc : cases) {
        for (int n : {2, 3, 5, 17, 64}) {
            if (n > wc.max_n) continue;
            std::vector<std::pair<std::uint64_t, glcs::Lit>> in;
            lits_t lits;
            weights_t w;
            for (int i = 0; i < n; ++i) {
                const std::uint64_t x = wc.low + rng() % (wc.high - wc.low + 1);
                lits.push_back(glcs::mkLit(i, rng() % 2 == 0));
                w.push_back(x);
                in.emplace_back(x, lits.back());
            }
            omsat_test::clause_recorder r(n);
            std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
            omsat::GTE gte;
            gte.setSolvers(g, nullptr);
            gte.solver_unit = omsat::glcs_unit;
            ASSERT_TRUE(gte.encode(lits, w, wc.rhs)) << wc.name << " n=" << n;
            gte_reference ref{n, {}};
            ref.build(in, wc.rhs);
            EXPECT_EQ(r.clauses, ref.clauses) << wc.name << " n=" << n;
            EXPECT_EQ(r.var_count(), ref.next_var) << wc.name << " n=" << n;
        }
    }
}

// The totalizer's variables and clauses in the order of its construction:
// root outputs first, then each node's child outputs depth first, leaves
// taken from the last literal; clauses bottom-up, cut at the bound + 1.
TEST(TotalizerClauses, FollowTheConstructionInOrderAndNumbering) {
    auto recorded = [](omsat_test::clause_recorder& r, omsat::Totalizer& t) {
        std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
        t.setSolvers(g, nullptr);
        t.solver_unit = omsat::glcs_unit;
    };
    const glcs::Lit a = glcs::mkLit(0), b = glcs::mkLit(1), c = glcs::mkLit(2);
    {  // [a, b, c] at most 1: o0 o1 o2, then r0 r1 of the node over b and a.
        omsat_test::clause_recorder r(3);
        omsat::Totalizer t;
        recorded(r, t);
        ASSERT_TRUE(t.build({a, b, c}, 1));
        EXPECT_TRUE(t.hasEncoding);
        const glcs::Lit o0 = glcs::mkLit(3), o1 = glcs::mkLit(4), o2 = glcs::mkLit(5), r0 = glcs::mkLit(6),
                        r1 = glcs::mkLit(7);
        EXPECT_EQ(r.var_count(), 8);
        EXPECT_EQ(t.outputs(), (lits_t{o0, o1, o2}));
        const std::vector<lits_t> expected = {{~a, r0},  {~b, r0},  {~b, ~a, r1},     {~r0, o0},
                                              {~r1, o1}, {~c, o0}, {~c, ~r0, o1}};
        EXPECT_EQ(r.clauses, expected);
        r.clauses.clear();
        ASSERT_TRUE(t.update(1));
        EXPECT_EQ(r.clauses, (std::vector<lits_t>{{~o1}, {~o2}}));
    }
    {  // Bound 0: the unit clauses alone, no variable, no encoding.
        omsat_test::clause_recorder r(2);
        omsat::Totalizer t;
        recorded(r, t);
        ASSERT_TRUE(t.build({a, b}, 0));
        EXPECT_FALSE(t.hasEncoding);
        EXPECT_EQ(r.var_count(), 2);
        EXPECT_EQ(r.clauses, (std::vector<lits_t>{{~a}, {~b}}));
    }
    {  // A bound equal to the count holds always: nothing is emitted.
        omsat_test::clause_recorder r(3);
        omsat::Totalizer t;
        recorded(r, t);
        ASSERT_TRUE(t.build({a, b, c}, 3));
        EXPECT_FALSE(t.hasEncoding);
        EXPECT_TRUE(r.clauses.empty());
        EXPECT_EQ(r.var_count(), 3);
    }
    {  // Assumptions: k equal to the output count gives none; an unknown strategy is refused.
        omsat_test::clause_recorder r(3);
        omsat::Totalizer t;
        recorded(r, t);
        t.setStrategy(2);
        ASSERT_TRUE(t.build({a, b, c}, 2));
        lits_t assumptions = {a};
        ASSERT_TRUE(t.update(3, {}, assumptions));
        EXPECT_TRUE(assumptions.empty());
        ASSERT_TRUE(t.update(1, {}, assumptions));
        EXPECT_EQ(assumptions, (lits_t{~t.outputs()[1], ~t.outputs()[2]}));
        const std::size_t before = r.clauses.size();
        t.setStrategy(5);
        EXPECT_FALSE(t.update(1, {}, assumptions));
        EXPECT_EQ(r.clauses.size(), before);
    }
    {  // One literal appended to outputs [o0, o1]: three new outputs over [o0, o1] and [x]; x joins the inputs.
        omsat_test::clause_recorder r(3);
        omsat::Totalizer t;
        recorded(r, t);
        t.setStrategy(3);
        ASSERT_TRUE(t.build({a, b}, 1));
        const lits_t first = t.outputs();
        ASSERT_EQ(first.size(), 2u);
        const int vars = r.var_count();
        r.clauses.clear();
        ASSERT_TRUE(t.appendLiterals({c}, 1));
        EXPECT_EQ(r.var_count(), vars + 3);
        const glcs::Lit n0 = glcs::mkLit(vars), n1 = glcs::mkLit(vars + 1);
        EXPECT_EQ(t.outputs(), (lits_t{n0, n1, glcs::mkLit(vars + 2)}));
        EXPECT_EQ(t.inputs(), (lits_t{a, b, c}));
        // Bound 1: pairs up to i + j = 2, the left outputs outer, the new literal inner.
        const std::vector<lits_t> expected = {{~c, n0}, {~first[0], n0}, {~first[0], ~c, n1}, {~first[1], n1}};
        EXPECT_EQ(r.clauses, expected);
    }
}

// The adder's gadgets, variables and comparison clauses in construction
// order: x1, x2 of weight 1 and x3 of weight 2 under the bound 2, then the
// bound lowered to 1.
TEST(AdderClauses, FollowTheConstructionInOrderAndNumbering) {
    omsat_test::clause_recorder r(3);
    std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
    omsat::Adder adder;
    adder.setSolvers(g, nullptr);
    adder.solver_unit = omsat::glcs_unit;
    const glcs::Lit x1 = glcs::mkLit(0), x2 = glcs::mkLit(1), x3 = glcs::mkLit(2);
    lits_t lits = {x1, x2, x3};
    weights_t w = {1, 1, 2};
    ASSERT_TRUE(adder.encode(lits, w, 2));
    EXPECT_TRUE(adder.hasEncoding);
    const glcs::Lit a = glcs::mkLit(3), b = glcs::mkLit(4), c = glcs::mkLit(5), d = glcs::mkLit(6);
    EXPECT_EQ(r.var_count(), 7);
    EXPECT_EQ(adder.output_bits(), (lits_t{a, c, d}));
    const std::vector<lits_t> expected = {
        // half adder over x1, x2: sum a, carry b
        {~x1, ~x2, ~a}, {x1, x2, ~a}, {~x1, x2, a}, {x1, ~x2, a},
        {x1, ~b}, {x2, ~b}, {~x1, ~x2, b},
        // half adder over x3, b: sum c, carry d
        {~x3, ~b, ~c}, {x3, b, ~c}, {~x3, b, c}, {x3, ~b, c},
        {x3, ~d}, {b, ~d}, {~x3, ~b, d},
        // the number (d c a) is at most 2 = (0 1 0)
        {~c, d, ~a}, {~d}};
    EXPECT_EQ(r.clauses, expected);
    r.clauses.clear();
    ASSERT_TRUE(adder.update(1));
    EXPECT_EQ(r.clauses, (std::vector<lits_t>{{d, ~c}, {~d}}));
    // Bound 0: unit clauses for every weighted input, no bucket, an encoding all the same.
    omsat_test::clause_recorder r0(3);
    std::shared_ptr<glcs::i_solver> g0(&r0, [](glcs::i_solver*) {});
    omsat::Adder zero;
    zero.setSolvers(g0, nullptr);
    zero.solver_unit = omsat::glcs_unit;
    lits = {x1, x2, x3};
    w = {1, 0, 8};
    ASSERT_TRUE(zero.encode(lits, w, 0));
    EXPECT_TRUE(zero.hasEncoding);
    EXPECT_EQ(r0.var_count(), 3);
    EXPECT_EQ(r0.clauses, (std::vector<lits_t>{{~x1}, {~x3}}));
}

// The cardinality network over three literals under the bound 1: a filler
// input, the outputs, the sorters of both halves and the simplified merge,
// then the unit clauses; a later update adds only the window of outputs
// between the two bounds.
TEST(CNetworksClauses, FollowTheConstructionInOrderAndNumbering) {
    omsat_test::clause_recorder r(3);
    std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
    omsat::CNetworks net;
    net.setSolvers(g, nullptr);
    net.solver_unit = omsat::glcs_unit;
    const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1), x2 = glcs::mkLit(2);
    ASSERT_TRUE(net.encode({x0, x1, x2}, 1));
    EXPECT_TRUE(net.hasEncoding);
    auto L = [](int v) { return glcs::mkLit(v); };
    const glcs::Lit v = L(3), o0 = L(4), o1 = L(5), X0 = L(6), Y0 = L(7), X1 = L(8), Y1 = L(9), rr = L(10), d1 = L(11),
                    e0 = L(12), e1 = L(13);
    EXPECT_EQ(r.var_count(), 14);
    const std::vector<lits_t> expected = {
        {~x0, ~x1, X1}, {~x0, X0},  {~x1, X0},  {~x2, ~v, Y1}, {~x2, Y0},  {~v, Y0},
        {~d1, ~e0, rr}, {~d1, o1},  {~e0, o1},  {~X0, ~Y0, d1}, {~X0, o0}, {~Y0, o0},
        {~X1, ~Y1, e1}, {~X1, e0},  {~Y1, e0},  {~v},           {~o1}};
    EXPECT_EQ(r.clauses, expected);

    omsat_test::clause_recorder r4(5);
    std::shared_ptr<glcs::i_solver> g4(&r4, [](glcs::i_solver*) {});
    omsat::CNetworks wide;
    wide.setSolvers(g4, nullptr);
    wide.solver_unit = omsat::glcs_unit;
    lits_t five;
    for (int i = 0; i < 5; ++i) five.push_back(glcs::mkLit(i));
    ASSERT_TRUE(wide.encode(five, 3));  // p = 4: output 3 is the only one forbidden
    const std::size_t built = r4.clauses.size();
    wide.update(2);
    ASSERT_EQ(r4.clauses.size(), built + 1);
    ASSERT_EQ(wide.outputs().size(), 4u);
    EXPECT_EQ(r4.clauses.back(), (lits_t{~wide.outputs()[2]}));
    wide.update(5);
    EXPECT_EQ(r4.clauses.size(), built + 1);
}

// The modulo totalizer over four literals under the bound 3 (modulus 2):
// root registers, then each node's side registers (A before B) and carry,
// clauses top-down, remainder before quotient, then the bound's unit clause.
TEST(MTotalizerClauses, FollowTheConstructionInOrderAndNumbering) {
    omsat_test::clause_recorder r(4);
    std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
    omsat::MTotalizer mt;
    mt.setSolvers(g, nullptr);
    mt.solver_unit = omsat::glcs_unit;
    auto L = [](int v) { return glcs::mkLit(v); };
    const glcs::Lit l0 = L(0), l1 = L(1), l2 = L(2), l3 = L(3);
    ASSERT_TRUE(mt.encode({l0, l1, l2, l3}, 3));
    EXPECT_TRUE(mt.hasEncoding);
    // Root: upper U0 U1, lower R0; sides AU AL BU BL; carry c; then the nodes over (l3, l2) and (l1, l0).
    const glcs::Lit U0 = L(4), U1 = L(5), R0 = L(6), AU = L(7), AL = L(8), BU = L(9), BL = L(10), c = L(11), ca = L(12),
                    cb = L(13);
    EXPECT_EQ(r.var_count(), 14);
    const std::vector<lits_t> expected = {
        // root remainder, then quotient
        {~AL, R0, c}, {~BL, R0, c}, {~BL, ~AL, c},
        {~c, U0}, {~AU, U0}, {~c, ~AU, U1}, {~BU, U0}, {~c, ~BU, U1}, {~BU, ~AU, U1}, {~c, ~BU, ~AU},
        // side A over l3 (its A) and l2 (its B)
        {~l3, AL, ca}, {~l2, AL, ca}, {~l2, ~l3, ca}, {~ca, AU},
        // side B over l1 and l0
        {~l1, BL, cb}, {~l0, BL, cb}, {~l0, ~l1, cb}, {~cb, BU},
        // at most 3 = 2 * 1 + 1: the second quotient output is false
        {~U1}};
    EXPECT_EQ(r.clauses, expected);
    // Bound 0: the unit clauses alone.
    omsat_test::clause_recorder r0(2);
    std::shared_ptr<glcs::i_solver> g0(&r0, [](glcs::i_solver*) {});
    omsat::MTotalizer zero;
    zero.setSolvers(g0, nullptr);
    zero.solver_unit = omsat::glcs_unit;
    ASSERT_TRUE(zero.encode({l0, l1}, 0));
    EXPECT_FALSE(zero.hasEncoding);
    EXPECT_EQ(r0.var_count(), 2);
    EXPECT_EQ(r0.clauses, (std::vector<lits_t>{{~l0}, {~l1}}));
}

// The sequential weight counter's worked example: x1 and x2 of weight 2
// under the bound 3; every counter literal exists before the first clause.
TEST(SwcClauses, FollowTheConstructionInOrderAndNumbering) {
    omsat_test::clause_recorder r(2);
    std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
    omsat::SWC swc;
    swc.setSolvers(g, nullptr);
    swc.solver_unit = omsat::glcs_unit;
    const glcs::Lit x1 = glcs::mkLit(0), x2 = glcs::mkLit(1);
    lits_t lits = {x1, x2};
    weights_t w = {2, 2};
    ASSERT_TRUE(swc.encode(lits, w, 3));
    EXPECT_TRUE(swc.hasEncoding);
    auto L = [](int v) { return glcs::mkLit(v); };
    const glcs::Lit s11 = L(2), s12 = L(3), s13 = L(4), s21 = L(5), s22 = L(6), s23 = L(7);
    EXPECT_EQ(r.var_count(), 8);
    const std::vector<lits_t> expected = {{~x1, s11},       {~x1, s12},  {~s11, s21}, {~x2, s21},
                                          {~s11, ~x2, s23}, {~s12, s22}, {~x2, s22},  {~s13, s23},
                                          {~s12, ~x2}};
    EXPECT_EQ(r.clauses, expected);
    r.clauses.clear();
    ASSERT_TRUE(swc.update(1));
    EXPECT_EQ(r.clauses, (std::vector<lits_t>{{~s22}, {~s23}}));
    ASSERT_TRUE(swc.update(2));  // at or above the current bound: nothing
    EXPECT_EQ(r.clauses.size(), 2u);
    lits_t assumptions = {x1};
    ASSERT_TRUE(swc.updateAssumps(assumptions, 1));  // appended after what the list holds
    EXPECT_EQ(assumptions, (lits_t{x1, ~s22}));
}

// The ladder over two and three literals: the chain literals first, then
// the clauses of each rung in order.
TEST(LadderClauses, FollowTheConstructionInOrderAndNumbering) {
    const glcs::Lit a = glcs::mkLit(0), b = glcs::mkLit(1), c = glcs::mkLit(2), y0 = glcs::mkLit(3),
                    y1 = glcs::mkLit(4);
    const std::pair<lits_t, std::vector<lits_t>> cases[] = {
        {{a, b}, {{~a, y0}, {b, y0}, {~b, ~y0}}},
        {{a, b, c}, {{~a, y0}, {~y0, y1}, {b, ~y1, y0}, {~b, y1}, {~b, ~y0}, {c, y1}, {~c, ~y1}}},
    };
    for (const auto& [lits, expected] : cases) {
        omsat_test::clause_recorder r(3);
        std::shared_ptr<glcs::i_solver> g(&r, [](glcs::i_solver*) {});
        omsat::Ladder ladder;
        ladder.setSolvers(g, nullptr);
        ladder.solver_unit = omsat::glcs_unit;
        ladder.encode(lits);
        EXPECT_EQ(r.var_count(), 3 + static_cast<int>(lits.size()) - 1);
        EXPECT_EQ(r.clauses, expected) << lits.size();
        EXPECT_FALSE(ladder.hasEncoding);
    }
}

TEST(EncodingLimits, OverflowingBoundsAreRefused) {
    harness h(omsat::glcs_unit, 3);
    lits_t lits = {glcs::mkLit(0), glcs::mkLit(1), glcs::mkLit(2)};
    {
        omsat::GTE gte;
        h.attach(gte);
        lits_t l = lits;
        weights_t w = {1, 2, 3};
        EXPECT_FALSE(gte.encode(l, w, UINT64_MAX - 10));
        l = lits;
        w = {UINT64_MAX, 2, 3};
        EXPECT_FALSE(gte.encode(l, w, 5));
        gte.reset();
        l = lits;
        w = {1ull << 62, 1ull << 62, 1ull << 63};  // the sums pass 2^64
        EXPECT_TRUE(gte.encode(l, w, UINT64_MAX - 11));
    }
    {
        omsat::SWC swc;
        h.attach(swc);
        lits_t l = lits;
        weights_t w = {1, 2, 3};
        EXPECT_FALSE(swc.encode(l, w, omsat::SWC::weight_limit));
        l = lits;
        w = {omsat::SWC::weight_limit, 1, 1};
        EXPECT_FALSE(swc.encode(l, w, 2));
    }
}

TEST(EncoderDispatch, UnknownCodesAreRefused) {
    omsat::Encoder e(0, 3, 1, 7);
    lits_t lits = {glcs::mkLit(0), glcs::mkLit(1)};
    EXPECT_FALSE(e.encodeCardinality(lits, 1));
    EXPECT_FALSE(e.updateCardinality(1));
    EXPECT_FALSE(e.encodeAMO(lits));
    EXPECT_FALSE(e.encodePB(lits, {1, 1}, 1));
    EXPECT_EQ(e.predictPB(lits, {1, 1}, 1), -1);
    EXPECT_FALSE(e.hasPBEncoding());
    e.reconfigure(0, omsat::CARD_MTOTALIZER, 0, omsat::PB_ADDER);
    EXPECT_FALSE(e.buildCardinality(lits, 1));
    lits_t a;
    EXPECT_FALSE(e.updatePBA(a, 1));
    e.pb_encoding = omsat::PB_SWC;
    EXPECT_EQ(e.predictPB(lits, {1, 1}, 1), -1);
    // No solver behind the encodings: clauses go nowhere and succeed.
    omsat::Totalizer t;
    t.solver_unit = omsat::cdst_unit;
    EXPECT_TRUE(t.addClause(glcs::mkLit(0), omsat::lit_undef));
}

}  // namespace
