// The ksat algorithm under a live manager: input paths, multi-instance runs
// with the (1+1) draws, failures of instances and the shared instance sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/params/framework_params.h"
#include "sat/ksat/ksat_algorithm.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using ksat_test::cnf;

class ksat_algo : public zk_test::algorithm_fixture<kis::ksat_algorithm, kis::ksat_algorithm_impl> {
protected:
    void set(const std::string& key, const std::string& value) {
        scope.params().set_value_from_string(scope.params().get_inverse_param(key), value);
    }
    std::vector<bool> witness_model() {
        std::vector<bool> m(1, false);
        auto w = impl().get_witness_data();
        if (!w) return {};
        for (std::int32_t d : w->get_witness()) m.push_back(d > 0);
        return m;
    }
    // An answer checked independently: the model against the clauses, the
    // status against the oracle.
    void expect_answer(const cnf& f, int status, const std::string& what) {
        ASSERT_TRUE(status == 10 || status == 20) << what << " answered " << status;
        EXPECT_EQ(status == 10, glcs_test::oracle_sat(f)) << what;
        if (status == 10) {
            EXPECT_TRUE(zk_test::satisfies(f.clauses, witness_model())) << what;
        }
    }
    zk::test::temp_dir dir{"ksat_algo"};
};

// A storage whose emptiness test throws, to fault an instance's thread.
// Throws from the first emptiness test, which the instance's input step makes
// on its solving thread (the adapter checks the storage's clauses and header).
class throwing_storage : public zk::cnf_storage {
public:
    bool is_empty() const override { throw std::runtime_error("storage fault"); }
};

TEST_F(ksat_algo, IdentityAndEnable) {
    EXPECT_FALSE(algo.is_enabled());
    set("ksat.algorithm_enable", "true");
    EXPECT_TRUE(algo.is_enabled());
    EXPECT_EQ(impl().get_code(), "KSAT");
    EXPECT_STREQ(impl().get_version(), "3.0.1");
    EXPECT_STREQ(impl().get_description(), "Ksat - CDCL SAT Solver");
}

TEST_F(ksat_algo, StorageAndFilesWithBothReaders) {
    const cnf sat_f = glcs_test::random_ksat(80, 300, 3, 5), unsat_f = glcs_test::pigeonhole(6);
    expect_answer(sat_f, run_storage(ksat_test::to_storage(sat_f)), "storage sat");
    expect_answer(unsat_f, run_storage(ksat_test::to_storage(unsat_f)), "storage unsat");
    EXPECT_FALSE(impl().get_witness_data());
    for (const char* univ : {"true", "false"}) {
        set("ksat.univ_cnf_parser_use", univ);
        const std::string path = (dir / (std::string("f") + univ + ".cnf")).string();
        zk_test::write_dimacs(path, sat_f.nvars, sat_f.clauses);
        expect_answer(sat_f, run_file(path), std::string("file, universal reader ") + univ);
    }
    EXPECT_EQ(run_file((dir / "missing.cnf").string()), 101);
}

// A handed-over storage that disagrees with its header is refused: a literal
// above the variable count would be missing from the witness, and a clause
// count off the header means the formula did not arrive as declared.
TEST_F(ksat_algo, StorageDisagreeingWithItsHeaderIsRefused) {
    struct row {
        std::uint64_t vars, clauses;
        std::vector<std::vector<int>> lits;
    };
    for (const row& r : {row{3, 2, {{1, 2}, {5}}}, row{3, 3, {{1, 2}, {-3}}}, row{3, 1, {{1, 2}, {-3}}}}) {
        auto st = std::make_shared<zk::cnf_storage>();
        st->set_variable_count(r.vars);
        st->set_clause_count(r.clauses);
        for (const auto& c : r.lits) st->add_clause(c);
        EXPECT_EQ(run_storage(st), 101) << r.vars << " " << r.clauses;
        EXPECT_FALSE(impl().get_witness_data());
    }
}

