// Restoring clauses from the extension stack: a clause removed with a
// witness comes back once the negation of a witness literal is used again.
#include <algorithm>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

// Walks the stack once, re-adds every record whose removal is no longer
// justified (all of them with `cdst.restore_all`), drops records satisfied at
// the root with `cdst.restore_flush`, and rebuilds the witness marks.
void External::restore_clauses() {
    InternalState& in = *internal;
    profile_scope timing(pm_restore, in.profiles);
    const bool all = in.opts.restore_all != 0;
    const bool flush = in.opts.restore_flush;
    in.estats.restore_calls++;
    auto is_tainted = [&](int elit) {
        const std::size_t i = mark_index(elit);
        return i < restore_marks.size() && restore_marks[i];
    };
    auto root_true = [&](int elit) {
        const int e = std::abs(elit);
        if (e > max_var || std::size_t(e) >= e2i.size()) return false;
        const int iv = e2i[std::size_t(e)];
        if (!iv) return false;
        const int ilit = elit < 0 ? -iv : iv;
        return in.fixed_value(ilit) > 0;
    };
    std::vector<int>& st = extension_stack;
    std::size_t read = 0, write = 0;
    const std::size_t end = st.size();
    std::vector<int> clause;
    while (read < end) {
        // st[read] == 0 opens a record: witness literals, 0, clause literals.
        const std::size_t start = read;
        read++;
        bool tainted = false;
        while (read < end && st[read] != 0) {
            tainted |= is_tainted(-st[read]);
            read++;
        }
        const std::size_t wend = read;  // st[wend] == 0
        read++;
        const std::size_t cbegin = read;
        bool satisfied = false;
        while (read < st.size() && st[read] != 0) {
            if (!satisfied && root_true(st[read])) satisfied = true;
            read++;
        }
        const std::size_t cend = read;
        if (satisfied && flush) continue;
        if (tainted || all) {
            clause.assign(st.begin() + std::ptrdiff_t(cbegin), st.begin() + std::ptrdiff_t(cend));
            restore_clause(clause.data(), clause.data() + clause.size());
            // restore_clause may taint further literals; later records see them.
            continue;
        }
        for (std::size_t k = start; k < cend; k++) st[write++] = st[k];
        (void)wend;
    }
    st.resize(write);
    st.shrink_to_fit();
    restore_marks.clear();
    witness_marks.clear();
    std::size_t e = st.size();
    while (e > 0) {
        std::size_t k = e;
        while (k > 0 && st[k - 1] != 0) k--;  // clause literals
        if (k == 0) break;
        k--;                                  // the 0 before the clause
        while (k > 0 && st[k - 1] != 0) {
            const int w = st[k - 1];
            const std::size_t mi = mark_index(w);
            if (witness_marks.size() <= mi) witness_marks.resize(mi + 1, false);
            witness_marks[mi] = true;
            k--;
        }
        e = k > 0 ? k - 1 : 0;
    }
}

// Re-adds the clause with external literals [begin, end) as an original clause.
void External::restore_clause(const int* begin, const int* end) {
    InternalState& in = *internal;
    for (const int* p = begin; p != end; p++) {
        const int ilit = internalize(*p);
        in.add_input_literal(ilit);
        in.estats.restored_literals++;
    }
    in.add_input_literal(0);
    in.estats.restored_clauses++;
}

}  // namespace cdst
