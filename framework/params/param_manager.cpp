/*
 * Keeps the parameter rows by id, a reverse index from name to id and the current values, and
 * checks writes against each row's type and bounds. merge_map fills the three together. Typed
 * reads and writes look their row up through get_param_desc, which answers an unknown id with a
 * placeholder row, so its callers test the key. Text from files and maps enters through
 * set_value_from_string and ends in the same *_internal setters as the public ones. In this file
 * only print_values locks mutex_; the other methods can therefore run while a caller holds it.
 */
#include "framework/params/param_manager.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "framework/logs/log.h"
#include "framework/util/text_utils.h"

namespace zk::store {
namespace {

constexpr auto kWarn = logs::level_type::warning;

// Whether a parameter text is a number of the kind (optional '-', digits,
// within 32 bits) or a truth value, as the text converters read it whole.
bool int_text_parses(std::string text) {
    util::trim(text);
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // A lone "-" or empty text is no number. The limit of ten digits keeps std::stoll from
    // overflowing, and the range test below then sorts out ten-digit cases: "2147483647" passes,
    // "2147483648" does not.
    if (i == text.size() || text.size() - i > 10) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    const long long v = std::stoll(text);
    return v >= -2147483648LL && v <= 2147483647LL;
}

bool bool_text_parses(std::string text) {
    util::trim(text);
    bool b = false;
    return util::text_to_bool(text, b);
}

bool double_text_parses(std::string text) {
    util::trim(text);
    double v = 0.0;
    return text_to_double_exact(text, v);
}
constexpr auto kInfo = logs::level_type::info;
constexpr auto kNotice = logs::level_type::notice;
constexpr auto kCore = logs::category_type::core;
constexpr const char* kUnknownName = "un-known";
constexpr std::size_t kLineChars = 2042;

// A single static row, so the references handed out by get_param_desc stay valid. It is marked
// read-only, which makes set_value_from_string refuse an unregistered id at its first test.
const param_desc& placeholder_row() {
    static const param_desc row(kUnknownName, "", "min", "max", value_type::string, "description", true);
    return row;
}

// Functions returning a const reference need an empty string that outlives the call.
const std::string& empty_text() {
    static const std::string empty;
    return empty;
}

}  // namespace

// Puts the placeholder under id 0 in the registry, the values and the name index. Before this has
// run, get_param_desc falls back to placeholder_row(), so lookups see the same row either way.
bool param_manager::init() {
    const param_desc& row = placeholder_row();
    registry_[0] = row;
    values_.put_string(0, row.default_val);
    names_.emplace(row.key, 0);
    return true;
}

bool param_manager::merge_map(const param_table& rows) {
    bool result = false;
    for (const auto& [p, d] : rows) {
        // The first registration of an id wins: a later row with the same id changes neither the
        // definition nor the current value.
        if (registry_.count(p)) {
            ZK_LOG(kWarn, kCore, "zk::store::param_manager::merge_map",
                   "Such key(%d) already exists in map. Value<%s> will not be added.", p, d.key);
            continue;
        }
        // The row must be in the registry before its default is set, because the setters look the
        // id up there and refuse one they do not find.
        registry_.emplace(p, d);
        bool stored = set_default_value_for(p, d);
        bool named = set_inverse_value_for(p, d);
        result = stored && named;
    }
    return result;
}

// The read-only check is switched off, since read-only parameters need their defaults too. Numeric
// defaults still pass the bounds: a default of "20" with a maximum of "10" is stored as 10, with a
// warning.
bool param_manager::set_default_value_for(param p, const param_desc& d) {
    switch (d.type) {
        case value_type::string: return set_string_internal(p, d.default_val, false);
        case value_type::boolean: return set_bool_internal(p, util::string_to_bool(d.default_val), false);
        case value_type::integer: return set_int_internal(p, util::to_int(d.default_val), false);
        case value_type::real: return set_double_internal(p, string_to_double(d.default_val), false);
    }
    ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_default_value_for",
           "Unable to set default value for unregistered parameter: id: <%d>, name: <%s>", p, d.key);
    return false;
}