TEST_F(ksat_algo, OnePlusOneRunsConfiguredInstances) {
    const std::string pcs = (dir / "space.pcs").string();
    std::ofstream(pcs) << "tier2 {4, 6, 8} [6]\n";
    set("input_pcs_file", pcs);
    set("ksat.one_plus_one_use", "true");
    set("ksat.instance", "6");
    const cnf f = glcs_test::random_ksat(90, 380, 3, 3);
    const int st = run_storage(ksat_test::to_storage(f));
    expect_answer(f, st, "1+1");
    // Three fixed modes and one instance per distinct drawn set: the region
    // of one parameter with three values yields two.
    ASSERT_EQ(impl().instances().size(), 5u);
    const kis::configuration_mode want[] = {kis::configuration_mode::def, kis::configuration_mode::sat,
                                            kis::configuration_mode::unsat, kis::configuration_mode::user,
                                            kis::configuration_mode::user};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(impl().instances()[k]->mode, want[k]);
        EXPECT_EQ(impl().instances()[k]->id, k + 1);
    }
    // The instances ran; at least one answered, the others ended too.
    int answered = 0;
    for (const auto& s : impl().instances()) {
        const int r = s->result_status.load();
        answered += r == 10 || r == 20;
        EXPECT_NE(r, 0);
    }
    EXPECT_GE(answered, 1);
}

// Below four instances no set is drawn: the fixed modes in creation order,
// as many as ksat.instance asks for; the PCS file is read all the same.
TEST_F(ksat_algo, OnePlusOneFewInstancesTakeTheFixedModes) {
    const std::string pcs = (dir / "space.pcs").string();
    std::ofstream(pcs) << "tier2 {4, 6, 8} [6]\n";
    set("input_pcs_file", pcs);
    set("ksat.one_plus_one_use", "true");
    using m = kis::configuration_mode;
    const struct {
        const char* count;
        std::vector<m> modes;
    } cases[] = {
        {"1", {m::def}},
        {"2", {m::def, m::sat}},
        {"3", {m::def, m::sat, m::unsat}},
    };
    const cnf f = glcs_test::pigeonhole(4);
    for (const auto& c : cases) {
        set("ksat.instance", c.count);
        const int st = run_storage(ksat_test::to_storage(f));
        EXPECT_EQ(st, 20) << c.count;
        ASSERT_EQ(impl().instances().size(), c.modes.size()) << c.count;
        for (std::size_t k = 0; k < c.modes.size(); ++k) {
            EXPECT_EQ(impl().instances()[k]->mode, c.modes[k]) << c.count << " instance " << k;
            EXPECT_TRUE(impl().instances()[k]->parameter_set.empty()) << c.count << " instance " << k;
        }
    }
}

TEST_F(ksat_algo, WithoutOnePlusOneOneInstance) {
    set("ksat.instance", "8");
    EXPECT_EQ(run_storage(ksat_test::to_storage(glcs_test::pigeonhole(4))), 20);
    EXPECT_EQ(impl().instances().size(), 1u);
    EXPECT_EQ(impl().instances()[0]->mode, kis::configuration_mode::none);
}

TEST_F(ksat_algo, UnreadablePcsFileKeepsOneDefaultInstance) {
    set("input_pcs_file", (dir / "none.pcs").string());
    set("ksat.one_plus_one_use", "true");
    set("ksat.instance", "8");
    EXPECT_EQ(run_storage(ksat_test::to_storage(glcs_test::pigeonhole(4))), 20);
    ASSERT_EQ(impl().instances().size(), 1u);
    EXPECT_EQ(impl().instances()[0]->mode, kis::configuration_mode::def);
}

TEST_F(ksat_algo, ThrowingInstanceReportsErrorWithoutEndingTheProcess) {
    auto st = std::make_shared<throwing_storage>();
    st->set_variable_count(2);
    st->set_clause_count(1);
    st->add_clause({1, 2});
    EXPECT_EQ(run_storage(st), 101);
    ASSERT_EQ(impl().instances().size(), 1u);
    EXPECT_EQ(impl().instances()[0]->result_status.load(), 101);
}

