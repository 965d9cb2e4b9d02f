#pragma once
// Mixed-radix sorting networks: weights split into digits of a base of small
// primes, each digit position counted by an odd-even merge sorter whose every
// p-th output carries on, the digit counts compared with the bounds' digits.
// The circuit is one formula handed to the clause database.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"
#include "pb/formula.h"

class SortingNetworks : public Encoder {
public:
    explicit SortingNetworks(std::shared_ptr<PBConfigClass> cfg);
    PB_ENCODER_OVERRIDES

    // The base build_formula would choose for these weights. The search is cut once it has
    // looked at kMaxBaseSearchWork weights (a few tens of milliseconds; weights below 10^3
    // need far less, so their result is that of the full search); when it is cut, the best
    // base found so far is used (the first path it follows already divides every weight
    // down to zero by 2).
    std::vector<std::int32_t> choose_base(const std::vector<std::int64_t>& weights);
    static constexpr std::int64_t kMaxBaseSearchWork = 2000000;
    // True when the last search was cut.
    bool base_search_cut() const { return search_work_ > kMaxBaseSearchWork; }
    // Calls the last choose_base made.
    std::int64_t base_search_calls() const { return search_calls_; }
    // Clauses the encoding of this constraint needs, approximately (saturating): the sorter
    // inputs per digit position of the chosen base, each sorter counted at its size.
    std::int64_t network_size(const SimplePBConstraint& constraint);
    Formula build_formula(const SimplePBConstraint& constraint);

private:
    using Nodes = std::vector<Formula>;
    void optimize_base(std::size_t depth, std::int64_t carry, std::int64_t cost, std::vector<std::int32_t>& base);
    void build_digit_networks(Nodes lits, std::vector<std::int64_t> weights, const Nodes& carries, std::size_t pos,
                              std::vector<Nodes>& outs);
    Nodes sort_network(Nodes inputs);
    void odd_even_merge(Nodes& list, std::size_t from, std::size_t len);
    void compare_exchange(Nodes& list, std::size_t i);
    Formula at_least(const std::vector<Nodes>& outs, const std::vector<std::int64_t>& digits, std::size_t top);
    std::vector<std::int64_t> digits_of(std::int64_t v) const;

    std::vector<std::int32_t> primes;        // candidate base elements 2, 3, 5, 7, 11, 13, 17
    std::vector<std::int32_t> base_;         // base of the current call
    std::vector<std::int32_t> best_base_;    // best base found by the search
    std::int64_t best_cost_ = 0;             // sorter inputs of best_base_
    std::int64_t search_calls_ = 0;          // optimize_base calls of the last search
    std::int64_t search_work_ = 0;           // weights looked at by the last search
    std::vector<std::vector<std::int64_t>> level_weights_;  // weights per search depth, reused
    std::vector<std::int64_t> last_weights_;  // weights of the last search (best_base_ is its answer)
};
