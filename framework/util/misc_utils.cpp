#include "framework/util/misc_utils.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/text/ring_format.h"
#include "framework/util/text_utils.h"

namespace zk {

weight_text_t weight_to_string_u64(std::uint64_t weight) {
    weight_text_t out;
    if (weight == 9223372036854775807ull) {
        out.assign("hard_weight");
    } else if (weight == 18446744073709551615ull) {
        out.assign("weight_max");
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<std::int64_t>(weight));
        out.assign(buf);
    }
    return out;
}

weight_text_t weight_to_string(double weight) {
    weight_text_t out;
    char buf[512];
    if (weight == 9223372036854775808.0) {
        out.assign("hard_weight");
        return out;
    }
    if (weight == 18446744073709551616.0) {
        out.assign("weight_max");
        return out;
    }
    if (!std::isfinite(weight) || weight != std::trunc(weight)) {
        std::snprintf(buf, sizeof buf, "%f", weight);
    } else if (std::fabs(weight) < 9223372036854775808.0) {
        std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<std::int64_t>(weight));
    } else {
        std::snprintf(buf, sizeof buf, "%.0f", weight);
    }
    out.assign(buf);  // capped at 27 characters
    return out;
}

const char* get_compiler_version(int& major, int& minor, int& build) {
    major = minor = build = 0;
#if defined(__GNUC__)
    const long full = static_cast<long>(__GNUC__) * 10000000L + static_cast<long>(__GNUC_MINOR__) * 100000L +
                      static_cast<long>(__GNUC_PATCHLEVEL__);
    const char* name = "g++ ";
#else
    const long full = 0;
    const char* name = "c++ ";
#endif
    std::string digits = ring_format("%ld", full).str();
    if (digits.size() >= 2) major = static_cast<int>(util::to_uint(digits.substr(0, 2)));
    if (digits.size() >= 4) minor = static_cast<int>(util::to_uint(digits.substr(2, 2)));
    if (digits.size() > 4) build = static_cast<int>(util::to_uint(digits.substr(4)));
    return ring_format("%s%d.%d.%d (%ld)", name, major, minor, build, static_cast<long>(__cplusplus)).c_str();
}

}  // namespace zk
