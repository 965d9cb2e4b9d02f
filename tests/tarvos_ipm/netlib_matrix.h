// Constraint matrix of a fixed-format MPS file (ROWS and COLUMNS only), for
// LU tests and benchmarks on netlib bases.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/guess_basis.h"
#include "tarvos/ipm/ipk/model.h"

namespace lutest {

// Turns fixed-format MPS text into column-compressed arrays and passes them to an ipk::Model. Both
// readers walk the lines with the current section as their state, cut names and numbers out of
// fixed positions, and look rows up by name, so ROWS has to precede COLUMNS, and COLUMNS the RHS
// and BOUNDS. They append to the structure they are given, which must therefore be newly made. A
// last helper gives a loaded model a starting basis picked from random weights.
struct MpsMatrix {
  int m = 0, n = 0;
  std::vector<int32_t> colptr{0}, rowidx;
  std::vector<double> value;
};

// from counts from 0, so 14 is card column 15. A line that ends early gives an empty string, which
// the readers take as an absent second pair. Blanks inside a name are kept.
inline std::string field(const std::string& line, size_t from, size_t len) {
  if (line.size() <= from) return "";
  std::string s = line.substr(from, len);
  const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

inline bool read_mps_matrix(const std::string& path, MpsMatrix& a) {
  std::ifstream in(path);
  if (!in) return false;
  std::map<std::string, int> rows;
  std::string line, section, current;
  std::string objective;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    if (line[0] != ' ') {
      section = field(line, 0, 12);
      if (section.rfind("RHS", 0) == 0 || section == "BOUNDS" || section == "RANGES" ||
          section == "ENDATA")
        break;
      continue;
    }
    if (section == "ROWS") {
      const std::string type = field(line, 1, 2), name = field(line, 4, 8);
      if (type == "N") {
        // The first N row is the objective. Later N rows get no index, so the failed lookup in
        // COLUMNS drops their entries.
        if (objective.empty()) objective = name;
        continue;
      }
      rows.emplace(name, a.m++);
    } else if (section == "COLUMNS") {
      if (line.find("MARKER") != std::string::npos) continue;
      const std::string col = field(line, 4, 8);
      if (col != current) {
        // A change of name closes the column before it, so the lines of one column must stand
        // together. The last column is closed after the loop, which brings colptr to n + 1
        // entries.
        if (!current.empty()) a.colptr.push_back(static_cast<int32_t>(a.rowidx.size()));
        current = col;
        ++a.n;
      }
      // A line carries up to two pairs: names at 14 and 39, values ten further on at 24 and 49.
      for (size_t f : {size_t(14), size_t(39)}) {
        const std::string r = field(line, f, 8);
        if (r.empty() || r == objective) continue;
        const auto it = rows.find(r);
        if (it == rows.end()) continue;
        const double v = std::stod(field(line, f + 10, 12));
        if (v == 0.0) continue;
        a.rowidx.push_back(it->second);
        a.value.push_back(v);
      }
    }
  }
  if (!current.empty()) a.colptr.push_back(static_cast<int32_t>(a.rowidx.size()));
  return a.m > 0;
}

// The whole LP of a fixed-format MPS file without RANGES: row types,
// right-hand sides, costs (first N row), objective constant and bounds.
struct MpsLp {
  MpsMatrix a;
  std::vector<double> rhs, cost, lower, upper;
  std::vector<char> type;
  double offset = 0.0;
};

// Returns false for a file that cannot be opened, a RANGES section, an unknown bound type, a bound
// on an unknown column or a model without rows, and lp may then be half filled. Integer markers
// are skipped, so integer columns are read as continuous.
inline bool read_mps_lp(const std::string& path, MpsLp& lp) {
  std::ifstream in(path);
  if (!in) return false;
  std::map<std::string, int> rows, cols;
  std::string line, section, current, objective;
  MpsMatrix& a = lp.a;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    if (line[0] != ' ') {
      section = field(line, 0, 12);
      if (section == "RANGES") return false;
      if (section == "ENDATA") break;
      continue;
    }
    if (section == "ROWS") {
      const std::string t = field(line, 1, 2), name = field(line, 4, 8);
      if (t == "N") {
        if (objective.empty()) objective = name;
        continue;
      }
      rows.emplace(name, a.m++);
      lp.type.push_back(t == "L" ? '<' : t == "G" ? '>' : '=');
    } else if (section == "COLUMNS") {
      if (line.find("MARKER") != std::string::npos) continue;
      const std::string col = field(line, 4, 8);
      if (col != current) {
        if (!current.empty()) a.colptr.push_back(static_cast<int32_t>(a.rowidx.size()));
        current = col;
        cols.emplace(col, a.n++);
        lp.cost.push_back(0.0);
      }
      for (size_t f : {size_t(14), size_t(39)}) {
        const std::string r = field(line, f, 8);
        if (r.empty()) continue;
        const double v = std::stod(field(line, f + 10, 12));
        if (r == objective) {
          lp.cost.back() = v;
          continue;
        }
        const auto it = rows.find(r);
        if (it == rows.end() || v == 0.0) continue;
        a.rowidx.push_back(it->second);
        a.value.push_back(v);
      }
    } else if (section.rfind("RHS", 0) == 0) {
      // An empty rhs marks the first RHS line. The last column is closed here, and the row count
      // is final.
      if (lp.rhs.empty()) {
        a.colptr.push_back(static_cast<int32_t>(a.rowidx.size()));
        current.clear();
        lp.rhs.assign(a.m, 0.0);
      }
      for (size_t f : {size_t(14), size_t(39)}) {
        const std::string r = field(line, f, 8);
        if (r.empty()) continue;
        const double v = std::stod(field(line, f + 10, 12));
        if (r == objective) {
          // The objective's right-hand side is subtracted from the objective: a value of 10 gives
          // a constant of -10.
          lp.offset = -v;
          continue;
        }
        const auto it = rows.find(r);
        if (it != rows.end()) lp.rhs[it->second] = v;
      }
    } else if (section == "BOUNDS") {
      if (lp.lower.empty()) {
        lp.lower.assign(a.n, 0.0);
        lp.upper.assign(a.n, INFINITY);
      }
      const std::string t = field(line, 1, 2), c = field(line, 14, 8);
      const auto it = cols.find(c);
      if (it == cols.end()) return false;
      const int j = it->second;
      const std::string vs = field(line, 24, 12);
      const double v = vs.empty() ? 0.0 : std::stod(vs);
      if (t == "UP") {
        lp.upper[j] = v;
        // A negative upper bound over a lower bound of 0 would leave an empty range, so the lower
        // bound opens: UP -5 gives (-inf, -5]. A LO line after it still sets the lower bound.
        if (v < 0 && lp.lower[j] == 0.0) lp.lower[j] = -INFINITY;
      } else if (t == "LO") {
        lp.lower[j] = v;
      } else if (t == "FX") {
        lp.lower[j] = lp.upper[j] = v;
      } else if (t == "FR") {
        lp.lower[j] = -INFINITY;
        lp.upper[j] = INFINITY;
      } else if (t == "MI") {
        lp.lower[j] = -INFINITY;
      } else if (t == "PL") {
        lp.upper[j] = INFINITY;
      } else {
        return false;
      }
    }
  }
  // Without RHS lines the last column is still open: for n = 3, colptr holds 3 entries here and
  // needs 4.
  if (static_cast<int>(a.colptr.size()) == a.n) a.colptr.push_back(static_cast<int32_t>(a.rowidx.size()));
  if (lp.rhs.empty()) lp.rhs.assign(a.m, 0.0);
  if (lp.lower.empty()) {
    lp.lower.assign(a.n, 0.0);
    lp.upper.assign(a.n, INFINITY);
  }
  return a.m > 0;
}

