// The WCNF and OPB readers against the shared instances (counted
// independently), their refusals of malformed input, and the formula's
// records and filing rules.
#include <gtest/gtest.h>

#include <fstream>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/parser_pb.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/framework/log_capture.h"
#include "tests/omsat/data_files.h"

namespace {

using omsat_test::data_dir;

class msat_input : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl> {
protected:
    zk::test::temp_dir dir{"omsat_input"};

    // The file through the chosen reader into a fresh formula; null when refused.
    std::shared_ptr<omsat::MaxSATFormula> read(const std::string& path, bool universal) {
        scope.params().set_bool(omsat::pid::univ_wcnf_parser_use, universal);
        EXPECT_TRUE(impl().init_memory());
        impl().get_cnf_parser()->set_cnf_file_name(path);
        if (!impl().parse_input()) return nullptr;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        if (!impl().fill_maxsat_formula(*f)) return nullptr;
        return f;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

TEST_F(msat_input, shared_wcnf_files_match_independent_counts) {
    for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
        const std::string path = data_dir() + "/maxsat/" + file;
        omsat_test::wcnf_file expected(path);
        std::uint64_t weight_sum = 0;
        for (const auto& s : expected.soft) weight_sum += s.first;
        for (bool universal : {true, false}) {
            auto f = read(path, universal);
            ASSERT_TRUE(f) << file << " universal=" << universal;
            EXPECT_EQ(f->hard_clauses.size(), expected.hard.size()) << file << " universal=" << universal;
            EXPECT_EQ(f->soft_clauses.size(), expected.soft.size()) << file << " universal=" << universal;
            EXPECT_EQ(f->sum_of_weights, weight_sum) << file << " universal=" << universal;
            EXPECT_GE(f->n_vars, static_cast<std::uint64_t>(expected.max_var)) << file;
        }
    }
}

TEST_F(msat_input, classic_reader_rules) {
    // Top 10: weight 10 is hard; hard_weight is top - 1.
    auto f = read(write("a.wcnf", "p wcnf 3 2 10\n10 1 -2 0\n3 3 0\n"), false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->hard_clauses.size(), 1u);
    ASSERT_EQ(f->soft_clauses.size(), 1u);
    EXPECT_EQ(f->soft_clauses[0].weight, 3u);
    EXPECT_EQ(f->hard_weight, 9u);
    // No top: every weighted clause is soft, hard_weight 2^63.
    f = read(write("b.wcnf", "p wcnf 3 2\n10 1 -2 0\n3 3 0\n"), false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->soft_clauses.size(), 2u);
    EXPECT_EQ(f->hard_weight, 1ull << 63);
    // A weight-0 line is left out whole (the header counts the clauses read).
    f = read(write("c.wcnf", "p wcnf 3 2 9\n0 1 2 0\n4 1 3 0\nh -1 0\n"), false);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->soft_clauses.size(), 1u);
    EXPECT_EQ(f->soft_clauses[0].clause.size(), 2u);
    EXPECT_EQ(f->hard_clauses.size(), 1u);
    // Plain CNF: hard clauses only, through either reader.
    for (bool universal : {false, true}) {
        f = read(write("d.cnf", "p cnf 2 2\r\n1 2 0\r\n-1 0\r\n"), universal);
        ASSERT_TRUE(f) << universal;
        EXPECT_EQ(f->hard_clauses.size(), 2u) << universal;
        EXPECT_EQ(f->soft_clauses.size(), 0u) << universal;
        EXPECT_EQ(f->sum_of_weights, 0u) << universal;
    }
    // Weights below 2^53 are exact; from 2^63 on they are refused (2^63 marks hard clauses).
    f = read(write("e.wcnf", "p wcnf 1 1\n9007199254740991 1 0\n"), false);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->soft_clauses.size(), 1u);
    EXPECT_EQ(f->soft_clauses[0].weight, 9007199254740991ull);
    EXPECT_FALSE(read(write("f.wcnf", "p wcnf 1 1\n9223372036854775808 1 0\n"), false));
}

