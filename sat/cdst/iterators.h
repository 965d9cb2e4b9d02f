#pragma once
// Clause form handed to visitors, the visitor interfaces and their counting
// and text-writing implementations.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cdst {

// A clause in external numbering with its id.
struct raw_clause {
    std::int32_t id = 0;           // clause id (0 for units and checks)
    std::vector<std::int32_t> lits;  // external literals

    // Appends "%d " for every literal.
    void append_to_string(std::string& out) const;
    // " [ci=%zd] {size=%zd}: " then "%d " per literal, cut at 2042 characters.
    std::string to_string() const;
    // The text of to_string, the literals in increasing variable order
    // (negative before positive) when `sorted` is set: log messages quote
    // clauses this way under cdst.log_sort.
    std::string log_text(bool sorted) const;
};

class ClauseIterator {
public:
    virtual ~ClauseIterator() = default;
    virtual bool clause(const raw_clause& c) = 0;
};

class WitnessIterator {
public:
    virtual ~WitnessIterator() = default;
    virtual bool witness(const raw_clause& clause, const raw_clause& witness) = 0;
};

// Largest variable and number of clauses seen.
class ClauseCounter : public ClauseIterator {
public:
    std::int32_t max_var = 0;
    std::uint64_t count = 0;
    bool clause(const raw_clause& c) override {
        for (std::int32_t l : c.lits) {
            const std::int32_t v = std::abs(l);
            if (v > max_var) max_var = v;
        }
        count++;
        return true;
    }
};

// One DIMACS line per clause: "l1 l2 ... 0\n".
class ClauseStringWriter : public ClauseIterator {
public:
    explicit ClauseStringWriter(std::string* o) : out(o) {}
    std::string* out;
    bool clause(const raw_clause& c) override {
        c.append_to_string(*out);
        out->append("0\n");
        return true;
    }
};

// One line per extension entry: clause literals, "0", a blank, witness literals, "0".
class WitnessStringWriter : public WitnessIterator {
public:
    explicit WitnessStringWriter(std::string* o) : out(o) {}
    std::string* out;
    std::uint64_t count = 0;
    bool witness(const raw_clause& clause, const raw_clause& w) override {
        clause.append_to_string(*out);
        out->append("0 ");
        w.append_to_string(*out);
        out->append("0\n");
        count++;
        return true;
    }
};

}  // namespace cdst
