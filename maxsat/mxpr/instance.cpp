/*
 * Holds the clauses of a MaxSAT instance with per-literal occurrence lists, label masks and a log
 * of changes. finalize turns DIMACS input into sorted, duplicate-free clauses and builds the
 * lists; later edits through the Instance methods update clause, lists and log together. Clause
 * indexes stay valid because a removed clause is only flagged and unlisted. Those edits don't
 * refresh label masks: updateLabelMask has to follow once the soft unit is at the front of its
 * list. Passes query ChangeLog under a key for what changed since that key was last read.
 */
#include "maxsat/mxpr/instance.h"

#include <algorithm>
#include <cstdlib>

namespace mxpr {

// Each literal sets a bit, so a clause whose literals all occur in another has no bit the other
// lacks. Rerun it after every edit of lits, or that stops holding.
void Clause::updateSignature() {
    signature = 0;
    for (int l : lits) signature |= lit_bit(l);
}

bool Clause::contains(int lit) const { return std::binary_search(lits.begin(), lits.end(), lit); }

// Shifts the literals between the old and the new place by one, which keeps the order without a
// full sort: [2, 5, 9] with 2 replaced by 7 becomes [5, 7, 9]. new_lit must not be present
// already, or it ends up twice. A missing old_lit changes nothing.
void Clause::replaceLiteral(int old_lit, int new_lit) {
    auto it = std::find(lits.begin(), lits.end(), old_lit);
    if (it == lits.end()) return;
    std::size_t i = static_cast<std::size_t>(it - lits.begin());
    if (old_lit < new_lit) {
        while (i + 1 < lits.size() && lits[i + 1] < new_lit) {
            lits[i] = lits[i + 1];
            ++i;
        }
    } else {
        while (i > 0 && lits[i - 1] > new_lit) {
            lits[i] = lits[i - 1];
            --i;
        }
    }
    lits[i] = new_lit;
    updateSignature();
}

// ------------------------------------------------------------- change log

void ChangeLog::reset(int vars) {
    variables = vars;
    stamp = lastTrim = 1;
    generation = 1;
    removedLiterals.clear();
    removedClauses.clear();
    changedClauses.clear();
    readStamps.clear();
    if (marks.size() < static_cast<std::size_t>(2 * vars)) marks.resize(static_cast<std::size_t>(2 * vars), 0);
}

void ChangeLog::addVariable() {
    ++variables;
    if (marks.size() < static_cast<std::size_t>(2 * variables)) marks.resize(static_cast<std::size_t>(2 * variables), 0);
}

// Entries older than the oldest read stamp can go, since each known key reads only from its own
// stamp on and a new key is answered in full without the log. Waiting until that stamp has moved
// by `variables` keeps the work rare. With reads at 40 and 90, lastTrim 1 and 30 variables,
// entries below 40 are dropped.
void ChangeLog::trim() {
    std::uint64_t m = 1000000000000000000ull;
    for (const auto& [key, s] : readStamps) m = std::min(m, s);
    if (m <= lastTrim || m - lastTrim < static_cast<std::uint64_t>(variables)) return;
    lastTrim = m;
    for (std::deque<Entry>* q : {&removedLiterals, &removedClauses, &changedClauses})
        while (!q->empty() && q->front().stamp < m) q->pop_front();
}

// A new generation voids all marks at once, without clearing them. Reading also moves the key's
// stamp, so a caller that drops the answer won't get those changes again. Query kinds that use the
// same key share its stamp.
bool ChangeLog::beginQuery(const std::string& key, std::uint64_t& since) {
    ++generation;
    auto it = readStamps.find(key);
    const bool known = it != readStamps.end();
    since = known ? it->second : 0;
    readStamps[key] = stamp;
    return known;
}

bool ChangeLog::markLiteral(int lit) {
    if (marks[static_cast<std::size_t>(lit)] == generation) return false;
    marks[static_cast<std::size_t>(lit)] = generation;
    return true;
}

void ChangeLog::collectLiterals(std::uint64_t since, bool removed_too, bool binary_only, std::vector<int>& out) {
    const auto& cls = instance_->clauses;
    // Walks from the newest entry and stops at the first one older than `since`, which relies on
    // stamps that never fall along the deque. Clauses are read as they are now, so a literal taken
    // out of one shows up only through removedLiterals.
    for (auto it = changedClauses.rbegin(); it != changedClauses.rend() && it->stamp >= since; ++it) {
        const Clause& c = cls[static_cast<std::size_t>(it->value)];
        if (binary_only && c.lits.size() != 2) continue;
        for (int l : c.lits)
            if (markLiteral(l)) out.push_back(l);
    }
    if (!removed_too) return;
    for (auto it = removedLiterals.rbegin(); it != removedLiterals.rend() && it->stamp >= since; ++it)
        if (markLiteral(it->value)) out.push_back(it->value);
    // Works because removeClause leaves the literals in the clause.
    for (auto it = removedClauses.rbegin(); it != removedClauses.rend() && it->stamp >= since; ++it)
        for (int l : cls[static_cast<std::size_t>(it->value)].lits)
            if (markLiteral(l)) out.push_back(l);
}

std::vector<int> ChangeLog::variablesOf(const std::vector<int>& lits, std::vector<int>& marks, int& generation) {
    // The marks now index variables, not literals, so the literal marks of this query must not
    // count: mark 3 there meant literal 3.
    ++generation;
    std::vector<int> vars;
    for (int l : lits) {
        const int v = lit_var(l);
        if (marks[static_cast<std::size_t>(v)] == generation) continue;
        marks[static_cast<std::size_t>(v)] = generation;
        vars.push_back(v);
    }
    return vars;
}

namespace {
std::vector<int> iota_list(int n) {
    std::vector<int> out(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = i;
    return out;
}
}  // namespace

std::vector<int> ChangeLog::touchedLiterals(const std::string& key) {
    std::uint64_t since;
    if (!beginQuery(key, since)) return iota_list(2 * variables);
    std::vector<int> out;
    collectLiterals(since, false, false, out);
    return out;
}

std::vector<int> ChangeLog::touchedVariables(const std::string& key) {
    std::uint64_t since;
    if (!beginQuery(key, since)) return iota_list(variables);
    std::vector<int> lits;
    collectLiterals(since, false, false, lits);
    return variablesOf(lits, marks, generation);
}

std::vector<int> ChangeLog::allTouchedLiterals(const std::string& key) {
    std::uint64_t since;
    if (!beginQuery(key, since)) return iota_list(2 * variables);
    std::vector<int> out;
    collectLiterals(since, true, false, out);
    return out;
}

std::vector<int> ChangeLog::allTouchedVariables(const std::string& key) {
    std::uint64_t since;
    if (!beginQuery(key, since)) return iota_list(variables);
    std::vector<int> lits;
    collectLiterals(since, true, false, lits);
    return variablesOf(lits, marks, generation);
}

std::vector<int> ChangeLog::touchedBinaryLiterals(const std::string& key) {
    std::uint64_t since;
    if (!beginQuery(key, since)) return iota_list(2 * variables);
    std::vector<int> out;
    collectLiterals(since, false, true, out);
    return out;
}

std::vector<int> ChangeLog::touchedClauses(const std::string& key) {
    std::uint64_t since;
    const bool known = beginQuery(key, since);
    std::vector<int> out;
    const std::size_t n = instance_->clauses.size();
    // A first query gets every live clause in index order; later ones get changed live clauses,
    // newest first.
    if (!known) {
        for (std::size_t c = 0; c < n; ++c)
            if (!instance_->removed[c]) out.push_back(static_cast<int>(c));
        return out;
    }
    if (clauseMarks.size() < n) clauseMarks.resize(n, 0);
    for (auto it = changedClauses.rbegin(); it != changedClauses.rend() && it->stamp >= since; ++it) {
        const auto c = static_cast<std::size_t>(it->value);
        if (instance_->removed[c] || clauseMarks[c] == generation) continue;
        clauseMarks[c] = generation;
        out.push_back(it->value);
    }
    return out;
}

// --------------------------------------------------------------- instance

void Instance::load(const std::vector<std::vector<int>>& input, const std::vector<std::uint64_t>& weights,
                    std::uint64_t top) {
    objectives = 1;
    clauses.reserve(clauses.size() + input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        Clause c;
        c.lits = input[i];
        const std::uint64_t w = i < weights.size() ? weights[i] : top;
        if (w < top) c.weights = {w};
        clauses.push_back(std::move(c));
    }
    finalize(top);
}

void Instance::finalize(std::uint64_t top) {
    int range = 0;
    for (const Clause& c : clauses)
        for (int d : c.lits) range = std::max(range, std::abs(d) - 1);
    // Converts in place, so this must run once on DIMACS literals; a second run would translate
    // them again.
    for (Clause& c : clauses) {
        for (int& d : c.lits) d = from_dimacs(d);
        for (std::uint64_t w : c.weights)
            if (w >= top) {
                c.weights.clear();
                break;
            }
        std::sort(c.lits.begin(), c.lits.end());
        // A repeated literal would list the clause twice under it, and eraseOccurrence takes out
        // just one entry.
        c.lits.erase(std::unique(c.lits.begin(), c.lits.end()), c.lits.end());
        c.updateSignature();
    }
    variables = range + 1;
    if (labelMask.size() < static_cast<std::size_t>(variables)) labelMask.resize(static_cast<std::size_t>(variables), 0);
    occurrences.assign(static_cast<std::size_t>(2 * variables), {});
    removed.assign(clauses.size(), 0);
    changes.reset(variables);
    for (std::size_t i = 0; i < clauses.size(); ++i)
        for (int l : clauses[i].lits) occurrences[static_cast<std::size_t>(l)].push_back(static_cast<int>(i));
}

// Loses the order of the list. Erasing the front moves the last entry there: [4, 8, 9] without 4
// is [9, 8]. Code that counts on a soft unit at the front must look again.
void Instance::eraseOccurrence(std::vector<int>& list, int c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

void Instance::removeClause(int c) {
    changes.addRemovedClause(c);
    removed[static_cast<std::size_t>(c)] = 1;
    for (int l : clauses[static_cast<std::size_t>(c)].lits) eraseOccurrence(occurrences[static_cast<std::size_t>(l)], c);
}

// lits must come sorted and without duplicates, as nothing here orders them. The index goes to the
// back of each list, so a new soft unit isn't at the front unless the list was empty.
int Instance::addClause(const std::vector<int>& lits, const std::vector<std::uint64_t>& weights) {
    const int index = static_cast<int>(clauses.size());
    Clause c;
    c.lits = lits;
    c.weights = weights;
    c.updateSignature();
    clauses.push_back(std::move(c));
    for (int l : lits) occurrences[static_cast<std::size_t>(l)].push_back(index);
    removed.push_back(0);
    changes.addChangedClause(index);
    return index;
}

void Instance::addLiteral(int lit, int c) {
    Clause& cl = clauses[static_cast<std::size_t>(c)];
    auto it = std::lower_bound(cl.lits.begin(), cl.lits.end(), lit);
    if (it != cl.lits.end() && *it == lit) return;
    changes.addChangedClause(c);
    cl.lits.insert(it, lit);
    cl.updateSignature();
    occurrences[static_cast<std::size_t>(lit)].push_back(c);
}

void Instance::removeLiteral(int lit, int c) {
    changes.addChangedClause(c);
    // The clause no longer shows this literal, so the log has to.
    changes.addRemovedLiteral(lit);
    Clause& cl = clauses[static_cast<std::size_t>(c)];
    auto it = std::find(cl.lits.begin(), cl.lits.end(), lit);
    if (it != cl.lits.end()) cl.lits.erase(it);
    cl.updateSignature();
    eraseOccurrence(occurrences[static_cast<std::size_t>(lit)], c);
}

// new_lit must not be in c yet, or c is listed twice under it; replaceEverywhere checks first.
void Instance::replaceLiteral(int old_lit, int new_lit, int c) {
    changes.addChangedClause(c);
    changes.addRemovedLiteral(old_lit);
    clauses[static_cast<std::size_t>(c)].replaceLiteral(old_lit, new_lit);
    eraseOccurrence(occurrences[static_cast<std::size_t>(old_lit)], c);
    occurrences[static_cast<std::size_t>(new_lit)].push_back(c);
}

// Missing objectives count as zero. `from` keeps its entries, all zero, and is left for the caller
// to remove. The two must differ, as a clause moved onto itself would lose its weights.
void Instance::moveWeights(int from, int to) {
    std::vector<std::uint64_t>& src = clauses[static_cast<std::size_t>(from)].weights;
    std::vector<std::uint64_t>& dst = clauses[static_cast<std::size_t>(to)].weights;
    if (dst.size() < src.size()) dst.resize(src.size(), 0);
    for (std::size_t j = 0; j < src.size(); ++j) {
        dst[j] += src[j];
        src[j] = 0;
    }
}

// Objectives that only the longer vector has are left alone. {5, 0} and {3, 4} give {3, 0} and
// become {2, 0} and {0, 4}; taking the minimum keeps the subtraction from wrapping.
std::vector<std::uint64_t> Instance::takeCommonWeights(int c1, int c2) {
    std::vector<std::uint64_t>& a = clauses[static_cast<std::size_t>(c1)].weights;
    std::vector<std::uint64_t>& b = clauses[static_cast<std::size_t>(c2)].weights;
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<std::uint64_t> common(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        common[j] = std::min(a[j], b[j]);
        a[j] -= common[j];
        b[j] -= common[j];
    }
    return common;
}

int Instance::newVariable() {
    occurrences.emplace_back();
    occurrences.emplace_back();
    labelMask.push_back(0);
    changes.addVariable();
    return variables++;
}

// Bits 0 to 15 mark objectives where the positive literal is soft, bits 16 to 31 the negative. A
// unit {x} with weights {0, 4} and {~x} with {3} give 0x10002. Only the front of each list is
// read, and a zero weight sets no bit.
void Instance::updateLabelMask(int var) {
    std::uint32_t mask = 0;
    for (int sign = 1; sign >= 0; --sign) {
        const auto& occ = occurrences[static_cast<std::size_t>(2 * var + sign)];
        if (occ.empty()) continue;
        const Clause& c = clauses[static_cast<std::size_t>(occ.front())];
        // Only a soft unit clause labels its literal: before labelling, a
        // longer soft clause may come first.
        if (!c.isSoft() || c.lits.size() != 1) continue;
        for (std::size_t j = 0; j < c.weights.size() && j < 16; ++j)
            if (c.weights[j] != 0) mask |= std::uint32_t{1} << (sign ? 16 + j : j);
    }
    labelMask[static_cast<std::size_t>(var)] = mask;
}

// Relies on the mask to say which list's front is the soft unit, so the mask must be current. If
// both polarities are soft, the positive one's weight is returned; no label gives 0.
std::uint64_t Instance::labelWeight(int var, int objective) const {
    const std::uint32_t mask = labelMask[static_cast<std::size_t>(var)];
    int lit = -1;
    if (mask & (std::uint32_t{1} << objective)) lit = pos_lit(var);
    else if (mask & (std::uint32_t{1} << (16 + objective))) lit = neg_lit(var);
    if (lit < 0) return 0;
    const auto& occ = occurrences[static_cast<std::size_t>(lit)];
    if (occ.empty()) return 0;
    const auto& w = clauses[static_cast<std::size_t>(occ.front())].weights;
    return static_cast<std::size_t>(objective) < w.size() ? w[static_cast<std::size_t>(objective)] : 0;
}

}  // namespace mxpr