// netlib-optima.csv as name -> optimum
inline std::map<std::string, double> netlib_optima(const std::string& data_dir) {
  std::map<std::string, double> opt;
  std::ifstream in(data_dir + "/lp/netlib-optima.csv");
  std::string line;
  // The first line is skipped as a heading. A file that cannot be opened gives an empty map.
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t c = line.find(',');
    if (c != std::string::npos) opt[line.substr(0, c)] = std::stod(line.substr(c + 1));
  }
  return opt;
}

inline int load_lp(ipk::Model& model, const ipk::Control& control, const MpsLp& lp) {
  return model.Load(control, lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                    lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset, lp.cost.data(),
                    lp.lower.data(), lp.upper.data());
}

// Loads the matrix as an equality LP with zero data (unscaled primal form
// when the control says so).
inline bool load_netlib_model(const std::string& path, const ipk::Control& control,
                              ipk::Model& model) {
  MpsMatrix a;
  if (!read_mps_matrix(path, a)) return false;
  const int m = a.m, n = a.n;
  std::vector<double> zm(m, 0.0), zn(n, 0.0), lb(n, 0.0), ub(n, INFINITY);
  std::vector<char> type(m, '=');
  return model.Load(control, m, n, a.colptr.data(), a.rowidx.data(), a.value.data(), zm.data(),
                    type.data(), 0.0, zn.data(), lb.data(), ub.data()) == 0;
}

// Installs a guessed structural-heavy basis and lets the basis repair it.
inline void install_guessed_basis(const ipk::Control& control, const ipk::Model& model,
                                  ipk::Basis& basis, std::mt19937& rng) {
  const int m = model.num_rows, n = model.num_cols;
  std::vector<double> w(n + m);
  // Structural columns weigh 1 to 100 and slacks 0.5, so a slack ranks below a structural column.
  for (int j = 0; j < n + m; ++j) w[j] = j < n ? 1.0 + (rng() % 100) : 0.5;
  const std::vector<int32_t> list = ipk::GuessBasis(control, model, w.data());
  // Clearing the map first removes the old basis. After the loop basis[p] = j and position_map[j]
  // = p agree, and nonbasic columns hold -1.
  std::fill(basis.position_map.begin(), basis.position_map.end(), -1);
  for (int p = 0; p < m; ++p) {
    basis.basis[p] = list[p];
    basis.position_map[list[p]] = p;
  }
  // Status 301 reports that the basis was singular and slacks were put in, so the repaired basis
  // is factorised again, with five calls at most.
  for (int k = 0; k < 5 && basis.Factorize() == 301; ++k) {
  }
}

}  // namespace lutest
