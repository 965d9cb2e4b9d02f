#pragma once
// sum w(i) x(i) <= k by a sequential weight counter: s(i, j) true when the
// weighted sum of x(1) .. x(i) is at least j (j = 1 .. k). Bound and weights
// stay below 2^31 - 1.
#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class SWC : public Encodings {
public:
    void reset() override;

    bool encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs);
    bool update(std::uint64_t rhs);
    bool updateAssumps(lits_t& assumptions, std::uint64_t rhs);

    static constexpr std::uint64_t weight_limit = 2147483647;  // 2^31 - 1, exclusive
    // Counter literals (n * k) encode builds at most: about 3 GB with the
    // solver's variables and the clauses.
    static constexpr std::uint64_t size_limit = std::uint64_t(1) << 25;
    const lits_t& outputs() const { return outputs_; }

private:
    lits_t outputs_;                         // outputs_[j - 1] = s(n, j)
    std::uint64_t current_bound_ = UINT64_MAX;
};

}  // namespace omsat