TEST_F(msat_input, malformed_wcnf_is_refused_by_both_readers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad header", "p  wcnf 2 1\n1 1 0\n"},
        {"header keyword", "p wcfn 2 1\n1 1 0\n"},
        {"missing terminator", "p wcnf 2 1 9\n3 1 2\n"},
        {"literal beyond header", "p wcnf 2 1 9\n3 1 5 0\n"},
        {"non-numeric weight", "p wcnf 2 2 9\nx 1 2 0\n3 1 0\n"},
        {"non-numeric literal", "p wcnf 2 1 9\n3 1 a 0\n"},
        {"clause count", "p wcnf 2 3 9\n3 1 0\n"},
        {"weight beyond 64 bits", "p wcnf 1 1\n18446744073709551616 1 0\n"},
        {"literal beyond 32 bits", "p wcnf 1 1\n2 99999999999 0\n"},
    };
    for (const auto& [what, text] : cases) {
        // Named without the .wcnf extension, which lets the universal reader take
        // a file without a valid header as the newer header-less form.
        const std::string path = write("bad.txt", text);
        EXPECT_FALSE(read(path, false)) << what << " (classic reader)";
        // The universal reader ends a clause at its line end and reads weights as numbers.
        if (what != "weight beyond 64 bits" && what != "missing terminator") {
            EXPECT_FALSE(read(path, true)) << what << " (universal reader)";
        }
    }
}

TEST_F(msat_input, storage_handed_over_becomes_the_formula) {
    auto st = std::make_shared<zk::wcnf_storage>();
    st->set_variable_count(3);
    st->set_clause_count(3);
    st->add_clause({1, 2});
    st->add_soft_clause({-1}, 2.5);
    st->add_soft_clause({-2}, 2.5);
    EXPECT_TRUE(impl().init_memory());
    impl().get_cnf_parser()->set_cnf_storage(st);
    omsat::MaxSATFormula f;
    ASSERT_TRUE(impl().fill_maxsat_formula(f));
    EXPECT_EQ(f.hard_clauses.size(), 1u);
    ASSERT_EQ(f.soft_clauses.size(), 2u);
    EXPECT_EQ(f.soft_clauses[0].weight, 3u);  // unscaled fraction rounded half away from zero
    EXPECT_EQ(f.sum_of_weights, 6u);
    EXPECT_EQ(f.soft_clauses[0].clause[0], glcs::mkLit(0, true));
}

// Equal fractional weights of the algorithm's own storage: scaled by the
// smallest power of ten that makes them integers (rounded, 0.001 was 0).
TEST_F(msat_input, equal_fractional_weights_are_scaled_not_rounded) {
    for (const auto& [weight, scaled] : {std::pair<double, std::uint64_t>{0.001, 1}, {0.4, 4}, {1.5, 15}}) {
        auto st = std::make_shared<zk::wcnf_storage>();
        st->set_variable_count(3);
        st->set_clause_count(4);
        st->add_clause({-1, -2});
        for (int v = 1; v <= 3; ++v) st->add_soft_clause({v}, weight);
        EXPECT_TRUE(impl().init_memory());
        impl().set_cnf_storage(st);
        impl().get_cnf_parser()->set_cnf_storage(st);
        omsat::MaxSATFormula f;
        ASSERT_TRUE(impl().fill_maxsat_formula(f));
        ASSERT_EQ(f.soft_clauses.size(), 3u);
        for (const auto& c : f.soft_clauses) EXPECT_EQ(c.weight, scaled) << weight;
        EXPECT_EQ(f.sum_of_weights, 3 * scaled) << weight;
        EXPECT_EQ(f.problem_type, scaled == 1 ? omsat::UNWEIGHTED : omsat::WEIGHTED) << weight;
        EXPECT_EQ(st->get_soft_clauses()[0].weight, weight);  // the caller's storage is not rescaled
    }
}

// OPB: one record per relation ("=" two), the objective's terms.
struct opb_counts {
    std::size_t records = 0, objective_terms = 0;
    explicit opb_counts(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '*') continue;
            std::istringstream ls(line);
            std::string tok;
            if (line.rfind("min:", 0) == 0) {
                ls >> tok;
                while (ls >> tok && tok != ";") {
                    std::string name;
                    ls >> name;
                    ++objective_terms;
                    if (!name.empty() && name.back() == ';') break;
                }
                continue;
            }
            while (ls >> tok) {
                if (tok == "=") records += 2;
                else if (tok == ">=" || tok == "<=") records += 1;
            }
        }
    }
};

