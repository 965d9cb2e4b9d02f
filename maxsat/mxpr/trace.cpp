/*
 * Records simplification steps and later undoes them on a model. Each push function appends one
 * entry to kinds and one to data, which must stay the same length because reconstruct() reads them
 * by a common index. reconstruct() loads the model into a value table, walks the records from
 * newest to oldest while repairing values, and writes out the original variables. The layout of a
 * record is a contract between its push function and the matching case of the replay, so the two
 * have to change together.
 */
#include "maxsat/mxpr/trace.h"

#include "maxsat/mxpr/instance.h"

namespace mxpr {

void Trace::pushAssignment(int var, std::uint8_t value) {
    kinds.push_back(assignment);
    data.push_back({var, value ? 1 : 0});
}

// Layout: the variable, then each clause closed by -1. For variable 4 and clauses whose other
// literals are 2 and then 6, 12, the record is {4, 2, -1, 6, 12, -1}.
void Trace::pushElimination(int var, const std::vector<std::vector<int>>& clauses) {
    std::vector<int> d{var};
    for (const auto& c : clauses) {
        for (int l : c)
            if (lit_var(l) != var) d.push_back(l);
        d.push_back(-1);
    }
    kinds.push_back(elimination);
    data.push_back(std::move(d));
}

// A single clause needs no separator: the literal to flip comes first, the others follow.
void Trace::pushBlockedClause(int lit, const std::vector<int>& clause) {
    std::vector<int> d{lit};
    for (int l : clause)
        if (l != lit) d.push_back(l);
    kinds.push_back(blocked);
    data.push_back(std::move(d));
}

// Two leading literals, then the clauses without the variable of the first one, each closed by -1.
void Trace::pushBCR(int a, int dd, const std::vector<std::vector<int>>& clauses) {
    std::vector<int> d{a, dd};
    for (const auto& c : clauses) {
        for (int l : c)
            if (lit_var(l) != lit_var(a)) d.push_back(l);
        d.push_back(-1);
    }
    kinds.push_back(bcr);
    data.push_back(std::move(d));
}

void Trace::pushEquivalence(int a, int b) {
    kinds.push_back(equivalence);
    data.push_back({a, b});
}

void Trace::pushConditional(int a, int b, const std::vector<int>& clause) {
    std::vector<int> d{a, b};
    for (int l : clause)
        if (l != b) d.push_back(l);
    kinds.push_back(conditional);
    data.push_back(std::move(d));
}

void Trace::pushLabelMatch(int a, int b, int c) {
    kinds.push_back(label_match);
    data.push_back({a, b, c});
}

void Trace::addRemovedWeight(const std::vector<std::uint64_t>& weights) {
    // Grows to the longest vector seen, so calls may cover different numbers of objectives.
    if (removedWeight.size() < weights.size()) removedWeight.resize(weights.size(), 0);
    for (std::size_t j = 0; j < weights.size(); ++j) removedWeight[j] += weights[j];
}

namespace {

// Value table of the replay: -1 unset, 0 false, 1 true.
struct values {
    std::vector<signed char> v;
    bool in_range(int lit) const { return lit >= 0 && static_cast<std::size_t>(lit_var(lit)) < v.size(); }
    void make_true(int lit) {
        if (in_range(lit)) v[static_cast<std::size_t>(lit_var(lit))] = is_negative(lit) ? 0 : 1;
    }
    void make_false(int lit) { make_true(lit_neg(lit)); }
    // An unset variable met while scanning is first made to satisfy the literal.
    bool is_true(int lit) {
        // A literal outside the table is false in either polarity, and setting it has no effect.
        if (!in_range(lit)) return false;
        signed char& x = v[static_cast<std::size_t>(lit_var(lit))];
        if (x < 0) x = is_negative(lit) ? 0 : 1;
        return x == (is_negative(lit) ? 0 : 1);
    }
    // A clause from position i up to the next -1 (or the end): has a true literal.
    bool clause_true(const std::vector<int>& d, std::size_t& i) {
        bool sat = false;
        // Scanning goes on after a true literal so that i ends up just past the separator, where
        // the next clause starts.
        for (; i < d.size() && d[i] != -1; ++i)
            if (!sat && is_true(d[i])) sat = true;
        ++i;
        return sat;
    }
};

}  // namespace

bool Trace::reconstruct(const std::vector<int>& model, bool, int variables, int original_variables,
                        std::uint64_t& weight_out, std::vector<int>& result) const {
    values t;
    t.v.assign(static_cast<std::size_t>(variables > 0 ? variables : 0), -1);
    for (int d : model) {
        const int a = d < 0 ? -d : d;
        // Model entries count variables from 1, the table from 0: -3 sets slot 2 to false.
        if (d == 0 || a > variables) continue;
        t.v[static_cast<std::size_t>(a - 1)] = d > 0 ? 1 : 0;
    }
    // Variables the model leaves out become true, so the replay starts from a complete assignment.
    for (signed char& x : t.v)
        if (x < 0) x = 1;
    // Newest first, because each record was made on the formula left by the earlier ones; its
    // repair needs the values of that formula, not those of the original.
    for (std::size_t r = kinds.size(); r-- > 0;) {
        const std::vector<int>& d = data[r];
        switch (kinds[r]) {
            case assignment:
                if (t.in_range(2 * d[0])) t.v[static_cast<std::size_t>(d[0])] = d[1] == 1 ? 1 : 0;
                break;
            case elimination: {
                bool all = true;
                for (std::size_t i = 1; i < d.size();) {
                    if (!t.clause_true(d, i)) {
                        all = false;
                        break;
                    }
                }
                // True is possible only if every stored clause holds without the variable.
                // Otherwise it becomes false, which satisfies them all. With no stored clauses it
                // becomes true.
                t.make_true(all ? pos_lit(d[0]) : neg_lit(d[0]));
                break;
            }
            case blocked: {
                bool sat = false;
                for (std::size_t i = 1; i < d.size() && !sat; ++i) sat = t.is_true(d[i]);
                // The value changes only when nothing else satisfies the clause.
                if (!sat) t.make_true(d[0]);
                break;
            }
            case bcr: {
                bool all = true;
                for (std::size_t i = 2; i < d.size();) {
                    if (!t.clause_true(d, i)) {
                        all = false;
                        break;
                    }
                }
                // One unsatisfied clause is enough to make the first literal true, and the second
                // then keeps its value. If all clauses hold, the first becomes false and the
                // second true.
                if (!all) {
                    t.make_true(d[0]);
                } else {
                    t.make_false(d[0]);
                    t.make_true(d[1]);
                }
                break;
            }
            case equivalence:
                if (t.is_true(d[0])) t.make_true(d[1]);
                else t.make_false(d[1]);
                break;
            case conditional: {
                // The clause matters only while the first literal is true; then the second is the
                // fallback that satisfies it.
                if (!t.is_true(d[0])) break;
                bool sat = false;
                for (std::size_t i = 2; i < d.size() && !sat; ++i) sat = t.is_true(d[i]);
                if (!sat) t.make_true(d[1]);
                break;
            }
            case label_match:
                // Nothing changes if the first literal is already true. Otherwise exactly one of
                // the first two is made true, and the third decides which.
                if (t.is_true(d[0])) break;
                if (t.is_true(d[2])) {
                    t.make_true(d[1]);
                    t.make_false(d[0]);
                } else {
                    t.make_false(d[1]);
                    t.make_true(d[0]);
                }
                break;
            default:
                break;
        }
    }
    result.clear();
    for (int m = 1; m <= original_variables; ++m) {
        // Variables beyond the table are reported as positive.
        const bool f = static_cast<std::size_t>(m - 1) < t.v.size() && t.v[static_cast<std::size_t>(m - 1)] == 0;
        result.push_back(f ? -m : m);
    }
    weight_out = 0;
    return !result.empty();
}

}  // namespace mxpr
