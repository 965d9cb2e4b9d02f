// Public MaxSAT instances with known optima: the preprocessed formula, solved
// by Debian's toulbar2, plus the weight preprocessing removed, gives the known
// optimum, and toulbar2's model mapped back costs exactly that on the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/temp_files.h"
#include "maxsat/mxpr/preprocessor_interface.h"
#include "mxpr_oracle.h"

namespace {

// Reads one clause per line, so a clause may not span lines. The result is true only when the last
// "p" line named the kind wcnf: a "p cnf" file or one without a header fills f but returns false.
// A clause line whose first word is not a number makes std::stoull throw.
bool read_wcnf(const std::string& path, mxpr_test::wcnf& f) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    bool header = false;
    std::uint64_t declared_top = 0, total = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string first;
        if (!(s >> first) || first[0] == 'c') continue;
        if (first == "p") {
            std::string kind;
            s >> kind >> f.vars;
            int m;
            s >> m;
            // The top weight is optional in the header; 0 marks it as absent for the code after
            // the loop.
            if (!(s >> declared_top)) declared_top = 0;
            header = kind == "wcnf";
            continue;
        }
        const std::uint64_t w = std::stoull(first);
        std::vector<int> c;
        for (int d; s >> d && d != 0;) c.push_back(d);
        f.clauses.push_back(c);
        f.weights.push_back(w);
    }
    for (std::uint64_t w : f.weights)
        if (declared_top == 0 || w < declared_top) total += w;
    // Without a declared top, one more than the sum of all weights keeps every clause soft:
    // weights 2 and 3 give top 6, which neither reaches.
    f.top = declared_top ? declared_top : total + 1;
    return header;
}

struct toulbar_answer {
    std::uint64_t optimum;
    std::vector<int> model;
};

// Appends to out.model without clearing it, so the caller passes a fresh answer.
bool run_toulbar2(const mxpr_test::wcnf& f, const std::string& folder, toulbar_answer& out) {
    const std::string wcnf_path = folder + "/pre.wcnf", sol = folder + "/pre.sol", log = folder + "/tb.log";
    {
        // The inner block closes the stream, so the file is fully written before toulbar2 opens
        // it.
        std::ofstream o(wcnf_path);
        o << "p wcnf " << std::max(f.vars, 1) << " " << f.clauses.size() << " " << f.top << "\n";
        for (std::size_t i = 0; i < f.clauses.size(); ++i) {
            // Caps a weight at top, the value that marks a clause as hard.
            o << std::min(f.weights[i], f.top);
            for (int d : f.clauses[i]) o << " " << d;
            o << " 0\n";
        }
    }
    // timeout exits with a nonzero status when the 60 seconds run out, so a slow solve fails like
    // a crash.
    const std::string cmd = "timeout 60 /usr/bin/toulbar2 " + wcnf_path + " -w=" + sol + " > " + log + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream l(log);
    std::string line;
    bool found = false;
    while (std::getline(l, line))
        if (line.rfind("Optimum: ", 0) == 0) {
            // 9 is the length of "Optimum: "; if several such lines appear, the last one counts.
            out.optimum = std::stoull(line.substr(9));
            found = true;
        }
    std::ifstream s(sol);
    int value, v = 0;
    while (s >> value) {
        ++v;
        // Turns the values in file order into signed literals: "1 0 1" becomes 1, -2, 3.
        out.model.push_back(value ? v : -v);
    }
    return found;
}

}  // namespace

TEST(mxpr_shared, optima_preserved_through_toulbar2) {
    const std::string data = PALVEX_DATA_DIR;
    struct row {
        const char* file;
        std::uint64_t optimum;
    } rows[] = {{"small/MML10.wcnf", 5},
                {"weighted/8.wcsp.log.wcnf", 2},
                {"weighted/t3g3-5555.spn.wcnf", 1100610},
                {"weighted/normalized-factor-size=9-P=11-Q=53.opb.wcnf", 11},
                {"weighted/normalized-factor-size=9-P=13-Q=179.opb.wcnf", 13},
                {"partial/normalized-s3-3-3-1pb.wcnf", 36},
                {"partial/normalized-s3-3-3-3pb.wcnf", 36}};
    for (const row& r : rows)
      for (const char* script : {"[u]#[uvsrgVGc]", "[u]#[uvsrgeahbliTVGmQpdMLHUR]"}) {
        SCOPED_TRACE(std::string(r.file) + " " + script);
        mxpr_test::wcnf f;
        ASSERT_TRUE(read_wcnf(data + "/maxsat/" + r.file, f));
        mxpr::PreprocessorInterface pi;
        ASSERT_TRUE(pi.load(f.clauses, f.weights, f.top));
        pi.matchLabelsFlag = true;
        pi.params.samplingTries = 20;
        ASSERT_TRUE(pi.run(script, 30.0));
        mxpr_test::wcnf out;
        out.clauses = pi.outClauses;
        out.weights = pi.outWeights;
        out.top = f.top;
        // The solver sees the preprocessed numbering, one variable per newToOld entry; reconstruct
        // later leads back to the file's variables.
        out.vars = static_cast<int>(pi.newToOld.size());
        EXPECT_LE(out.clauses.size(), f.clauses.size() + out.vars);
        zk::test::temp_dir dir("mxpr_shared");
        toulbar_answer answer;
        ASSERT_TRUE(run_toulbar2(out, dir.string(), answer));
        EXPECT_EQ(answer.optimum + pi.removedCost, r.optimum);
        std::vector<int> model;
        ASSERT_TRUE(pi.reconstruct(answer.model, model));
        // Costs the model on f, the formula as read, so an error in the preprocessed clauses or in
        // the mapping back cannot hide here.
        const auto cost = mxpr_test::cost_of(f, model);
        ASSERT_TRUE(cost.has_value()) << "a hard clause is violated";
        EXPECT_EQ(*cost, r.optimum);
        // The preprocessor's own best model is an upper bound.
        EXPECT_GE(pi.bestModelCost, r.optimum);
      }
}