TEST_F(msat_input, shared_opb_files_match_independent_counts) {
    const std::vector<std::string> files = {
        "pbo/normalized-aries-da_network_20_2__17_12.opb", "pbo/normalized-aries-da_network_50_2__8_45__128.opb",
        "pbo/normalized-opt-market-split_4_30_2.opb", "pbs/normalized-1096.cudf.paranoid.opb",
        "pbs/pigeonhole_5_4.opb", "pbs/pigeonhole_10_9.opb", "pbs/pigeonhole_15_14.opb"};
    for (const std::string& file : files) {
        const std::string path = data_dir() + "/pb/" + file;
        opb_counts expected(path);
        auto f = std::make_shared<omsat::MaxSATFormula>();
        omsat::ParserPB reader;
        ASSERT_TRUE(reader.parsePBFormula(path, f)) << file;
        EXPECT_EQ(f->hard_clauses.size() + f->cardinality_constraints.size() + f->pb_constraints.size(),
                  expected.records)
            << file;
        EXPECT_EQ(f->objective ? f->objective->lits.size() : 0u, expected.objective_terms) << file;
        for (const auto& pb : f->pb_constraints) EXPECT_TRUE(pb->sign) << file;
    }
    // A coefficient beyond 64 bits and products of variables are refused.
    for (const std::string file : {"pbo/example-lin.opb", "pbo/example-nlc-1.opb", "pbo/example-nlc-2.opb",
                                   "pbo/normalized-mds_50_10_4.opb"}) {
        auto f = std::make_shared<omsat::MaxSATFormula>();
        omsat::ParserPB reader;
        EXPECT_FALSE(reader.parsePBFormula(data_dir() + "/pb/" + file, f)) << file;
    }
}

TEST(opb_reader, records_and_refusals) {
    zk::manager_holder_scope scope;
    auto f = std::make_shared<omsat::MaxSATFormula>();
    omsat::ParserPB reader;
    ASSERT_TRUE(reader.parse_text("* comment\r\n\nmin:\n+1 x1 -2 x2 ;\n+2 x1 -3 x2 >= 1 ;\n+1 a +1 b +1 c >= 2 ;\n"
                                  "+1 a +1 b >= 1 ;\n+2 x1 +1 b = 1 ;\n",
                                  f));
    ASSERT_TRUE(f->objective);
    EXPECT_EQ(f->objective->constant, -2);
    EXPECT_EQ(f->objective->lits[1], glcs::mkLit(1, true));
    ASSERT_EQ(f->hard_clauses.size(), 1u);  // a + b >= 1
    ASSERT_EQ(f->cardinality_constraints.size(), 1u);
    EXPECT_EQ(f->cardinality_constraints[0]->rhs, 1);  // ~a + ~b + ~c <= 1
    ASSERT_EQ(f->pb_constraints.size(), 3u);
    // 2 x1 - 3 x2 >= 1 is 2 x1 + 3 ~x2 >= 4, filed as 2 ~x1 + 3 x2 <= 1.
    EXPECT_EQ(f->pb_constraints[0]->rhs, 1);
    EXPECT_EQ(f->pb_constraints[0]->lits[0], glcs::mkLit(0, true));
    EXPECT_EQ(f->n_vars, 5u);

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"no relation", "+1 x1 +1 x2\n"},
        {"invalid sign", "+1 x1 < 1 ;\n"},
        {"objective keyword", "max: +1 x1 ;\n"},
        {"product", "+1 x1 x2 >= 1 ;\n"},
        {"coefficient beyond 64 bits", "+99999999999999999999 x1 >= 1 ;\n"},
        {"bound missing", "+1 x1 >= ;\n"},
        {"coefficient sum", "+9223372036854775807 x1 +9223372036854775807 x2 >= 1 ;\n"},
    };
    for (const auto& [what, text] : bad) {
        auto g = std::make_shared<omsat::MaxSATFormula>();
        omsat::ParserPB r;
        EXPECT_FALSE(r.parse_text(text, g)) << what;
    }
}

