/*
 * Reads, checks, sets, copies, reports and writes solver options held as typed records, and offers
 * the small text helpers that parsing needs. A record points at the variable that holds the
 * option's current value, so setting through the record changes that variable directly. Text from
 * an options file goes through readOptionsFromFile to the string form of setLocalOptionValue,
 * which converts it by record type and passes numbers and strings on to checkOptionValue before
 * storing them. Name lookups go through getOptionIndex, and the record's type tag must be tested
 * before a cast to the typed record. Setting log_file from text has a side effect: it also
 * switches the open log stream.
 */
#include "tarvos/base/hg_option_access.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tarvos/base/hg_text.h"

namespace {

using tarvo::text::fprint;

// True when each character of text occurs in permitted. An empty text passes, so callers must deal
// with emptiness themselves.
bool onlyChars(const std::string& text, const char* permitted) {
    for (char c : text)
        if (!std::strchr(permitted, c)) return false;
    return true;
}

// sscanf("%d%n") on a text of sign and digit characters: the value, the
// characters consumed (0 when no number) and whether the value fits an int.
int scanInt(const std::string& text, int& consumed, bool& fits) {
    // Steps: one optional sign, then a run of digits, then the range test. "-12x" gives -12 with
    // consumed 3, and the caller sees from the length that "x" was left over.
    std::size_t i = 0;
    bool negative = false;
    fits = true;
    consumed = 0;
    // Only one sign is taken, so "+-5" stops at the second sign and counts as no number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t first_digit = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Once v has passed INT_MAX + 1, further digits are skipped rather than added. v thus
        // stays far inside long long for a digit run of any length, yet remains large enough to
        // fail the range test below.
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (text[i] - '0');
        ++i;
    }
    // A lone sign returns here with consumed still 0, because the sign by itself is not counted as
    // scanned.
    if (i == first_digit) return 0;
    consumed = static_cast<int>(i);
    // The sign is applied before the range test so that "-2147483648" fits: v reaches 2147483648,
    // one more than INT_MAX, and becomes exactly INT_MIN.
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) {
        // The result is clamped to the nearer int limit, and fits tells the caller that the number
        // returned is not the one written.
        fits = false;
        return v < 0 ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(v);
}

// Combines the results of the print calls with the stream's error flag. That flag is sticky, so an
// error from an earlier record on the same stream also makes this one fail. The file must not be
// null when ok is true.
bool recordWriteOk(FILE* file, bool ok) { return ok && std::ferror(file) == 0; }

}  // namespace

// Linear search by exact, case-sensitive name; the first match wins. On failure index equals the
// number of records, so callers must test the status before using it.
HgOptionStatus getOptionIndex(const HgLogOptions& report_log_options, const std::string& name,
                              const OptionRecords& option_records, int& index) {
    int n = static_cast<int>(option_records.size());
    for (index = 0; index < n; ++index)
        if (option_records[index]->name == name) return HgOptionStatus::kOk;
    hgUserLog(report_log_options, HgLogType::kError, "getOptionIndex: Option \"%s\" is unknown\n", name.c_str());
    return HgOptionStatus::kNoSuchOption;
}

// Both bounds are inclusive: with bounds 0 and 10, the values 0 and 10 pass while -1 and 11 are
// refused with a warning. Nothing is stored here, which lets copyLocalOptions use this as a dry
// run.
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordInt& option, int value) {
    if (value < option.lower_bound) {
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "checkOptionValue: Value %d for option \"%s\" is below lower bound of %d\n", value,
                  option.name.c_str(), option.lower_bound);
        return HgOptionStatus::kRejectedValue;
    }
    if (value > option.upper_bound) {
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "checkOptionValue: Value %d for option \"%s\" is above upper bound of %d\n", value,
                  option.name.c_str(), option.upper_bound);
        return HgOptionStatus::kRejectedValue;
    }
    return HgOptionStatus::kOk;
}

// Same inclusive range test as for int, with NaN handled first because neither comparison below
// would catch it. An infinite value passes when the bound on that side is the same infinity.
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordDouble& option, double value) {
    if (std::isnan(value)) {
        // A NaN compares false with both bounds; it is never a valid value.
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "checkOptionValue: Value %g for option \"%s\" is not a number\n", value, option.name.c_str());
        return HgOptionStatus::kRejectedValue;
    }
    if (value < option.lower_bound) {
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "checkOptionValue: Value %g for option \"%s\" is below lower bound of %g\n", value,
                  option.name.c_str(), option.lower_bound);
        return HgOptionStatus::kRejectedValue;
    }
    if (value > option.upper_bound) {
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "checkOptionValue: Value %g for option \"%s\" is above upper bound of %g\n", value,
                  option.name.c_str(), option.upper_bound);
        return HgOptionStatus::kRejectedValue;
    }
    return HgOptionStatus::kOk;
}

