/*
 * Pins the solver's helper layer to small cases worked out by hand: record printing, the control's
 * formatting, interrupts and log routing, column-wise sparse matrices, permutations, the pattern
 * vector and triangular solves. The tests share no state, but inside a test the order of steps
 * matters, since one control, stream or matrix is carried from check to check. Numbers that are
 * exact in binary are compared by equality, residuals of the solves with a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/pattern_vector.h"
#include "tarvos/ipm/ipk/sparse_matrix.h"
#include "tarvos/ipm/ipk/triangular.h"
#include "tarvos/ipm/ipk/utils.h"

using namespace ipk;

TEST(IpkRecords, StatusTextsAndInfoLines) {
  EXPECT_EQ(StatusText(IPK_STATUS_optimal), "optimal");
  EXPECT_EQ(StatusText(IPK_STATUS_primal_infeas), "primal infeas");
  EXPECT_EQ(StatusText(5), "unknown");
  EXPECT_EQ(StatusText(1001), "unknown");
  EXPECT_EQ(StatusText(IPK_STATUS_no_model), "no model");
  Parameters p;
  EXPECT_EQ(p.ipm_iteration_limit, 300);
  EXPECT_EQ(p.lu_pivot_tolerance, 0.0625);
  Info info;
  info.iter = 17;
  info.pobjval = -2.5;
  info.time_total = 0.5;
  std::ostringstream os;
  WriteInfo(os, info);
  const std::string s = os.str();
  EXPECT_NE(s.find("    info.iter"), std::string::npos);
  std::istringstream in(s);
  std::string line;
  // The label and its indent fill 56 characters, so a value begins at index 56. The total after
  // the loop pins the number of printed fields: adding or dropping one has to be matched there.
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.substr(0, 9), "    info.");
    EXPECT_EQ(line[55], ' ');  // values start in column 57
    EXPECT_NE(line[56], ' ');
    if (line.find("info.iter ") != std::string::npos) {
      EXPECT_EQ(line.substr(56), "17");
    }
    if (line.find("info.pobjval") != std::string::npos) {
      EXPECT_EQ(line.substr(56), "-2.50000000e+00");
    }
    if (line.find("info.time_total") != std::string::npos) {
      EXPECT_EQ(line.substr(56), "0.50");
    }
    EXPECT_EQ(line.find("centring"), std::string::npos);
  }
  EXPECT_EQ(lines, 71);
}

TEST(IpkControl, FormattingAndStreams) {
  // Four blanks of indent and a field of 52: "Runtime:" has 8 characters, so 44 blanks follow. A
  // label longer than the field is neither cut nor padded, and FormatInt likewise lets nine digits
  // overflow a width of 8.
  EXPECT_EQ(FormatLabel("Runtime:"), "    Runtime:" + std::string(44, ' '));
  EXPECT_EQ(FormatLabel(std::string(60, 'x')), "    " + std::string(60, 'x'));
  EXPECT_EQ(FormatInt(42, 8), "      42");
  EXPECT_EQ(FormatInt(123456789, 8), "123456789");
  EXPECT_EQ(sci2(1.23456e-4), "1.23e-04");
  EXPECT_EQ(sci8(-2.5), "-2.50000000e+00");
  EXPECT_EQ(fix2(0.5), "0.50");
  EXPECT_EQ(FormatDouble(1.0, 5, 0, std::ios_base::scientific), "1e+00");
  Multistream none;
  none << std::string(100000, 'a');
  EXPECT_TRUE(none.good());
  std::ostringstream a, b;
  Multistream two;
  two.add(a);
  two.add(b);
  two << "xy" << 3;
  two.flush();
  EXPECT_EQ(a.str(), "xy3");
  EXPECT_EQ(b.str(), "xy3");

  Control control;
  Parameters p;
  p.print_output = 0;
  control.parameters(p);
  EXPECT_EQ(control.CheckInterrupt(-1), 0);
  p.time_limit = 0.0;
  control.parameters(p);
  // Spins until the clock has moved, so that a limit of 0 is surely exceeded whatever the
  // resolution of the clock.
  while (control.Elapsed() <= 0.0) {
  }
  EXPECT_EQ(control.CheckInterrupt(-1), IPK_ERROR_time_limit);
  // debug level gates the debug stream
  EXPECT_FALSE(control.Debug(1).good());
  p.ipk_debug_level = 1;
  control.parameters(p);
  EXPECT_TRUE(control.Debug(1).good());

  struct Hooks : EngineHooks {
    bool active = true, answer = false, cancelled = false;
    int32_t seen = -7;
    std::string log;
    bool TaskCancelled() override { return cancelled; }
    bool IpmInterruptActive() override { return active; }
    bool IpmInterrupt(int32_t it) override {
      seen = it;
      return answer;
    }
    void UserLog(const std::string& t) override { log += t; }
  } hooks;
  control.callback = &hooks;
  p.time_limit = -1;
  p.engine_log = 1;
  control.parameters(p);
  EXPECT_EQ(control.CheckInterrupt(4), 0);
  EXPECT_EQ(hooks.seen, 4);
  hooks.answer = true;
  EXPECT_EQ(control.CheckInterrupt(5), IPK_ERROR_user_interrupt);
  // The answer still says stop, so a result of 0 and the untouched marker -7 show that an inactive
  // hook is not asked at all.
  hooks.active = false;
  hooks.seen = -7;
  EXPECT_EQ(control.CheckInterrupt(6), 0);
  EXPECT_EQ(hooks.seen, -7);
  hooks.cancelled = true;
  EXPECT_THROW(control.CheckInterrupt(0), TaskInterrupt);
  std::stringstream ss;
  ss << "abc\n";
  control.LogStream(ss);
  EXPECT_EQ(hooks.log, "abc\n");
  EXPECT_EQ(ss.str(), "");
  // A negative interval drops the text instead of logging it, yet the stream is emptied all the
  // same.
  p.log_interval = -1;
  control.parameters(p);
  ss << "never";
  control.LogAtInterval(ss);
  EXPECT_EQ(hooks.log, "abc\n");
  EXPECT_EQ(ss.str(), "");
}

TEST(IpkSparseMatrix, QueueTransposeAndProducts) {
  SparseMatrix A;
  A.resize(5, 0, 0);
  A.appendQueuedColumn();
  EXPECT_EQ(A.colptr, (std::vector<int32_t>{0, 0}));
  SparseMatrix B;
  B.resize(3, 0, 10);
  B.push_back(2, 1.0);
  B.push_back(0, 2.0);
  B.appendQueuedColumn();
  B.push_back(1, 3.0);
  B.push_back(0, -1.0);
  B.push_back(2, 4.0);
  B.appendQueuedColumn();
  EXPECT_EQ(B.colptr, (std::vector<int32_t>{0, 2, 5}));
  // The arrays keep their reserved length of 10 with 5 entries in use, so the last column pointer
  // gives the entry count and the array size does not.
  EXPECT_EQ(B.rowidx.size(), 10u);
  SparseMatrix T;
  Transpose(B, T);
  EXPECT_EQ(T.rows(), 2);
  EXPECT_EQ(T.cols(), 3);
  for (int32_t j = 0; j < T.cols(); ++j)
    for (int32_t p = T.begin(j); p + 1 < T.end(j); ++p) EXPECT_LT(T.rowidx[p], T.rowidx[p + 1]);
  B.SortIndices();
  EXPECT_EQ(B.rowidx[0], 0);
  EXPECT_EQ(B.values[0], 2.0);
  EXPECT_EQ(B.rowidx[2], 0);
  EXPECT_EQ(B.values[2], -1.0);
  // products against dense
  std::vector<double> x{1.0, 2.0}, y(3, 1.0);
  // The letter is case-sensitive and works the other way round than in SolveTriangular: here 'T'
  // transposes and 't' does not. With A x = (0, 6, 9) and alpha 2, y goes from ones to (1, 13,
  // 19).
  MultiplyAdd(B, x, 2.0, y, 't');  // lower case: y += alpha A x
  EXPECT_EQ(y, (std::vector<double>{1 + 2 * (2 - 2), 1 + 2 * 6, 1 + 2 * (1 + 8)}));
  std::vector<double> z{1.0, 1.0, 1.0}, w(2, 0.0);
  MultiplyAdd(B, z, 1.0, w, 'T');
  EXPECT_EQ(w, (std::vector<double>{3.0, 6.0}));
  std::vector<double> v(3, 0.0);
  AddNormalProduct(B, z, v);  // B (B' z) = B (3, 6)
  EXPECT_EQ(v, (std::vector<double>{6 - 6, 18, 3 + 24}));
  SparseMatrix C = CopyColumns(B, {1, 1});
  EXPECT_EQ(C.cols(), 2);
  EXPECT_EQ(C.rows(), 3);
  EXPECT_EQ(CopyColumns(B, {}).cols(), 0);
  SparseMatrix E;
  E.resize(4, 0, 0);
  SparseMatrix ET;
  Transpose(E, ET);
  EXPECT_EQ(ET.rows(), 0);
  EXPECT_EQ(ET.colptr, std::vector<int32_t>(5, 0));
  SparseMatrix moved = std::move(B);
  EXPECT_EQ(B.cols(), 0);
  EXPECT_EQ(moved.cols(), 2);
}

TEST(IpkUtils, NormsPermutationsPatternVector) {
  EXPECT_EQ(Infnorm({NAN, 2.0}), 2.0);
  EXPECT_EQ(Infnorm({-3.0, 1.0}), 3.0);
  EXPECT_EQ(Infnorm({}), 0.0);
  const double keys[] = {2, 1, 2, 0};
  // Ascending order keeps equal keys by index (0 before 2), descending order is its exact reverse
  // (2 before 0), and null keys give the identity.
  EXPECT_EQ(SortedPermutation(4, keys, false), (std::vector<int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(SortedPermutation(4, keys, true), (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(SortedPermutation(3, nullptr, true), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(InversePermutation({2, 0, 1}), (std::vector<int32_t>{1, 2, 0}));
  // A repeated index is not rejected: position 1 is written by entry 0 and again by entry 1, the
  // later one stays, and position 2 keeps its initial 0.
  EXPECT_EQ(InversePermutation({1, 1, 0}), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_THROW(InversePermutation({0, 3, 1}), std::out_of_range);

  PatternVector z(0);
  EXPECT_TRUE(z.isSparse());
  PatternVector v(100);
  EXPECT_TRUE(v.isSparse());
  for (int k = 0; k < 11; ++k) {
    v.pattern()[k] = 5 * k;
    v[5 * k] = 1.0;
  }
  v[99] = 7.0;  // not in the pattern: visible only when dense
  // For dimension 100 a pattern of 10 still counts as sparse and one of 11 does not. Once dense,
  // the iteration visits all 100 elements, zeros included.
  v.setPatternSize(10);
  EXPECT_TRUE(v.isSparse());
  int visits = 0;
  v.forEachEntry([&](int32_t, double) { ++visits; });
  EXPECT_EQ(visits, 10);
  v.setPatternSize(11);
  EXPECT_FALSE(v.isSparse());
  visits = 0;
  v.forEachEntry([&](int32_t, double) { ++visits; });
  EXPECT_EQ(visits, 100);
  v.clear();
  EXPECT_EQ(v[99], 0.0);
  EXPECT_EQ(v.pattern_size(), 0);
  PatternVector d(10);
  d[3] = 2.0;
  d.pattern()[0] = 3;
  d.setPatternSize(1);
  double acc = 1.0;
  std::vector<double> x(10, 0.0);
  x[3] = 4.0;
  d.dotAdd(x.data(), acc);
  EXPECT_EQ(acc, 9.0);
}

TEST(IpkTriangular, SolvesAndEstimates) {
  // U = [2 1 0; 0 4 -1; 0 0 5] with the diagonal last, L = [1 0 0; .5 1 0; 0 .25 1]
  SparseMatrix U, L;
  U.resize(3, 0, 0);
  U.push_back(0, 2.0);
  U.appendQueuedColumn();
  U.push_back(0, 1.0);
  U.push_back(1, 4.0);
  U.appendQueuedColumn();
  U.push_back(1, -1.0);
  U.push_back(2, 5.0);
  U.appendQueuedColumn();
  // L leaves out its unit diagonal, which makes its last column empty; the final argument 1 of the
  // solve stands for those ones, while U stores its diagonal and passes 0.
  L.resize(3, 0, 0);
  L.push_back(1, 0.5);
  L.appendQueuedColumn();
  L.push_back(2, 0.25);
  L.appendQueuedColumn();
  L.appendQueuedColumn();
  const double Ud[3][3] = {{2, 1, 0}, {0, 4, -1}, {0, 0, 5}};
  const double Ld[3][3] = {{1, 0, 0}, {0.5, 1, 0}, {0, 0.25, 1}};
  std::vector<double> b{1.0, -2.0, 3.0};
  // 'T' must behave like 'n' here, as only the lower-case letter transposes; the residual below
  // picks the dense matrix by the same rule.
  for (char t : {'n', 'T', 't'}) {
    for (int up = 0; up < 2; ++up) {
      std::vector<double> x = b;
      SolveTriangular(up ? U : L, x, t, up ? "Upper" : "lower", up ? 0 : 1);
      for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k) {
          const double a = up ? (t == 't' ? Ud[k][i] : Ud[i][k]) : (t == 't' ? Ld[k][i] : Ld[i][k]);
          s += a * x[k];
        }
        EXPECT_NEAR(s, b[i], 1e-14);
      }
    }
  }
  std::vector<double> zero(3, 0.0);
  // The return value counts the nonzeros of the solution. A NaN counts as one, and here it spreads
  // from the first component to all three.
  EXPECT_EQ(SolveTriangular(L, zero, 'n', "lower", 1), 0);
  std::vector<double> last{0, 0, 1};
  EXPECT_EQ(SolveTriangular(L, last, 'n', "lower", 1), 1);
  std::vector<double> nan{NAN, 0, 0};
  EXPECT_EQ(SolveTriangular(L, nan, 'n', "lower", 1), 3);
  SparseMatrix I;
  I.resize(4, 0, 0);
  for (int k = 0; k < 4; ++k) I.appendQueuedColumn();
  EXPECT_EQ(TriangularInverseNormEstimate(I, "lower", 1), 1.0);
  EXPECT_GE(TriangularInverseNormEstimate(U, "upper", 0), 0.5);
  // Largest absolute row sum: the rows give 3, 5 and 5. The largest column sum would be 6, so this
  // tells the two norms apart.
  EXPECT_EQ(MatrixInfnorm(U), 5.0);
  // B = P' (L U) with rowperm (1, 2, 0), colperm (2, 0, 1)
  double LU[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) LU[i][j] += Ld[i][k] * Ud[k][j];
  const std::vector<int32_t> rp{1, 2, 0}, cp{2, 0, 1};
  std::vector<int32_t> Bb, Be, Bi;
  std::vector<double> Bx;
  // Column c of B is the column k of L U with cp[k] = c, its rows renamed by rp. For c = 0 that is
  // k = 1, with the values 1, 4.5, 1 in rows 1, 2, 0.
  for (int c = 0; c < 3; ++c) {
    int k = 0;
    while (cp[k] != c) ++k;
    Bb.push_back(static_cast<int32_t>(Bi.size()));
    for (int i = 0; i < 3; ++i)
      if (LU[i][k] != 0) {
        Bi.push_back(rp[i]);
        Bx.push_back(LU[i][k]);
      }
    Be.push_back(static_cast<int32_t>(Bi.size()));
  }
  EXPECT_LT(StabilityEstimate(Bb.data(), Be.data(), Bi.data(), Bx.data(), L, U, rp, cp, {}),
            1e-15);
  // Changes one entry of B while the factors stay as they were, so the estimate has to rise.
  Bx[0] += 1.0;
  EXPECT_GT(StabilityEstimate(Bb.data(), Be.data(), Bi.data(), Bx.data(), L, U, rp, cp, {}),
            1e-3);
  // Column 2 is listed as dependent and is therefore replaced by a unit column with a single 1 in
  // row 2.
  SparseMatrix F = FactoredMatrix(Bb.data(), Be.data(), Bi.data(), Bx.data(), rp, cp, {2});
  EXPECT_EQ(F.end(2) - F.begin(2), 1);
  EXPECT_EQ(F.rowidx[F.begin(2)], 2);
  EXPECT_EQ(F.values[F.begin(2)], 1.0);
}
