// The small CDCL solver against brute force and the minisat binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bxpr/glu/solver.h"

using namespace glu;

namespace {

using cnf_t = std::vector<std::vector<lit_t>>;

// Variables are drawn with replacement, so a clause can hold the same literal twice or a variable
// in both signs, and its count of distinct literals can fall below min_w. A literal is 2 *
// variable + sign with sign 1 for negation: 5 is the negation of variable 2.
cnf_t random_cnf(std::mt19937& rng, int nvars, int nclauses, int min_w, int max_w) {
    cnf_t f;
    std::uniform_int_distribution<int> var(0, nvars - 1), width(min_w, max_w), sign(0, 1);
    for (int c = 0; c < nclauses; ++c) {
        std::vector<lit_t> cl;
        const int w = width(rng);
        for (int k = 0; k < w; ++k) cl.push_back(2 * var(rng) + sign(rng));
        f.push_back(cl);
    }
    return f;
}

// A literal holds when its variable's value equals its sign bit, which relies on l_true being 0
// and l_false being 1. An empty clause makes the formula false and an empty formula is true. A
// model shorter than the variables used makes at() throw.
bool satisfies(const cnf_t& f, const std::vector<lbool_t>& model) {
    for (const auto& c : f) {
        bool sat = false;
        for (lit_t p : c)
            if (model.at(static_cast<std::size_t>(p >> 1)) == static_cast<lbool_t>(p & 1)) sat = true;
        if (!sat) return false;
    }
    return true;
}

std::uint64_t brute_count(const cnf_t& f, int nvars) {
    std::uint64_t count = 0;
    // Bit v of k is the value of variable v, so with three variables k = 5 means x0 true, x1
    // false, x2 true. The work doubles with each variable and the shift needs nvars below 64; the
    // callers stay at 12 or fewer.
    for (std::uint64_t k = 0; k < (std::uint64_t{1} << nvars); ++k) {
        std::vector<lbool_t> m(static_cast<std::size_t>(nvars));
        for (int v = 0; v < nvars; ++v) m[static_cast<std::size_t>(v)] = ((k >> v) & 1) ? l_true : l_false;
        if (satisfies(f, m)) ++count;
    }
    return count;
}

struct SolveResult {
    lbool_t status;
    std::vector<lbool_t> model;
    std::uint64_t conflicts;
};

SolveResult run(const cnf_t& f, int nvars) {
    Solver s;
    // Variables must exist before the clauses: add_clause throws on a literal whose variable was
    // never added.
    for (int v = 0; v < nvars; ++v) s.add_variable(true, true);
    for (const auto& c : f) {
        // add_clause edits its argument in place, for instance dropping repeated literals, so it
        // gets a copy and f stays intact for checking the model later. Its result can be ignored
        // because a failed addition makes solve answer l_false.
        s.lit_buffer = c;
        s.add_clause(s.lit_buffer);
    }
    lbool_t out = l_undef;
    s.solve(out);
    return {out, s.model, s.num_conflicts()};
}

// Exit status of minisat on f: 10 satisfiable, 20 unsatisfiable, -1 unavailable.
int minisat_status(const cnf_t& f, int nvars) {
    if (access("/usr/bin/minisat", X_OK) != 0) return -1;
    // mkstemp overwrites the X characters with the chosen name, so this has to be a writable
    // array.
    char in_name[] = "/tmp/glu_test_XXXXXX";
    const int fd = mkstemp(in_name);
    if (fd < 0) return -1;
    close(fd);
    {
        // The inner scope closes and flushes the stream before minisat opens the file.
        std::ofstream out(in_name);
        out << "p cnf " << nvars << " " << f.size() << "\n";
        for (const auto& c : f) {
            // DIMACS numbers variables from 1, since 0 ends a clause, and marks negation with a
            // minus: literal 4 becomes 3 and literal 5 becomes -3.
            for (lit_t p : c) out << ((p & 1) ? -(p / 2 + 1) : (p / 2 + 1)) << " ";
            out << "0\n";
        }
    }
    const std::string res = std::string(in_name) + ".out";
    const std::string cmd = "/usr/bin/minisat -verb=0 " + std::string(in_name) + " " + res + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::remove(in_name);
    std::remove(res.c_str());
    // Death by a signal also yields -1. Other exit codes pass through unchanged, so callers must
    // check for 10 or 20.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(GluSolver, AgreesWithBruteForceOnSmallFormulas) {
    std::mt19937 rng(7);
    int sat = 0, unsat = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + round % 10;
        // Clause counts run from 2 to at most 5n + 1, so the rounds range from loose to
        // overconstrained; round 3 has n = 6 and 2 + 21 % 30 = 23 clauses. Width 1 brings in unit
        // clauses.
        const cnf_t f = random_cnf(rng, n, 2 + (round * 7) % (5 * n), 1, 4);
        const SolveResult r = run(f, n);
        const std::uint64_t models = brute_count(f, n);
        ASSERT_NE(r.status, l_undef);
        EXPECT_EQ(r.status == l_true, models > 0) << "round " << round;
        if (r.status == l_true) {
            EXPECT_TRUE(satisfies(f, r.model)) << "round " << round;
            ++sat;
        } else {
            EXPECT_TRUE(r.model.empty());
            ++unsat;
        }
    }
    // Without both outcomes one branch above would never have been exercised.
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

// One solver is reused: each model found is excluded by a new clause until solve stops answering
// l_true. This tests adding clauses between solves, with state kept from earlier searches.
TEST(GluSolver, EnumeratesAllModelsWithBlockingClauses) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int n = 4 + round % 7;
        const cnf_t f = random_cnf(rng, n, n + round % 9, 2, 3);
        Solver s;
        for (int v = 0; v < n; ++v) s.add_variable(true, true);
        for (const auto& c : f) {
            s.lit_buffer = c;
            s.add_clause(s.lit_buffer);
        }
        std::uint64_t found = 0;
        std::vector<std::vector<lbool_t>> seen;
        for (;;) {
            lbool_t out = l_undef;
            if (s.solve(out) != l_true) break;
            ASSERT_TRUE(satisfies(f, s.model));
            // A repeated model means its blocking clause had no effect; stopping here also keeps
            // the loop from running forever.
            for (const auto& m : seen) ASSERT_NE(m, s.model);
            seen.push_back(s.model);
            ++found;
            s.lit_buffer.clear();
            // The negation of the whole model: x0 true and x1 false give the literals 1 and 2, a
            // clause that this assignment alone violates.
            for (int v = 0; v < n; ++v) s.lit_buffer.push_back(2 * v + (s.model[static_cast<std::size_t>(v)] == l_true ? 1 : 0));
            s.add_clause(s.lit_buffer);
        }
        // The models found are distinct and satisfying, so equal counts mean that none was missed.
        EXPECT_EQ(found, brute_count(f, n)) << "round " << round;
    }
}

