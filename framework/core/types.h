#pragma once
// Value types shared by every subsystem: solver outcomes, algorithm kinds and
// input formats.
#include <cstdint>

namespace zk {

// Outcome of a solver run.
enum class result_status : std::uint8_t {
    unknown = 0,
    sat = 10,
    unsat = 20,
    unsat_core = 21,
    optimum = 30,
    error = 101,
    timeout = 102,
    abort = 103,
};

// Status-line text of a result ("wrong_status" for any other value).
const char* result_status_text(result_status s);

// Short name of a result code as the solvers' messages print it: "UNKNOWN",
// "SAT", "UNSAT", "UNSAT_CORE", "OPTIMUM", "ERROR", "TIMEOUT", "ABORT";
// "wrong_status" for any other value.
const char* result_status_short_name(int status);

// The algorithms the factory creates, in run order.
enum class algorithm_type : std::uint8_t {
    cdst = 0,
    glcs = 1,
    ksat = 2,
    msat = 3,
    linr = 4,
    trvs = 5,
};
constexpr unsigned algorithm_type_count = 6;

// Display code of an algorithm ("CDST", ..., "TRVS"; "" for others).
const char* algorithm_type_code(algorithm_type t);

enum class input_data_format : std::uint8_t { cnf = 0, wcnf = 1 };

}  // namespace zk