bool param_manager::set_inverse_value_for(param p, const param_desc& d) {
    // When two ids share a key, the name keeps leading to the id registered first; the second
    // stays reachable by id only.
    if (names_.emplace(d.key, p).second) return true;
    ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_inverse_value_for",
           "Such key(%s) already exists in inverse map. Value<%d> will not be added.", d.key, p);
    return false;
}

// A silent probe: true only for a registered, non-zero id of exactly this type that also has a
// stored value. Callers can use it before registration without filling the log.
bool param_manager::has_value(param p, value_type t) const {
    if (p == 0) return false;
    auto it = registry_.find(p);
    if (it == registry_.end() || it->second.type != t) return false;
    return values_.contains(p, t);
}

// 0 stands for "not found", so callers test for it before using the id. The placeholder's own key
// also maps to 0, in that case without a warning.
param param_manager::get_inverse_param(const std::string& name) const {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    ZK_LOG(kWarn, kCore, "zk::store::param_manager::get_inverse_param", "Unregistered parameter: %s", name);
    return 0;
}

const param_desc& param_manager::get_param_desc(param p) const {
    if (p == 0) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::get_param_desc", "Unknown parameter: <%d>", p);
    } else {
        auto it = registry_.find(p);
        if (it != registry_.end()) return it->second;
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::get_param_desc", "Unregistered parameter: <%d>", p);
    }
    // Reached for id 0 and for unregistered ids alike, so the caller gets a usable reference in
    // each case and must compare the key with kUnknownName to notice the miss.
    auto it = registry_.find(0);
    return it != registry_.end() ? it->second : placeholder_row();
}

const std::string& param_manager::get_param_name(param p) const {
    const param_desc& d = get_param_desc(p);
    if (d.key != kUnknownName) return d.key;
    ZK_LOG(kWarn, kCore, "zk::store::param_manager::get_param_name", "Unable to get name for unknown parameter: <%d>",
           p);
    return empty_text();
}

bool param_manager::check_param(param p, value_type t, bool quiet) const {
    const param_desc& d = get_param_desc(p);
    // The placeholder has type string, so the type test alone would let an unregistered id pass as
    // a string parameter; the key test stops that.
    if (d.type == t && d.key != kUnknownName) return true;
    // quiet silences only this message; get_param_desc above has already logged its own warning
    // for an unknown id.
    if (!quiet)
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::check_param", "This parameter <%s>(%d) is missing in map of <%s>.",
               d.key, p, value_type_text(t));
    return false;
}

bool param_manager::check_setting_param(param p, value_type t, param_desc& d, bool check_read_only) const {
    // The row is copied out even when the check fails, because the messages use it; on success the
    // caller takes the bounds from the copy.
    d = get_param_desc(p);
    if (d.type != t || d.key == kUnknownName) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::check_setting_param",
               "This setting parameter <%s>(%d) is missing in map of <%s>.", d.key, p, value_type_text(t));
        return false;
    }
    if (check_read_only && d.read_only) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::check_setting_param", "Parameter <%s>(%d) has <read_only> mode.",
               d.key, p);
        return false;
    }
    return true;
}

const std::string& param_manager::get_string(param p) const {
    if (!check_param(p, value_type::string, false)) return empty_text();
    return values_.get_string(p);
}

bool param_manager::get_bool(param p) const {
    if (!check_param(p, value_type::boolean, false)) return false;
    return values_.get_bool(p);
}

int param_manager::get_int(param p) const {
    if (!check_param(p, value_type::integer, false)) return 0;
    return values_.get_int(p);
}

double param_manager::get_double(param p) const {
    if (!check_param(p, value_type::real, false)) return 0.0;
    return values_.get_double(p);
}

