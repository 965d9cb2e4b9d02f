#pragma once
// Printed tags and parameter names of log levels and categories.
#include <string>

#include "framework/logs/log_types.h"

namespace zk::logs {

// Five-character tag ("ALERT", ..., "EMPTY"); "unknown" outside 1..11.
const char* level_tag(level_type level);
// Name a level parameter accepts ("unknown", "alert", ..., "empty").
const char* level_name(level_type level);
// Exact, case-sensitive match against the level names; 0 (unknown) when none.
level_type level_from_name(const std::string& name);
// Four-character tag of a category; the tag of category 0 for 17 or more.
const char* category_tag(category_type category);

}  // namespace zk::logs
