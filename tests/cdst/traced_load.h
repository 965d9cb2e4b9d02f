#pragma once
// Loading a formula into a solver whose proof is written, as text, to memory.
#include <memory>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/tracer.h"
#include "tests/cdst/cnf_oracle.h"
#include "tests/cdst/proof_test_util.h"

namespace cdst_test {

// Announces f's clauses as the original ones, connects a tracer that writes
// text LRAT (DRAT without `lrat`; the pseudo-Boolean form with `pb`) into mem,
// and loads f. Pre: s.init() was called.
inline void load_traced(cdst::cd_solver& s, const formula& f, const std::shared_ptr<proof_test::memory_file>& mem,
                        bool lrat, bool pb = false) {
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, lrat, false, pb);
    cdst::connect_tracer(*s.internal, t);
    t->set_first_id(unsigned(f.clauses.size()));
    load(s, f);
}

}  // namespace cdst_test
