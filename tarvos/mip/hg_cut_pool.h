#pragma once
// The MIP cut pool: cut rows stored row-wise. Separation does not add cuts
// yet, so the pool holds no rows; the operations keep their meaning on an
// empty pool.
#include <vector>

struct HgCutSet {
    std::vector<int> cutindices;
    std::vector<int> ARstart;
    std::vector<int> ARindex;
    std::vector<double> ARvalue;
    std::vector<double> lower_;
    std::vector<double> upper_;
    int numCuts() const { return static_cast<int>(cutindices.size()); }
};

class HgCutPool {
public:
    HgCutPool(int num_col, int age_limit, int soft_limit)
        : num_col_(num_col), age_limit_(age_limit), soft_limit_(soft_limit) {}
    int numCuts() const { return static_cast<int>(row_lower_.size()) - num_deleted_; }
    int ageCuts() { return 0; }
    void noteCutLeftLp(int) {}
    void takeAllCuts(HgCutSet&) {}
    int numCol() const { return num_col_; }

private:
    int num_col_ = 0;
    int age_limit_ = 0;
    int soft_limit_ = 0;
    int num_deleted_ = 0;
    std::vector<double> row_lower_;
};
