#pragma once
// Soft weights handed over from Python. Costs are counted in signed 64 bits,
// and the weighted storage keeps its soft weights as doubles.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "cnf/weight_double.h"

namespace zk::py {

namespace py = pybind11;

// A soft weight from 2^63 on became a hard clause in the storage and could
// make a satisfiable model UNSAT; a weight that a double cannot hold exactly
// would be stored rounded and change the costs. `hard_call` names the call
// that adds a hard one instead.
inline void check_soft_weight(std::uint64_t weight, const char* method, const char* hard_call) {
    if (weight > static_cast<std::uint64_t>(INT64_MAX))
        throw py::value_error(std::string(method) + ": weight " + std::to_string(weight) +
                              " is beyond 2^63 - 1 (a hard " + hard_call + ")");
    const std::uint64_t stored = zk::weight_as_stored(weight);
    if (stored != weight)
        throw py::value_error(std::string(method) + ": weight " + std::to_string(weight) +
                              " is not exact as a double, the storage's weight type (it would become " +
                              std::to_string(stored) + ")");
}

}  // namespace zk::py
