/*
 * Stands in for four algorithm types with one table of static descriptors, one implementation
 * class and one handle class. Building a handle looks up its descriptor, creates the
 * implementation and merges the enable row into the parameter table, so the switch can be set
 * before any run. If the algorithm is enabled, the run ends in app_main, which only logs and
 * reports an error.
 */
#include "framework/factory/pending_algorithm.h"

#include "cnf/witness_data.h"
#include "framework/logs/log.h"
#include "framework/params/param_access.h"

namespace zk {

using logs::category_type;
using logs::level_type;

namespace {

// The algorithms whose solver this build does not have yet; the ones it has
// register their own tables.
const pending_algorithm_info infos[] = {
    {algorithm_type::ksat, "KSAT", 2001, "ksat.algorithm_enable", "Enable/disable Ksat algorithm",
     "Ksat - CDCL SAT Solver", "3.0.1"},
    {algorithm_type::msat, "MSAT", 4001, "msat.algorithm_enable", "Enable/disable Msat algorithm",
     "Msat - MaxSAT Solver", "2.0.10"},
    {algorithm_type::linr, "LINR", 301, "linr.algorithm_enable", "Enable/disable ZK linear solver",
     "Linear solver for linear programming problems", "0.2.5"},
    {algorithm_type::trvs, "TRVS", 5001, "trvs.algorithm_enable", "Enable/disable Tarvos algorithm",
     "Tarvos - Linear Solver (LP, MIP)", "1.1.102"},
};
// An enable_id of 0 marks this row as no match; its type is mere filler, so test the id, not the
// type.
const pending_algorithm_info no_info = {algorithm_type::cdst, "", 0, "", "", "", ""};

}  // namespace

// Handles and implementations keep the returned reference, so it must point to static data, never
// to a local copy.
const pending_algorithm_info& pending_info(algorithm_type type) {
    for (const pending_algorithm_info& info : infos)
        if (info.type == type) return info;
    return no_info;
}

pending_algorithm_impl::pending_algorithm_impl(const pending_algorithm_info& info)
    : algorithm_general(info.code), info_(info) {}

bool pending_algorithm_impl::init() {
    show_info();
    return algorithm_general::init();
}

int pending_algorithm_impl::app_main() {
    ZK_LOG(level_type::error, category_type::fctr, "zk::pending_algorithm_impl::app_main",
           "%s algorithm is not available in this build.", code_.c_str());
    result_status_ = result_status::error;
    return -1;
}

pending_algorithm_handle::pending_algorithm_handle(algorithm_type type) : info_(pending_info(type)) {
    if (info_.enable_id == 0) return;  // a type with a solver of its own: nothing here
    impl_ = std::make_shared<pending_algorithm_impl>(info_);
    store::param_table rows;
    // The default is false, so the placeholder stays out of runs until someone enables it.
    rows.emplace(info_.enable_id, store::param_desc(info_.enable_key, "false", "false", "true",
                                                     store::value_type::boolean, info_.enable_help, false));
    store::merge_map(rows);
}

// The id is tested first, so an empty handle never queries the table for parameter 0.
bool pending_algorithm_handle::is_enabled() const { return info_.enable_id != 0 && store::get_bool(info_.enable_id); }

}  // namespace zk
