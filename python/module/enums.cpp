#include "framework/core/types.h"
#include "framework/logs/log_types.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_enums(py::module_& m) {
    py::enum_<result_status>(m, "result_status")
        .value("unknown", result_status::unknown)
        .value("sat", result_status::sat)
        .value("unsat", result_status::unsat)
        .value("unsat_core", result_status::unsat_core)
        .value("optimum", result_status::optimum)
        .value("error", result_status::error)
        .value("timeout", result_status::timeout)
        .value("abort", result_status::abort);
    using logs::level_type;
    py::enum_<level_type>(m, "log_level_type")
        .value("unknown", level_type::unknown)
        .value("alert", level_type::alert)
        .value("critical", level_type::critical)
        .value("error", level_type::error)
        .value("warning", level_type::warning)
        .value("notice", level_type::notice)
        .value("info", level_type::info)
        .value("debug", level_type::debug)
        .value("trace", level_type::trace)
        .value("console_only", level_type::console_only)
        .value("file_only", level_type::file_only);
    py::enum_<input_data_format>(m, "input_data_format")
        .value("cnf", input_data_format::cnf)
        .value("wcnf", input_data_format::wcnf);
    py::enum_<algorithm_type>(m, "algorithm_type")
        .value("cdst", algorithm_type::cdst)
        .value("glcs", algorithm_type::glcs)
        .value("ksat", algorithm_type::ksat)
        .value("msat", algorithm_type::msat);
}

}  // namespace zk::py
