// Entry of the engine module zelkor_engine: interpreter check, module
// object, top-level registration, the three submodules and the versions.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/text/ring_format.h"
#include "python/module/module_parts.h"

// Two steps are needed because # does not expand its argument: ZK_STR(PY_MAJOR_VERSION) gives "3",
// while ZK_STR2 alone would give the macro's name.
#define ZK_STR2(x) #x
#define ZK_STR(x) ZK_STR2(x)

#ifndef ZK_PY_BUILD_VERSION
// Without a value from the build, get_python_version reports the version of the Python headers
// compiled against.
#define ZK_PY_BUILD_VERSION PY_VERSION
#endif

namespace zk::py {
namespace {

constexpr const char* module_name = "zelkor_engine";
constexpr const char* module_version = "0.2.5.2048";
// Adjacent literals join into text such as "3.11"; the patch level is left out, so any patch
// release of that minor version is accepted.
constexpr const char* required_python = ZK_STR(PY_MAJOR_VERSION) "." ZK_STR(PY_MINOR_VERSION);
constexpr const char* built_python = ZK_PY_BUILD_VERSION;
constexpr const char* built_pybind =
    ZK_STR(PYBIND11_VERSION_MAJOR) "." ZK_STR(PYBIND11_VERSION_MINOR) "." ZK_STR(PYBIND11_VERSION_PATCH);

void module_body(py::module_& m) {
    m.attr("__doc__") = py::str(ring_format("module <%s> - SAT solvers and CNF builders.", module_name).c_str());
    init_top_level(m);
    using init_fn = void (*)(py::module_&);
    // The submodules are filled in table order, after the top-level types have been registered.
    const std::pair<const char*, init_fn> subs[] = {
        {"bxpr", init_bxpr_submodule}, {"tarvos", init_tarvos_submodule}, {"pbct", init_pbct_submodule}};
    for (const auto& [sub, init] : subs) {
        char text[2058];
        std::snprintf(text, sizeof(text), "submodule <%s.%s>", module_name, sub);
        py::module_ s = m.def_submodule(sub, ring_format("%s", text).c_str());
        init(s);
    }
    m.attr("__version__") = py::str(module_version);
    m.def("get_zk_version", []() { return std::string(module_version); });
    m.def("get_python_version", []() { return std::string(built_python); });
    m.def("get_pybind_version", []() { return std::string(built_pybind); });
}

}  // namespace

std::string interpreter_mismatch(const char* required, const char* running) {
    std::size_t n = std::strlen(required);
    // The digit test keeps "3.1" from accepting "3.11.4", where the prefix matches but a digit
    // follows; "3.11" accepts it because a dot follows. Reading running[n] stays within the text,
    // since a matching prefix leaves at least the terminator there.
    bool ok = std::strncmp(running, required, n) == 0 && !(running[n] >= '0' && running[n] <= '9');
    if (ok) return {};
    return ring_format("Python version mismatch: module was compiled for Python %s, but the interpreter version "
                       "is incompatible: %s.",
                       required, running)
        .c_str();
}

}  // namespace zk::py

// The interpreter check as a plain C entry, so that a test can give it any
// version text: 1 when accepted; 0 with the ImportError message in `message`.
extern "C" __attribute__((visibility("default"))) int zelkor_engine_check_interpreter(const char* running,
                                                                                     char* message,
                                                                                     std::size_t size) {
    // A null version counts as empty text, which never matches and is refused.
    std::string text = zk::py::interpreter_mismatch(zk::py::required_python, running ? running : "");
    // The message is cut to fit and terminated; on acceptance the buffer receives an empty string.
    if (message && size > 0) std::snprintf(message, size, "%s", text.c_str());
    return text.empty() ? 1 : 0;
}

// Static, because Python keeps using the definition after the init function returns.
static ::pybind11::module_::module_def zelkor_engine_module_def;

extern "C" PYBIND11_EXPORT PyObject* PyInit_zelkor_engine() {
    // The version check comes before pybind11's internals are set up, as these depend on the
    // interpreter's version. Null with an error set makes the import raise.
    std::string mismatch = zk::py::interpreter_mismatch(zk::py::required_python, Py_GetVersion());
    if (!mismatch.empty()) {
        PyErr_SetString(PyExc_ImportError, mismatch.c_str());
        return nullptr;
    }
    PYBIND11_ENSURE_INTERNALS_READY
    auto m = ::pybind11::module_::create_extension_module(zk::py::module_name, nullptr, &zelkor_engine_module_def);
    // C++ exceptions must not cross the C entry point; the macro below turns them into an
    // ImportError.
    try {
        zk::py::module_body(m);
        return m.ptr();
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
}