bool param_manager::set_string_internal(param p, const std::string& value, bool check_read_only) {
    param_desc d;
    if (!check_setting_param(p, value_type::string, d, check_read_only)) return false;
    // Strings compare byte by byte, not as numbers or by alphabet: with minimum "b", both "a" and
    // "B" are refused. A string below the minimum is rejected, not replaced, and there is no upper
    // bound.
    if (value < d.min_val) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_string_internal",
               "Setting <string> parameter <%s>: value <%s> is less than minimum <%s>. Value will not be set.", d.key,
               value, d.min_val);
        return false;
    }
    values_.put_string(p, value);
    return true;
}

bool param_manager::set_bool_internal(param p, bool value, bool check_read_only) {
    param_desc d;
    if (!check_setting_param(p, value_type::boolean, d, check_read_only)) return false;
    values_.put_bool(p, value);
    return true;
}

bool param_manager::set_int_internal(param p, int value, bool check_read_only) {
    param_desc d;
    if (!check_setting_param(p, value_type::integer, d, check_read_only)) return false;
    // The bounds are text in the row and are converted on each call. With "1" and "10", the value
    // 0 is stored as 1 and 99 as 10, and both calls return true. The upper test runs last, so the
    // maximum wins if the bounds are crossed: with minimum 5 and maximum 3, the value 1 becomes 5
    // and then 3.
    const int lo = util::to_int(d.min_val);
    const int hi = util::to_int(d.max_val);
    if (value < lo) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_int_internal",
               "Setting <int> parameter <%s>: value <%d> is less than minimum <%d>. Value will be equal to minimum.",
               d.key, value, lo);
        value = lo;
    }
    if (value > hi) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_int_internal",
               "Setting <int> parameter <%s>: value <%d> is greater than maximum <%d>. Value will be equal to maximum.",
               d.key, value, hi);
        value = hi;
    }
    values_.put_int(p, value);
    return true;
}

bool param_manager::set_double_internal(param p, double value, bool check_read_only) {
    param_desc d;
    if (!check_setting_param(p, value_type::real, d, check_read_only)) return false;
    if (std::isnan(value)) {
        // A NaN would pass both bound tests; it is refused like any invalid value.
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_double_internal",
               "Setting <double> parameter <%s>: value is NaN. Value will not be set.", d.key);
        return false;
    }
    const double lo = string_to_double(d.min_val);
    const double hi = string_to_double(d.max_val);
    // Infinities are not caught by the NaN test; against finite bounds they are clamped like any
    // other number, so +inf becomes hi.
    if (value < lo) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_double_internal",
               "Setting <double> parameter <%s>: value <%f> is less than minimum <%f>. Value will be equal to minimum.",
               d.key, value, lo);
        value = lo;
    }
    if (value > hi) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_double_internal",
               "Setting <double> parameter <%s>: value <%f> is greater than maximum <%f>. Value will be equal to "
               "maximum.",
               d.key, value, hi);
        value = hi;
    }
    values_.put_double(p, value);
    return true;
}

// The public setters are the ones that pass true and so enforce the read-only flag; the internal
// callers pass false.
bool param_manager::set_string(param p, const std::string& value) { return set_string_internal(p, value, true); }
bool param_manager::set_bool(param p, bool value) { return set_bool_internal(p, value, true); }
bool param_manager::set_int(param p, int value) { return set_int_internal(p, value, true); }
bool param_manager::set_double(param p, double value) { return set_double_internal(p, value, true); }

// Works for read-only parameters as well. An unregistered id brings back the placeholder row,
// which the setter then refuses, so the answer is false.
bool param_manager::set_default_value(param p) { return set_default_value_for(p, get_param_desc(p)); }

void param_manager::set_default_values() {
    for (const auto& [p, d] : registry_)
        if (p != 0) set_default_value_for(p, d);
}

bool param_manager::get_value_text(param p, std::string& out) const {
    out.clear();
    const param_desc& d = get_param_desc(p);
    switch (d.type) {
        case value_type::string: out = get_string(p); return true;
        case value_type::boolean: out = get_bool(p) ? "true" : "false"; return true;
        case value_type::integer: out = std::to_string(get_int(p)); return true;
        case value_type::real: {
            // The longest finite double in "%f" form has 309 digits before the point and six after
            // it; with sign and point that is 317 characters, so 512 is enough.
            char buf[512];
            // Six decimals are kept, so 0.0000001 comes out as "0.000000".
            std::snprintf(buf, sizeof buf, "%f", get_double(p));
            out = buf;
            return true;
        }
    }
    return false;
}