// Larger random 3-SAT near the threshold drives restarts, reductions and
// compaction; statuses must equal minisat's and models must check.
TEST(GluSolver, AgreesWithMinisatOnGeneratedCnfs) {
    // A one-clause formula serves as a probe for the binary.
    if (minisat_status({{0}}, 1) < 0) GTEST_SKIP() << "minisat not installed";
    std::mt19937 rng(12345);
    std::uint64_t max_conflicts = 0;
    int sat = 0, unsat = 0;
    for (int round = 0; round < 32; ++round) {
        // Sizes grow from 40 to 155 variables over 24 rounds, then eight rounds stay at 190, where
        // 4.26 clauses per variable gives 809 clauses.
        const int n = round < 24 ? 40 + 5 * round : 190;
        const cnf_t f = random_cnf(rng, n, static_cast<int>(n * 4.26), 3, 3);
        const SolveResult r = run(f, n);
        const int ms = minisat_status(f, n);
        ASSERT_TRUE(ms == 10 || ms == 20);
        EXPECT_EQ(r.status, ms == 10 ? l_true : l_false) << "round " << round << " n " << n;
        if (r.status == l_true) {
            EXPECT_TRUE(satisfies(f, r.model));
            ++sat;
        } else {
            ++unsat;
        }
        // The maximum is kept, not the sum, because each run starts a fresh solver with its own
        // conflict count.
        max_conflicts = std::max(max_conflicts, r.conflicts);
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    // The instances must have been hard enough to reach the reduction schedule.
    EXPECT_GT(max_conflicts, 2000u);
}

// Variable p * holes + h says that pigeon p sits in hole h. Each pigeon gets one clause asking for
// some hole, and each pair of pigeons gets a binary clause per hole forbidding sharing. Seven
// holes give 56 variables and 8 + 7 * 28 = 204 clauses.
cnf_t pigeonhole(int holes) {
    const int pigeons = holes + 1;
    auto var = [&](int p, int h) { return p * holes + h; };
    cnf_t f;
    for (int p = 0; p < pigeons; ++p) {
        std::vector<lit_t> c;
        for (int h = 0; h < holes; ++h) c.push_back(2 * var(p, h));
        f.push_back(c);
    }
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p < pigeons; ++p)
            for (int q = p + 1; q < pigeons; ++q) f.push_back({2 * var(p, h) + 1, 2 * var(q, h) + 1});
    return f;
}

