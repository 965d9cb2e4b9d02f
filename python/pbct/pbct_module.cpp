// Registration of the pbct submodule of the engine module.
#include "python/module/module_parts.h"

namespace zk::py {

void init_pbct(py::module_& sub) {
    (void)sub;
}

}  // namespace zk::py