// Only the option names listed here have a fixed set of values; a string for any other option is
// accepted as it is. Comparison is case sensitive, so "True" is refused for presolve although a
// bool option would accept it.
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordString& option,
                                const std::string& value) {
    const std::string& key = option.name;
    if (key == "presolve" || key == "parallel" || key == "run_crossover") {
        if (value == "true" || value == "false" || value == "auto") return HgOptionStatus::kOk;
        hgUserLog(report_log_options, HgLogType::kWarning, "Value <%s> for %s option is not one of {<%s>, <%s>, <%s>} \n",
                  value.c_str(), key.c_str(), "true", "false", "auto");
        // For presolve, "mip" is accepted, but only after the warning above has been logged, since
        // it is not among the three values named there.
        if (key == "presolve" && value == "mip") return HgOptionStatus::kOk;
        return HgOptionStatus::kRejectedValue;
    }
    if (key == "solver") {
        if (value == "simplex" || value == "auto" || value == "ipm" || value == "pdhg") return HgOptionStatus::kOk;
        hgUserLog(report_log_options, HgLogType::kWarning,
                  "Value <%s> for solver option is not one of {<%s>, <%s>, <%s>, <%s>}\n", value.c_str(), "simplex",
                  "auto", "ipm", "pdhg");
        return HgOptionStatus::kRejectedValue;
    }
    if (key == "ranging") {
        if (value == "false" || value == "true") return HgOptionStatus::kOk;
        hgUserLog(report_log_options, HgLogType::kWarning, "Value <%s> for %s option is not one of {<%s> or <%s>}\n",
                  value.c_str(), key.c_str(), "true", "false");
        return HgOptionStatus::kRejectedValue;
    }
    // Free-form strings such as the log_file name end up here without a test.
    return HgOptionStatus::kOk;
}

// Check first, store second: a refused value leaves the option as it was. The double and string
// forms below keep the same order.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordInt& option, int value) {
    HgOptionStatus status = checkOptionValue(report_log_options, option, value);
    if (status == HgOptionStatus::kOk) *option.value = value;
    return status;
}

HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordDouble& option, double value) {
    // On an option whose range is open towards infinity, a value at the
    // largest magnitude a caller can write (1e308, as the parameter tables
    // bound such values) means "no bound", as the infinity itself does.
    if (value >= 1e308 && option.upper_bound == kHgInf) value = kHgInf;
    // Mirror case for the lower side. With a finite bound neither line applies: 1e308 on an option
    // capped at 1e10 stays 1e308 and is refused by the check that follows.
    if (value <= -1e308 && option.lower_bound == -kHgInf) value = -kHgInf;
    // The check must see the value after the mapping to infinity, because that is the value which
    // gets stored.
    HgOptionStatus status = checkOptionValue(report_log_options, option, value);
    if (status == HgOptionStatus::kOk) *option.value = value;
    return status;
}

// Stores the string exactly as given, without trimming. It does not open a log file even for
// log_file; that happens only in the form that takes text and log options.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordString& option,
                                   const std::string& value) {
    HgOptionStatus status = checkOptionValue(report_log_options, option, value);
    if (status == HgOptionStatus::kOk) *option.value = value;
    return status;
}

// A bool has no range to check, so a matching type is the sole condition for storing it. Ints are
// not converted to bool on this path; text such as "1" is, in the string form below.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, bool value) {
    int index;
    HgOptionStatus status = getOptionIndex(report_log_options, name, option_records, index);
    if (status != HgOptionStatus::kOk) return status;
    // The type tag must be tested before the static_cast below, which has no check of its own; a
    // wrong cast would write through a pointer to another type.
    if (option_records[index]->type != HgOptionType::kBool) {
        hgUserLog(report_log_options, HgLogType::kError, "setLocalOptionValue: Option \"%s\" cannot be assigned a bool\n",
                  name.c_str());
        return HgOptionStatus::kRejectedValue;
    }
    *static_cast<OptionRecordBool*>(option_records[index])->value = value;
    return HgOptionStatus::kOk;
}

// Accepts an int for an int option or, widened, for a double option, so a caller may pass 5 where
// 5.0 is meant. Range checks are left to the record forms.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, int value) {
    int index;
    HgOptionStatus status = getOptionIndex(report_log_options, name, option_records, index);
    if (status != HgOptionStatus::kOk) return status;
    OptionRecord* record = option_records[index];
    if (record->type == HgOptionType::kInt)
        return setLocalOptionValue(report_log_options, *static_cast<OptionRecordInt*>(record), value);
    if (record->type == HgOptionType::kDouble)
        return setLocalOptionValue(report_log_options, *static_cast<OptionRecordDouble*>(record),
                                   static_cast<double>(value));
    hgUserLog(report_log_options, HgLogType::kError, "setLocalOptionValue: Option \"%s\" cannot be assigned an int\n",
              name.c_str());
    return HgOptionStatus::kRejectedValue;
}

// There is no narrowing: a double for an int option is refused even when it is whole, such as 3.0.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, double value) {
    int index;
    HgOptionStatus status = getOptionIndex(report_log_options, name, option_records, index);
    if (status != HgOptionStatus::kOk) return status;
    OptionRecord* record = option_records[index];
    if (record->type != HgOptionType::kDouble) {
        hgUserLog(report_log_options, HgLogType::kError, "setLocalOptionValue: Option \"%s\" cannot be assigned a double\n",
                  name.c_str());
        return HgOptionStatus::kRejectedValue;
    }
    return setLocalOptionValue(report_log_options, *static_cast<OptionRecordDouble*>(record), value);
}

