// One algorithm's part in a run: enabled check, memory, initialisation,
// hand-over of the input and the main function.
#include "cnf/witness_data.h"
#include "framework/application/algorithm.h"
#include "framework/application/application.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"

namespace zk {

using logs::category_type;
using logs::level_type;
namespace fw = store::fw;

int application::run_algorithm_solvers(algorithm_base& algorithm) {
    if (!algorithm.is_enabled()) return 0;
    const std::shared_ptr<algorithm_general> impl = algorithm.get_impl();
    if (!impl) return -1;
    // An answer of an earlier run must not count in this one.
    impl->set_result_status(result_status::unknown);
    impl->set_witness_data(std::make_shared<wit::witness_data>());
    // An enabled algorithm that cannot start has failed this run: its status
    // says so, and the run's result is not the "unknown" of no answer.
    const auto failed = [&impl] {
        impl->set_result_status(result_status::error);
        if (const std::shared_ptr<wit::witness_data>& w = impl->get_witness_data()) w->set_res_status(result_status::error);
        return -1;
    };
    if (!impl->init_memory()) return failed();
    if (!impl->init()) {
        ZK_LOG(level_type::error, category_type::core, "zk::application::run_algorithm_solvers",
               "%s algorithm cannot be initialized", algorithm.get_name());
        return failed();
    }
    store::param_manager& pm = holder_->get_param_manager();
    // Every run hands over exactly the input held now: a storage released
    // since the last run must not be solved again.
    impl->set_cnf_storage(cnf_storage_);
    if (!cnf_storage_)
        impl->set_input_cnf_file(!cnf_file_.empty() ? cnf_file_ : pm.get_string(fw::input_cnf_file));
    impl->set_input_lp_file(!lp_file_.empty() ? lp_file_ : pm.get_string(fw::input_lp_file));
    const int code = impl->app_main();
    // A witness without a model tells how the run ended, whichever algorithm
    // left it: the status of the run, not that of an answer never given.
    if (const std::shared_ptr<wit::witness_data>& w = impl->get_witness_data();
        w && w->get_witness().empty() && w->get_res_status() != impl->get_result_status())
        w->set_res_status(impl->get_result_status());
    return code;
}

}  // namespace zk
