#pragma once
// Helpers of the LP tests: a quiet live manager, model files written from
// text, an independent check of a solution against the storage it came
// from, and exact comparison of two storages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/logs/log_manager.h"
#include "linear/linear_params.h"
#include "linear/lp_storage.h"
#include "tests/common/temp_files.h"

namespace lp_test {

inline std::string data_dir() {
    const char* d = std::getenv("PALVEX_DATA_DIR");
    return d ? d : PALVEX_DATA_DIR;
}

// A live manager whose console shows errors only, with the linr table registered.
class quiet_scope {
public:
    quiet_scope() {
        scope_.log().set_console_level(zk::logs::level_type::error);
        scope_.params().merge_map(zk::linear::param_table());
    }
    zk::manager_holder_scope& scope() { return scope_; }

private:
    zk::manager_holder_scope scope_;
};

inline std::string write_file(const zk::test::temp_dir& dir, const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// Largest violation of bounds and row limits by x (structurals first),
// relative to max(1, |limit|, sum |a_ij x_j|).
inline double max_violation(const zk::lp::lp_storage& st, const std::vector<double>& x) {
    double worst = 0;
    auto excess = [](double v, double lo, double hi, double scale) {
        double e = 0;
        if (v < lo) e = lo - v;
        if (v > hi) e = v - hi;
        return e / std::max(1.0, scale);
    };
    for (std::size_t j = 0; j < st.columns.size(); ++j) {
        const auto& c = st.columns[j];
        double s = std::max(std::isfinite(c.lower) ? std::fabs(c.lower) : 0.0, std::isfinite(c.upper) ? std::fabs(c.upper) : 0.0);
        worst = std::max(worst, excess(x[j], c.lower, c.upper, s));
    }
    std::vector<double> act(st.rows.size(), 0.0), mag(st.rows.size(), 0.0);
    for (const auto& cell : st.cells) {
        act[cell.row] += cell.value * x[cell.column];
        mag[cell.row] += std::fabs(cell.value * x[cell.column]);
    }
    for (std::size_t i = 0; i < st.rows.size(); ++i)
        worst = std::max(worst, excess(act[i], st.rows[i].lower, st.rows[i].upper, mag[i]));
    return worst;
}

inline double objective_of(const zk::lp::lp_storage& st, const std::vector<double>& x) {
    double z = st.objective_constant;
    for (const auto& e : st.objective.entries) z += e.value * x[e.index];
    return z;
}

// Exact equality of everything a model file carries (cells as a set).
inline void expect_same_model(const zk::lp::lp_storage& a, const zk::lp::lp_storage& b, bool kinds_of_rows = true) {
    EXPECT_EQ(a.maximize, b.maximize);
    EXPECT_EQ(a.objective_constant, b.objective_constant);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        EXPECT_EQ(a.rows[i].name.str(), b.rows[i].name.str()) << i;
        EXPECT_EQ(a.rows[i].lower, b.rows[i].lower) << a.rows[i].name.str();
        EXPECT_EQ(a.rows[i].upper, b.rows[i].upper) << a.rows[i].name.str();
        if (kinds_of_rows) {
            EXPECT_EQ(a.rows[i].kind, b.rows[i].kind) << a.rows[i].name.str();
        }
    }
    for (std::size_t j = 0; j < a.columns.size(); ++j) {
        EXPECT_EQ(a.columns[j].name.str(), b.columns[j].name.str()) << j;
        EXPECT_EQ(a.columns[j].lower, b.columns[j].lower) << a.columns[j].name.str();
        EXPECT_EQ(a.columns[j].upper, b.columns[j].upper) << a.columns[j].name.str();
        EXPECT_EQ(a.columns[j].kind, b.columns[j].kind) << a.columns[j].name.str();
    }
    auto cells = [](const zk::lp::lp_storage& s) {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> v;
        for (const auto& c : s.cells) v.emplace_back(c.row, c.column, c.value);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(cells(a), cells(b));
    std::map<std::uint32_t, double> oa, ob;
    for (const auto& e : a.objective.entries) oa[e.index] = e.value;
    for (const auto& e : b.objective.entries) ob[e.index] = e.value;
    EXPECT_EQ(oa, ob);
}

}  // namespace lp_test
