#pragma once
// Runs of one ksat instance on the test's thread over formulas of the glcs
// fixture (generators, model check, independent UNSAT answers).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "framework/app/manager_holder.h"
#include "sat/ksat/ksat_solver.h"
#include "tests/glcs/cnf_fixture.h"

namespace ksat_test {

using glcs_test::cnf;

inline std::shared_ptr<zk::cnf_storage> to_storage(const cnf& f) {
    auto st = std::make_shared<zk::cnf_storage>();
    st->set_variable_count(static_cast<std::uint64_t>(f.nvars));
    st->set_clause_count(f.clauses.size());
    for (const auto& c : f.clauses) st->add_clause(c);
    return st;
}

// A solver loaded with f and standing at the root before any search, with
// `probing` set as a probing round leaves it for the simplifiers it calls.
struct root_solver {
    std::shared_ptr<zk::cnf_parser> parser = std::make_shared<zk::cnf_parser>();
    std::unique_ptr<kis::ksat_solver> s = std::make_unique<kis::ksat_solver>();
    explicit root_solver(const cnf& f, bool probing) {
        parser->set_cnf_storage(to_storage(f));
        s->parser = parser;
        s->ksat_init();
        EXPECT_TRUE(s->init_input());
        s->probing = probing;
    }
    std::uint64_t stat(kis::stat_id id) const { return s->stats.get(id); }
    // Internal literal of an external one (the import table).
    std::uint32_t lit(int e) const {
        return (s->internals[static_cast<std::size_t>(std::abs(e))] & 0x3FFFFFFFu) ^ (e < 0 ? 1u : 0u);
    }
};

struct run_result {
    int status = -1;
    std::vector<bool> model;  // index v: value of external variable v
    std::shared_ptr<kis::ksat_solver> solver;
};

// A manager holder with the ksat table; values set by name before a run.
class ksat_env {
public:
    ksat_env() { kis::register_parameters(scope.params()); }
    void set(const std::string& key, const std::string& value) {
        zk::store::param_manager& pm = scope.params();
        pm.set_value_from_string(pm.get_inverse_param(key), value);
    }
    zk::manager_holder_scope scope;
};

// One instance solves f on this thread; the model is read back externally.
inline run_result solve(const cnf& f, kis::configuration_mode mode = kis::configuration_mode::none,
                        const std::string& proof = "", bool text_proof = false) {
    run_result r;
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_storage(to_storage(f));
    auto s = std::make_shared<kis::ksat_solver>();
    s->id = 1;
    s->mode = mode;
    s->parser = parser;
    s->proof_file_name = proof;
    if (text_proof) s->settings.proof_encoding = -1;
    s->run_application();
    r.status = s->result_status.load();
    if (r.status == 10) {
        r.model.assign(static_cast<std::size_t>(f.nvars) + 1, false);
        for (int v = 1; v <= f.nvars; ++v) r.model[static_cast<std::size_t>(v)] = s->ksat_value(v) == v;
    }
    r.solver = s;
    return r;
}

}  // namespace ksat_test