bool param_manager::set_value_from_string(param p, const std::string& text) {
    const param_desc& d = get_param_desc(p);
    // The read-only flag is tested here once, which is why the setter calls below pass false for
    // it.
    if (d.read_only) {
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_value_from_string", "Parameter <%s>(%d) has read_only mode.",
               d.key, p);
        return false;
    }
    // This does not decide whether the value is stored. It selects the warning at the end and, for
    // integers, the handling of numbers too large for 32 bits; the text is converted and set
    // either way.
    const bool parses = d.type == value_type::boolean   ? bool_text_parses(text)
                        : d.type == value_type::integer ? int_text_parses(text)
                        : d.type == value_type::real    ? double_text_parses(text)
                                                        : true;
    bool set = false;
    switch (d.type) {
        case value_type::string: set = set_string_internal(p, text, false); break;
        case value_type::boolean: set = set_bool_internal(p, util::string_to_bool(text), false); break;
        case value_type::integer: {
            // A whole number beyond the 32-bit range is clamped as any other
            // number outside the row's bounds, not read as 0.
            int value = util::to_int(text);
            if (!parses) {
                std::string t = text;
                util::trim(t);
                const std::size_t sign = !t.empty() && t[0] == '-' ? 1 : 0;
                const bool digits = t.size() > sign && t.find_first_not_of("0123456789", sign) == std::string::npos;
                // For "5000000000" the value becomes the largest int, which the setter then lowers
                // to the row's maximum, for example 100; "-5000000000" goes to the minimum in the
                // same way. Text with other characters, such as "12ab", keeps what to_int
                // returned.
                if (digits) value = sign ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
            }
            set = set_int_internal(p, value, false);
            break;
        }
        case value_type::real: set = set_double_internal(p, string_to_double(text), false); break;
        default: return false;
    }
    if (!parses) {
        std::string now;
        // Read back after the set, so the message shows the value after clamping, or the old one
        // if the setter refused.
        get_value_text(p, now);
        ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_value_from_string",
               "Parameter <%s>: value <%s> does not parse as %s; the parameter now holds <%s>.", d.key, text,
               d.type == value_type::boolean ? "a boolean (true or false)"
               : d.type == value_type::integer ? "an integer" : "a number", now);
    }
    return set;
    return false;
}

unsigned param_manager::set_values_from_map(const raw_value_map& pairs) {
    unsigned count = 0;
    for (const auto& [name, value] : pairs) {
        param p = get_inverse_param(name);
        if (p == 0)
            ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_values_from_map",
                   "Parameter <%s> is not registered by any table: value <%s> is not applied.", name, value);
        if (p != 0 && set_value_from_string(p, value)) {
            // The text is kept as given, not as stored: "99" stays "99" here even if the parameter
            // was clamped to 10. Entries from earlier calls remain, since this method does not
            // clear the map.
            raw_values_[name] = value;
            ++count;
        }
    }
    return count;
}

std::shared_ptr<param_store> param_manager::create_param_store(std::function<bool(param)> filter) {
    auto store = std::make_shared<param_store>();
    store->copy_filtered(values_, filter);
    return store;
}

