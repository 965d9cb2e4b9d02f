/*
 * Parses an MPS file into plain arrays and measures a point against them, without using the
 * solver's own reader or model types. readMps tracks the current section and fills the MpsModel
 * line by line, numbering columns and rows in order of first appearance. checkAgainstMps turns row
 * types, right-hand sides and ranges into two-sided rows just before testing them. The model must
 * be empty when passed to readMps, because entries are appended.
 */
#pragma once
// A small reader of fixed or free MPS files written for the tests: it gives
// the rows, bounds, integrality and objective of the original model so that
// a solution can be checked against the file itself.
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mip_test {

struct MpsModel {
    std::vector<std::string> col_names;
    std::map<std::string, int> col_index, row_index;
    std::vector<char> row_type;  // 'L', 'G', 'E'
    std::vector<double> rhs, range;
    std::vector<bool> has_range;
    // Holds (column, coefficient) pairs per row; a pair repeated in the file is stored twice and
    // adds up in the activity.
    std::vector<std::vector<std::pair<int, double>>> row_entries;
    std::vector<double> cost, lower, upper;
    std::vector<bool> integer;
    double objective_constant = 0;
};

// Returns false if the file cannot be opened or yields no columns. A malformed number makes
// std::stod throw instead.
inline bool readMps(const std::string& path, MpsModel& m) {
    std::ifstream in(path);
    if (!in) return false;
    const double inf = std::numeric_limits<double>::infinity();
    std::string line, section, obj_row;
    bool in_integer = false;
    // Finds a column or creates it with the MPS defaults: cost 0, bounds 0 to infinity, and
    // integer if created between integer markers.
    auto column = [&](const std::string& name) {
        auto it = m.col_index.find(name);
        if (it != m.col_index.end()) return it->second;
        const int j = static_cast<int>(m.col_names.size());
        m.col_index[name] = j;
        m.col_names.push_back(name);
        m.cost.push_back(0);
        m.lower.push_back(0);
        m.upper.push_back(inf);
        m.integer.push_back(in_integer);
        return j;
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*') continue;
        std::istringstream ls(line);
        std::vector<std::string> tok;
        for (std::string t; ls >> t;) tok.push_back(t);
        if (tok.empty()) continue;
        // A header starts in the first character and data lines are indented. Lines in sections
        // without a branch below are skipped.
        if (line[0] != ' ' && line[0] != '\t') {
            section = tok[0];
            continue;
        }
        if (section == "ROWS") {
            if (tok[0] == "N") {
                // The first N row is the objective. Later N rows get no index, so their
                // coefficients are dropped in COLUMNS.
                if (obj_row.empty()) obj_row = tok[1];
                continue;
            }
            const int i = static_cast<int>(m.row_type.size());
            m.row_index[tok[1]] = i;
            m.row_type.push_back(tok[0][0]);
            m.rhs.push_back(0);
            m.range.push_back(0);
            m.has_range.push_back(false);
            m.row_entries.emplace_back();
        } else if (section == "COLUMNS") {
            if (tok.size() >= 3 && tok[1] == "'MARKER'") {
                in_integer = tok[2] == "'INTORG'";
                continue;
            }
            const int j = column(tok[0]);
            // A line carries one or more name and value pairs after the column name.
            for (std::size_t k = 1; k + 1 < tok.size(); k += 2) {
                const double v = std::stod(tok[k + 1]);
                if (tok[k] == obj_row) m.cost[j] += v;
                else if (m.row_index.count(tok[k])) m.row_entries[m.row_index[tok[k]]].push_back({j, v});
            }
        } else if (section == "RHS") {
            // The set name is optional, and parity reveals it: "RHS R1 4" has three tokens, so
            // pairs start at 1, while "R1 4" has two and starts at 0.
            for (std::size_t k = tok.size() % 2 == 1 ? 1 : 0; k + 1 < tok.size(); k += 2) {
                const double v = std::stod(tok[k + 1]);
                // By MPS convention the objective's right-hand side is the negated constant: an
                // entry of -5 adds 5 to the objective.
                if (tok[k] == obj_row) m.objective_constant = -v;
                else if (m.row_index.count(tok[k])) m.rhs[m.row_index[tok[k]]] = v;
            }
        } else if (section == "RANGES") {
            for (std::size_t k = tok.size() % 2 == 1 ? 1 : 0; k + 1 < tok.size(); k += 2) {
                // Unlike the other sections, an unknown row name throws here, through at().
                const int i = m.row_index.at(tok[k]);
                m.range[i] = std::stod(tok[k + 1]);
                m.has_range[i] = true;
            }
        } else if (section == "BOUNDS") {
            const std::string type = tok[0];
            const int j = column(tok[2]);
            const double v = tok.size() > 3 ? std::stod(tok[3]) : 0;
            if (type == "UP") {
                m.upper[j] = v;
                // A negative upper bound over a lower bound still at 0 would leave an empty
                // domain, so the lower side opens to minus infinity. A nonzero lower bound set
                // earlier is kept.
                if (v < 0 && m.lower[j] == 0) m.lower[j] = -inf;
            } else if (type == "LO") m.lower[j] = v;
            else if (type == "FX") m.lower[j] = m.upper[j] = v;
            else if (type == "FR") {
                m.lower[j] = -inf;
                m.upper[j] = inf;
            } else if (type == "MI") m.lower[j] = -inf;
            else if (type == "PL") m.upper[j] = inf;
            else if (type == "BV") {
                m.lower[j] = 0;
                m.upper[j] = 1;
                m.integer[j] = true;
            } else if (type == "LI") {
                m.lower[j] = v;
                m.integer[j] = true;
            } else if (type == "UI") {
                m.upper[j] = v;
                m.integer[j] = true;
            }
        }
    }
    return !m.col_names.empty();
}

struct MpsViolations {
    double bound = 0, integrality = 0, row = 0, objective = 0;
};

// Violations of a point (in the file's column order) against the file.
inline MpsViolations checkAgainstMps(const MpsModel& m, const std::vector<double>& x) {
    MpsViolations v;
    v.objective = m.objective_constant;
    for (std::size_t j = 0; j < m.col_names.size(); ++j) {
        v.objective += m.cost[j] * x[j];
        v.bound = std::max({v.bound, m.lower[j] - x[j], x[j] - m.upper[j]});
        if (m.integer[j]) v.integrality = std::max(v.integrality, std::fabs(x[j] - std::round(x[j])));
    }
    for (std::size_t i = 0; i < m.row_type.size(); ++i) {
        double act = 0;
        for (const auto& [j, a] : m.row_entries[i]) act += a * x[j];
        // Both sides start infinite, so a side the row type leaves open never counts as violated.
        double lo = -std::numeric_limits<double>::infinity(), up = -lo;
        const double r = m.rhs[i];
        switch (m.row_type[i]) {
            // A range adds the opposite side at distance |range|: right-hand side 10 with range 4
            // gives 6..10 for L and 10..14 for G.
            case 'L': up = r; if (m.has_range[i]) lo = r - std::fabs(m.range[i]); break;
            case 'G': lo = r; if (m.has_range[i]) up = r + std::fabs(m.range[i]); break;
            default:
                lo = up = r;
                // For an equality the sign picks the side that moves: at 10, range 3 gives 10..13
                // and range -3 gives 7..10.
                if (m.has_range[i]) (m.range[i] > 0 ? up : lo) += m.range[i];
        }
        v.row = std::max({v.row, lo - act, act - up});
    }
    return v;
}

}  // namespace mip_test
