#pragma once
// Test helpers of the Tarvos tests: engine messages captured from the
// framework log, and small random LPs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_options.h"
#include "tests/framework/log_capture.h"

namespace tarvos_test {

// Engine messages (category trvs) logged since the last take, one per log
// line: the level tag and the text after "[trvs] ".
class TrvsLog {
public:
    struct Line {
        std::string level;
        std::string text;
    };
    std::vector<Line> take() {
        std::vector<Line> out;
        std::istringstream in(capture_.take());
        std::string line;
        const std::string marker = "[trvs] ";
        while (std::getline(in, line)) {
            std::size_t at = line.find(marker);
            if (at == std::string::npos) {
                if (!out.empty()) out.back().text += "\n" + line;  // continuation of a multi-line text
                continue;
            }
            std::size_t open = line.find('{');
            std::size_t close = line.find('}');
            std::string level = open != std::string::npos && close != std::string::npos && close < at
                                    ? line.substr(open + 1, close - open - 1)
                                    : std::string();
            out.push_back({level, line.substr(at + marker.size())});
        }
        return out;
    }
    std::string all() {
        std::string s;
        for (auto& l : take()) s += l.text + "\n";
        return s;
    }

private:
    zk::test::log_capture capture_{"trvs"};
};

inline std::string dataDir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? env : PALVEX_DATA_DIR;
}

// A random LP with num_col columns and num_row rows, density about 0.3,
// small integral values so that dense references are exact.
inline HgLp randomLp(HgRandomGenerator& rng, int num_col, int num_row) {
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    for (int c = 0; c < num_col; ++c) {
        lp.col_cost_.push_back(rng.drawInt(21) - 10);
        double l = rng.drawInt(5) - 2;
        lp.col_lower_.push_back(l);
        lp.col_upper_.push_back(l + rng.drawInt(6));
    }
    for (int r = 0; r < num_row; ++r) {
        double l = rng.drawInt(9) - 4;
        lp.row_lower_.push_back(l);
        lp.row_upper_.push_back(l + rng.drawInt(5));
    }
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_.assign(1, 0);
    for (int c = 0; c < num_col; ++c) {
        for (int r = 0; r < num_row; ++r) {
            if (rng.drawFraction() < 0.3) {
                lp.a_matrix_.index_.push_back(r);
                lp.a_matrix_.value_.push_back(rng.drawInt(19) - 9 == 0 ? 1 : rng.drawInt(19) - 9);
            }
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    return lp;
}

// Dense num_row x num_col copy of a matrix in any format.
inline std::vector<std::vector<double>> dense(const HgSparseMatrix& m) {
    std::vector<std::vector<double>> d(m.num_row_, std::vector<double>(m.num_col_, 0.0));
    int num_vec = m.isColwise() ? m.num_col_ : m.num_row_;
    for (int k = 0; k < num_vec; ++k)
        for (int el = m.start_[k]; el < m.start_[k + 1]; ++el) {
            if (m.isColwise())
                d[m.index_[el]][k] += m.value_[el];
            else
                d[k][m.index_[el]] += m.value_[el];
        }
    return d;
}

}  // namespace tarvos_test
