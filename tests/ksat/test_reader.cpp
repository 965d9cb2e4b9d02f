// The ksat DIMACS reader: accepted texts with their clauses, refused texts
// with their messages.
#include <gtest/gtest.h>

#include <fstream>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "sat/ksat/ksat_algorithm.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using namespace std::string_literals;

struct reader_case {
    const char* name;
    // This is a std::string because two texts hold a NUL byte; together with the s suffix of those
    // literals it keeps the bytes behind the NUL, where a plain C string would end.
    std::string text;
    bool ok;
    const char* error;                 // expected error description (refused texts)
    // The stream is flat, with a 0 after each clause, also when the text closes the clause with
    // -0.
    std::vector<std::int32_t> stream;  // expected literal stream (accepted texts)
};

// The last two refusals differ in the size of the number: 600000000 still fits a 32-bit integer
// and is refused against the variable limit, while 99999999999 does not fit and gets its own
// message.
const reader_case kCases[] = {
    {"basic, last line without line end", "p cnf 3 2\n1 -2 0\n2 3 0", true, "", {1, -2, 0, 2, 3, 0}},
    {"two spaces after p", "p  cnf 3 1\n1 0\n", true, "", {1, 0}},
    {"crlf header", "p cnf 3 1\r\n1 2 0\r\n", true, "", {1, 2, 0}},
    {"comments", "c hi\np cnf 3 2\nc between\n1 2 0 c tail\n-3 0\n", true, "", {1, 2, 0, -3, 0}},
    {"minus zero closes", "p cnf 2 1\n1 -0\n", true, "", {1, 0}},
    // A NUL byte in a comment of the clause body reads like the end of the
    // text: at a token start it ends the read; after a literal it ends the
    // comment and the literals go on after it.
    {"NUL in a body comment", "p cnf 3 1\n1 0\nc x\0\n2 0\n"s, true, "", {1, 0}},
    {"NUL in a comment after a literal", "p cnf 3 1\n1c x\0 2 0\n"s, true, "", {1, 2, 0}},
    {"empty file", "", false, "empty file", {}},
    {"only a line end", "\n", false, "end-of-file before header", {}},
    {"tab after p", "p\tcnf 3 1\n1 0\n", false, "expected space after <p>", {}},
    {"line end after max var", "p cnf 3\n1 0\n", false, "unexpected new-line after maximum variable", {}},
    {"variable beyond header", "p cnf 3 1\n4 0\n", false, "maximum variable index exceeded (try '--relaxed' parsing)", {}},
    {"too many clauses", "p cnf 3 2\n1 0\n2 0\n3 0\n", false, "too many clauses (try '--relaxed' parsing)", {}},
    {"stray character", "p cnf 3 1\n1 x 2 0\n", false, "expected digit or '-' instead of character <x>", {}},
    {"sign without digits", "p cnf 3 1\n1 - 2 0\n", false, "expected digit after '-'", {}},
    {"header beyond the variable limit", "p cnf 600000000 1\n1 0\n", false,
     "maximum variable 600000000 exceeds the limit of 536870911 variables", {}},
    {"maximum variable too large", "p cnf 99999999999 1\n1 0\n", false, "maximum variable too large", {}},
};

TEST(KsatReader, CasesTable) {
    ksat_test::ksat_env env;
    zk::test::temp_dir dir("ksat_reader");
    for (const reader_case& c : kCases) {
        const std::string path = (dir / "in.cnf").string();
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the parser opens it. Opening truncates the text of the previous case,
        // and binary mode keeps line ends and NUL bytes as written.
        std::ofstream(path, std::ios::binary) << c.text;
        // A new reader for each case keeps the literals and the error position of one text out of
        // the next.
        kis::ksat_algorithm_impl impl;
        ASSERT_TRUE(impl.init_memory());
        impl.get_cnf_parser()->set_cnf_file_name(path);
        const bool ok = impl.parse_dimacs_inner();
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(impl.get_cnf_parser()->get_cnf_storage()->get_input_lits(), c.stream) << c.name;
        } else {
            // The whole description is compared, so a change of wording in the parser must be
            // repeated in the table.
            EXPECT_EQ(impl.get_cnf_parser()->get_position().error_desc, c.error) << c.name;
        }
    }
}

TEST(KsatReader, MissingClausesFailTheRead) {
    ksat_test::ksat_env env;
    zk::test::temp_dir dir("ksat_reader");
    const std::string path = (dir / "in.cnf").string();
    // The texts give two of three clauses, one of three, and a last clause that lacks its closing
    // 0. Only the refusal is tested here, not the message.
    for (const char* text : {"p cnf 3 3\n1 0\n2 0\n", "p cnf 3 3\n1 0\n", "p cnf 3 1\n1 2"}) {
        std::ofstream(path, std::ios::binary) << text;
        kis::ksat_algorithm_impl impl;
        ASSERT_TRUE(impl.init_memory());
        impl.get_cnf_parser()->set_cnf_file_name(path);
        EXPECT_FALSE(impl.parse_dimacs_inner()) << text;
    }
}

}  // namespace
