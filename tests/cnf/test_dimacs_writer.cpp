// DIMACS writer: exact file texts, refusals, names, and round trips through
// the reader and the minisat / picosat oracles.
#include <gtest/gtest.h>

#include <random>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/var_mapping.h"
#include "cnf_test_support.h"

using zk::cnf_storage;
using zk::input_data_format;
using zk::wcnf_storage;

namespace {

// Parses with a fresh parser on each call, so nothing carries over from an earlier read. The
// storage is returned whether or not parsing worked, so callers must check ok before they
// dereference it.
std::shared_ptr<zk::cnf_storage> read_back(const std::string& path, bool& ok) {
    zk::cnf_parser p;
    p.set_cnf_file_name(path);
    ok = p.parse_cnf_data();
    return p.get_cnf_storage();
}

}  // namespace

// The clause count of 3 in the header covers the hard clause and both soft ones. The path is
// passed without a suffix, and the writer adds .wcnf.
TEST(DimacsWriter, WeightedExampleFile) {
    cnf_test::scratch_dir dir;
    wcnf_storage w;
    w.set_model_name("m");
    w.set_variable_count(3);
    w.set_clause_count(3);
    w.add_hard_clause({1, -2});
    w.add_soft_clause({3}, 5);
    // A weight with a fraction is printed with decimals, here 2.500000, while the whole weight 5
    // above is printed as a bare integer.
    w.add_soft_clause({-1}, 2.5);
    EXPECT_TRUE(w.save_to_file(dir.file("m"), input_data_format::wcnf, nullptr));
    EXPECT_EQ(cnf_test::read_file(dir.file("m.wcnf")), "c name m\np wcnf 3 3\nh 1 -2 0\n5 3 0\n2.500000 -1 0\n");
}

// Asking a plain storage for WCNF is not an error: the writer logs a note, writes CNF and still
// returns true. With no model name set, the name line falls back to "cnf".
TEST(DimacsWriter, PlainFileWithPrefatoryValuesAndSuffixAlwaysAppended) {
    cnf_test::scratch_dir dir;
    cnf_test::log_capture log;
    cnf_storage s;
    s.set_variable_count(3);
    s.set_clause_count(2);
    s.add_clause({1, -3});
    s.add_clause({2});
    // Inserted as 3 and then -1, but expected in the file as "-1 3", so the written order is not
    // the order of insertion.
    s.insert_prefatory_value(3);
    s.insert_prefatory_value(-1);
    EXPECT_TRUE(s.save_to_file(dir.file("out.cnf"), input_data_format::wcnf, nullptr));
    EXPECT_TRUE(log.has("This CNF storage does not have weight format (WCNF). File: <"));
    EXPECT_TRUE(log.has(" CNF file saved : <" + dir.file("out.cnf.cnf") + "> (clauses = 2; time = "));
    EXPECT_EQ(cnf_test::read_file(dir.file("out.cnf.cnf")), "c name cnf\np cnf 3 2\nc pf -1 3 \n1 -3 0\n2 0\n");
}

TEST(DimacsWriter, Refusals) {
    cnf_test::scratch_dir dir;
    // The save is held as a callable so that it runs inside the loop below, after the log capture
    // for its row has been set up.
    struct refusal_case {
        const char* what;
        std::function<bool()> save;
        const char* message;
    };
    // Smallest storage that saves without complaint. A row spoils one thing about it, so the
    // refusal can have only that cause.
    auto filled = [] {
        auto s = std::make_shared<cnf_storage>();
        s->set_variable_count(1);
        s->set_clause_count(1);
        s->add_clause({1});
        return s;
    };
    // The lambdas capture dir and filled by reference, which works because both live until the end
    // of the test.
    const refusal_case cases[] = {
        {"empty name", [&] { return filled()->save_to_file("", input_data_format::cnf, nullptr); },
         "File name for CNF saving is empty."},
        {"empty storage", [&] { return cnf_storage().save_to_file(dir.file("e"), input_data_format::cnf, nullptr); },
         "CNF storage is empty {vars(0) or clauses(0), or input_lits(0) is zero}."},
        {"cannot open",
         [&] {
             // A folder that cannot exist: its parent is a plain file.
             return filled()->save_to_file(dir.write("blocker", "x") + "/sub/x", input_data_format::cnf, nullptr);
         },
         "Failed to open CNF file <"},
        {"count differs",
         [&] {
             auto s = filled();
             // One clause is stored but two are announced, which gives the mismatch 1 != 2 in the
             // expected message.
             s->set_clause_count(2);
             return s->save_to_file(dir.file("c"), input_data_format::cnf, nullptr);
         },
         "Number of saved in file clauses(1) != number of initial clauses(2)"},
        {"soft clauses as cnf",
         [&] {
             wcnf_storage w;
             w.set_variable_count(1);
             w.set_clause_count(1);
             // A finite weight cannot be expressed in plain CNF, so the writer must refuse instead
             // of dropping it.
             w.add_soft_clause({1}, 2);
             return w.save_to_file(dir.file("w"), input_data_format::cnf, nullptr);
         },
         "cannot be saved as CNF"},
        {"unfinished clause",
         [&] {
             cnf_storage s;
             s.set_variable_count(2);
             s.set_clause_count(1);
             s.add_clause({1});
             // add_int leaves a literal without its closing zero, so the storage ends in an open
             // clause. The save still succeeds, because the one finished clause matches the
             // announced count. The result is negated below so that this row fits the EXPECT_FALSE
             // shared by the table.
             s.add_int(2);
             return !s.save_to_file(dir.file("u"), input_data_format::cnf, nullptr);  // one clause written: true
         },
         "Last input variable(2) must be zero."},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each row looks for its message in its own capture.
        cnf_test::log_capture log;
        EXPECT_FALSE(c.save()) << c.what;
        EXPECT_TRUE(log.has(c.message)) << c.what << ":\n" << log.all();
    }
    // The refused soft-clause save must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("w.cnf")));
    // The dangling literal 2 is missing from the text, though the header still announces two
    // variables.
    EXPECT_EQ(cnf_test::read_file(dir.file("u.cnf")), "c name cnf\np cnf 2 1\n1 0\n");
}

