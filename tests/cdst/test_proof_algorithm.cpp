// Proofs through the cdst algorithm under a live manager: the proof_file
// parameter writes a checkable proof, failing checks or writes end in error.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "cnf/cnf_storage.h"
#include "cnf_oracle.h"
#include "framework/app/manager_holder.h"
#include "proof_test_util.h"
#include "sat/cdst/cdst_algorithm.h"
#include "tests/common/temp_files.h"

using namespace cdst_test;

namespace {

constexpr zk::store::param k_proof_file = 1184;

class proof_algo : public ::testing::Test {
protected:
    // Declared before algo, so the manager is already live when the algorithm is constructed and
    // is torn down only after the algorithm is destroyed.
    zk::manager_holder_scope scope;
    cdst::cdst_algorithm algo;

    // Feeds f to the algorithm through a fresh cnf_storage and returns the status of app_main. A
    // test may call it repeatedly on the same algo; each call initializes again and replaces the
    // storage.
    int run(const formula& f) {
        auto& impl = static_cast<cdst::cdst_algorithm_impl&>(*algo.get_impl());
        EXPECT_TRUE(impl.init_memory());
        EXPECT_TRUE(impl.init());
        auto st = std::make_shared<zk::cnf_storage>();
        st->set_variable_count(std::uint64_t(f.vars));
        st->set_clause_count(f.clauses.size());
        for (const auto& c : f.clauses) st->add_clause(c);
        impl.set_cnf_storage(st);
        return impl.app_main();
    }
};

// A file that cannot be opened yields an empty string, not an error of its own.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(proof_algo, LratProofFileFromTheParameters) {
    const formula f = pigeonhole(4);
    const std::string path = tmp_path("algo.lrat");
    ASSERT_TRUE(scope.params().set_string(k_proof_file, path));
    ASSERT_TRUE(scope.params().set_bool(1010, false));  // text
    ASSERT_TRUE(scope.params().set_bool(1044, true));   // LRAT
    ASSERT_TRUE(scope.params().set_bool(1014, true));   // internal checks
    ASSERT_TRUE(scope.params().set_bool(1020, true));
    EXPECT_EQ(run(f), 20);
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, slurp(path), empty), "");
    // Steps can all check out without the proof ever reaching the empty clause, so the flag is
    // tested separately.
    EXPECT_TRUE(empty);
    std::remove(path.c_str());
}

TEST_F(proof_algo, ProofFileFailuresEndInError) {
    // A folder that does not exist, and a file that cannot grow (as on a full disk).
    zk::test::temp_dir dir("cdst_algo_proof_failures");
    const std::string missing = (dir / "missing" / "x.proof").string(), full = (dir / "full.proof").string();
    for (const std::string& bad : {missing, full}) {
        ASSERT_TRUE(scope.params().set_string(k_proof_file, bad));
        // Engaged only in the second pass and released at the end of that iteration, so the final
        // run below is not restricted.
        std::optional<zk::test::no_room_for_files> no_room;
        if (bad == full) no_room.emplace();
        EXPECT_EQ(run(pigeonhole(4)), 101) << bad;
    }
    ASSERT_TRUE(scope.params().set_string(k_proof_file, ""));
    // The same algo object that has just returned 101 twice now reaches 20, so neither failure
    // carries over.
    EXPECT_EQ(run(pigeonhole(4)), 20);
}
