/*
 * Turns level and category values into fixed text, and level names back into values, by indexing
 * constant tables with the numeric enum value, so the table order has to follow the enums.
 */
#include "framework/logs/log_names.h"

namespace zk::logs {
namespace {

constexpr const char* kLevelNames[] = {"unknown", "alert", "critical",     "error",     "warning", "notice",
                                       "info",    "debug", "trace",        "console_only", "file_only", "empty"};
constexpr const char* kLevelTags[] = {"unknown", "ALERT", "CRITC", "ERROR", "WARNG", "NOTIC",
                                      "INFOR",   "DEBUG", "TRACE", "CONSL", "FILE ", "EMPTY"};
constexpr const char* kCategoryTags[] = {" ",    "core", "encd", "linr", "fctr", "appt", "cdst", "gsat", "ksat",
                                         "glcs", "mxpr", "msat", "pbct", "trvs", "antl", "penc", "pyth"};
// Ties the category table to category_count; the level tables have no such check and rely on the
// literal 11 used in the functions below.
static_assert(sizeof(kCategoryTags) / sizeof(kCategoryTags[0]) == category_count);

}  // namespace

const char* level_tag(level_type level) {
    auto v = static_cast<unsigned>(level);
    return (v >= 1 && v <= 11) ? kLevelTags[v] : "unknown";
}

const char* level_name(level_type level) {
    auto v = static_cast<unsigned>(level);
    return v <= 11 ? kLevelNames[v] : "unknown";
}

// "error" gives 3, while "Error" finds nothing and gives 0, the same result as the name "unknown"
// itself.
level_type level_from_name(const std::string& name) {
    for (unsigned v = 0; v <= 11; ++v)
        if (name == kLevelNames[v]) return static_cast<level_type>(v);
    return level_type::unknown;
}

const char* category_tag(category_type category) {
    auto v = static_cast<unsigned>(category);
    return v < category_count ? kCategoryTags[v] : kCategoryTags[0];
}

}  // namespace zk::logs
