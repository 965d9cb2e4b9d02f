#pragma once
// At most k of n literals by cardinality networks: a recursive sorting
// network of half mergers, half sorters and simplified mergers with p
// outputs (p the smallest power of two above k); only the clauses that
// propagate from inputs to outputs.
#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class CNetworks : public Encodings {
public:
    void reset() override;

    bool encode(const lits_t& lits, std::int64_t k);
    void update(std::int64_t k);

    const lits_t& outputs() const { return outputs_; }

private:
    void cardNetwork(const lits_t& a, const lits_t& c, std::size_t p);
    void halfSorter(const lits_t& a, const lits_t& c);
    void halfMerger(const lits_t& a, const lits_t& b, const lits_t& c);
    void simplifiedMerger(const lits_t& a, const lits_t& b, const lits_t& c);

    std::int64_t current_bound_ = -1;  // k of the last encode or update
    lits_t outputs_;                   // output i forced true when at least i + 1 inputs are true
};

}  // namespace omsat
