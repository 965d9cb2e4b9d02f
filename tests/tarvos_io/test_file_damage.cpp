// Damaged model files: random byte changes and truncations of netlib models in
// every format end in a result the caller can act on, never in a crash or a
// model that does not hold together. (Run under AddressSanitizer too.)
#include <cstdlib>
#include <random>

#include "tests/tarvos_io/model_file_support.h"

using namespace model_files;

TEST(TarvosFileDamage, ChangedAndTruncatedFilesNeverBreakTheReaders) {
    zk::test::temp_dir dir("trvs_damage");
    tarvos_test::TrvsLog log;
    // The fixed seed lets a failing trial repeat. One engine serves all sources in turn, so
    // another trial count or source order changes the damage done to the later files.
    std::mt19937 rng(20261217);
    // The literal holds 49 bytes and its own terminator, which is what the index range 0 to 49
    // below covers; change both together. NUL is drawn from two of these places.
    const char* kBytes = " \t\n-+.:*<>=[]^/\\;'0123456789eEdDxXNRSCBUPLOGIMF\r\0";
    struct Source {
        std::string path;
        bool free_reader;
    };
    std::vector<Source> sources;
    for (const char* name : {"afiro", "sc50b", "kb2"}) {
        HgModel model;
        const std::string original = tarvos_test::dataDir() + "/lp/netlib/" + name + ".mps";
        ASSERT_TRUE(readOk(readFile(original, model)));
        model.lp_.integrality_.assign(model.lp_.num_col_, HgVarType::kContinuous);
        model.lp_.integrality_[0] = HgVarType::kInteger;
        sources.push_back({original, true});
        sources.push_back({original, false});
        for (const char* ext : {".lp", ".ems"}) {
            const std::string path = (dir.path() / (std::string(name) + ext)).string();
            ASSERT_NE(writeFile(path, model), HgStatus::kError);
            sources.push_back({path, true});
        }
    }
    // TRVS_DAMAGE_TRIALS raises the number of damaged copies per file (for sanitizer runs).
    const char* env = std::getenv("TRVS_DAMAGE_TRIALS");
    // Text that is no number makes atoi return 0, which is raised to one trial.
    const int trials = env ? std::max(1, std::atoi(env)) : 60;
    int runs = 0;
    for (const Source& source : sources) {
        std::ifstream in(source.path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string ext = std::filesystem::path(source.path).extension().string();
        for (int trial = 0; trial < trials; ++trial) {
            std::string damaged = text;
            if (trial % 3 == 0) {
                // The new length is at most size - 1, so a cut loses at least one byte and can
                // leave an empty file. The source text must not be empty, or size - 1 would wrap.
                damaged.resize(std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng));
            } else {
                // Gives one to four changes: trial 4 makes one, trial 1 two, trial 2 three and
                // trial 7 four.
                const int changes = 1 + trial % 4;
                for (int k = 0; k < changes; ++k)
                    damaged[std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(rng)] =
                        kBytes[std::uniform_int_distribution<int>(0, 49)(rng)];
            }
            const std::string path = writeText(dir.path(), "damaged" + ext, damaged);
            HgModel model;
            const FilereaderRetcode r = readFile(path, model, source.free_reader);
            EXPECT_TRUE(readOk(r) || r == FilereaderRetcode::kParserError) << source.path << " trial " << trial;
            if (readOk(r)) expectConsistent(model, source.path + " trial " + std::to_string(trial));
            ++runs;
        }
        log.take();
    }
    // Each of the three models gives four sources, its MPS file under both readers plus .lp and
    // .ems, so 60 trials make 720 runs.
    EXPECT_EQ(runs, 12 * trials);
}
