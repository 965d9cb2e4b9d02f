/*
 * Two readers turn a text or a binary proof file into the same list of steps, and check_drup
 * replays that list in order against a formula. Literals are signed integers throughout, a minus
 * meaning negation. The replay keeps a growing clause list with alive flags, and an index from
 * each clause's sorted form to its positions, so a deletion finds its clause whatever the literal
 * order. The first accepted empty lemma ends the replay with success, and later steps are not
 * looked at.
 */
#pragma once
// A forward checker of DRAT-style proofs for the tests (independent of the
// solver): every added lemma must follow by reverse unit propagation from
// the original clauses and the lemmas before it; deletions remove a clause.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ksat_test {

struct proof_step {
    bool deletion = false;
    std::vector<int> lits;
};

inline std::vector<proof_step> read_text_proof(const std::string& path) {
    std::vector<proof_step> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        proof_step s;
        std::string tok;
        while (ls >> tok) {
            if (tok == "d") {
                s.deletion = true;
                continue;
            }
            const int v = std::stoi(tok);
            // A line holding just 0 leaves lits empty, which is how the empty clause arrives.
            if (v == 0) break;
            s.lits.push_back(v);
        }
        out.push_back(s);
    }
    return out;
}

inline std::vector<proof_step> read_binary_proof(const std::string& path) {
    std::vector<proof_step> out;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t i = 0;
    while (i < b.size()) {
        proof_step s;
        if (b[i] != 'a' && b[i] != 'd') return {};  // malformed
        s.deletion = b[i++] == 'd';
        for (;;) {
            std::uint32_t u = 0;
            int shift = 0;
            while (i < b.size() && (b[i] & 128)) {
                // Seven bits per byte, lowest first, with the high bit set while more follow:
                // bytes 131 and 2 give 3 + 2 * 128 = 259, which is odd, so the literal is -129.
                u |= static_cast<std::uint32_t>(b[i++] & 127) << shift;
                shift += 7;
            }
            // Input ending inside a step drops the steps already read too, so a truncated proof
            // cannot pass check_drup.
            if (i >= b.size()) return {};
            u |= static_cast<std::uint32_t>(b[i++]) << shift;
            if (u == 0) break;
            const int v = static_cast<int>(u >> 1);
            s.lits.push_back((u & 1) ? -v : v);
        }
        out.push_back(s);
    }
    return out;
}

// Checks the steps against the formula; true when every lemma is RUP and the
// empty clause is derived. `why` names the first failing step.
inline bool check_drup(int nvars, const std::vector<std::vector<int>>& formula, const std::vector<proof_step>& steps,
                       std::string& why) {
    std::vector<std::vector<int>> db(formula.begin(), formula.end());
    std::vector<bool> alive(db.size(), true);
    std::map<std::vector<int>, std::vector<std::size_t>> index;
    auto key = [](std::vector<int> c) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        return c;
    };
    // Equal clauses share one key but keep a position each, so one deletion retires one copy.
    for (std::size_t i = 0; i < db.size(); ++i) index[key(db[i])].push_back(i);
    auto rup = [&](const std::vector<int>& lemma) {
        std::vector<int> val(static_cast<std::size_t>(nvars) + 1, 0);
        auto value = [&](int l) { return l > 0 ? val[l] : -val[-l]; };
        // Assume every literal of the lemma false; the lemma follows if propagation then falsifies
        // some live clause.
        for (int l : lemma) {
            if (value(l) > 0) return true;  // tautology
            if (l > 0) val[l] = -1; else val[-l] = 1;
        }
        // A unit found late can make an earlier clause unit, so full passes repeat until one
        // assigns nothing.
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < db.size(); ++i) {
                if (!alive[i]) continue;
                int unassigned = 0, last = 0;
                bool sat = false;
                for (int l : db[i]) {
                    const int v = value(l);
                    if (v > 0) { sat = true; break; }
                    if (v == 0) { ++unassigned; last = l; }
                }
                if (sat) continue;
                if (unassigned == 0) return true;
                if (unassigned == 1) {
                    if (last > 0) val[last] = 1; else val[-last] = -1;
                    changed = true;
                }
            }
        }
        return false;
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const proof_step& s = steps[k];
        // Must come before rup, which uses the literals as indexes into val.
        for (int l : s.lits)
            if (std::abs(l) > nvars) { why = "literal out of range at step " + std::to_string(k); return false; }
        if (s.deletion) {
            auto it = index.find(key(s.lits));
            if (it != index.end() && !it->second.empty()) {
                // A deleted unit leaves the index but stays alive, so what it forced still holds
                // for later lemmas.
                if (s.lits.size() > 1) alive[it->second.back()] = false;
                it->second.pop_back();
            }
            continue;
        }
        if (!rup(s.lits)) { why = "lemma " + std::to_string(k) + " is not RUP"; return false; }
        if (s.lits.empty()) return true;
        db.push_back(s.lits);
        alive.push_back(true);
        index[key(s.lits)].push_back(db.size() - 1);
    }
    why = "no empty clause";
    return false;
}

}  // namespace ksat_test
