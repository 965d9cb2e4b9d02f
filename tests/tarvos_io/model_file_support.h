/*
 * Reads and writes model files through the handler picked for a path, and checks what comes back.
 * Both directions build fresh HgOptions with just the MPS parser type set, so no call depends on
 * an earlier one. A round trip writes a model, reads it into another HgModel and hands both to
 * expectSameLp, while expectConsistent judges one read model by itself. A failed ASSERT ends the
 * helper it stands in, not the calling test, which runs on.
 */
#pragma once
// Helpers of the model file tests: reading and writing through the handler
// family, and model comparison.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tarvos/io/hg_filereader.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

namespace model_files {

inline FilereaderRetcode readFile(const std::string& path, HgModel& model, bool free_mps = true) {
    HgOptions options;
    options.mps_parser_type_free = free_mps;
    auto reader = Filereader::createForFile(options.log_options, path);
    // A path without a handler gives a status that readOk refuses, so the test reports it instead
    // of calling through null.
    if (!reader) return FilereaderRetcode::kNotImplemented;
    return reader->readModelFromFile(options, path, model);
}

inline HgStatus writeFile(const std::string& path, const HgModel& model, bool free_mps = true) {
    HgOptions options;
    options.mps_parser_type_free = free_mps;
    auto writer = Filereader::createForFile(options.log_options, path);
    if (!writer) return HgStatus::kError;
    return writer->writeModelToFile(options, path, model);
}

inline bool readOk(FilereaderRetcode r) { return r == FilereaderRetcode::kOk || r == FilereaderRetcode::kWarning; }

inline std::string writeText(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    // Binary mode keeps bytes such as \r as given, and the temporary stream closes at the end of
    // the statement, so the file is complete before a reader opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Every field that a model file carries, compared bit for bit (matrix as stored).
inline void expectSameLp(const HgLp& a, const HgLp& b, const std::string& what, bool names = true) {
    ASSERT_EQ(a.num_col_, b.num_col_) << what;
    ASSERT_EQ(a.num_row_, b.num_row_) << what;
    // Vectors compare element by element with == and no tolerance: 0.1 must come back as the very
    // same double.
    EXPECT_EQ(a.col_cost_, b.col_cost_) << what;
    EXPECT_EQ(a.col_lower_, b.col_lower_) << what;
    EXPECT_EQ(a.col_upper_, b.col_upper_) << what;
    EXPECT_EQ(a.row_lower_, b.row_lower_) << what;
    EXPECT_EQ(a.row_upper_, b.row_upper_) << what;
    EXPECT_EQ(a.offset_, b.offset_) << what;
    EXPECT_EQ(a.sense_, b.sense_) << what;
    EXPECT_EQ(a.integrality_, b.integrality_) << what;
    EXPECT_EQ(a.a_matrix_.start_, b.a_matrix_.start_) << what;
    EXPECT_EQ(a.a_matrix_.index_, b.a_matrix_.index_) << what;
    EXPECT_EQ(a.a_matrix_.value_, b.a_matrix_.value_) << what;
    if (names) {
        EXPECT_EQ(a.col_names_, b.col_names_) << what;
        EXPECT_EQ(a.row_names_, b.row_names_) << what;
    }
}

// A model read back must hold together: sizes, starts and indices in range.
inline void expectConsistent(const HgModel& model, const std::string& what) {
    const HgLp& lp = model.lp_;
    ASSERT_EQ(static_cast<int>(lp.col_cost_.size()), lp.num_col_) << what;
    ASSERT_EQ(static_cast<int>(lp.col_lower_.size()), lp.num_col_) << what;
    ASSERT_EQ(static_cast<int>(lp.col_upper_.size()), lp.num_col_) << what;
    ASSERT_EQ(static_cast<int>(lp.row_lower_.size()), lp.num_row_) << what;
    ASSERT_EQ(static_cast<int>(lp.row_upper_.size()), lp.num_row_) << what;
    // The entry after the last column makes back() and start_[c + 1] below legal, even for a model
    // without columns.
    ASSERT_EQ(static_cast<int>(lp.a_matrix_.start_.size()), lp.num_col_ + 1) << what;
    ASSERT_TRUE(lp.integrality_.empty() || static_cast<int>(lp.integrality_.size()) == lp.num_col_) << what;
    const int nnz = lp.a_matrix_.start_.back();
    ASSERT_EQ(static_cast<int>(lp.a_matrix_.index_.size()), nnz) << what;
    for (int c = 0; c < lp.num_col_; ++c) ASSERT_LE(lp.a_matrix_.start_[c], lp.a_matrix_.start_[c + 1]) << what;
    for (int i : lp.a_matrix_.index_) ASSERT_TRUE(i >= 0 && i < lp.num_row_) << what;
}

}  // namespace model_files
