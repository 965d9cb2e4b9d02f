/*
 * Maps status and algorithm codes to fixed texts through switches. The returned pointers refer to
 * string literals, so they stay valid and must not be freed.
 */
#include "framework/core/types.h"

namespace zk {

const char* result_status_text(result_status s) {
    switch (s) {
        case result_status::unknown: return "UNKNOWN";
        case result_status::sat: return "SATISFIABLE";
        case result_status::unsat: return "UNSATISFIABLE";
        case result_status::unsat_core: return "UNSATISFIABLE_CORE";
        case result_status::optimum: return "OPTIMUM_FOUND";
        case result_status::error: return "ERROR";
        case result_status::timeout: return "TIMEOUT";
        case result_status::abort: return "ABORT";
    }
    // Reached only by a value cast from a number outside the enumerators.
    return "wrong_status";
}

// Takes an int so that a large code is not narrowed first: 266 cast to the 8-bit enum would become
// 10 and read as "SAT". The case numbers must match result_status.
const char* result_status_short_name(int status) {
    switch (status) {
        case 0: return "UNKNOWN";
        case 10: return "SAT";
        case 20: return "UNSAT";
        case 21: return "UNSAT_CORE";
        case 30: return "OPTIMUM";
        case 101: return "ERROR";
        case 102: return "TIMEOUT";
        case 103: return "ABORT";
    }
    return "wrong_status";
}

const char* algorithm_type_code(algorithm_type t) {
    switch (t) {
        case algorithm_type::cdst: return "CDST";
        case algorithm_type::glcs: return "GLCS";
        case algorithm_type::ksat: return "KSAT";
        case algorithm_type::msat: return "MSAT";
        case algorithm_type::linr: return "LINR";
        case algorithm_type::trvs: return "TRVS";
    }
    return "";
}

}  // namespace zk
