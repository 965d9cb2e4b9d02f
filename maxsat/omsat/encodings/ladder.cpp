#include "maxsat/omsat/encodings/ladder.h"

namespace omsat {

// Pre: any list. Post: clauses that hold exactly when at most one literal is
// true (n - 1 fresh variables, 4n - 5 clauses for n >= 2). One literal or
// none constrains nothing.
void Ladder::encode(const lits_t& x) {
    const std::size_t n = x.size();
    if (n < 2) return;
    lits_t y;
    for (std::size_t i = 0; i + 1 < n; ++i) y.push_back(freshLiteral());
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0) {
            addClause(~x[0], y[0]);
        } else if (i < n - 1) {
            addClause(~y[i - 1], y[i]);
            addClause(x[i], ~y[i], y[i - 1]);
            addClause(~x[i], y[i]);
            addClause(~x[i], ~y[i - 1]);
        } else {
            addClause(x[n - 1], y[n - 2]);
            addClause(~x[n - 1], ~y[n - 2]);
        }
    }
}

}  // namespace omsat