// The objective runs to its line end: a ';' inside it ends nothing, and a
// blank after the closing ';' adds coefficient 0 on the variable named by
// the empty text. A blank line of a carriage return and a line feed is read
// as a constraint and fails with the code 13; the failing line is counted in
// parsed lines (the objective over two lines counts once).
TEST(opb_reader, objective_lines_and_blank_lines) {
    {
        zk::manager_holder_scope scope;
        auto read = [](const char* text) {
            auto f = std::make_shared<omsat::MaxSATFormula>();
            omsat::ParserPB r;
            EXPECT_TRUE(r.parse_text(text, f)) << text;
            return f;
        };
        auto f = read("min: +1 x1 ; +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n");
        ASSERT_TRUE(f->objective);
        EXPECT_EQ(f->objective->coeffs, (omsat::weights_t{1, 2}));
        EXPECT_EQ(f->n_vars, 2u);
        f = read("min: +3 x1 ; \n+1 x1 >= 1 ;\n");
        ASSERT_TRUE(f->objective);
        EXPECT_EQ(f->objective->coeffs, (omsat::weights_t{3, 0}));
        ASSERT_EQ(f->index_to_name.count(1), 1u);
        EXPECT_EQ(f->index_to_name.at(1), "");
    }
    struct row {
        const char* name;
        const char* text;
        int line;
    };
    for (const row& r : {row{"after a constraint", "+1 x1 >= 1 ;\n\r\n+1 x2 >= 1 ;\n", 2},
                         row{"after an objective over two lines", "* c\nmin:\n+1 x1 ;\n+1 x1 >= 1 ;\n\r\n", 4}}) {
        SCOPED_TRACE(r.name);
        zk::test::log_capture cap("opb_blank");
        auto f = std::make_shared<omsat::MaxSATFormula>();
        omsat::ParserPB reader;
        EXPECT_FALSE(reader.parse_text(r.text, f));
        const std::string log = cap.take();
        EXPECT_NE(log.find("Error: end of constraint line without sign (13)"), std::string::npos) << log;
        EXPECT_NE(log.find("Error: Parse Error in line = " + std::to_string(r.line) + "\n"), std::string::npos) << log;
    }
}

