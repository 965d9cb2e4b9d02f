#pragma once
// At most k of n literals by a modulo totalizer: every node counts its inputs
// in a quotient register (units of the modulus m) and a remainder register
// (0 .. m - 1); m = ceil(sqrt(k + 1)), fixed by the first encode.
#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class MTotalizer : public Encodings {
public:
    void reset() override;

    bool encode(const lits_t& lits, std::int64_t k);
    void update(std::int64_t k);

    void set_current_bound(std::int64_t b) { current_bound_ = b; }
    std::int32_t modulo() const { return modulo_; }

private:
    void encodeTree(std::int64_t m, const lits_t& u, const lits_t& l, std::size_t b);
    void mergeNode(std::int64_t m, const lits_t& u, const lits_t& l, const lits_t& bu, const lits_t& bl,
                   const lits_t& au, const lits_t& al);
    bool real(const lits_t& reg, std::size_t pos) const { return pos < reg.size() && reg[pos] != placeholder_; }

    glcs::Lit placeholder_ = lit_undef;  // stands in a quotient register without real output
    std::int32_t modulo_ = -1;           // m; -1 until the first encode
    lits_t pending_;                     // leaves still to place (taken from the end)
    lits_t upper_;                       // root quotient register
    lits_t lower_;                       // root remainder register
    std::int64_t current_bound_ = -1;    // k + 1 of the last build or update
};

}  // namespace omsat
