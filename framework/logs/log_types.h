/*
 * Defines the numeric log levels and categories; the values serve as indexes into the name tables,
 * so renumbering one changes its printed text.
 */
#pragma once
// Log levels and categories.
#include <cstdint>

namespace zk::logs {

enum class level_type : std::uint8_t {
    unknown = 0,
    alert = 1,
    critical = 2,
    error = 3,
    warning = 4,
    notice = 5,
    info = 6,
    debug = 7,
    trace = 8,
    console_only = 9,
    file_only = 10,
    empty = 11,
    level_type_count = 12,
};

enum class category_type : std::uint8_t {
    none = 0,
    core = 1,
    encd = 2,
    linr = 3,
    fctr = 4,
    appt = 5,
    cdst = 6,
    gsat = 7,
    ksat = 8,
    glcs = 9,
    mxpr = 10,
    msat = 11,
    pbct = 12,
    trvs = 13,
    antl = 14,
    penc = 15,
    pyth = 16,
    category_type_count = 17,
};
// Has to equal category_type_count, since per-category arrays take their size from it.
constexpr unsigned category_count = 17;

}  // namespace zk::logs
