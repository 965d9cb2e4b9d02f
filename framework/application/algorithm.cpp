/*
 * Supplies the behaviour solvers share: creating the reader, keeping the initialised flag and
 * result status, and examining a storage before it is solved. check_input_storage turns an
 * unusable storage into a logged refusal, while the two warn methods only log and leave the run
 * alone. The handle class at the end forwards to its implementation and answers with neutral
 * defaults when it has none.
 */
#include "framework/application/algorithm.h"

#include <new>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"

namespace zk {

using logs::category_type;
using logs::level_type;

algorithm_general::algorithm_general(std::string code) : code_(std::move(code)) {}

algorithm_general::~algorithm_general() {
    witness_data_.reset();
    cnf_parser_.reset();
    cnf_storage_.reset();
}

bool algorithm_general::init_memory() {
    // Dropped before the new one is built, so that the two need not be in memory together, and a
    // failed allocation leaves no old reader behind.
    cnf_parser_.reset();
    try {
        cnf_parser_ = std::make_shared<cnf_parser>();
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a false result; other exceptions from the reader's
        // constructor pass to the caller.
        cnf_parser_.reset();
    }
    if (!cnf_parser_) {
        ZK_LOG(level_type::error, category_type::core, "zk::algorithm_general::init_memory",
               "Memory allocation error for CNF parser in algorithm: <%s>", code_.c_str());
        return false;
    }
    return true;
}

bool algorithm_general::init() {
    initialised_.exchange(true);
    return true;
}

int algorithm_general::app_main() {
    result_status_ = result_status::unknown;
    return 0;
}

// Reading and clearing are one atomic step, so of two concurrent calls only one gets true.
bool algorithm_general::stop() { return initialised_.exchange(false); }

bool algorithm_general::check_input_storage(const cnf_storage& storage, category_type category,
                                            bool weighted_ok) const {
    constexpr const char* fn = "zk::algorithm_general::check_input_storage";
    // The cast gives null for a plain CNF storage, which then counts as having no soft clauses.
    const auto* weighted = dynamic_cast<const wcnf_storage*>(&storage);
    const std::uint64_t softs = weighted ? weighted->get_soft_clauses_count() : 0;
    const bool has_data = storage.get_input_lits_count() > 0 || softs > 0;
    if (!has_data) {
        ZK_LOG(level_type::error, category, fn, "%s: input CNF storage <%s> holds no clauses.", code_,
               storage.get_model_name());
        return false;
    }
    // Refused here only when both counts are 0. A storage with just one of them set goes on to
    // check_counters, which compares the header with the clauses.
    if (storage.get_variable_count() == 0 && storage.get_clause_count() == 0) {
        ZK_LOG(level_type::error, category, fn,
               "%s: input CNF storage <%s>: storage header counts not set (set_variable_count, set_clause_count).",
               code_, storage.get_model_name());
        return false;
    }
    // The literals after the last 0 are a clause never closed: taking it or
    // leaving it out would both guess at the caller's formula.
    if (storage.get_input_lits_count() > 0 && storage.get_input_lits().back() != 0) {
        // Literals 1 -2 0 3 end up here, 1 -2 0 do not. The count is tested before back() because
        // a storage with soft clauses alone has no last literal, and back() on an empty sequence
        // is undefined.
        ZK_LOG(level_type::error, category, fn,
               "%s: input CNF storage <%s>: the last clause is not closed by 0 (add_int(0) ends a clause).", code_,
               storage.get_model_name());
        return false;
    }
    std::string message;
    if (!storage.check_counters(message)) {
        ZK_LOG(level_type::error, category, fn, "%s: input CNF storage <%s>: %s", code_, storage.get_model_name(),
               message);
        return false;
    }
    // A warning only: the result stays true and the solver goes on without the soft clauses.
    if (softs > 0 && !weighted_ok)
        ZK_LOG(level_type::warning, category, fn,
               "%s solver only solves CNF files! But input WCNF storage: <%s> (%llu soft clauses are ignored).",
               code_, storage.get_model_name(), static_cast<unsigned long long>(softs));
    return true;
}

void algorithm_general::warn_unread_solution_file(category_type category) const {
    const std::string solution = store::get_string(store::fw::input_solut_file);
    if (solution.empty()) return;
    ZK_LOG(level_type::warning, category, "zk::algorithm_general::warn_unread_solution_file",
           "%s does not read the solution file <%s> named by input_solut_file: the formula is solved and the file "
           "is not used (cdst checks a solution file, with cdst.check_internal on).",
           code_, solution);
}

// Does not look at the switch itself. The caller must call it only when the values are really left
// unused, or the message would be untrue; switch_name merely picks the wording.
void algorithm_general::warn_unused_prefatory(const cnf_storage& storage, category_type category,
                                              const char* switch_name) const {
    const std::size_t count = storage.get_prefatory_size();
    if (count == 0) return;
    if (!switch_name)
        ZK_LOG(level_type::warning, category, "zk::algorithm_general::warn_unused_prefatory",
               "%s does not use prefatory values: the %zd values of storage <%s> are not used.", code_,
               static_cast<std::int64_t>(count), storage.get_model_name());
    else
        ZK_LOG(level_type::warning, category, "zk::algorithm_general::warn_unused_prefatory",
               "Storage <%s> holds %zd prefatory values, which %s takes only with %s on: they are not used.",
               storage.get_model_name(), static_cast<std::int64_t>(count), code_, switch_name);
}

void algorithm_general::show_info() const {
    ZK_LOG(level_type::info, category_type::core, "zk::algorithm_general::show_info", "%s",
           "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
    ZK_LOG(level_type::notice, category_type::core, "zk::algorithm_general::show_info", "   %s version : %s",
           code_.c_str(), get_version());
}

algorithm_base::~algorithm_base() {
    // Called while the implementation is still whole, so the virtual call reaches the solver's own
    // stop. From the base destructor it would reach only the base version.
    if (impl_) impl_->stop();
    impl_.reset();
}

const std::string& algorithm_base::get_name() const {
    // Static because a reference is returned. With an implementation the reference points into it,
    // so callers must not keep it past drop_impl or set_impl.
    static const std::string no_name = "no_name";
    return impl_ ? impl_->get_code() : no_name;
}

// Returned by value: the caller's copy keeps the witness alive after the implementation is
// dropped.
std::shared_ptr<wit::witness_data> algorithm_base::get_witness_data() const {
    return impl_ ? impl_->get_witness_data() : std::shared_ptr<wit::witness_data>();
}

}  // namespace zk
