// Public benchmark instances: statuses against the directory's answer and
// minisat, models against the clauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cnf_oracle.h"
#include "sat/cdst/parser.h"

using namespace cdst_test;
namespace fs = std::filesystem;

namespace {

// Reads a file through the solver's reader into a fresh solver.
bool read_into(cdst::cd_solver& s, const std::string& path, formula& f, std::string& error) {
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    s.text_parser->cnf_file_name = path;
    if (!s.read_dimacs()) {
        error = s.text_parser->error;
        return false;
    }
    f.vars = int(s.text_parser->header_vars);
    f.clauses.clear();
    std::vector<int> cur;
    s.reserve(f.vars);
    for (int l : s.text_parser->literals) {
        s.add(l);
        if (l) cur.push_back(l);
        else f.clauses.push_back(std::move(cur)), cur.clear();
    }
    return true;
}

}  // namespace

TEST(CdstData, BenchmarkFamilies) {
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat";
    if (!fs::exists(root)) GTEST_SKIP() << "no data at " << root;
    // Too slow for the oracle on two cores, or large random: left to the benchmark.
    const std::set<std::string> skip = {"hole9.cnf", "hole10.cnf", "f600.cnf", "f1000.cnf", "f2000.cnf"};
    for (const char* kind : {"sat", "unsat"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root / kind))
            if (e.path().extension() == ".cnf" && !skip.count(e.path().filename().string())) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
        const int expected = std::string(kind) == "sat" ? 10 : 20;
        for (const fs::path& p : files) {
            const std::string name = p.filename().string();
            cdst::cd_solver s;
            formula f;
            std::string error;
            const bool read = read_into(s, p.string(), f, error);
            // Files with a stray final 0 or clauses without their 0 break the header counts.
            if (name.rfind("pret", 0) == 0) {
                EXPECT_FALSE(read);
                EXPECT_EQ(error.rfind("too many clauses (parsed = ", 0), 0u) << name << ": " << error;
                continue;
            }
            if (name == "dubois100.cnf") {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, "clause missing");
                continue;
            }
            ASSERT_TRUE(read) << name << ": " << error;
            const int res = s.solve();
            EXPECT_EQ(res, expected) << name;
            EXPECT_EQ(res, minisat_status(f)) << name;
            if (res == 10) {
                EXPECT_TRUE(satisfies(f, model_of(s, f.vars))) << name;
            }
        }
    }
}
