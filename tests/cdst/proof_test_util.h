#pragma once
// Test helpers for proofs: an in-memory output file and a small LRAT checker
// of the tests' own (text LRAT, one record per line).
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fs/i_file.h"

namespace proof_test {

// Collects every written byte; with `broken` every write fails.
class memory_file : public zk::fs::i_file {
public:
    std::string data;
    bool broken = false;
    bool open(const std::string&, zk::fs::file_open_mode) override { return true; }
    bool flush() override { return !broken; }
    bool close() override { return true; }
    void clear() override { data.clear(); }
    bool set_position(std::uint64_t) override { return false; }
    bool set_position_to_end() override { return true; }
    std::uint64_t get_position() const override { return data.size(); }
    bool is_opened() const override { return true; }
    const std::string& get_file_name() const override { return name_; }
    std::uint64_t get_file_size() const override { return data.size(); }
    zk::fs::file_open_mode get_open_mode() const override { return zk::fs::file_open_mode::write; }
    std::uint64_t write_buf(const void* d, std::uint64_t n) override {
        if (broken) return 0;
        data.append(static_cast<const char*>(d), std::size_t(n));
        return n;
    }
    std::uint64_t read_buf(void*, std::uint64_t) const override { return 0; }
    void set_console_only(bool) override {}

private:
    std::string name_ = "memory";
};

// Checks a text LRAT proof against the formula's clauses (ids 1..n): every
// addition's hints, taken in order, must each be unit (or falsified, which
// ends the check) under the negated new clause, a true literal counting as
// not false; deletions must name live
// clauses. Returns "" on success, else the first fault; `empty` tells whether
// the empty clause was added.
inline std::string check_lrat_text(const std::vector<std::vector<int>>& formula, const std::string& proof,
                                   bool& empty) {
    std::map<long, std::vector<int>> live;
    for (std::size_t i = 0; i < formula.size(); i++) live[long(i + 1)] = formula[i];
    empty = false;
    std::istringstream in(proof);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        std::istringstream ls(line);
        long id = 0;
        std::string tok;
        if (!(ls >> id >> tok)) return "line " + std::to_string(lineno) + ": short record";
        if (tok == "d") {
            long x;
            while (ls >> x && x != 0)
                if (!live.erase(x)) return "line " + std::to_string(lineno) + ": deletes unknown " + std::to_string(x);
            continue;
        }
        std::vector<int> clause;
        long x = std::stol(tok);
        while (x != 0) {
            clause.push_back(int(x));
            if (!(ls >> x)) return "line " + std::to_string(lineno) + ": unterminated clause";
        }
        std::vector<long> hints;
        while (ls >> x && x != 0) hints.push_back(x);
        std::map<int, int> val;  // variable -> +1 / -1
        auto value = [&](int l) {
            auto it = val.find(l < 0 ? -l : l);
            if (it == val.end()) return 0;
            return l < 0 ? -it->second : it->second;
        };
        for (int l : clause) val[l < 0 ? -l : l] = l < 0 ? 1 : -1;
        bool conflict = false;
        for (long h : hints) {
            auto it = live.find(h);
            if (it == live.end()) return "line " + std::to_string(lineno) + ": hint " + std::to_string(h) + " unknown";
            int unit = 0, open = 0;
            for (int l : it->second)  // a true literal counts as not false
                if (value(l) >= 0 && l != unit) unit = l, open++;
            if (open == 0) {
                conflict = true;
                break;
            }
            if (open > 1) return "line " + std::to_string(lineno) + ": hint " + std::to_string(h) + " not unit";
            val[unit < 0 ? -unit : unit] = unit < 0 ? -1 : 1;
        }
        if (!conflict) return "line " + std::to_string(lineno) + ": hints reach no conflict";
        if (live.count(id)) return "line " + std::to_string(lineno) + ": id reused";
        live[id] = clause;
        if (clause.empty()) empty = true;
    }
    return "";
}

}  // namespace proof_test
