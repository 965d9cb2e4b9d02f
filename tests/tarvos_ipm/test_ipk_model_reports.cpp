// What loading a model reports and decides: the input block, the coefficient
// ranges of the unscaled input, the preprocessing lines, the choice between
// the primal and the dual form, and the count of dense columns, over a table
// of small LPs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/model.h"

using namespace ipk;

namespace {

struct Lp {
  int m = 0, n = 0;
  std::vector<int32_t> Ap{0}, Ai;
  std::vector<double> Ax, rhs, obj, lb, ub;
  std::vector<char> type;
  void column(const std::vector<std::pair<int, double>>& entries, double cost = 1.0,
              double lower = 0.0, double upper = INFINITY) {
    for (const auto& e : entries) {
      Ai.push_back(e.first);
      Ax.push_back(e.second);
    }
    Ap.push_back(static_cast<int32_t>(Ai.size()));
    obj.push_back(cost);
    lb.push_back(lower);
    ub.push_back(upper);
    ++n;
  }
  void rows(int count, char t = '<', double b = 1.0) {
    for (int i = 0; i < count; ++i) {
      rhs.push_back(b);
      type.push_back(t);
    }
    m += count;
  }
};

// a column with entries 1.0 in rows first .. first + count - 1
std::vector<std::pair<int, double>> ones(int count, int first = 0) {
  std::vector<std::pair<int, double>> e;
  for (int i = 0; i < count; ++i) e.push_back({first + i, 1.0});
  return e;
}

struct Loaded {
  int result;
  std::string text;
};

Loaded load(Model& model, const Lp& lp, int dualize, int scale) {
  Control control;
  std::stringstream text;
  std::streambuf* old = std::cout.rdbuf(text.rdbuf());
  Parameters p;
  p.print_output = 1;
  p.dualize_choice = dualize;
  p.scale_choice = scale;
  control.parameters(p);
  std::cout.rdbuf(old);
  // an empty array is passed as a pointer to a dummy (the loader refuses null)
  static const int32_t no_index = 0;
  static const double no_value = 0.0;
  static const char no_type = '<';
  auto ix = [](const std::vector<int32_t>& v) { return v.empty() ? &no_index : v.data(); };
  auto dx = [](const std::vector<double>& v) { return v.empty() ? &no_value : v.data(); };
  const int result =
      model.Load(control, lp.m, lp.n, ix(lp.Ap), ix(lp.Ai), dx(lp.Ax), dx(lp.rhs),
                 lp.type.empty() ? &no_type : lp.type.data(), 0.0, dx(lp.obj), dx(lp.lb), dx(lp.ub));
  return {result, text.str()};
}

std::string line(const std::string& label, const std::string& value) {
  return FormatLabel(label) + value + "\n";
}

}  // namespace

// One LP in full: a free column, an explicit zero (counted as an entry, absent
// from the ranges), a column with only an upper bound and rows of all types.
TEST(IpkModelReports, InputBlockRangesAndPreprocessing) {
  Lp lp;
  lp.rows(1, '<', 4.0);
  lp.rows(1, '=', -0.5);
  lp.rows(1, '>', 0.0);
  lp.column({{0, 2.0}, {1, 0.0}, {2, -0.3}}, 3.0, 0.0, 10.0);
  lp.column({{1, 6.0}}, 0.0, -INFINITY, INFINITY);
  lp.column({{0, 1.0}, {2, 1.0}}, -0.125, -INFINITY, 7.0);
  Model model;
  const Loaded r = load(model, lp, 0, 0);
  ASSERT_EQ(r.result, 0);
  const std::string want =
      "Input\n" + line("Number of variables:", "3") + line("Number of free variables:", "1") +
      line("Number of constraints:", "3") + line("Number of equality constraints:", "1") +
      line("Number of matrix entries:", "6") + line("Matrix range:", "[3e-01, 6e+00]") +
      line("RHS range:", "[5e-01, 4e+00]") + line("Objective range:", "[1e-01, 3e+00]") +
      line("Bounds range:", "[7e+00, 1e+01]") + "Preprocessing\n" +
      line("Dualized model:", "no") + line("Number of dense columns:", "0");
  EXPECT_EQ(r.text, want);
  EXPECT_EQ(model.num_entries, 6);
  EXPECT_EQ(model.user_matrix.cols(), 0);
  EXPECT_EQ(model.matrix.entries(), 5 + 3);  // the zero dropped, three slacks
  EXPECT_EQ(model.negated_cols, std::vector<int32_t>{2});
  EXPECT_EQ(model.boxed_cols, std::vector<int32_t>{0});
}

