/*
 * Gives the CNF code its switches, parameter lookup, file access and log path by asking the global
 * manager holder anew on each call. With no holder, parameter lookup fails and the log path is
 * empty, while opening and writing files go on through one local file system shared by those
 * calls. Whole-file reading is built on the opening function here, so it follows the same choice.
 */
#include "cnf/cnf_support.h"

#include "framework/app/manager_holder.h"
#include "framework/fs/file_system.h"
#include "framework/params/param_access.h"

namespace zk::cnf_support {

namespace {
constexpr store::param k_clean_clauses = 22;     // cnf_storage_clean_clauses
constexpr store::param k_show_var_mapping = 23;  // show_var_mapping

// Used while no manager holder is published; plain files need no state of
// the file system but its base folder, which only log files use.
fs::file_system& fallback_files() {
    // Built on the first call that needs it, then kept, so a run that always has a holder never
    // creates it.
    static fs::file_system instance;
    return instance;
}
}  // namespace

bool param_clean_clauses() { return store::get_bool(k_clean_clauses); }

bool param_show_var_mapping() { return store::get_bool(k_show_var_mapping); }

bool resolve_param(const std::string& key, store::param& id, store::param_desc& desc) {
    holder_ptr holder = global_manager_holder();
    if (!holder) return false;
    store::param_manager& pm = holder->get_param_manager();
    id = pm.get_inverse_param(key);
    // Id 0 stands for an unknown key; `id` has then been overwritten, but `desc` is untouched.
    if (id == 0) return false;
    desc = pm.get_param_desc(id);
    return true;
}

std::shared_ptr<fs::i_file> open_read_file(const std::string& path) {
    holder_ptr holder = global_manager_holder();
    return holder ? holder->get_file_system().open_read_file(path) : fallback_files().open_read_file(path);
}

std::shared_ptr<fs::i_file> open_write_file(const std::string& path) {
    holder_ptr holder = global_manager_holder();
    return holder ? holder->get_file_system().open_write_file(path) : fallback_files().open_write_file(path);
}

bool write_str_to_file(const std::string& path, const std::string& text) {
    holder_ptr holder = global_manager_holder();
    return holder ? holder->get_file_system().write_str_to_file(path, text)
                  : fallback_files().write_str_to_file(path, text);
}

bool read_whole_file(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    opened = false;
    std::shared_ptr<fs::i_file> file = open_read_file(path);
    // An empty file leaves `opened` false, exactly like one that could not be opened.
    if (!file || file->get_file_size() == 0) return false;
    opened = true;
    return file->read_all(out);
}

std::string log_file_path() {
    holder_ptr holder = global_manager_holder();
    return holder ? holder->get_log_manager().get_log_file() : std::string();
}

}  // namespace zk::cnf_support