TEST(DimacsWriter, VariableNamesInComments) {
    cnf_test::scratch_dir dir;
    auto mapping = std::make_shared<zk::var_mapping>();
    // Number 0 can never show up in a comment, since 0 ends a clause and is not a literal. The
    // name z is there to reveal an off-by-one lookup: literal 1 must give a, not z.
    mapping->add_var("z", 0);
    mapping->add_var("a", 1);
    mapping->add_var("b", 2);
    // Built after the last add_var, so that it covers all three names.
    ASSERT_TRUE(mapping->build_inverse_map());
    cnf_storage s;
    s.set_variable_count(3);
    s.set_clause_count(2);
    s.add_clause({1, -2});
    s.add_clause({-3, 1});
    // Passing a mapping is not enough to get names; the switch set further down must be on as
    // well.
    EXPECT_TRUE(s.save_to_file(dir.file("plain"), input_data_format::cnf, mapping));
    EXPECT_EQ(cnf_test::read_file(dir.file("plain.cnf")), "c name cnf\np cnf 3 2\n1 -2 0\n-3 1 0\n");
    s.set_show_var_mapping(true);
    // Literal 1 becomes a and -2 becomes ~b. Variable 3 has no name in the mapping, so the second
    // line lists just a for the clause -3 1.
    EXPECT_TRUE(s.save_to_file(dir.file("named"), input_data_format::cnf, mapping));
    EXPECT_EQ(cnf_test::read_file(dir.file("named.cnf")),
              "c name cnf\np cnf 3 2\n1 -2 0 \t# a ~b \n-3 1 0 \t# a \n");
    // The annotated file reads back as the same formula.
    bool ok = false;
    auto back = read_back(dir.file("named.cnf"), ok);
    EXPECT_TRUE(ok);
    // Equality here means that the reader ignores everything after the closing zero of a clause
    // line.
    EXPECT_EQ(back->get_input_lits(), s.get_input_lits());
}

// Both special weights, hard_weight and max_weight, turn a soft clause into an "h" line. The other
// rows pin down how large and fractional numbers are spelled.
TEST(DimacsWriter, SoftWeightTexts) {
    cnf_test::scratch_dir dir;
    wcnf_storage w;
    w.set_variable_count(5);
    w.set_clause_count(5);
    w.add_soft_clause({1}, zk::hard_weight);
    w.add_soft_clause({2}, zk::max_weight);
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53, hence the expected
    // text 9007199254740992.
    w.add_soft_clause({3}, 9007199254740993.0);  // rounds to 2^53 + 2 as a double
    w.add_soft_clause({4}, 0.1234567);
    // Larger than a signed 64-bit integer can hold (about 9.22e18), yet expected as plain digits
    // without an exponent.
    w.add_soft_clause({5}, 1e19);
    EXPECT_TRUE(w.save_to_file(dir.file("wt"), input_data_format::wcnf, nullptr));
    EXPECT_EQ(cnf_test::read_file(dir.file("wt.wcnf")),
              "c name wcnf\np wcnf 5 5\nh 1 0\nh 2 0\n9007199254740992 3 0\n0.1234567 4 0\n10000000000000000000 5 0\n");
}

