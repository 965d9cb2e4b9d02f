// Checks of derived facts against a loaded solution: silent while every
// derivation is sound, an error line for a clause, unit or empty clause the
// solution contradicts, and no line at all without a loaded solution.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "cnf_oracle.h"
#include "sat/cdst/external.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/internal.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

// Random 3-SAT that the hidden assignment `model` satisfies (index = variable).
formula planted(int n, int m, std::uint32_t seed, std::vector<int>& model) {
    std::mt19937 g(seed);
    model.assign(std::size_t(n) + 1, 0);
    for (int v = 1; v <= n; v++) model[std::size_t(v)] = g() & 1 ? 1 : -1;
    formula f{n, {}};
    while (int(f.clauses.size()) < m) {
        std::vector<int> c = random_ksat(n, 1, 3, std::uint32_t(g())).clauses[0];
        bool sat = false;
        for (int l : c) sat |= (l > 0 ? 1 : -1) * model[std::size_t(std::abs(l))] > 0;
        if (sat) f.clauses.push_back(c);
    }
    return f;
}

void load_solution(cdst::cd_solver& s, const std::vector<int>& model) {
    std::vector<std::int8_t>& sol = s.external->solution;
    sol.assign(model.size(), 0);
    for (std::size_t v = 1; v < model.size(); v++) sol[v] = std::int8_t(model[v]);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

const char* const k_messages[] = {"Learned clause unsatisfied by solution", "Clause unsatisfied:",
                                  "contradicts solution", "learned empty clause but got solution"};

int check_errors(const std::string& text) {
    int n = 0;
    for (const char* m : k_messages) n += count(text, m);
    return n;
}

}  // namespace

// Sound runs with the simplifiers that derive clauses stay silent; the
// solution is read from a file the way the shell loads it.
TEST(CdstKnownSolution, SilentOnSoundRuns) {
    zk::test::log_capture cap("cdst_known");
    const std::string path = (cap.dir() / "planted.sol").string();
    for (std::uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        std::vector<int> model;
        const formula f = planted(120, 500, 700 + seed, model);
        {
            std::ofstream out(path);
            out << "s SATISFIABLE\nv";
            for (int v = 1; v <= f.vars; v++) out << ' ' << v * model[std::size_t(v)];
            out << " 0\n";
        }
        cdst::options o = cdst::options::defaults();
        o.block_use = false;  // removing clauses with a witness may leave the solution behind
        o.condition_use = false;
        o.elim_interval = 1;
        o.probe_interval = 50;
        o.subsume_interval = 50;
        cdst::cd_solver s(o);
        s.init();
        s.text_parser = std::make_shared<cdst::text_reader>();
        load(s, f);
        ASSERT_EQ(s.read_solution(path), 10);
        ASSERT_FALSE(s.external->solution.empty());
        s.limit("preprocessing", 1);
        ASSERT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        EXPECT_GT(s.internal->stats.conflicts, 0);
        const std::string text = cap.take();
        EXPECT_EQ(check_errors(text), 0) << text.substr(0, 3000);
    }
}

// A planted clause, shrunken clause, unit and empty clause that the solution
// falsifies are each reported once; a literal outside the solution or with
// value 0 never satisfies a clause; without a solution nothing is logged.
TEST(CdstKnownSolution, FiresOnPlantedWrongFacts) {
    zk::test::log_capture cap("cdst_known_bad");
    std::vector<int> model;
    const formula f = planted(30, 60, 99, model);
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        cdst::cd_solver s;
        s.init();
        load(s, f);
        if (loaded) load_solution(s, model);
        cdst::InternalState& in = *s.internal;
        auto ilit = [&](int e) { return e < 0 ? -s.external->e2i[std::size_t(-e)] : s.external->e2i[std::size_t(e)]; };
        const std::vector<int> good{ilit(-model[1]), ilit(2 * model[2])};  // second literal true
        const std::vector<int> wrong{ilit(-model[1]), ilit(-2 * model[2]), ilit(-3 * model[3])};
        in.check_learned_against_solution(good.data(), good.size());
        EXPECT_EQ(check_errors(cap.take()), 0);
        in.check_learned_against_solution(wrong.data(), wrong.size());
        std::string text = cap.take();
        EXPECT_EQ(count(text, "Learned clause unsatisfied by solution"), loaded ? 1 : 0) << text;
        if (loaded) {
            EXPECT_NE(text.find(" [ci=0] {size=3}: " + std::to_string(wrong[0]) + " " + std::to_string(wrong[1]) + " " +
                                std::to_string(wrong[2]) + " "),
                      std::string::npos)
                << "the clause is shown as the buffer holds it: " << text;
        }
        // a planted wrong learned clause taken into the store
        in.clause_buf = wrong;
        const cdst::cref r = in.new_clause(in.clause_buf, true, 2);
        in.check_shrunken_against_solution(r);
        text = cap.take();
        EXPECT_EQ(count(text, "Clause unsatisfied:"), loaded ? 1 : 0) << text;
        if (loaded) {
            // the clause record's own text: glue of a learned clause, id, size, internal literals
            const std::string shown = "Clause unsatisfied: glue <2> redundant [ci=" + std::to_string(in.cl(r)->id) +
                                      "] {size=3}: " + std::to_string(wrong[0]) + " " + std::to_string(wrong[1]) + " " +
                                      std::to_string(wrong[2]) + " ";
            EXPECT_NE(text.find(shown), std::string::npos) << text;
        }
        in.clause_buf.clear();
        // a unit against the solution, and the empty clause
        in.learn_unit_clause(ilit(-4 * model[4]));
        in.learn_empty_clause();
        text = cap.take();
        EXPECT_EQ(count(text, "contradicts solution"), loaded ? 1 : 0) << text;
        EXPECT_EQ(count(text, "learned empty clause but got solution"), loaded ? 1 : 0) << text;
        if (loaded) {
            // a variable the solution does not cover, and one with value 0
            const int fresh = s.external->internalize(f.vars + 5);
            EXPECT_FALSE(s.external->solution_satisfies(fresh));
            EXPECT_FALSE(s.external->solution_satisfies(-fresh));
            s.external->solution[5] = 0;
            EXPECT_FALSE(s.external->solution_satisfies(ilit(5)));
            EXPECT_FALSE(s.external->solution_satisfies(ilit(-5)));
        }
    }
}

