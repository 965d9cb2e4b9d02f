// Context, the registry of the variables of one family of expressions.
//
// The Python object shares its context with every literal made in it, so the
// context stays valid while any expression refers to it, whichever goes first.
#include <cstdint>
#include <limits>

#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

void init_bxpr_context(py::module_& sub) {
    py::class_<Context, std::shared_ptr<Context>>(sub, "Context")
        .def(py::init<>())
        .def("get_var", &Context::get_var)
        .def("remove_var", &Context::remove_var)
        .def("get_name",
             [](const Context& ctx, std::string text, std::uint32_t id) { return ctx.get_name(text, id); })
        .def("get_lit", [](const Context& ctx, std::uint32_t id) -> lit_t {
            if (id > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return {};
            return ctx.get_lit(static_cast<std::int32_t>(id));
        });
}

}  // namespace zk::py::bxpr_binding
