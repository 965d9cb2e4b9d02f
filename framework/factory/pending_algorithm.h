#pragma once
// Handles of the algorithms whose solver is not part of this build. Each one
// registers its algorithm's enable row (default false) so that the parameter
// exists and can be set; when enabled, a run logs that the algorithm is not
// available and reports result_status::error.
#include "framework/factory/algorithm.h"
#include "framework/params/param_desc.h"

namespace zk {

struct pending_algorithm_info {
    algorithm_type type;      // the algorithm this row stands for
    const char* code;         // "KSAT", ...
    store::param enable_id;   // id of the enable row
    const char* enable_key;   // "ksat.algorithm_enable", ...
    const char* enable_help;  // description of the enable row
    const char* description;  // get_description of the implementation
    const char* version;      // get_version of the implementation
};

// Descriptor of an algorithm type without a solver in this build; the others
// (cdst, glcs and types beyond the six) give a row of empty texts and id 0.
const pending_algorithm_info& pending_info(algorithm_type type);

class pending_algorithm_impl final : public algorithm_general {
public:
    explicit pending_algorithm_impl(const pending_algorithm_info& info);
    bool init() override;
    // Logs "... algorithm is not available in this build." and leaves error.
    int app_main() override;
    const char* get_description() const override { return info_.description; }
    const char* get_version() const override { return info_.version; }
    const char* get_notice() const override { return "not available in this build"; }

private:
    const pending_algorithm_info& info_;  // static descriptor
};

// Handle shared by the placeholders; registers the enable row. For a type
// that has a solver of its own it stays empty: no implementation, no row,
// never enabled.
class pending_algorithm_handle : public algorithm_base {
public:
    explicit pending_algorithm_handle(algorithm_type type);
    bool is_enabled() const override;

private:
    const pending_algorithm_info& info_;  // static descriptor
};

// Default-constructible handle per type, as zk::create_one_algorithm takes it.
template <algorithm_type Type>
class pending_algorithm final : public pending_algorithm_handle {
public:
    pending_algorithm() : pending_algorithm_handle(Type) {}
};

}  // namespace zk
