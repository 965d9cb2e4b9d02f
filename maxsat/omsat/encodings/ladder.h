#pragma once
// At most one of n literals by a ladder: y(i) is true when one of x(0) .. x(i) is.
#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class Ladder : public Encodings {
public:
    void encode(const lits_t& lits);
};

}  // namespace omsat
