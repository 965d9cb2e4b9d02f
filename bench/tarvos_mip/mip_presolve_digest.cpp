// Runs the MIP presolve alone on one model file and prints what it did: the
// presolve status, the reduced size, the number of reductions and one hash
// over the reduced model (bounds, costs, matrix, types, offset), the kinds
// and sizes of the reductions and the index maps. Two builds whose presolve
// makes the same reductions in the same order print the same line; used to
// check that speed changes of presolve leave its reductions as they were.
// With --model in place of the time limit it prints the reader's messages
// and one hash over the model as read (sizes, sense, offset, costs, bounds,
// matrix, types and names) instead: two builds whose readers read a file
// alike print the same lines.
// Usage: tarvos_mip_presolve_digest <model file> [time limit | --model]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/logs/log_manager.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/hg_mip_presolve_entry.h"

namespace {
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    template <class T>
    void vec(const std::vector<T>& v) {
        const std::uint64_t n = v.size();
        bytes(&n, sizeof n);
        if (n) bytes(v.data(), n * sizeof(T));
    }
    void num(std::uint64_t v) { bytes(&v, sizeof v); }
    // sizes, costs, bounds, matrix, types and offset
    void lpData(const HgLp& m) {
        num(static_cast<std::uint64_t>(m.num_col_));
        num(static_cast<std::uint64_t>(m.num_row_));
        vec(m.col_cost_);
        vec(m.col_lower_);
        vec(m.col_upper_);
        vec(m.row_lower_);
        vec(m.row_upper_);
        vec(m.a_matrix_.start_);
        vec(m.a_matrix_.index_);
        vec(m.a_matrix_.value_);
        vec(m.integrality_);
        bytes(&m.offset_, sizeof m.offset_);
    }
    void names(const std::vector<std::string>& v) {
        num(v.size());
        for (const std::string& x : v) {
            num(x.size());
            bytes(x.data(), x.size());
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model file> [time limit]\n", argv[0]);
        return 2;
    }
    const bool modelOnly = argc > 2 && std::strcmp(argv[2], "--model") == 0;
    zk::manager_holder_scope scope;
    scope.log().set_console_level(modelOnly ? zk::logs::level_type::info : zk::logs::level_type::error);
    Tarvos t;
    t.setOptionValue("output_flag", modelOnly);
    t.setOptionValue("log_to_console", modelOnly);
    t.setOptionValue("threads", 1);
    t.setOptionValue("time_limit", argc > 2 && !modelOnly ? std::atof(argv[2]) : 600.0);
    const HgStatus readStatus = t.readModel(argv[1]);
    if (modelOnly) {
        const HgLp& m = t.getLp();
        Digest d;
        d.lpData(m);
        d.num(static_cast<std::uint64_t>(static_cast<int>(m.sense_)));
        d.names(m.col_names_);
        d.names(m.row_names_);
        d.num(m.objective_name_.size());
        d.bytes(m.objective_name_.data(), m.objective_name_.size());
        std::fflush(stdout);
        std::printf("read=%d rows=%d cols=%d nnz=%zu model=%016llx\n", static_cast<int>(readStatus), m.num_row_,
                    m.num_col_, m.a_matrix_.value_.size(), static_cast<unsigned long long>(d.h));
        return 0;
    }
    if (readStatus == HgStatus::kError) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!HgTaskScheduler::hasScheduler()) HgTaskScheduler::initScheduler(1);
    const HgLp lp = t.getLp();
    HgCallback callback;
    HgSolution start;
    HgLp reduced;
    presolve::HgPostsolveStack stack;
    const HgPresolveStatus status =
        presolveMipModel(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver, reduced, stack);
    Digest d;
    d.lpData(reduced);
    for (std::size_t i = 0; i < stack.numReductions(); ++i) d.num(static_cast<std::uint64_t>(stack.reductionKind(i)));
    for (int i = 0; i < stack.numReducedCols(); ++i) d.num(static_cast<std::uint64_t>(stack.getOrigColIndex(i)));
    for (int i = 0; i < stack.numReducedRows(); ++i) d.num(static_cast<std::uint64_t>(stack.getOrigRowIndex(i)));
    std::printf("status=%d rows=%d cols=%d nnz=%zu reductions=%zu digest=%016llx\n", static_cast<int>(status),
                reduced.num_row_, reduced.num_col_, reduced.a_matrix_.value_.size(), stack.numReductions(),
                static_cast<unsigned long long>(d.h));
    return 0;
}
