#pragma once
// The basis of the simplex method: the basic variable of every row and, for
// every variable (columns first, then the logicals of the rows), whether it is
// nonbasic and in which direction it may move.
#include <cstdint>
#include <string>
#include <vector>

// Values of nonbasicFlag_ and nonbasicMove_.
constexpr std::int8_t kNonbasicFlagTrue = 1;
constexpr std::int8_t kNonbasicFlagFalse = 0;
constexpr std::int8_t kNonbasicMoveUp = 1;
constexpr std::int8_t kNonbasicMoveDn = -1;
constexpr std::int8_t kNonbasicMoveZe = 0;

struct SimplexBasis {
    std::vector<int> basicIndex_;           // num_row: variable basic in each row
    std::vector<std::int8_t> nonbasicFlag_; // num_tot: 1 nonbasic, 0 basic
    std::vector<std::int8_t> nonbasicMove_; // num_tot: +1 up from lower, -1 down from upper, 0 otherwise
    std::uint64_t hash = 0;                 // hash of the basic set modulo 2^61 - 1
    int debug_id = -1;
    int debug_update_count = -1;
    std::string debug_origin_name = "None";

    // Sizes for num_col columns and num_row rows (new entries zero, existing ones kept).
    void allocate(int num_col, int num_row) {
        hash = 0;
        basicIndex_.resize(num_row);
        nonbasicFlag_.resize(static_cast<size_t>(num_col) + num_row);
        nonbasicMove_.resize(static_cast<size_t>(num_col) + num_row);
        debug_id = -1;
        debug_origin_name = "None";
    }
    void clear() {
        basicIndex_.clear();
        nonbasicFlag_.clear();
        nonbasicMove_.clear();
        hash = 0;
        debug_id = -1;
        debug_update_count = -1;
        debug_origin_name = "None";
    }
};
