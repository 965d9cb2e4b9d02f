#include "cnf/cnf_support.h"

#include <fstream>

#include "framework/app/manager_holder.h"
#include "framework/params/param_access.h"

namespace zk::cnf_support {

namespace {
constexpr store::param k_clean_clauses = 22;     // cnf_storage_clean_clauses
constexpr store::param k_show_var_mapping = 23;  // show_var_mapping
}  // namespace

bool param_clean_clauses() { return store::get_bool(k_clean_clauses); }

bool param_show_var_mapping() { return store::get_bool(k_show_var_mapping); }

bool resolve_param(const std::string& key, store::param& id, store::param_desc& desc) {
    holder_ptr holder = global_manager_holder();
    if (!holder) return false;
    store::param_manager& pm = holder->get_param_manager();
    id = pm.get_inverse_param(key);
    if (id == 0) return false;
    desc = pm.get_param_desc(id);
    return true;
}

bool read_whole_file(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    opened = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return false;
    opened = true;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), size);
    if (in.gcount() != size) {
        out.resize(static_cast<std::size_t>(in.gcount()));
        return false;
    }
    return true;
}

out_file::~out_file() { close(); }

bool out_file::open(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

std::size_t out_file::write_buf(const char* data, std::size_t size) {
    if (!file_ || size == 0) return 0;
    return std::fwrite(data, 1, size, file_);
}

bool out_file::close() {
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace zk::cnf_support
