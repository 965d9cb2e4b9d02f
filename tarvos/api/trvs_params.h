#pragma once
// The TRVS parameters (ids 5001..5117): the algorithm's switch and one row per
// engine option, fed to the option of the same name without "trvs.".
#include "framework/params/param_desc.h"

namespace tarvo {

namespace pid {
enum : zk::store::param {
    algorithm_enable = 5001,
    first_engine_option = 5002,
    last_engine_option = 5117,
    solution_file = 5113,
    write_model_file = 5114,
};
}  // namespace pid

inline constexpr const char* kTrvsPrefix = "trvs.";

// The 117 rows, ordered by id.
const zk::store::param_table& trvs_param_table();

}  // namespace tarvo