TEST(GluSolver, PigeonholeIsUnsatisfiable) {
    const int holes = 7;
    const cnf_t f = pigeonhole(holes);
    const SolveResult r = run(f, holes * (holes + 1));
    EXPECT_EQ(r.status, l_false);
    const int ms = minisat_status(f, holes * (holes + 1));
    // The expected answer is known by construction, so a missing minisat drops just the
    // cross-check.
    if (ms >= 0) {
        EXPECT_EQ(ms, 20);
    }
}

TEST(GluSolver, ClauseAdditionEdgeCases) {
    {
        Solver s;
        std::vector<lit_t> empty;
        EXPECT_FALSE(s.add_clause(empty));
        EXPECT_FALSE(s.is_consistent());
        lbool_t out = l_undef;
        EXPECT_EQ(s.solve(out), l_false);
        EXPECT_EQ(out, l_false);
    }
    {
        Solver s;
        for (int v = 0; v < 2; ++v) s.add_variable(true, true);
        // Literals 0 and 1 are x0 and its negation, so the clause is accepted as always true but
        // not stored.
        std::vector<lit_t> taut{0, 1, 2};
        EXPECT_TRUE(s.add_clause(taut));
        EXPECT_EQ(s.num_clauses(), 0u);
        std::vector<lit_t> dup{0, 0, 2};
        EXPECT_TRUE(s.add_clause(dup));
        EXPECT_EQ(s.num_clauses(), 1u);
        EXPECT_EQ(dup, (std::vector<lit_t>{0, 2}));
    }
    {
        // All literals false at level 0.
        Solver s;
        s.add_variable(true, true);
        s.add_variable(true, true);
        std::vector<lit_t> u1{1}, u2{3}, c{0, 2};
        EXPECT_TRUE(s.add_clause(u1));
        EXPECT_TRUE(s.add_clause(u2));
        EXPECT_FALSE(s.add_clause(c));
    }
    {
        // A unit that conflicts with earlier units through propagation.
        Solver s;
        for (int v = 0; v < 2; ++v) s.add_variable(true, true);
        // imp reads "x0 implies x1"; with x0 true, the unit 3 (x1 false) cannot hold.
        std::vector<lit_t> imp{1, 2}, u1{0}, u2{3};
        EXPECT_TRUE(s.add_clause(imp));
        EXPECT_TRUE(s.add_clause(u1));
        EXPECT_FALSE(s.add_clause(u2));
        lbool_t out = l_undef;
        EXPECT_EQ(s.solve(out), l_false);
        EXPECT_TRUE(s.model.empty());
        // The literal repeats a unit accepted earlier, yet it is refused: once inconsistent, the
        // solver rejects further clauses.
        std::vector<lit_t> more{0};
        EXPECT_FALSE(s.add_clause(more));
    }
    {
        Solver s;
        s.add_variable(true, true);
        // Literal 4 belongs to variable 2, while variable 0 is the one declared.
        std::vector<lit_t> bad{4};
        EXPECT_THROW(s.add_clause(bad), std::out_of_range);
    }
}

TEST(GluSolver, FreshSolverAnswers) {
    {
        Solver s;
        EXPECT_EQ(s.arena().capacity(), 1114192u);
        lbool_t out = l_undef;
        EXPECT_EQ(s.solve(out), l_true);
        // With no variables a satisfiable answer also has an empty model, so emptiness alone does
        // not signal unsatisfiability.
        EXPECT_TRUE(s.model.empty());
    }
    {
        // No clauses: every variable is decided false first.
        Solver s;
        for (int v = 0; v < 5; ++v) s.add_variable(true, true);
        lbool_t out = l_undef;
        EXPECT_EQ(s.solve(out), l_true);
        EXPECT_EQ(s.model, std::vector<lbool_t>(5, l_false));
    }
    {
        // Deciding x0 true meets a conflict in the binary list of x0: that
        // propagation is not counted; the unit ~x0 and the decision x1 are.
        Solver s;
        // Passing false as the first argument makes the first decision try true, the reverse of
        // the case above.
        for (int v = 0; v < 2; ++v) s.add_variable(false, true);
        // Together the clauses say that x0 implies both x1 and its negation, so x0 must be false
        // and x1 remains free.
        std::vector<lit_t> c1{1, 2}, c2{1, 3};
        s.add_clause(c1);
        s.add_clause(c2);
        lbool_t out = l_undef;
        EXPECT_EQ(s.solve(out), l_true);
        EXPECT_EQ(s.model, (std::vector<lbool_t>{l_false, l_true}));
        EXPECT_EQ(s.num_conflicts(), 1u);
        EXPECT_EQ(s.num_propagations(), 2u);
        EXPECT_EQ(s.num_learnts(), 0u);  // the learnt unit ~x0 has no clause record
    }
}

}  // namespace