// Sets an option of any type from text, as the options file reader needs. Spaces around the value
// are dropped for bools and numbers, but a string option receives the untrimmed value.
// report_log_options takes the messages, while log_options is the one whose stream may be
// switched.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   HgLogOptions& log_options, OptionRecords& option_records, std::string value) {
    std::string trimmed = value;
    trimString(trimmed, " ");
    int index;
    HgOptionStatus status = getOptionIndex(report_log_options, name, option_records, index);
    if (status != HgOptionStatus::kOk) return status;
    OptionRecord* record = option_records[index];
    switch (record->type) {
        case HgOptionType::kBool: {
            bool b;
            // Letter case does not matter here, and the words accepted are those of hgTextToBool.
            // On failure b stays unset, so it must not be read.
            if (!hgTextToBool(trimmed, b)) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "setLocalOptionValue: Value \"%s\" cannot be interpreted as a bool\n", trimmed.c_str());
                return HgOptionStatus::kRejectedValue;
            }
            *static_cast<OptionRecordBool*>(record)->value = b;
            return HgOptionStatus::kOk;
        }
        case HgOptionType::kInt: {
            // Quick filter that refuses without a message. "12.0" stops here because of the point,
            // while "1e5" gets through and is refused by the scan below.
            if (!onlyChars(trimmed, "+-0123456789eE")) return HgOptionStatus::kRejectedValue;
            int consumed;
            bool fits;
            int v = scanInt(trimmed, consumed, fits);
            int length = static_cast<int>(trimmed.size());
            // The whole text must be one number that fits. "1e5" scans as 1 with consumed 1 of 3
            // characters and is refused rather than taken as 1; an empty text has consumed 0 and
            // is refused too.
            if (consumed == 0 || consumed != length || !fits) {
                hgDevLog(report_log_options, HgLogType::kError,
                         "setLocalOptionValue: Value = \"%s\" converts via sscanf as %d by scanning %d of %d characters\n",
                         trimmed.c_str(), v, consumed, length);
                return HgOptionStatus::kRejectedValue;
            }
            return setLocalOptionValue(report_log_options, *static_cast<OptionRecordInt*>(record), v);
        }
        case HgOptionType::kDouble: {
            std::string lower = trimmed;
            // Lower case makes "INF" and "Inf" match the words below. The cast to unsigned char is
            // required, since std::tolower is undefined for negative char values other than EOF.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            double v;
            // Infinity is matched by whole word before the character filter, which has no letters
            // but e and would refuse it.
            if (lower == "inf" || lower == "+inf") {
                v = kHgInf;
            } else if (lower == "-inf") {
                v = -kHgInf;
            } else {
                // Also keeps out "nan" and words such as "infinity", because n is not a permitted
                // character. This refusal logs nothing here.
                if (!onlyChars(lower, "+-.0123456789eE")) return HgOptionStatus::kRejectedValue;
                v = tarvo::text::atofC(lower.c_str());
                int consumed;
                bool fits;
                int as_int = scanInt(lower, consumed, fits);
                // Purely a verbose note for values that are whole numbers: "5" scans as 5 and
                // equals 5.0, so it is logged, while "2.5" scans as 2 and is not. The stored value
                // is v in both cases.
                if (v == static_cast<double>(as_int))
                    hgDevLog(report_log_options, HgLogType::kVerbose,
                             "setLocalOptionValue: Value = \"%s\" converts via atoi as %d so is %g as double, and %g via "
                             "atof\n",
                             lower.c_str(), as_int, static_cast<double>(as_int), v);
            }
            return setLocalOptionValue(report_log_options, *static_cast<OptionRecordDouble*>(record), v);
        }
        case HgOptionType::kString: {
            OptionRecordString& option = *static_cast<OptionRecordString*>(record);
            // The log file is reopened only when the name really changes, so setting the same name
            // again does not close and reopen the stream. The comparison has to come before the
            // store below, which would make the two names equal.
            if (name == "log_file" && value != *option.value) hgOpenLogFile(log_options, option_records, value);
            return setLocalOptionValue(report_log_options, option, value);
        }
    }
    // Reached only when the type tag matches none of the cases above.
    return HgOptionStatus::kRejectedValue;
}

