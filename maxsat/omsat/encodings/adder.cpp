/*
 * Encodes "weighted sum of literals is at most rhs" as clauses, using a network of binary adders.
 * encode() sorts the literals into one bucket per weight bit, buildSumTree() reduces each bucket
 * to a single output bit, and compareWithBound() forbids output values above the bound. buckets_
 * and output_ run in parallel by bit position, and only reset() empties both, so it must come
 * between two encodings. update() reuses the finished adders and adds just another comparison.
 */
#include "maxsat/omsat/encodings/adder.h"

namespace omsat {

void Adder::reset() {
    hasEncoding = false;
    output_.clear();
    buckets_.clear();
}

bool Adder::encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs) {
    lits_t kept;
    weights_t kept_w;
    for (std::size_t i = 0; i < lits.size(); ++i) {
        // Such a literal alone would break the bound, so it is forced false. The remaining weights
        // fit into the bits of rhs.
        if (coeffs[i] > rhs) {
            addClause(~lits[i]);
            continue;
        }
        kept.push_back(lits[i]);
        kept_w.push_back(coeffs[i]);
    }
    output_.clear();
    unsigned nb = 0;
    for (std::uint64_t r = rhs; r != 0; r >>= 1) ++nb;
    for (unsigned i = 0; i < nb; ++i) {
        buckets_.emplace_back();
        output_.push_back(lit_undef);
        for (std::size_t p = 0; p < kept.size(); ++p)
            if ((kept_w[p] >> i) & 1u) buckets_[i].push_back(kept[p]);
    }
    buildSumTree();
    std::vector<std::uint64_t> bits;
    // Must follow buildSumTree(), which can append buckets for carries; the bits have to cover
    // those as well.
    bound_bits(rhs, bits);
    compareWithBound(output_, bits);
    hasEncoding = true;
    return true;
}

void Adder::bound_bits(std::uint64_t rhs, std::vector<std::uint64_t>& bits) const {
    bits.assign(buckets_.size(), 0);
    // The limit of 64 avoids an undefined shift; higher positions stay 0.
    for (std::size_t i = 0; i < bits.size() && i < 64; ++i) bits[i] = (rhs >> i) & 1u;
}

// Needs a previous encode(). Clauses of earlier bounds remain in force, so the bound can be
// tightened but not relaxed.
bool Adder::update(std::uint64_t rhs) {
    std::vector<std::uint64_t> bits;
    bound_bits(rhs, bits);
    compareWithBound(output_, bits);
    return true;
}

void Adder::buildSumTree() {
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        // The output stays lit_undef, which the comparison treats as a constant 0.
        if (buckets_[i].empty()) continue;
        // Carries out of the top bit need a bucket to land in. The loop rereads the size and so
        // processes the new one too.
        if (i == buckets_.size() - 1 && buckets_[i].size() > 1) {
            buckets_.emplace_back();
            output_.push_back(lit_undef);
        }
        // Each round replaces three literals by one sum here and one carry in the next bucket:
        // five literals shrink to three, then one, leaving two carries.
        while (buckets_[i].size() >= 3) {
            glcs::Lit x = buckets_[i].front();
            buckets_[i].pop_front();
            glcs::Lit y = buckets_[i].front();
            buckets_[i].pop_front();
            glcs::Lit z = buckets_[i].front();
            buckets_[i].pop_front();
            glcs::Lit s = fullAdderSum(x, y, z);
            glcs::Lit c = fullAdderCarry(x, y, z);
            buckets_[i].push_back(s);
            buckets_[i + 1].push_back(c);
            fullAdderLink(c, s, x, y, z);
        }
        if (buckets_[i].size() == 2) {
            glcs::Lit x = buckets_[i].front();
            buckets_[i].pop_front();
            glcs::Lit y = buckets_[i].front();
            buckets_[i].pop_front();
            buckets_[i].push_back(halfAdderSum(x, y));
            buckets_[i + 1].push_back(halfAdderCarry(x, y));
        }
        output_[i] = buckets_[i].front();
        buckets_[i].pop_front();
    }
}

void Adder::compareWithBound(const lits_t& o, const std::vector<std::uint64_t>& b) {
    const std::size_t n = b.size();
    lits_t clause;
    for (std::size_t i = 0; i < n; ++i) {
        // Each clause says that o[i] must be 0 if the higher bits do not already put the sum below
        // the bound. For bound 5 (101) and three outputs, bit 1 yields (~o[2] or ~o[1]), which
        // excludes 6 and 7.
        if (b[i] != 0 || o[i] == lit_undef) continue;
        clause.clear();
        bool below = false;
        for (std::size_t j = i + 1; j < n && !below; ++j) {
            if (b[j] == 1) {
                // The bound has a 1 where the sum is constantly 0, so the sum is smaller whatever
                // bit i is, and no clause is needed.
                if (o[j] == lit_undef) below = true;
                else clause.push_back(~o[j]);
            } else if (o[j] != lit_undef) {
                clause.push_back(o[j]);
            }
        }
        if (below) continue;
        clause.push_back(~o[i]);
        addClause(clause);
    }
}

glcs::Lit Adder::fullAdderSum(glcs::Lit x, glcs::Lit y, glcs::Lit z) {
    glcs::Lit s = freshLiteral();
    // The first four clauses make s false when an even number of inputs is true, the last four
    // make it true when the number is odd.
    addClause(x, y, z, ~s);
    addClause(x, ~y, ~z, ~s);
    addClause(~x, y, ~z, ~s);
    addClause(~x, ~y, z, ~s);
    addClause(~x, ~y, ~z, s);
    addClause(~x, y, z, s);
    addClause(x, ~y, z, s);
    addClause(x, y, ~z, s);
    return s;
}

glcs::Lit Adder::fullAdderCarry(glcs::Lit x, glcs::Lit y, glcs::Lit z) {
    glcs::Lit c = freshLiteral();
    addClause(y, z, ~c);
    addClause(x, z, ~c);
    addClause(x, y, ~c);
    addClause(~y, ~z, c);
    addClause(~x, ~z, c);
    addClause(~x, ~y, c);
    return c;
}

// Already implied by the sum and carry clauses, but these let unit propagation fix all three
// inputs as soon as c and s agree: both true means three true inputs, both false means none.
void Adder::fullAdderLink(glcs::Lit c, glcs::Lit s, glcs::Lit x, glcs::Lit y, glcs::Lit z) {
    addClause(~c, ~s, x);
    addClause(~c, ~s, y);
    addClause(~c, ~s, z);
    addClause(c, s, ~x);
    addClause(c, s, ~y);
    addClause(c, s, ~z);
}

glcs::Lit Adder::halfAdderSum(glcs::Lit x, glcs::Lit y) {
    glcs::Lit s = freshLiteral();
    addClause(~x, ~y, ~s);
    addClause(x, y, ~s);
    addClause(~x, y, s);
    addClause(x, ~y, s);
    return s;
}

glcs::Lit Adder::halfAdderCarry(glcs::Lit x, glcs::Lit y) {
    glcs::Lit c = freshLiteral();
    addClause(x, ~c);
    addClause(y, ~c);
    addClause(~x, ~y, c);
    return c;
}

}  // namespace omsat