TEST_F(ksat_algo, AllInstancesTimedOutIsAnError) {
    // A run whose instances all end without an answer fails, time limits included.
    set("ksat.search_time_limit", "1");
    EXPECT_EQ(run_storage(ksat_test::to_storage(glcs_test::pigeonhole(11))), 101);
    EXPECT_FALSE(impl().get_witness_data());
}

TEST_F(ksat_algo, EachInstanceWritesItsOwnProof) {
    const std::string pcs = (dir / "space.pcs").string();
    std::ofstream(pcs) << "tier2 {4, 6, 8} [6]\n";
    set("input_pcs_file", pcs);
    set("ksat.one_plus_one_use", "true");
    set("ksat.instance", "3");
    set("ksat.proof_use", "true");
    const std::string proof = (dir / "run.drat").string();
    set("ksat.proof_file", proof);
    EXPECT_EQ(run_storage(ksat_test::to_storage(glcs_test::pigeonhole(5))), 20);
    EXPECT_TRUE(std::filesystem::exists(proof));
    EXPECT_TRUE(std::filesystem::exists(proof + ".2"));
    EXPECT_TRUE(std::filesystem::exists(proof + ".3"));
}

TEST_F(ksat_algo, OversizedHeaderIsRefused) {
    auto st = std::make_shared<zk::cnf_storage>();
    st->set_variable_count(1ull << 30);
    st->set_clause_count(1);
    st->add_clause({1, 2});
    EXPECT_EQ(run_storage(st), 101);
}

// Statuses equal minisat's on the shared sets; models checked.
TEST_F(ksat_algo, SharedDataStatusesMatchMinisat) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat";
    if (!fs::exists(root)) GTEST_SKIP() << "no shared data";
    set("ksat.univ_cnf_parser_use", "true");
    int files = 0;
    for (const auto& sub : {"sat", "unsat"}) {
        for (const auto& fam : fs::directory_iterator(root / sub)) {
            if (fam.path().filename() == "f") continue;  // large random instances: minutes for every solver
            std::vector<fs::path> paths;
            for (const auto& e : fs::directory_iterator(fam.path()))
                if (e.path().extension() == ".cnf") paths.push_back(e.path());
            std::sort(paths.begin(), paths.end());
            // A few small files of each family keep the test short.
            std::size_t taken = 0;
            for (const auto& p : paths) {
                if (taken >= 3 || fs::file_size(p) > 60000) continue;
                const std::string name = p.filename().string();
                if (name.find("hole1") != std::string::npos || name.find("par32") != std::string::npos) continue;
                if (name == "dubois100.cnf") {
                    // Clause lines without their 0: refused, never misread.
                    EXPECT_EQ(run_file(p.string()), 101);
                    continue;
                }
                zk_test::oracle_answer o = zk_test::run_minisat(p.string(), (dir / "m.out").string());
                if (o.exit_code != 10 && o.exit_code != 20) continue;
                const int st = run_file(p.string());
                EXPECT_EQ(st, o.exit_code) << p;
                if (st == 10) {
                    // The model against the clauses as minisat's reader sees them.
                    auto parser = std::make_shared<zk::cnf_parser>();
                    parser->set_cnf_file_name(p.string());
                    ASSERT_TRUE(parser->parse_cnf_data());
                    cnf f;
                    f.nvars = static_cast<int>(parser->get_cnf_storage()->get_variable_count());
                    std::vector<int> c;
                    for (std::int32_t d : parser->get_cnf_storage()->get_input_lits()) {
                        if (d == 0) {
                            f.clauses.push_back(c);
                            c.clear();
                        } else {
                            c.push_back(d);
                        }
                    }
                    EXPECT_TRUE(zk_test::satisfies(f.clauses, witness_model())) << p;
                }
                ++taken;
                ++files;
            }
        }
    }
    EXPECT_GT(files, 20);
}

}  // namespace
