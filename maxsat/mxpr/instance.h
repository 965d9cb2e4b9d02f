#pragma once
// The weighted formula the preprocessing techniques work on: clauses with
// per-objective weights, occurrence lists per literal, removal flags, label
// marks per variable and a change log that tells each technique what changed
// since it last looked.
//
// Literals are codes 2 * variable + sign (variable from 0, sign 1 = negated);
// the complement of a code is code ^ 1. A clause is hard when its weight list
// is empty or every weight is hard_weight; clause indexes never change: a
// removed clause is only flagged and keeps its literals.
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace mxpr {

constexpr std::uint64_t hard_weight = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

inline int lit_var(int lit) { return lit >> 1; }
inline int lit_neg(int lit) { return lit ^ 1; }
inline int pos_lit(int var) { return 2 * var; }
inline int neg_lit(int var) { return 2 * var + 1; }
inline bool is_negative(int lit) { return (lit & 1) != 0; }
// Internal code to signed DIMACS and back (0 is no literal).
inline int to_dimacs(int lit) { return (lit & 1) ? -(lit / 2 + 1) : lit / 2 + 1; }
inline int from_dimacs(int d) { return d < 0 ? 2 * -d - 1 : 2 * d - 2; }

struct Clause {
    std::vector<int> lits;               // sorted ascending, no duplicates after loading
    std::vector<std::uint64_t> weights;  // one per objective; empty or all hard_weight = hard
    std::uint64_t signature = 0;         // OR of 1 << (lit & 63)

    bool isHard() const {
        for (std::uint64_t w : weights)
            if (w != hard_weight) return false;
        return true;
    }
    bool isSoft() const { return !isHard(); }
    void updateSignature();
    // Binary search in the sorted literals.
    bool contains(int lit) const;
    // Replaces old by new keeping the list sorted, then the signature.
    void replaceLiteral(int old_lit, int new_lit);
};

inline std::uint64_t lit_bit(int lit) { return std::uint64_t{1} << (lit & 63); }

class Instance;

// Stamped records of removed literals, removed clauses and changed clauses;
// each technique queries with its own key and gets what changed since its
// last query (everything on its first query).
class ChangeLog {
public:
    struct Entry {
        std::uint64_t stamp;
        int value;
    };

    explicit ChangeLog(Instance* owner) : instance_(owner) {}

    void reset(int variables);
    void trim();

    void addRemovedLiteral(int lit) { removedLiterals.push_back({stamp++, lit}); }
    void addRemovedClause(int c) { removedClauses.push_back({stamp++, c}); }
    void addChangedClause(int c) { changedClauses.push_back({stamp++, c}); }
    void addVariable();

    std::vector<int> touchedLiterals(const std::string& key);
    std::vector<int> touchedVariables(const std::string& key);
    std::vector<int> allTouchedLiterals(const std::string& key);
    std::vector<int> allTouchedVariables(const std::string& key);
    std::vector<int> touchedBinaryLiterals(const std::string& key);
    std::vector<int> touchedClauses(const std::string& key);
    // Moves a key's read stamp to now, so later queries skip what is recorded so far.
    void markRead(const std::string& key) { readStamps[key] = stamp; }

    std::deque<Entry> removedLiterals;  // literal removed from (or replaced in) a clause
    std::deque<Entry> removedClauses;   // clause index removed
    std::deque<Entry> changedClauses;   // clause added or changed
    std::map<std::string, std::uint64_t> readStamps;  // key -> stamp of its last query
    std::vector<int> marks;             // per literal, 2 * variables entries
    std::vector<int> clauseMarks;       // per clause, grown on demand
    std::uint64_t stamp = 1;            // next stamp
    std::uint64_t lastTrim = 1;         // entries below this stamp were dropped
    int generation = 1;                 // one per query; an item is reported once per generation
    int variables = 0;

private:
    // Starts a query: false (and the key's stamp set) when it is the key's first.
    bool beginQuery(const std::string& key, std::uint64_t& since);
    void collectLiterals(std::uint64_t since, bool removed_too, bool binary_only, std::vector<int>& out);
    bool markLiteral(int lit);
    static std::vector<int> variablesOf(const std::vector<int>& lits, std::vector<int>& marks, int& generation);

    Instance* instance_;
};

class Instance {
public:
    Instance() : changes(this) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // DIMACS clauses, one weight each; weights >= top load as hard.
    void load(const std::vector<std::vector<int>>& input, const std::vector<std::uint64_t>& weights,
              std::uint64_t top);
    void finalize(std::uint64_t top);

    void removeClause(int c);
    int addClause(const std::vector<int>& lits, const std::vector<std::uint64_t>& weights);
    void addLiteral(int lit, int c);
    void removeLiteral(int lit, int c);
    void replaceLiteral(int old_lit, int new_lit, int c);
    void moveWeights(int from, int to);
    std::vector<std::uint64_t> takeCommonWeights(int c1, int c2);
    int newVariable();
    void updateLabelMask(int var);
    bool isVariableUnused(int var) const {
        return occurrences[pos_lit(var)].empty() && occurrences[neg_lit(var)].empty();
    }
    bool isLabel(int var) const { return labelMask[var] != 0; }
    std::uint64_t labelWeight(int var, int objective) const;
    // Occurrences of both literals of a variable.
    std::size_t occurrenceCount(int var) const {
        return occurrences[pos_lit(var)].size() + occurrences[neg_lit(var)].size();
    }
    bool isRemoved(int c) const { return removed[c] != 0; }

    int objectives = 0;
    std::vector<Clause> clauses;
    std::vector<std::vector<int>> occurrences;  // per literal code, 2 * variables lists, unordered
    std::vector<int> removed;                   // per clause, 1 = removed
    int variables = 0;
    ChangeLog changes;
    std::vector<std::uint32_t> labelMask;  // per variable: bit j positive label, bit 16 + j negative

private:
    static void eraseOccurrence(std::vector<int>& list, int c);
};

}  // namespace mxpr
