// ipk::LpSolver on netlib LPs, crossover off and on: time, IPM iterations,
// crossover updates and objective.
#include <chrono>
#include <cstdio>
#include <string>

#include "tarvos/ipm/ipk/lp_solver.h"
#include "netlib_matrix.h"

using namespace ipk;

// Solves each model of a fixed list twice, with crossover_choice 0 and then 1, and prints both
// runs on one line. The loop index cross serves as the parameter value and as the slot in t and
// info, so slot 1 is the run with crossover. A model the reader turns down gets a short line of
// its own and the loop goes on.
int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
  const char* names[] = {"adlittle", "afiro", "agg", "bandm", "blend", "boeing2", "bore3d",
                         "brandy", "capri", "e226", "israel", "kb2", "lotfi", "recipe",
                         "sc105", "sc205", "sc50a", "sc50b", "scagr7", "scorpion", "sctap1",
                         "share1b", "share2b", "stocfor1", "vtpbase"};
  std::printf("%-10s %10s %6s %10s %10s %6s %20s\n", "name", "ipm ms", "iter", "ipm+x ms",
              "updates", "status", "objective");
  for (const char* name : names) {
    lutest::MpsLp lp;
    if (!lutest::read_mps_lp(dir + "/" + name + ".mps", lp)) {
      std::printf("%-10s (ranges: not read by this bench)\n", name);
      continue;
    }
    double t[2] = {0, 0};
    Info info[2];
    for (int cross = 0; cross < 2; ++cross) {
      // A new solver for each run keeps the second from starting with anything the first computed.
      LpSolver solver;
      Parameters p;
      p.print_output = 0;
      p.crossover_choice = cross;
      solver.SetParameters(p);
      const auto t0 = std::chrono::steady_clock::now();
      solver.LoadModel(lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(), lp.a.value.data(),
                       lp.rhs.data(), lp.type.data(), lp.offset, lp.cost.data(),
                       lp.lower.data(), lp.upper.data());
      solver.Solve();
      t[cross] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      info[cross] = solver.GetInfo();
    }
    // The second time covers loading and the whole solve, not crossover alone. Status and
    // objective come from the crossover run.
    std::printf("%-10s %10.2f %6d %10.2f %10d %6s %20.10g\n", name, 1e3 * t[0], info[0].iter,
                1e3 * t[1], info[1].updates_crossover,
                StatusText(info[1].status_crossover).c_str(), info[1].pobjval);
  }
  return 0;
}
