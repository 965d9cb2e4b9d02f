#pragma once
// The shared MaxSAT and PB instances, their known optima, and independent
// readers that count clauses and recompute costs straight from the files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/temp_files.h"

namespace omsat_test {

inline std::string data_dir() { return PALVEX_DATA_DIR; }

// file (relative to maxsat/) -> optimum
inline std::map<std::string, std::uint64_t> maxsat_optima() {
    std::map<std::string, std::uint64_t> m;
    std::ifstream in(data_dir() + "/maxsat/optima.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        m[line.substr(0, comma)] = std::stoull(line.substr(comma + 1));
    }
    return m;
}

// A weighted CNF read clause by clause, as the MaxSAT reader takes it:
// "p cnf" clauses are hard.
struct wcnf_file {
    std::vector<std::vector<int>> hard;
    std::vector<std::pair<std::uint64_t, std::vector<int>>> soft;
    int max_var = 0;
    bool plain = false;       // a "p cnf" file
    long long header_vars = 0;

    explicit wcnf_file(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        unsigned __int128 top = ~static_cast<unsigned __int128>(0);
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string first;
            if (!(ls >> first) || first[0] == 'c') continue;
            if (first == "p") {
                std::string kind;
                long long v = 0, c = 0;
                ls >> kind >> v >> c;
                plain = kind == "cnf";
                header_vars = v;
                std::uint64_t t = 0;
                if (ls >> t) top = t;
                continue;
            }
            std::vector<int> lits;
            bool is_hard = first == "h";
            std::uint64_t w = 1;
            if (!plain && !is_hard) w = std::stoull(first);
            else if (plain) {
                lits.push_back(std::stoi(first));
                is_hard = true;
            }
            int x;
            while (ls >> x && x != 0) lits.push_back(x);
            for (int l : lits) max_var = std::max(max_var, l < 0 ? -l : l);
            if (w == 0) continue;
            if (!plain && !is_hard && w >= top) is_hard = true;
            if (is_hard) hard.push_back(lits);
            else soft.emplace_back(w, lits);
        }
    }
    // Whether any soft clause weighs other than 1.
    bool weighted() const {
        for (const auto& s : soft)
            if (s.first != 1) return true;
        return false;
    }
    // Cost of a model given as signed values (value i is variable i + 1);
    // -1 when a hard clause is falsified.
    std::int64_t cost(const std::vector<int>& values) const {
        auto truth = [&](int l) {
            const int v = l < 0 ? -l : l;
            if (v > static_cast<int>(values.size())) return false;
            return (values[v - 1] > 0) == (l > 0);
        };
        for (const auto& c : hard) {
            bool sat = false;
            for (int l : c) sat = sat || truth(l);
            if (!sat) return -1;
        }
        std::int64_t cost = 0;
        for (const auto& [w, c] : soft) {
            bool sat = false;
            for (int l : c) sat = sat || truth(l);
            if (!sat) cost += static_cast<std::int64_t>(w);
        }
        return cost;
    }
};

// The file of an instance (relative to maxsat/) as the solver is to take it.
// A plain "p cnf" file of unweighted MaxSAT means every clause soft with
// weight 1, while the MaxSAT reader reads such a file as hard clauses only:
// it is handed over as a WCNF copy with those soft clauses, written once
// into a scratch folder of this test process.
inline std::string maxsat_path(const std::string& file) {
    static zk::test::temp_dir scratch("omsat_soft");
    static std::map<std::string, std::string> copies;
    if (auto it = copies.find(file); it != copies.end()) return it->second;
    const std::string path = data_dir() + "/maxsat/" + file;
    const wcnf_file f(path);
    std::string result = path;
    if (f.plain) {
        result = (scratch / (std::to_string(copies.size()) + ".wcnf")).string();
        std::ofstream out(result);
        out << "p wcnf " << f.header_vars << " " << f.hard.size() << " " << f.hard.size() + 1 << "\n";
        for (const std::vector<int>& c : f.hard) {
            out << "1";
            for (int l : c) out << " " << l;
            out << " 0\n";
        }
    }
    copies[file] = result;
    return result;
}

}  // namespace omsat_test