namespace {

// Shared body of the four getters. T and type must describe the same option type, because the
// casts below rely on the tag comparison alone. A null value pointer is allowed and turns the call
// into a test of name and type.
template <typename T>
HgOptionStatus getValue(const HgLogOptions& report_log_options, const std::string& name,
                        const OptionRecords& option_records, T* value, HgOptionType type, const char* message) {
    int index;
    HgOptionStatus status = getOptionIndex(report_log_options, name, option_records, index);
    if (status != HgOptionStatus::kOk) return status;
    OptionRecord* record = option_records[index];
    if (record->type != type) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // message comes in as a parameter, hence the silenced format warning. It must contain
        // exactly two %s: first the option name, then the type the option really has.
        hgUserLog(report_log_options, HgLogType::kError, message, name.c_str(),
                  hgOptionTypeToText(record->type).c_str());
#pragma GCC diagnostic pop
        return HgOptionStatus::kRejectedValue;
    }
    if (value) {
        // if constexpr drops the branches for the other types at compile time. With a plain if
        // they would all be compiled, and assignments such as string to int would not build.
        if constexpr (std::is_same_v<T, bool>) *value = *static_cast<OptionRecordBool*>(record)->value;
        if constexpr (std::is_same_v<T, int>) *value = *static_cast<OptionRecordInt*>(record)->value;
        if constexpr (std::is_same_v<T, double>) *value = *static_cast<OptionRecordDouble*>(record)->value;
        if constexpr (std::is_same_v<T, std::string>) *value = *static_cast<OptionRecordString*>(record)->value;
    }
    return HgOptionStatus::kOk;
}

}  // namespace

// Getters demand the exact type, unlike the int setter: asking for an int from a double option, or
// the reverse, is refused and leaves the caller's variable unchanged.
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, bool* value) {
    return getValue(report_log_options, name, option_records, value, HgOptionType::kBool,
                    "getLocalOptionValue: Option \"%s\" requires value of type %s, not bool\n");
}
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, int* value) {
    return getValue(report_log_options, name, option_records, value, HgOptionType::kInt,
                    "getLocalOptionValue: Option \"%s\" requires value of type %s, not HgInt\n");
}
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, double* value) {
    return getValue(report_log_options, name, option_records, value, HgOptionType::kDouble,
                    "getLocalOptionValue: Option \"%s\" requires value of type %s, not double\n");
}
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, std::string* value) {
    return getValue(report_log_options, name, option_records, value, HgOptionType::kString,
                    "getLocalOptionValue: Option \"%s\" requires value of type %s, not string\n");
}

// Copies values between two record lists paired by position, not by name. Both lists must
// therefore hold the same options in the same order, since the target is cast according to the
// source's type.
HgOptionStatus copyLocalOptions(const HgLogOptions& report_log_options, const HgOptions& from_options,
                                OptionRecords& to_option_records) {
    const OptionRecords& from = from_options.records;
    // With lists of different length only the common front part is copied; further target records
    // keep their values.
    std::size_t n = std::min(from.size(), to_option_records.size());
    // Pass 0 only checks and pass 1 stores. Should option 7 be out of the target's range, the
    // function returns during pass 0 and options 0 to 6 have not been touched; a single pass would
    // leave a half-copied set.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            OptionRecord* source = from[i];
            OptionRecord* target = to_option_records[i];
            HgOptionStatus status = HgOptionStatus::kOk;
            switch (source->type) {
                case HgOptionType::kBool:
                    // Bools have no check that could fail, so there is nothing to do for them in
                    // pass 0.
                    if (pass == 1)
                        *static_cast<OptionRecordBool*>(target)->value = *static_cast<OptionRecordBool*>(source)->value;
                    break;
                case HgOptionType::kInt: {
                    int v = *static_cast<OptionRecordInt*>(source)->value;
                    auto& t = *static_cast<OptionRecordInt*>(target);
                    // The value is tested against the target's bounds, not those of the source it
                    // comes from.
                    status = pass == 0 ? checkOptionValue(report_log_options, t, v)
                                       : setLocalOptionValue(report_log_options, t, v);
                    break;
                }
                case HgOptionType::kDouble: {
                    double v = *static_cast<OptionRecordDouble*>(source)->value;
                    auto& t = *static_cast<OptionRecordDouble*>(target);
                    status = pass == 0 ? checkOptionValue(report_log_options, t, v)
                                       : setLocalOptionValue(report_log_options, t, v);
                    break;
                }
                case HgOptionType::kString: {
                    const std::string& v = *static_cast<OptionRecordString*>(source)->value;
                    auto& t = *static_cast<OptionRecordString*>(target);
                    status = pass == 0 ? checkOptionValue(report_log_options, t, v)
                                       : setLocalOptionValue(report_log_options, t, v);
                    break;
                }
            }
            // Stops at the first refused value; checkOptionValue has already logged the reason.
            if (status != HgOptionStatus::kOk) return status;
        }
    }
    return HgOptionStatus::kOk;
}

