#pragma once
// Parameter reads and table registration through the published manager
// holder. With no live holder reads answer "", false, 0 and 0.0 and
// registration does nothing; an unregistered id answers the same after the
// parameter manager's warnings.
#include <string>

#include "framework/params/param_desc.h"

namespace zk::store {

std::string get_string(param p);
bool get_bool(param p);
int get_int(param p);
double get_double(param p);

// The value held by the published parameter manager when it has one of that
// type, otherwise the default of the row in `table` (false, 0, 0.0 or ""
// without a row): reads that work before registration and with no manager.
bool get_bool_or_default(const param_table& table, param p);
int get_int_or_default(const param_table& table, param p);
double get_double_or_default(const param_table& table, param p);
std::string get_string_or_default(const param_table& table, param p);

// merge_map of the published parameter manager; false with no holder.
bool merge_map(const param_table& rows);

}  // namespace zk::store