// What the file says of itself is compared with what it holds: a header
// comment whose counts the lines exceed or miss, and a second objective that
// replaces the first, are reported; the formula is read as the lines give it.
TEST(opb_reader, header_counts_and_second_objective) {
    struct row {
        const char* name;
        const char* text;
        const char* warning;  // nullptr: none of these warnings
        std::size_t vars;
    };
    const char* objective = "min: +1 x1 +1 x2 ;\n";
    const std::string body = std::string(objective) + "+1 x1 +1 x2 >= 1 ;\n";
    const std::string typo = std::string(objective) + "+1 x5 +1 x2 >= 1 ;\n";
    const std::string two = std::string(objective) + "min: +1 x2 ;\n+1 x1 +1 x2 >= 1 ;\n";
    const std::string head = "* #variable= 2 #constraint= 1\n";
    const std::string rows_text[] = {head + typo, "* #variable= 2 #constraint= 3\n" + body, head + two,
                                     "* #variable= 5 #constraint= 1\n" + body, head + body, body,
                                     "* #variable= 2 #constraint= 1 #equal= 1 intsize= 1\n" + body};
    const row rows[] = {
        {"a name the header does not count", rows_text[0].c_str(),
         "The header announces 2 variables, the file names 3: every name is read as a variable of its own, also one "
         "the header does not count.",
         3},
        {"fewer constraints than announced", rows_text[1].c_str(), "The header announces 3 constraints, the file holds 1.",
         2},
        {"a second objective", rows_text[2].c_str(),
         "The objective at line 3 replaces the objective of line 2: a file holds one objective.", 2},
        {"fewer names than announced", rows_text[3].c_str(), nullptr, 2},
        {"counts as announced", rows_text[4].c_str(), nullptr, 2},
        {"no header", rows_text[5].c_str(), nullptr, 2},
        {"more header fields", rows_text[6].c_str(), nullptr, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zk::test::log_capture cap("opb_header");
        auto f = std::make_shared<omsat::MaxSATFormula>();
        omsat::ParserPB reader;
        EXPECT_TRUE(reader.parse_text(r.text, f));
        EXPECT_EQ(f->n_vars, r.vars);
        const std::string log = cap.take();
        const bool any = log.find("The header announces") != std::string::npos ||
                         log.find("replaces the objective") != std::string::npos;
        EXPECT_EQ(any, r.warning != nullptr) << log;
        if (r.warning) {
            EXPECT_NE(log.find(r.warning), std::string::npos) << log;
        }
    }
}

TEST(maxsat_formula, records_and_setters) {
    zk::manager_holder_scope scope;
    EXPECT_FALSE(omsat::MaxSATFormula::create_new_formula(2));
    EXPECT_EQ(omsat::MaxSATFormula::create_new_formula(1)->formula_type, omsat::cblin_formula_type);
    omsat::MaxSATFormula f;
    EXPECT_STREQ(f.summaryText(), "vars=0; soft_cls=0, hard_cls=0; prefatoty=0; weights_sum=0; max_weight=0");
    f.n_vars = 5;
    EXPECT_EQ(f.newLiteral().x, 10);
    EXPECT_EQ(f.newLiteral().x, 12);
    EXPECT_EQ(f.n_vars, 7u);
    f.setMaximumWeight(f.hard_weight);
    f.updateSumWeights(f.hard_weight);
    EXPECT_EQ(f.maximum_weight, 0u);
    EXPECT_EQ(f.sum_of_weights, 0u);
    f.objective = std::make_shared<omsat::PBObjFunction>();
    f.objective->coeffs = {3, 1};
    f.objective->lits = {glcs::mkLit(0), glcs::mkLit(1)};
    ASSERT_TRUE(f.objectiveToSoftClauses());
    EXPECT_EQ(f.maximum_weight, 3u);
    EXPECT_EQ(f.problem_type, omsat::WEIGHTED);
    EXPECT_EQ(f.soft_clauses[0].clause[0], glcs::mkLit(0, true));
    omsat::lits_t c = {glcs::mkLit(2)};
    f.addRelaxedSoftClause(4, c);
    EXPECT_EQ(f.hard_clauses.back().size(), 2u);
    EXPECT_EQ(f.minimumCoreWeight({glcs::mkLit(7)}), 4u);
}

}  // namespace

// The classic reader's weight error names the line and the byte position of
// the character it could not read: 'x' at offset 13, line 2.
TEST(msat_input_messages, weight_error_gives_the_position) {
    zk::test::log_capture cap("omsat_weight_error");
    omsat::msat_algorithm algo;
    auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
    cap.params().set_bool(omsat::pid::univ_wcnf_parser_use, false);
    const std::string path = (cap.dir() / "bad.txt").string();
    std::ofstream(path, std::ios::binary) << "p wcnf 2 2 9\nx 1 2 0\n3 1 0\n";
    ASSERT_TRUE(impl.init_memory());
    impl.get_cnf_parser()->set_cnf_file_name(path);
    EXPECT_FALSE(impl.parse_input());
    const std::string log = cap.take();
    EXPECT_NE(log.find("Parse error (weight): {1..9} Unexpected char: x. Line: 2; file pos: 13"), std::string::npos)
        << log;
}

