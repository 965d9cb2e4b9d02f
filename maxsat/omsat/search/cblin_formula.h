#pragma once
// The formula of the core-boosted search: one per solver unit.
#include "maxsat/omsat/formula.h"

namespace omsat {

class cblin_formula : public MaxSATFormula {
public:
    cblin_formula() { formula_type = cblin_formula_type; }
    ~cblin_formula() override = default;
};

}  // namespace omsat
