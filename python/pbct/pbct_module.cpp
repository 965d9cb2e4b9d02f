// Registration of the pbct submodule of the engine module: the pseudo-Boolean
// encoders, their constraints, clause databases and the OPB reader.
#include "python/module/module_parts.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py {

void init_pbct_submodule(py::module_& sub) {
    pbct::init_enums(sub);
    pbct::init_config(sub);
    pbct::init_clause_databases(sub);
    pbct::init_weighted_lit(sub);
    pbct::init_parser(sub);
    pbct::init_encoder(sub);
    pbct::init_constraints(sub);
    pbct::init_incremental(sub);
    pbct::init_aux_vars(sub);
    sub.attr("__version__") = py::str("1.2.6");
    sub.def("get_version", []() { return std::string("1.2.6"); });
}

}  // namespace zk::py