// Random formulas: write, read back exactly, and let both oracles agree with
// a brute-force answer on the written file.
TEST(DimacsWriter, RoundTripAndOracles) {
    cnf_test::scratch_dir dir;
    // The fixed seed gives the same formulas on every run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        // n runs from 3 to 8, small enough to try all assignments (at most 2^8 = 256). The clause
        // count drawn next lies between 4 and 5n + 3.
        const int n = 3 + round % 6;
        const int m = 4 + static_cast<int>(rng() % (5 * n));
        cnf_storage s;
        s.set_model_name("r" + std::to_string(round));
        for (int c = 0; c < m; ++c) {
            std::vector<std::int32_t> lits;
            const int len = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < len; ++k) {
                const int v = 1 + static_cast<int>(rng() % n);
                // Variables are drawn independently, so a clause may repeat a literal or hold both
                // v and -v. Such clauses must survive the round trip unchanged.
                lits.push_back(rng() % 2 ? v : -v);
            }
            s.add_clause(lits);
        }
        // Makes n the highest variable for certain, so the count taken from get_max_variable
        // equals the n given to the brute-force search.
        s.add_clause({n});  // every variable is used
        s.add_clause({-n, 1});
        // Both counts are read back from the storage, so they must be set after the last clause. A
        // wrong clause count would make the save fail.
        s.set_variable_count(s.get_max_variable());
        s.set_clause_count(s.get_received_clauses_count());
        // Rounds 0, 3, 6 and 9 carry a prefatory value; the others check that none appears from
        // nowhere.
        if (round % 3 == 0) s.insert_prefatory_value(-1);
        const std::string base = dir.file("r" + std::to_string(round));
        ASSERT_TRUE(s.save_to_file(base, input_data_format::cnf, nullptr));
        bool ok = false;
        auto back = read_back(base + ".cnf", ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back->get_input_lits(), s.get_input_lits());
        EXPECT_EQ(back->get_variable_count(), s.get_variable_count());
        EXPECT_EQ(back->get_clause_count(), s.get_clause_count());
        EXPECT_EQ(back->get_prefatory_values(), s.get_prefatory_values());
        EXPECT_EQ(back->get_model_name(), s.get_model_name());

        const auto clauses = cnf_test::split_stream(s.get_input_lits());
        const bool sat = cnf_test::brute_force_sat(clauses, n);
        const auto ms = cnf_test::run_minisat(base + ".cnf", base + ".out");
        // Solvers conventionally exit with 10 for satisfiable and 20 for unsatisfiable.
        EXPECT_EQ(ms.exit_code, sat ? 10 : 20) << "round " << round;
        if (ms.exit_code == 10) {
            // Checks the model itself, since a correct verdict could still come with a wrong
            // assignment.
            EXPECT_TRUE(cnf_test::satisfies(clauses, ms.model));
        }
        std::string header;
        EXPECT_EQ(cnf_test::run_picosat(base + ".cnf", &header), sat ? 10 : 20) << "round " << round;
        // The header as picosat saw it must carry the same counts as the storage.
        EXPECT_EQ(header, "p cnf " + std::to_string(s.get_variable_count()) + " " +
                              std::to_string(s.get_clause_count()));
    }
}

TEST(DimacsWriter, WeightedRoundTripIsExact) {
    cnf_test::scratch_dir dir;
    wcnf_storage w;
    w.set_model_name("wr");
    w.add_hard_clause({1, -2, 3});
    w.add_hard_clause({-3});
    w.add_soft_clause({2}, 7);
    // Above INT32_MAX (2147483647), so a signed 32-bit weight on the way would spoil it.
    w.add_soft_clause({-1, 4}, 3000000000.0);  // beyond 32 bits
    // A power of two is exact as a double, so the weights can be compared with plain equality
    // below.
    w.add_soft_clause({4}, 4611686018427387904.0);  // 2^62
    w.add_soft_clause({3}, zk::hard_weight);        // written as a hard line
    w.insert_prefatory_value(2);
    w.set_variable_count(4);
    // Two hard and four soft clauses.
    w.set_clause_count(6);
    ASSERT_TRUE(w.save_to_file(dir.file("wr"), input_data_format::wcnf, nullptr));
    bool ok = false;
    // The cast gives null if the reader built a plain storage, which is why the pointer is
    // asserted after ok.
    auto back = std::dynamic_pointer_cast<wcnf_storage>(read_back(dir.file("wr.wcnf"), ok));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(back);
    // The last pair, 3 0, is the soft clause with hard_weight. It comes back among the hard
    // clauses, which leaves three of the four soft ones.
    EXPECT_EQ(back->get_input_lits(), (std::vector<std::int32_t>{1, -2, 3, 0, -3, 0, 3, 0}));
    ASSERT_EQ(back->get_soft_clauses_count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->get_soft_clauses()[i].weight, w.get_soft_clauses()[i].weight);
        EXPECT_EQ(back->get_soft_clauses()[i].lits, w.get_soft_clauses()[i].lits);
    }
    EXPECT_EQ(back->get_prefatory_values(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(back->get_clause_count(), 6u);
}
