// Write-then-read round trips of the MPS, LP and zklp writers: every
// number, bound, range, kind and the objective constant come back exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "linear/ibm_lp_parser.h"
#include "linear/linear_algorithm.h"
#include "linear/mps_parser.h"
#include "linear/zklp_parser.h"
#include "tests/linear/lp_test_util.h"

namespace {

using namespace zk::lp;
using zk::linear::parser_type;

// Every row kind with and without a range, every bound form and column
// kind, awkward numbers, a maximised objective with a constant.
std::shared_ptr<lp_storage> feature_model() {
    // Range widths are exact here: MPS stores a range as a width.
    auto st = std::make_shared<lp_storage>();
    st->model_name = "features";
    st->objective_name = "profit";
    st->maximize = true;
    st->objective_constant = -2.75;
    struct row { const char* name; std::uint8_t kind; double lo, up; };
    const row rows[] = {{"eq", E, 3, 3},          {"le", L, -infinity, 7},   {"ge", G, 5, infinity},
                        {"lr", L, 1, 4},          {"gr", G, 2, 9},           {"er", E, -1.5, 0.25}};
    for (const row& r : rows) {
        std::size_t i = st->add_row_info(r.kind, name_t(r.name));
        st->rows[i].lower = r.lo;
        st->rows[i].upper = r.up;
    }
    struct col { const char* name; double lo, up; std::uint8_t kind; };
    const col cols[] = {{"plain", 0, infinity, 0},  {"free", -infinity, infinity, 0}, {"upper", -infinity, 5, 0},
                        {"neg", -infinity, 0, 0},   {"fixed", 2, 2, 0},              {"boxed", 1.5, 1e6, 0},
                        {"low", 3, infinity, 0},    {"int", -4, 10, column_kind::integer},
                        {"bin", 0, 1, column_kind::binary}, {"semi", 0, 8, column_kind::semi_continuous}};
    for (const col& c : cols) {
        std::size_t j = st->add_column(name_t(c.name));
        st->columns[j].lower = c.lo;
        st->columns[j].upper = c.up;
        st->columns[j].kind = c.kind;
    }
    const double values[] = {0.1, 1.0 / 3.0, -7.25e15, 1e-20, 2.0, -1.0, 123456.789, 5e-324, 0.3, -2.5};
    for (std::uint32_t j = 0; j < 10; ++j) {
        st->add_cell({j % 6, j, values[j]});
        st->add_cell({(j + 3) % 6, j, -values[9 - j]});
        if (j % 3 != 1) st->set_objective_coefficient(j, values[(j + 4) % 10]);
    }
    return st;
}

class roundtrip : public ::testing::Test {
protected:
    lp_test::quiet_scope quiet;
    zk::test::temp_dir dir{"linr_roundtrip"};

    // Writes st with the writer of type and reads the file back with the same reader.
    std::shared_ptr<lp_storage> write_and_read(parser_type type, const std::shared_ptr<lp_storage>& st,
                                               bool expect_written = true) {
        auto writer = zk::linear::make_parser(type);
        writer->set_storage(st);
        const std::string base = (dir / "out").string();
        const bool written = writer->save_data_to_file(base);
        EXPECT_EQ(written, expect_written);
        if (!written) return nullptr;
        const std::string path = writer->get_saved_file_name();
        EXPECT_EQ(path.rfind(base + "_(", 0), 0u);
        auto reader = zk::linear::make_parser(type);
        EXPECT_TRUE(reader->parse_file_data(path)) << path;
        return reader->get_storage();
    }
};

TEST_F(roundtrip, every_feature_survives_each_writer) {
    auto st = feature_model();
    for (parser_type t : {parser_type::mps, parser_type::zklp, parser_type::lp}) {
        SCOPED_TRACE(zk::linear::parser_type_text(t));
        auto back = write_and_read(t, st);
        ASSERT_TRUE(back);
        // LP text holds a ranged equality as a two-sided row.
        lp_test::expect_same_model(*st, *back, t != parser_type::lp);
        EXPECT_EQ(back->objective_constant, -2.75);
    }
}

TEST_F(roundtrip, netlib_models_come_back_exactly) {
    std::size_t lp_written = 0, checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(lp_test::data_dir() + "/lp/netlib")) {
        SCOPED_TRACE(entry.path().filename().string());
        zk::linear::mps_parser p;
        ASSERT_TRUE(p.parse_file_data(entry.path().string()));
        auto st = p.get_storage();
        for (parser_type t : {parser_type::mps, parser_type::zklp}) {
            auto back = write_and_read(t, st);
            ASSERT_TRUE(back);
            lp_test::expect_same_model(*st, *back);
        }
        // Names that LP text cannot carry make the LP writer refuse.
        zk::linear::ibm_lp_parser lpw;
        lpw.set_storage(st);
        if (lpw.save_data_to_file((dir / "probe").string())) {
            zk::linear::ibm_lp_parser r;
            ASSERT_TRUE(r.parse_file_data(lpw.get_saved_file_name()));
            lp_test::expect_same_model(*st, *r.get_storage(), false);
            ++lp_written;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 25u);
    EXPECT_GE(lp_written, 5u);
}

TEST_F(roundtrip, writers_refuse_an_empty_storage_and_a_bad_path) {
    auto empty = std::make_shared<lp_storage>();
    for (parser_type t : {parser_type::mps, parser_type::zklp, parser_type::lp}) {
        auto w = zk::linear::make_parser(t);
        w->set_storage(empty);
        EXPECT_FALSE(w->save_data_to_file((dir / "e").string()));
        w->set_storage(feature_model());
        EXPECT_FALSE(w->save_data_to_file("/proc/no/such/folder/x"));
    }
    // The model name from file contents never adds folders to the output path.
    auto st = feature_model();
    st->model_name = "../../evil/name";
    zk::linear::mps_parser w;
    w.set_storage(st);
    ASSERT_TRUE(w.save_data_to_file((dir / "n").string()));
    EXPECT_EQ(std::filesystem::path(w.get_saved_file_name()).parent_path(), dir.path());
}

}  // namespace