// Consistency test of a whole record table: unique names, sensible bounds, default and current
// value within them, and no variable shared by two records of one type. It goes on after an error
// so that a single run reports the problems of the entire table.
HgOptionStatus checkOptions(const HgLogOptions& report_log_options, const OptionRecords& option_records) {
    bool error_found = false;
    int n = static_cast<int>(option_records.size());
    for (int i = 0; i < n; ++i) {
        OptionRecord* a = option_records[i];
        // The inner loop runs over all records, not just later ones, so a clash is reported from
        // both sides: equal names at 0 and 2 give one message for 0 against 2 and one for 2
        // against 0.
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            if (option_records[j]->name == a->name) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOptions: Option %d (\"%s\") has the same name as option %d \"%s\"\n", i,
                          a->name.c_str(), j, option_records[j]->name.c_str());
                error_found = true;
            }
        }
        // Address of this record's variable, picked up in the type branches below and compared
        // with the other records at the end of the loop body.
        const void* pointer = nullptr;
        if (a->type == HgOptionType::kInt) {
            auto& r = *static_cast<OptionRecordInt*>(a);
            pointer = r.value;
            // The order of this chain matters: default and value can be judged only once the
            // bounds are known not to be crossed. At most one of the three messages appears per
            // record.
            if (r.upper_bound < r.lower_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has inconsistent bounds [%d, %d]\n", r.name.c_str(),
                          r.lower_bound, r.upper_bound);
                error_found = true;
            } else if (r.default_value < r.lower_bound || r.default_value > r.upper_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has default value %d inconsistent with bounds [%d, %d]\n",
                          r.name.c_str(), r.default_value, r.lower_bound, r.upper_bound);
                error_found = true;
            } else if (*r.value < r.lower_bound || *r.value > r.upper_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has value %d inconsistent with bounds [%d, %d]\n", r.name.c_str(),
                          *r.value, r.lower_bound, r.upper_bound);
                error_found = true;
            }
        } else if (a->type == HgOptionType::kDouble) {
            auto& r = *static_cast<OptionRecordDouble*>(a);
            pointer = r.value;
            // Same chain as for int, with the bounds inclusive here too.
            if (r.upper_bound < r.lower_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has inconsistent bounds [%g, %g]\n", r.name.c_str(),
                          r.lower_bound, r.upper_bound);
                error_found = true;
            } else if (r.default_value < r.lower_bound || r.default_value > r.upper_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has default value %g inconsistent with bounds [%g, %g]\n",
                          r.name.c_str(), r.default_value, r.lower_bound, r.upper_bound);
                error_found = true;
            } else if (*r.value < r.lower_bound || *r.value > r.upper_bound) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOption: Option \"%s\" has value %g inconsistent with bounds [%g, %g]\n", r.name.c_str(),
                          *r.value, r.lower_bound, r.upper_bound);
                error_found = true;
            }
        } else if (a->type == HgOptionType::kBool) {
            // Bools and strings carry no bounds, so only their address is collected for the
            // sharing test.
            pointer = static_cast<OptionRecordBool*>(a)->value;
        } else {
            pointer = static_cast<OptionRecordString*>(a)->value;
        }
        for (int j = 0; j < n; ++j) {
            // Pointers are compared only among records of equal type. Two such records with one
            // variable would overwrite each other's value on every set.
            if (j == i || option_records[j]->type != a->type) continue;
            OptionRecord* b = option_records[j];
            const void* other = nullptr;
            switch (b->type) {
                case HgOptionType::kBool: other = static_cast<OptionRecordBool*>(b)->value; break;
                case HgOptionType::kInt: other = static_cast<OptionRecordInt*>(b)->value; break;
                case HgOptionType::kDouble: other = static_cast<OptionRecordDouble*>(b)->value; break;
                case HgOptionType::kString: other = static_cast<OptionRecordString*>(b)->value; break;
            }
            if (other == pointer) {
                hgUserLog(report_log_options, HgLogType::kError,
                          "checkOptions: Option %d (\"%s\") has the same value pointer as option %d (\"%s\")\n", i,
                          a->name.c_str(), j, b->name.c_str());
                error_found = true;
            }
        }
    }
    // Reported as a single status after the full scan; the details are in the log.
    if (error_found) return HgOptionStatus::kRejectedValue;
    hgUserLog(report_log_options, HgLogType::kInfo, "checkOptions: Options are OK\n");
    return HgOptionStatus::kOk;
}

// Switches the log stream to a new file and records its name in the log_file option. An empty name
// closes the current log without opening another.
void hgOpenLogFile(HgLogOptions& log_options, OptionRecords& option_records, const std::string& log_file) {
    int index = 0;
    for (; index < static_cast<int>(option_records.size()); ++index)
        if (option_records[index]->name == "log_file") break;
    // Without a log_file record there is nowhere to keep the name, so the current stream is left
    // open and unchanged.
    if (index >= static_cast<int>(option_records.size())) return;
    // The old stream is closed before the new one is opened and the pointer is cleared, so that no
    // later message goes to a closed FILE, even if the open below fails.
    if (log_options.log_stream) {
        std::fflush(log_options.log_stream);
        std::fclose(log_options.log_stream);
        log_options.log_stream = nullptr;
    }
    if (!log_file.empty()) {
        // Append mode keeps what an existing log file already holds.
        log_options.log_stream = std::fopen(log_file.c_str(), "a");
        if (!log_options.log_stream)
            hgUserLog(log_options, HgLogType::kWarning, "hgOpenLogFile: Cannot open log file \"%s\"\n",
                      log_file.c_str());
    }
    *static_cast<OptionRecordString*>(option_records[index])->value = log_file;
}

// Takes the text by value because it is lower-cased in place. "T", "True" and "1" give true; a
// word like "yes" returns false and leaves bool_value untouched.
bool hgTextToBool(std::string value, bool& bool_value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "t" || value == "true" || value == "1") {
        bool_value = true;
        return true;
    }
    if (value == "f" || value == "false" || value == "0") {
        bool_value = false;
        return true;
    }
    return false;
}