// With cdst.log_sort a clause quoted in a message lists its literals in
// variable order, negative before positive; without it in clause order.
TEST(CdstKnownSolution, LoggedClausesSortedOnRequest) {
    zk::test::log_capture cap("cdst_known_sorted");
    std::vector<int> model;
    const formula f = planted(30, 60, 99, model);
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        cdst::options o = cdst::options::defaults();
        o.log_sort = sorted;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        load_solution(s, model);
        auto ilit = [&](int e) { return e < 0 ? -s.external->e2i[std::size_t(-e)] : s.external->e2i[std::size_t(e)]; };
        // falsified by the solution, given in decreasing variable order
        const std::vector<int> wrong{ilit(-7 * model[7]), ilit(-3 * model[3]), ilit(-5 * model[5])};
        s.internal->check_learned_against_solution(wrong.data(), wrong.size());
        const std::string text = cap.take();
        const std::string given = std::to_string(-7 * model[7]) + " " + std::to_string(-3 * model[3]) + " " +
                                  std::to_string(-5 * model[5]) + " ";
        const std::string ordered = std::to_string(-3 * model[3]) + " " + std::to_string(-5 * model[5]) + " " +
                                    std::to_string(-7 * model[7]) + " ";
        EXPECT_NE(text.find(sorted ? ordered : given), std::string::npos) << text;
    }
    cdst::raw_clause rc;
    rc.id = 4;
    rc.lits = {5, -2, 3, -5, 2};
    EXPECT_EQ(rc.log_text(false), rc.to_string());
    EXPECT_EQ(rc.log_text(true), " [ci=4] {size=5}: -2 2 3 -5 5 ");
}

// The clause record's text: "glue <g> redundant" only for a learned clause,
// then id and size, then the literals, or " __ (moved)" for a moved record.
TEST(CdstKnownSolution, ClauseRecordText) {
    cdst::cd_solver s;
    s.init();
    load(s, formula{4, {{1, 2}, {3, 4}}});
    cdst::InternalState& in = *s.internal;
    in.clause_buf = {1, -2, 3};
    const cdst::cref learned = in.new_clause(in.clause_buf, true, 5);
    in.clause_buf = {-1, 4, 2};
    const cdst::cref original = in.new_clause(in.clause_buf, false, 0);
    in.clause_buf.clear();
    const std::string lid = std::to_string(in.cl(learned)->id), oid = std::to_string(in.cl(original)->id);
    EXPECT_EQ(std::string(in.cl(learned)->to_string()),
              "glue <" + std::to_string(in.cl(learned)->glue) + "> redundant [ci=" + lid + "] {size=3}: 1 -2 3 ");
    EXPECT_EQ(std::string(in.cl(original)->to_string()), " [ci=" + oid + "] {size=3}: -1 4 2 ");
    in.cl(original)->set_moved(true);
    EXPECT_EQ(std::string(in.cl(original)->to_string()), " [ci=" + oid + "] {size=3}:  __ (moved)");
    in.cl(original)->set_moved(false);
}

// A learned clause is quoted as the clause buffer holds it: its id and its
// internal literals, which differ from the caller's once compaction has
// renumbered the variables. An original clause shortened by root-false
// literals is checked under its new id once it is in place.
TEST(CdstKnownSolution, LearnedClauseQuotedAsTheBufferHoldsIt) {
    zk::test::log_capture cap("cdst_known_buffer");
    // variables 1..5 unused: compaction renumbers 6..10 to 1..5
    const formula f{10, {{6, 7, 8}, {-6, 9, 10}, {7, -9, 8}}};
    const std::vector<int> model{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    cdst::cd_solver s;
    s.init();
    load(s, f);
    load_solution(s, model);
    cdst::InternalState& in = *s.internal;
    in.compact_variables();
    ASSERT_EQ(in.max_var, 5);
    auto ilit = [&](int e) { return e < 0 ? -s.external->e2i[std::size_t(-e)] : s.external->e2i[std::size_t(e)]; };
    ASSERT_NE(ilit(6), 6);
    const std::vector<int> wrong{ilit(-6), ilit(-7)};
    cap.take();
    in.check_learned_against_solution(wrong.data(), wrong.size());
    std::string text = cap.take();
    EXPECT_NE(text.find("Learned clause unsatisfied by solution:  [ci=0] {size=2}: " + std::to_string(wrong[0]) + " " +
                        std::to_string(wrong[1]) + " "),
              std::string::npos)
        << text;
    // (6) fixes 6; (-6 -7) loses -6 and is checked as (-7) under its new id
    s.add(6), s.add(0);
    s.add(-6), s.add(-7), s.add(0);
    text = cap.take();
    EXPECT_NE(text.find("Learned clause unsatisfied by solution:  [ci=" + std::to_string(in.clause_id) +
                        "] {size=1}: " + std::to_string(ilit(-7)) + " "),
              std::string::npos)
        << text;
}
