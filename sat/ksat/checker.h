#pragma once
// Internal clause checker: lines over external variables, checked by reverse
// unit propagation before they are kept; two watched literals per line.
//
// Checker code of external literal e: 2 (|e| - 1) + (e < 0).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kis {

struct bucket_t {
    std::int32_t hash = 0;              // hash of the sorted line
    std::vector<std::uint32_t> lits;    // checker codes; the first two are watched
};
using bucket_ptr = std::shared_ptr<bucket_t>;

struct checker_t {
    bool inconsistent = false;          // the lines contradict each other at root level
    std::uint32_t variables = 0;        // external variables in use
    std::uint32_t allocated = 0;        // variables the per-code tables are sized for
    std::uint32_t lines = 0;            // lines in the table
    std::uint32_t capacity = 0;         // lines the table is prepared for
    std::unordered_multimap<std::int32_t, bucket_ptr> table;  // lines by hash
    std::vector<std::vector<bucket_ptr>> watches;             // per code
    std::vector<std::uint8_t> marks;    // per code
    std::vector<std::int8_t> values;    // per code
    std::vector<std::uint32_t> imported;  // current line
    std::vector<std::uint32_t> trail;   // codes assigned true
    std::uint32_t propagated = 0;       // trail entries handled
    std::uint32_t multipliers[32] = {}; // hash multipliers
    std::uint64_t added = 0, checked = 0, collisions = 0, decisions = 0, propagations = 0, removed = 0,
                  searches = 0, unchecked = 0;
    std::uint64_t failed = 0;           // checks that failed (each also logged)

    checker_t();
};

}  // namespace kis