// Type names for the getters' messages. They differ from the words in written option files, where
// an int is called "integer" and a bool "boolean" in the Markdown form.
std::string hgOptionTypeToText(HgOptionType type) {
    switch (type) {
        case HgOptionType::kBool: return "bool";
        case HgOptionType::kInt: return "HgInt";
        case HgOptionType::kDouble: return "double";
        default: return "string";
    }
}

namespace {
const char* tf(bool b) { return b ? "true" : "false"; }

// Writes a line through hgWriteString and reports success. Errors on stdout are ignored, and a
// null file counts as success because there is no stream whose error flag could be read.
bool writeLine(FILE* file, const HgLogOptions& report_log_options, const std::string& line) {
    if (file == stdout) {
        hgWriteString(file, report_log_options, line);
        return true;
    }
    hgWriteString(file, report_log_options, line);
    return file == nullptr || std::ferror(file) == 0;
}
}  // namespace

// The four forms share one meaning of file_type: 1 writes an options file that can be read back, 4
// writes a Markdown entry, and any other number writes a short "Set option" line.
bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordBool& option,
                       int file_type) {
    // The description and type lines start with # and the leading newline leaves an empty line;
    // readOptionsFromFile skips both kinds, so only the "name = value" line counts when the file
    // is read.
    if (file_type == 1) {
        bool ok = fprint(file, "\n# %s\n", option.description.c_str());
        // The print call stands before && ok so that it runs even after an earlier failure; the
        // other way round, short-circuiting would skip it.
        ok = fprint(file, "# [type: bool, advanced: %s, range: {false, true}, default: %s]\n", tf(option.advanced),
                    tf(option.default_value)) && ok;
        ok = fprint(file, "%s = %s\n", option.name.c_str(), tf(*option.value)) && ok;
        return recordWriteOk(file, ok);
    }
    // The Markdown entry documents the option, so it shows the default and not the current value.
    // Underscores are escaped in name and description.
    if (file_type == 4) {
        bool ok = fprint(file, "## %s\n- %s\n- Type: boolean\n- Default: \"%s\"\n",
                         hgEscapeUnderscores(option.name).c_str(), hgEscapeUnderscores(option.description).c_str(),
                         tf(option.default_value));
        return recordWriteOk(file, ok);
    }
    return writeLine(file, report_log_options,
                     hgFormatString("Set option %s to %s\n", option.name.c_str(), tf(*option.value)));
}

bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordInt& option,
                       int file_type) {
    // The braces around the range show the two inclusive limits, not a list of the permitted
    // values.
    if (file_type == 1) {
        bool ok = fprint(file, "\n# %s\n", option.description.c_str());
        ok = fprint(file, "# [type: integer, advanced: %s, range: {%d, %d}, default: %d]\n", tf(option.advanced),
                    option.lower_bound, option.upper_bound, option.default_value) && ok;
        ok = fprint(file, "%s = %d\n", option.name.c_str(), *option.value) && ok;
        return recordWriteOk(file, ok);
    }
    if (file_type == 4) {
        bool ok = fprint(file, "## %s\n- %s\n- Type: integer\n- Range: {%d, %d}\n- Default: %d\n",
                         hgEscapeUnderscores(option.name).c_str(), hgEscapeUnderscores(option.description).c_str(),
                         option.lower_bound, option.upper_bound, option.default_value);
        return recordWriteOk(file, ok);
    }
    return writeLine(file, report_log_options, hgFormatString("Set option %s to %d\n", option.name.c_str(), *option.value));
}

bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordDouble& option,
                       int file_type) {
    // Values are written in their shortest exact form so that they read back unchanged.
    std::string value = tarvo::text::roundTrip(*option.value);
    if (file_type == 1) {
        bool ok = fprint(file, "\n# %s\n", option.description.c_str());
        // Bounds and default use %g, which keeps six significant digits: 1234567 appears as
        // 1.23457e+06. That is enough for a line the reader skips, whereas the value line below
        // uses the exact text.
        ok = fprint(file, "# [type: double, advanced: %s, range: [%g, %g], default: %g]\n", tf(option.advanced),
                    option.lower_bound, option.upper_bound, option.default_value) && ok;
        ok = fprint(file, "%s = %s\n", option.name.c_str(), value.c_str()) && ok;
        return recordWriteOk(file, ok);
    }
    if (file_type == 4) {
        bool ok = fprint(file, "## %s\n- %s\n- Type: double\n- Range: [%g, %g]\n- Default: %g\n",
                         hgEscapeUnderscores(option.name).c_str(), hgEscapeUnderscores(option.description).c_str(),
                         option.lower_bound, option.upper_bound, option.default_value);
        return recordWriteOk(file, ok);
    }
    return writeLine(file, report_log_options, hgFormatString("Set option %s to %s\n", option.name.c_str(), value.c_str()));
}

bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordString& option,
                       int file_type) {
    if (file_type == 1) {
        bool ok = fprint(file, "\n# %s\n", option.description.c_str());
        ok = fprint(file, "# [type: string, advanced: %s, default: \"%s\"]\n", tf(option.advanced),
                    option.default_value.c_str()) && ok;
        // The value is written without quotes, because the reader does not remove any and would
        // take them as part of the string. The quotes in the line above are harmless, being inside
        // a comment.
        ok = fprint(file, "%s = %s\n", option.name.c_str(), option.value->c_str()) && ok;
        return recordWriteOk(file, ok);
    }
    if (file_type == 4) {
        bool ok = fprint(file, "## %s\n- %s\n- Type: string\n- Default: \"%s\"\n",
                         hgEscapeUnderscores(option.name).c_str(), hgEscapeUnderscores(option.description).c_str(),
                         option.default_value.c_str());
        return recordWriteOk(file, ok);
    }
    // Quotes are used here since this line is for people and is not an assignment the reader
    // parses.
    return writeLine(file, report_log_options,
                     hgFormatString("Set option %s to \"%s\"\n", option.name.c_str(), option.value->c_str()));
}

// Writes the records to an open stream, which stays open for the caller to close. An error does
// not stop the loop; the remaining records are still attempted and the failure is reported at the
// end.
HgStatus writeOptionsToFile(FILE* file, const HgLogOptions& report_log_options, const OptionRecords& option_records,
                            int file_type) {
    bool ok = true;
    for (const OptionRecord* record : option_records) {
        // Advanced options are left out in all formats, so a written file does not restore them
        // when it is read back.
        if (record->advanced) continue;
        switch (record->type) {
            case HgOptionType::kBool:
                // The write comes before && ok for the same reason as within a record: one failed
                // record must not suppress those that follow.
                ok = writeOptionRecord(file, report_log_options, *static_cast<const OptionRecordBool*>(record), file_type) && ok;
                break;
            case HgOptionType::kInt:
                ok = writeOptionRecord(file, report_log_options, *static_cast<const OptionRecordInt*>(record), file_type) && ok;
                break;
            case HgOptionType::kDouble:
                ok = writeOptionRecord(file, report_log_options, *static_cast<const OptionRecordDouble*>(record), file_type) && ok;
                break;
            case HgOptionType::kString:
                ok = writeOptionRecord(file, report_log_options, *static_cast<const OptionRecordString*>(record), file_type) && ok;
                break;
        }
    }
    // Output may still sit in the stream's buffer, so a full disk can show up only at the flush. A
    // null file and stdout are exempt, as they are in writeLine.
    if (file && file != stdout && std::fflush(file) != 0) ok = false;
    if (!ok) {
        hgUserLog(report_log_options, HgLogType::kError, "writeOptionsToFile: Error writing the options\n");
        return HgStatus::kError;
    }
    return HgStatus::kOk;
}

// Opens, writes and closes the named file. Mode "w" empties an existing file at once, so its old
// content is gone even if writing fails later.
HgStatus writeOptionsToFile(const std::string& filename, const HgLogOptions& report_log_options,
                            const OptionRecords& option_records, int file_type) {
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(report_log_options, HgLogType::kError, "writeOptionsToFile: Cannot open file \"%s\"\n",
                  filename.c_str());
        return HgStatus::kError;
    }
    HgStatus status = writeOptionsToFile(file, report_log_options, option_records, file_type);
    // The file is closed whatever the status was, so the handle is not leaked. The result of
    // fclose counts as well, because the last data may be written only then.
    bool closed = std::fclose(file) == 0;
    if (status != HgStatus::kOk || !closed) {
        hgUserLog(report_log_options, HgLogType::kError, "writeOptionsToFile: Cannot write file \"%s\"\n",
                  filename.c_str());
        return HgStatus::kError;
    }
    return HgStatus::kOk;
}

