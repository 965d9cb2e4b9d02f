// Gate definitions of a variable for elimination: parity, AND of either
// literal, if-then-else. The searches only read the instance.
#include <algorithm>
#include <map>
#include <set>

#include "maxsat/mxpr/preprocessor.h"

namespace mxpr {

namespace {

using partner_set = std::set<int>;

// AND definition of literal l: (l | f1 | ... | fk) with (~l | ~fi) for each fi.
bool find_and(const Instance& in, int l, const partner_set& partners, std::vector<int>& out) {
    std::size_t best = 0;
    for (int c : in.occurrences[static_cast<std::size_t>(l)]) {
        const auto& lits = in.clauses[static_cast<std::size_t>(c)].lits;
        // best holds the number of inputs of the shortest definition so far, 0 for none. Only a
        // strictly shorter clause may replace it.
        if (lits.size() < 3 || (best != 0 && lits.size() - 1 >= best)) continue;
        bool ok = true;
        for (int f : lits)
            if (f != l && !partners.count(lit_neg(f))) {
                ok = false;
                break;
            }
        if (!ok) continue;
        best = lits.size() - 1;
        // Starts the list afresh, dropping the clauses of a longer definition found before.
        out.assign(1, c);
        for (int d : in.occurrences[static_cast<std::size_t>(lit_neg(l))]) {
            const auto& dl = in.clauses[static_cast<std::size_t>(d)].lits;
            if (dl.size() != 2) continue;
            const int other = dl[0] == lit_neg(l) ? dl[1] : dl[0];
            // Binary clauses of ~l that do not belong to this gate are left out.
            if (std::find(lits.begin(), lits.end(), lit_neg(other)) != lits.end()) out.push_back(d);
        }
    }
    return !out.empty();
}

bool find_ite(const Instance& in, int v, std::vector<int>& out) {
    using pair_map = std::map<int, std::map<int, int>>;
    // Each map leads from one literal to the other and then to the clause. Both orders are stored,
    // so either literal can serve as the condition.
    pair_map pos, neg;
    int np = 0, nn = 0;
    for (int sign = 0; sign < 2; ++sign) {
        pair_map& m = sign ? neg : pos;
        for (int c : in.occurrences[static_cast<std::size_t>(2 * v + sign)]) {
            const auto& l = in.clauses[static_cast<std::size_t>(c)].lits;
            if (l.size() != 3) continue;
            (sign ? nn : np)++;
            int xy[2], k = 0;
            for (int x : l)
                if (lit_var(x) != v) xy[k++] = x;
            m[xy[0]][xy[1]] = c;
            m[xy[1]][xy[0]] = c;
        }
    }
    // An if-then-else takes two clauses with v and two with ~v.
    if (np < 2 || nn < 2) return false;
    for (const auto& [e, ys] : pos) {
        auto ne = neg.find(e);
        if (ne == neg.end()) continue;
        int f = -1, f2 = -1;
        for (const auto& [y, c] : ys) {
            // The pair (v | e | y) and (~v | e | ~y) fixes v to ~y whenever e is false.
            auto it = ne->second.find(y ^ 1);
            if (it != ne->second.end()) {
                f = c;
                f2 = it->second;
            }
        }
        if (f < 0) continue;
        // The same is needed under ~e, so that v is also fixed when e is true. With only one
        // branch v would not be fully defined.
        auto pe = pos.find(e ^ 1);
        auto nee = neg.find(e ^ 1);
        if (pe == pos.end() || nee == neg.end()) continue;
        int t = -1, t2 = -1;
        for (const auto& [z, c] : pe->second) {
            auto it = nee->second.find(z ^ 1);
            if (it != nee->second.end()) {
                t = c;
                t2 = it->second;
            }
        }
        if (t < 0) continue;
        out = {f, f2, t, t2};
        return true;
    }
    return false;
}

bool find_xor(const Instance& in, int v, std::vector<int>& out) {
    const auto& P = in.occurrences[static_cast<std::size_t>(pos_lit(v))];
    const auto& N = in.occurrences[static_cast<std::size_t>(neg_lit(v))];
    if (P.size() < 2 || N.size() < 2) return false;
    const std::size_t m = std::min(P.size(), N.size());
    // K is the largest number of other variables the smaller side can support, since a parity over
    // k of them needs 2^(k-1) clauses per side. Two or three clauses allow 2, and four allow 3.
    std::size_t K = 2;
    if (m >= 4) {
        K = 1;
        while ((std::size_t{1} << K) <= m) ++K;
    }
    // counts[side][length][literal]
    std::map<std::size_t, std::map<int, int>> counts[2];
    for (int side = 0; side < 2; ++side)
        for (int c : side ? N : P) {
            const auto& l = in.clauses[static_cast<std::size_t>(c)].lits;
            if (l.size() < 3 || l.size() > K + 1) continue;
            for (int x : l) ++counts[side][l.size()][x];
        }
    struct candidate {
        std::vector<int> vars;
        int clause;
        bool operator<(const candidate& o) const { return vars != o.vars ? vars < o.vars : clause < o.clause; }
    };
    std::vector<candidate> cands;
    for (int side = 0; side < 2; ++side)
        for (int c : side ? N : P) {
            const auto& l = in.clauses[static_cast<std::size_t>(c)].lits;
            if (l.size() < 3 || l.size() > K + 1) continue;
            // In a full parity each literal of another variable stands in half of a side's 2^(k-1)
            // clauses. With k = length-1 that is 2^(length-3): one for length 3, two for length 4.
            // Clauses with a rarer literal are dropped before the costly check.
            const int need = 1 << (l.size() - 3);
            bool ok = true;
            std::vector<int> vars;
            for (int x : l) {
                if (lit_var(x) == v) continue;
                if (counts[0][l.size()][x] < need || counts[1][l.size()][x] < need) {
                    ok = false;
                    break;
                }
                // Literals are sorted, so clauses over the same variables give equal vectors and
                // form one group after the sort.
                vars.push_back(lit_var(x));
            }
            if (ok) cands.push_back({vars, c});
        }
    std::sort(cands.begin(), cands.end());
    for (std::size_t g = 0; g < cands.size();) {
        std::size_t e = g;
        while (e < cands.size() && cands[e].vars == cands[g].vars) ++e;
        const std::size_t k = cands[g].vars.size();
        // Both sides together need 2^k clauses; the limit on k keeps the shifts in range.
        if (k < 31 && e - g >= (std::size_t{1} << k)) {
            std::vector<int> lists[4];  // ~v even, ~v odd, v even, v odd
            bool complete = true;
            // Each j is a sign pattern of the other variables: a set bit asks for the positive
            // literal, a clear bit for the negated one.
            for (std::size_t j = 0; j < (std::size_t{1} << k) && complete; ++j) {
                int last[4] = {-1, -1, -1, -1};
                bool any = false;
                for (std::size_t q = g; q < e; ++q) {
                    const auto& l = in.clauses[static_cast<std::size_t>(cands[q].clause)].lits;
                    bool match = true, vneg = false;
                    int negs = 0;
                    for (int x : l) {
                        if (is_negative(x)) ++negs;
                        if (lit_var(x) == v) {
                            vneg = is_negative(x);
                            continue;
                        }
                        const auto pos_in =
                            std::find(cands[g].vars.begin(), cands[g].vars.end(), lit_var(x)) - cands[g].vars.begin();
                        const bool value = (j >> pos_in) & 1;
                        // The clause's sign differs from the pattern, so it belongs to another j.
                        if (value == is_negative(x)) {
                            match = false;
                            break;
                        }
                    }
                    if (!match) continue;
                    any = true;
                    // One clause is kept per pattern and class, so duplicates cannot inflate the
                    // lists. The parity counts all negations, that of v included.
                    last[(vneg ? 0 : 2) + (negs % 2)] = cands[q].clause;
                }
                // A pattern without a clause rules out both parities.
                if (!any) {
                    complete = false;
                    break;
                }
                for (int cls = 0; cls < 4; ++cls)
                    if (last[cls] >= 0) lists[cls].push_back(last[cls]);
            }
            // For a fixed parity the pattern decides the sign of v, so half of the 2^k patterns
            // fall to each side.
            const std::size_t h = std::size_t{1} << (k - 1);
            if (complete) {
                // An even number of negations throughout means an odd number of true variables.
                // For k = 2 these are (v|a|b), (v|~a|~b), (~v|a|~b) and (~v|~a|b).
                if (lists[0].size() == h && lists[2].size() == h) {
                    out = lists[0];
                    out.insert(out.end(), lists[2].begin(), lists[2].end());
                    return true;
                }
                // An odd number of negations gives the opposite parity, with an even number of
                // true variables.
                if (lists[1].size() == h && lists[3].size() == h) {
                    out = lists[1];
                    out.insert(out.end(), lists[3].begin(), lists[3].end());
                    return true;
                }
            }
        }
        g = e;
    }
    return false;
}

}  // namespace

bool Preprocessor::findDefinition(int v, std::vector<int>& definition) {
    definition.clear();
    // Each set holds the partners of one literal of v in binary clauses; find_and needs those of
    // the literal opposite to the one it defines.
    partner_set neg_partners, pos_partners;
    for (int sign = 0; sign < 2; ++sign) {
        const int l = 2 * v + sign;
        for (int c : instance.occurrences[static_cast<std::size_t>(l)]) {
            const auto& lits = instance.clauses[static_cast<std::size_t>(c)].lits;
            if (lits.size() != 2) continue;
            (sign ? neg_partners : pos_partners).insert(lits[0] == l ? lits[1] : lits[0]);
        }
    }
    // The first search that succeeds decides: parity, then AND for v, AND for ~v, and last
    // if-then-else.
    if (find_xor(instance, v, definition)) return true;
    // find_and reports success by a non-empty list, so it has to start from an empty one.
    definition.clear();
    if (find_and(instance, pos_lit(v), neg_partners, definition)) return true;
    definition.clear();
    // An AND that defines ~v is an OR for v: (~v | a | b) with (v | ~a) and (v | ~b).
    if (find_and(instance, neg_lit(v), pos_partners, definition)) return true;
    definition.clear();
    if (find_ite(instance, v, definition)) return true;
    definition.clear();
    return false;
}

}  // namespace mxpr
