#pragma once
// Receiver of the engine's clause events: every original clause as stored,
// every derived clause (learned clauses, units, the empty clause) and every
// deletion, all in external numbering with their clause ids.
#include "sat/cdst/iterators.h"

namespace cdst {

class proof_hook {
public:
    virtual ~proof_hook() = default;
    virtual void add_original_clause(const raw_clause& c) = 0;
    virtual void add_derived_clause(const raw_clause& c) = 0;
    virtual void delete_clause(const raw_clause& c) = 0;
};

}  // namespace cdst
