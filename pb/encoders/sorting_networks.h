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

    // The base build_formula would choose for these weights.
    std::vector<std::int32_t> choose_base(const std::vector<std::int64_t>& weights);
    Formula build_formula(const SimplePBConstraint& constraint);

private:
    using Nodes = std::vector<Formula>;
    void optimize_base(const std::vector<std::int64_t>& weights, std::int64_t carry, std::int64_t cost,
                       std::vector<std::int32_t>& base);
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
};