// Works in two passes: the first switch finds out whether the value differs from the default, the
// second lays out the line once the marker is known.
void param_manager::format_value_line(param p, const param_desc& d, std::string& line, bool with_description) const {
    line.clear();
    std::string marker = with_description ? "        " : "";
    std::string value;
    bool changed = false;
    char buf[kLineChars + 16];
    switch (d.type) {
        case value_type::string:
            value = get_string(p);
            changed = value != d.default_val;
            break;
        case value_type::boolean: {
            bool v = get_bool(p);
            value = v ? "true" : "false";
            changed = v != util::string_to_bool(d.default_val);
            break;
        }
        case value_type::integer: {
            int v = get_int(p);
            changed = v != util::to_int(d.default_val);
            break;
        }
        case value_type::real: {
            double v = get_double(p);
            double def = string_to_double(d.default_val);
            // The comparison is exact, with no tolerance, and a NaN on either side counts as
            // changed.
            changed = v != def || std::isnan(v) || std::isnan(def);
            break;
        }
        default: return;
    }
    // A default of "5" with a current value of 7 gives the marker "(5)*". A row with an empty
    // default is not marked, whatever its value.
    if (!d.default_val.empty() && changed) marker = "(" + d.default_val + ")*";
    switch (d.type) {
        case value_type::string:
        case value_type::boolean:
            // The id is padded to four places, so 8 prints as "[   8]". snprintf stops at the end
            // of buf, so an overlong string value is cut and cannot overrun it.
            std::snprintf(buf, sizeof buf, "[%4d] %-32s = %-10s %s", static_cast<int>(p), d.key.c_str(), value.c_str(),
                          marker.c_str());
            break;
        case value_type::integer:
            std::snprintf(buf, sizeof buf, "[%4d] %-32s = %-10d %s   [%s, %s]", static_cast<int>(p), d.key.c_str(),
                          get_int(p), marker.c_str(), d.min_val.c_str(), d.max_val.c_str());
            break;
        case value_type::real:
            // "%g" shows six significant digits, so 0.1234567 prints as 0.123457; a row can carry
            // the changed marker while its printed value looks like the default.
            std::snprintf(buf, sizeof buf, "[%4d] %-32s = %-10g %s   [%s, %s]", static_cast<int>(p), d.key.c_str(),
                          get_double(p), marker.c_str(), d.min_val.c_str(), d.max_val.c_str());
            break;
    }
    line = buf;
    if (with_description) line += "\t# " + d.description;
    // The limit applies to the whole line, so a long description is cut at its end while the value
    // before it is kept.
    if (line.size() > kLineChars) line.resize(kLineChars);
}

void param_manager::print_value(param p) const {
    const param_desc& d = get_param_desc(p);
    // An unknown id prints no value line; the warning from get_param_desc is the only trace.
    if (d.key == kUnknownName) return;
    std::string line;
    format_value_line(p, d, line, false);
    ZK_LOG(kInfo, kCore, "zk::store::param_manager::print_value", "%s", line);
}

void param_manager::print_values(bool with_description) {
    // The lock is held until the statistics are printed, so the listing and its totals belong
    // together. format_value_line and print_statistics must stay free of locking for this to work.
    std::lock_guard<std::mutex> lock(mutex_);
    const char* fn = "zk::store::param_manager::print_values";
    ZK_LOG(kInfo, kCore, fn, "Parameter values (count = %d):", static_cast<int>(registry_.size()));
    ZK_LOG(kInfo, kCore, fn,
           "[index] <name>                          = <value>    (default_value)*=<changed> [min, max]");
    const std::string rule(100, '-');
    ZK_LOG(kInfo, kCore, fn, "%s", rule);
    std::string line;
    for (const auto& [p, d] : registry_) {
        if (p == 0) continue;
        format_value_line(p, d, line, with_description);
        ZK_LOG(kInfo, kCore, fn, "%s", line);
    }
    ZK_LOG(kInfo, kCore, fn, "%s", rule);
    print_statistics();
}

void param_manager::print_statistics() const {
    // Once init has run, the first figure includes the id 0 row. The last one counts the raw texts
    // recorded from the config file and from set_values_from_map.
    ZK_LOG(kNotice, kCore, "zk::store::param_manager::print_statistics",
           "Statistics of Parameter Manager values (amount): key params:[%d], string values:<%d>, int values:<%d>, "
           "bool values:<%d>, double values:<%d>. Last raw params:<%d>",
           static_cast<int>(registry_.size()), static_cast<int>(values_.string_count()),
           static_cast<int>(values_.int_count()), static_cast<int>(values_.bool_count()),
           static_cast<int>(values_.double_count()), static_cast<int>(raw_values_.size()));
}

}  // namespace zk::store