// The scaling line (only with scaling on), the form chosen and the dense
// columns, case by case.
TEST(IpkModelReports, ScalingFormAndDenseColumnTable) {
  struct Case {
    const char* what;
    Lp lp;
    int dualize, scale;
    bool dualized;
    int dense;
    std::string present, absent;
  };
  std::vector<Case> cases;
  {
    Lp lp;  // no rows: the right-hand side range prints as zeros
    lp.column({}, 1.0, 0.0, 2.0);
    lp.column({}, -1.0, -INFINITY, INFINITY);
    cases.push_back({"no rows", lp, -1, 1, false, 0,
                     line("Matrix range:", "[0e+00, 0e+00]") + line("RHS range:", "[0e+00, 0e+00]"),
                     ""});
  }
  {
    Lp lp;  // entries within [0.5, 8): not scaled, the factors print as 1
    lp.rows(2);
    lp.column({{0, 0.5}, {1, 7.5}});
    lp.column({{0, 4.0}});
    cases.push_back({"unscaled", lp, 0, 1, false, 0,
                     line("Range of scaling factors:", "[1.00e+00, 1.00e+00]"), ""});
  }
  {
    Lp lp;  // a single entry 1000: row and column factors 1/16
    lp.rows(1, '=');
    lp.column({{0, 1000.0}});
    cases.push_back({"scaled", lp, 0, 1, false, 0,
                     line("Range of scaling factors:", "[6.25e-02, 6.25e-02]"), ""});
  }
  {
    Lp lp;  // scaling off: no scaling line even for an entry of 1000
    lp.rows(1, '=');
    lp.column({{0, 1000.0}});
    cases.push_back({"scaling off", lp, 0, 0, false, 0, "", "Range of scaling factors:"});
  }
  auto tall = [](int m) {
    Lp lp;
    lp.rows(m);
    lp.column(ones(m));
    lp.column(ones(m - 1, 1));
    return lp;
  };
  cases.push_back({"2n rows stay primal", tall(4), -1, 0, false, 0,
                   line("Dualized model:", "no"), ""});
  cases.push_back({"2n+1 rows dualise", tall(5), -1, 0, true, 0,
                   line("Dualized model:", "yes"), ""});
  cases.push_back({"-2 never dualises", tall(5), -2, 0, false, 0,
                   line("Dualized model:", "no"), ""});
  cases.push_back({"other choices dualise", tall(2), 3, 0, true, 0,
                   line("Dualized model:", "yes"), ""});
  auto counts = [](const std::vector<int>& c) {
    Lp lp;
    int m = 0;
    for (int k : c) m = std::max(m, k);
    lp.rows(m);
    for (int k : c) lp.column(ones(k));
    return lp;
  };
  cases.push_back({"1 2 2 50", counts({1, 2, 2, 50}), 0, 0, false, 1,
                   line("Number of dense columns:", "1"), ""});
  cases.push_back({"5 45", counts({5, 45}), 0, 0, false, 0,
                   line("Number of dense columns:", "0"), ""});
  cases.push_back({"3 41 41", counts({3, 41, 41}), 0, 0, false, 2,
                   line("Number of dense columns:", "2"), ""});
  {
    // 1001 columns from the jump on: more than 1000, so none is dense
    std::vector<int> c{1};
    for (int k = 0; k < 1001; ++k) c.push_back(50);
    cases.push_back({"1001 dense", counts(c), 0, 0, false, 0,
                     line("Number of dense columns:", "0"), ""});
    c.pop_back();
    cases.push_back({"1000 dense", counts(c), 0, 0, false, 1000,
                     line("Number of dense columns:", "1000"), ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    const Loaded r = load(model, c.lp, c.dualize, c.scale);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(model.dualized, c.dualized);
    EXPECT_EQ(model.num_dense_cols, c.dense);
    if (!c.present.empty()) {
      EXPECT_NE(r.text.find(c.present), std::string::npos) << r.text;
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(r.text.find(c.absent), std::string::npos) << r.text;
    }
  }
}

// A failed load logs nothing and leaves the model empty, whichever check fails.
TEST(IpkModelReports, FailedLoadsAreSilent) {
  Lp good;
  good.rows(1);
  good.column({{0, 1.0}});
  struct Bad {
    const char* what;
    int code;
    void (*edit)(Lp&);
  } bad[] = {
      {"no columns", 103, [](Lp& l) { l.n = 0; }},
      {"negative rows", 103, [](Lp& l) { l.m = -1; }},
      {"nan bound", 105, [](Lp& l) { l.ub[0] = NAN; }},
      {"infinite value", 104, [](Lp& l) { l.Ax[0] = INFINITY; }},
      {"row out of range", 104, [](Lp& l) { l.Ai[0] = -1; }},
      {"pointers going back", 104, [](Lp& l) { l.Ap = {1, 0}; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    Lp lp = good;
    b.edit(lp);
    Model model;
    const Loaded r = load(model, lp, 0, 1);
    EXPECT_EQ(r.result, b.code);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(model.num_var, 0);
    EXPECT_EQ(model.matrix.cols(), 0);
  }
}
