#include "framework/params/param_access.h"

#include "framework/app/manager_holder.h"

namespace zk::store {

std::string get_string(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_string(p) : std::string();
}

bool get_bool(param p) {
    holder_ptr h = global_manager_holder();
    return h && h->get_param_manager().get_bool(p);
}

int get_int(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_int(p) : 0;
}

double get_double(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_double(p) : 0.0;
}

bool merge_map(const param_table& rows) {
    holder_ptr h = global_manager_holder();
    return h && h->get_param_manager().merge_map(rows);
}

}  // namespace zk::store
