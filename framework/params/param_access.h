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

// merge_map of the published parameter manager; false with no holder.
bool merge_map(const param_table& rows);

}  // namespace zk::store
