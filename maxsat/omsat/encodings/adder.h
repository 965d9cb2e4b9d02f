#pragma once
// sum w(i) x(i) <= rhs by an adder network: inputs sorted into one bucket
// per weight bit, each bucket reduced by full and half adders to one output
// bit (carries into the next bucket), and the output number compared with
// the bits of rhs.
#include <deque>
#include <vector>

#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class Adder : public Encodings {
public:
    void reset() override;

    bool encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs);
    bool update(std::uint64_t rhs);

    const lits_t& output_bits() const { return output_; }

private:
    void buildSumTree();
    void compareWithBound(const lits_t& o, const std::vector<std::uint64_t>& bits);
    void bound_bits(std::uint64_t rhs, std::vector<std::uint64_t>& bits) const;
    glcs::Lit fullAdderSum(glcs::Lit x, glcs::Lit y, glcs::Lit z);
    glcs::Lit fullAdderCarry(glcs::Lit x, glcs::Lit y, glcs::Lit z);
    void fullAdderLink(glcs::Lit c, glcs::Lit s, glcs::Lit x, glcs::Lit y, glcs::Lit z);
    glcs::Lit halfAdderSum(glcs::Lit x, glcs::Lit y);
    glcs::Lit halfAdderCarry(glcs::Lit x, glcs::Lit y);

    lits_t output_;                          // one bit per bucket, bit 0 first; lit_undef = constant false
    std::vector<std::deque<glcs::Lit>> buckets_;  // bucket i: literals still to add with weight 2^i
};

}  // namespace omsat