namespace {

// A parsed constraint in the >= form is filed as a hard clause, an at-most
// constraint over the negated literals or a PB constraint in the <= form;
// each filing keeps the constraint's models (checked on every assignment).
TEST(maxsat_formula, constraints_are_filed_by_kind_and_keep_their_models) {
    zk::manager_holder_scope scope;
    const glcs::Lit a = glcs::mkLit(0), b = glcs::mkLit(1), c = glcs::mkLit(2);
    auto pb = [](omsat::weights_t w, omsat::lits_t l, std::int64_t rhs) {
        omsat::PB p;
        p.coeffs = std::move(w);
        p.lits = std::move(l);
        p.rhs = rhs;
        return p;
    };
    auto sum_true = [](const omsat::weights_t& w, const omsat::lits_t& l, unsigned mask) {
        std::int64_t s = 0;
        for (std::size_t i = 0; i < l.size(); ++i)
            if (((mask >> glcs::var(l[i])) & 1u) != (glcs::sign(l[i]) ? 1u : 0u)) s += static_cast<std::int64_t>(w[i]);
        return s;
    };
    {  // (1, 1, 1) >= 1: the clause a | b | c.
        omsat::MaxSATFormula f;
        omsat::PB p = pb({1, 1, 1}, {a, b, c}, 1);
        f.addConstraint(p);
        EXPECT_EQ(f.hard_clauses, (std::vector<omsat::lits_t>{{a, b, c}}));
        EXPECT_TRUE(f.cardinality_constraints.empty());
        EXPECT_TRUE(f.pb_constraints.empty());
    }
    {  // (1, 1, 1) >= 2: at most 1 of ~a, ~b, ~c.
        omsat::MaxSATFormula f;
        omsat::PB p = pb({1, 1, 1}, {a, b, c}, 2);
        f.addConstraint(p);
        ASSERT_EQ(f.cardinality_constraints.size(), 1u);
        EXPECT_EQ(f.cardinality_constraints[0]->lits, (omsat::lits_t{~a, ~b, ~c}));
        EXPECT_EQ(f.cardinality_constraints[0]->rhs, 1);
        EXPECT_TRUE(f.hard_clauses.empty());
        for (unsigned m = 0; m < 8; ++m) {
            const omsat::weights_t ones = {1, 1, 1};
            EXPECT_EQ(sum_true(ones, {a, b, c}, m) >= 2, sum_true(ones, f.cardinality_constraints[0]->lits, m) <= 1) << m;
        }
    }
    {  // 2a + b >= 2: 2~a + ~b <= 1, sign true.
        omsat::MaxSATFormula f;
        omsat::PB p = pb({2, 1}, {a, b}, 2);
        f.addConstraint(p);
        ASSERT_EQ(f.pb_constraints.size(), 1u);
        const omsat::PB& q = *f.pb_constraints[0];
        EXPECT_EQ(q.lits, (omsat::lits_t{~a, ~b}));
        EXPECT_EQ(q.coeffs, (omsat::weights_t{2, 1}));
        EXPECT_EQ(q.rhs, 1);
        EXPECT_TRUE(q.sign);
        for (unsigned m = 0; m < 4; ++m)
            EXPECT_EQ(sum_true({2, 1}, {a, b}, m) >= 2, sum_true(q.coeffs, q.lits, m) <= q.rhs) << m;
    }
    {  // A <= constraint that is a clause in the >= form: a + b <= 1 is ~a | ~b.
        omsat::MaxSATFormula f;
        omsat::PB p = pb({1, 1}, {a, b}, 1);
        p.sign = true;
        f.addConstraint(p);
        EXPECT_EQ(f.hard_clauses, (std::vector<omsat::lits_t>{{~a, ~b}}));
    }
}

// The statistics block: nine info lines, each text ending with one blank.
TEST(maxsat_formula, statistics_block) {
    zk::test::log_capture cap("omsat_formula_stats");
    omsat::MaxSATFormula f;
    f.n_vars = 4;
    f.addHardClause({glcs::mkLit(0)});
    f.addSoftClause(1, {glcs::mkLit(1)});
    f.addSoftClause(1, {glcs::mkLit(2)});
    f.problem_type = omsat::UNWEIGHTED;
    f.cardinality_constraints.push_back(std::make_shared<omsat::Card>());
    f.print_statistics();
    const std::string log = cap.take();
    const char* lines[] = {"========< mSAT formula problem statistics >========",
                           "|  Problem Format:                  MaxSAT \n",
                           "|  Problem Type:                Unweighted \n",
                           "|  Number of variables:                  4 \n",
                           "|  Number of hard clauses:               1 \n",
                           "|  Number of soft clauses:               2 \n",
                           "|  Number of total clauses:              3 \n",
                           "|  Number of cardinality:                1 \n",
                           "|  Number of PB:                         0 \n"};
    std::size_t at = 0;
    for (const char* l : lines) {
        const std::size_t p = log.find(l, at);
        ASSERT_NE(p, std::string::npos) << l << "\n" << log;
        at = p;
    }
}

}  // namespace