// Applies a file of "name = value" lines to options, one line at a time. The first bad line ends
// the reading with kFileError, and values set by the lines before it remain in force.
OptionsFileStatus readOptionsFromFile(const HgLogOptions& report_log_options, HgOptions& options,
                                      const std::string& filename) {
    // An empty name has a status of its own, so callers can tell "no file requested" from "file
    // could not be read". No message is logged for it.
    if (filename.empty()) return OptionsFileStatus::kNoFileName;
    // Binary mode hands over line endings untranslated, which the splitting below is written to
    // handle on every platform.
    std::ifstream file(filename, std::ios::binary);
    // A directory opens as a stream that reads nothing: it is no options file.
    std::error_code no_throw;
    // The overload with an error code is used so that a failing directory query does not throw.
    if (!file.is_open() || std::filesystem::is_directory(filename, no_throw)) {
        hgUserLog(report_log_options, HgLogType::kError, "Options file not found\n");
        return OptionsFileStatus::kFileError;
    }
    std::stringstream buffer;
    // The whole file is read in one go. An empty file yields an empty string, the loop is never
    // entered, and the result is kFileOk with no option changed.
    buffer << file.rdbuf();
    const std::string content = buffer.str();
    std::size_t pos = 0;
    int line_count = 0;
    // The value each option was given by an earlier line: a later line takes over, with a warning.
    std::map<std::string, std::string> given;
    while (pos < content.size()) {
        // A line ends at "\n", "\r\n" or "\r".
        std::size_t end = content.find_first_of("\r\n", pos);
        // The last line need not end in a newline: its end is then the end of the content, and the
        // loop stops after it.
        std::size_t next = end == std::string::npos ? content.size() : end + 1;
        // Treats "\r\n" as a single ending. For "a=1\r\nb=2", end is 3 and next moves from 4 to 5,
        // so the next line starts at "b"; otherwise an empty extra line would spoil the line
        // count.
        if (end != std::string::npos && content[end] == '\r' && next < content.size() && content[next] == '\n') ++next;
        std::string line = content.substr(pos, (end == std::string::npos ? content.size() : end) - pos);
        pos = next;
        // Counted before blank and comment lines are skipped, so that the numbers in messages
        // match those an editor shows.
        ++line_count;
        // A comment needs # as its very first character; with a space in front, the line is
        // treated as an assignment.
        if (line.empty() || line[0] == '#') continue;
        std::size_t equals = line.find('=');
        // Refuses a line with no = or with nothing at all after it. "log_file = " as
        // writeOptionsToFile produces it for an empty string still passes, thanks to the space
        // after the sign.
        if (equals == std::string::npos || equals + 1 == line.size()) {
            hgUserLog(report_log_options, HgLogType::kError, "Error on line %d of options file.\n", line_count);
            return OptionsFileStatus::kFileError;
        }
        // The split is at the first =, so a value may contain the sign itself: "log_file=a=b"
        // gives the value "a=b".
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        trimString(key, kHgOptionTrimChars);
        trimString(value, kHgOptionTrimChars);
        // Type conversion and range checks are left to the string form of the setter. Setting
        // log_file here switches the log of options at once, so the position of that line in the
        // file matters.
        if (setLocalOptionValue(report_log_options, key, options.log_options, options.records, value) !=
            HgOptionStatus::kOk) {
            hgUserLog(report_log_options, HgLogType::kError, "Cannot read value \"%s\" for option \"%s\"\n",
                      value.c_str(), key.c_str());
            return OptionsFileStatus::kFileError;
        }
        auto [it, first] = given.emplace(key, value);
        // emplace keeps the old entry when the key is already known, so it->second is still the
        // earlier text for the message. Texts are compared, not numbers: repeating "1" is silent,
        // while "1" followed by "1.0" gives a warning.
        if (!first && it->second != value) {
            hgUserLog(report_log_options, HgLogType::kWarning,
                      "Option \"%s\" is set again on line %d of options file: \"%s\" replaces \"%s\"\n",
                      key.c_str(), line_count, value.c_str(), it->second.c_str());
            // Remembers the newest text, so that a third assignment is compared with the second.
            it->second = value;
        }
    }
    return OptionsFileStatus::kFileOk;
}

// Strips from both ends any characters listed in chars, changing str in place and returning the
// same object. Characters inside the text stay: "  a b " trimmed of spaces becomes "a b".
std::string& trimString(std::string& str, const std::string& chars) {
    std::size_t last = str.find_last_not_of(chars);
    // No character is left to keep, either because str is empty or because it consists of trimmed
    // characters alone.
    if (last == std::string::npos) {
        str.clear();
        return str;
    }
    // The tail goes first, as last is an index into the unshortened string; erasing the front
    // first would shift it.
    str.erase(last + 1);
    str.erase(0, str.find_first_not_of(chars));
    return str;
}

namespace {
// the characters of kHgWhiteChars, tested without a search of that string
// per character (the model readers call these for every word)
inline bool isWhiteChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Index of the first non-white character at or after start, or npos when there is none. The
// callers below turn npos into their own result for "no word".
std::size_t firstNonWhite(const std::string& str, std::size_t start) {
    for (std::size_t i = start; i < str.size(); ++i)
        if (!isWhiteChar(str[i])) return i;
    return std::string::npos;
}
}  // namespace

// A start at or past the end counts as blank, so callers can pass the position behind the last
// word without a test.
bool isBlankString(const std::string& str, std::size_t start) {
    if (start >= str.size()) return true;
    return firstNonWhite(str, start) == std::string::npos;
}

// Skips white space, then returns the index just behind the word. When no word follows, the result
// is str.size(), which makes isBlankString true for that position and so ends a word-by-word scan.
std::size_t firstWordEnd(const std::string& str, std::size_t start) {
    if (start >= str.size()) return str.size();
    std::size_t begin = firstNonWhite(str, start);
    if (begin == std::string::npos) return str.size();
    std::size_t end = begin;
    while (end < str.size() && !isWhiteChar(str[end])) ++end;
    return end;
}

std::string firstWord(const std::string& str, std::size_t start) {
    if (start >= str.size()) return std::string();
    std::size_t begin = firstNonWhite(str, start);
    if (begin == std::string::npos) return std::string();
    // For "  ab c" and start 0, begin is 2 and the word ends at 4, so the result is the 2
    // characters "ab". An empty result means that no word was left.
    return str.substr(begin, firstWordEnd(str, begin) - begin);
}
