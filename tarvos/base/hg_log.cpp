/*
 * Decides whether a solver message is wanted, turns it into text and delivers it. hgUserLog and
 * hgDevLog check the options, then emit formats and chooses the route: the framework log through
 * log_i, log_w and log_e when a manager exists, otherwise the console and the open log file
 * through emitAlone. The options hold pointers to flags, so a changed flag counts from the next
 * message on. The value and string helpers at the end keep no state.
 */
#include "tarvos/base/hg_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/app/manager_holder.h"

#include "framework/logs/log.h"
#include "tarvos/base/hg_text.h"

namespace tarvo {
namespace {

void toFramework(zk::logs::level_type level, const char* function, int line, const std::string& text) {
    // Messages from emit have already been diverted when there is no manager, so this branch
    // serves direct callers of log_e.
    if (level == zk::logs::level_type::error && !zk::global_manager_holder()) {
        // No manager, no log: an error still reaches whoever runs the program.
        std::fprintf(stderr, "ERROR: %s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    // The lambda captures a pointer and not a copy of the text, so it may only run while the
    // caller's string is alive. The "%s" keeps percent signs in the message from being read as
    // format directives.
    const std::string* held = &text;
    zk::logs::log_message(level, zk::logs::category_type::trvs, 0, function, line,
                          [held]() -> const char* { return zk::ring_format("%s", *held).c_str(); });
}

}  // namespace

void log_e(const std::string& text) { toFramework(zk::logs::level_type::error, "tarvo::log_e", 30, text); }
void log_w(const std::string& text) { toFramework(zk::logs::level_type::warning, "tarvo::log_w", 36, text); }
void log_i(const std::string& text) { toFramework(zk::logs::level_type::info, "tarvo::log_i", 42, text); }

}  // namespace tarvo

namespace {

bool logEnabled(const HgLogOptions& o) {
    if (!o.output_flag || !*o.output_flag) return false;
    // An open log file is enough to go on, whatever the console flag says. With output_flag true,
    // no file and log_to_console false, nobody would receive the text, so formatting is skipped.
    if (!o.log_stream && (!o.log_to_console || !*o.log_to_console)) return false;
    return true;
}

// Without a manager the framework log has no sink: the solver's messages go
// to the console when its options say so, and to its open log file.
void emitAlone(const HgLogOptions& o, HgLogType type, const std::string& text) {
    const char* tag = type == HgLogType::kWarning ? "WARNING: " : type == HgLogType::kError ? "ERROR: " : "";
    if (o.log_to_console && *o.log_to_console) {
        std::fprintf(stdout, "%s%s\n", tag, text.c_str());
        std::fflush(stdout);
    }
    if (o.log_stream) {
        std::fprintf(o.log_stream, "%s%s\n", tag, text.c_str());
        std::fflush(o.log_stream);
    }
}

void emit(const HgLogOptions& o, HgLogType type, const char* format, va_list args) {
    // Only these three types have a route below; the others end here, whatever level hgDevLog let
    // through.
    if (type != HgLogType::kInfo && type != HgLogType::kWarning && type != HgLogType::kError) return;
    char buffer[2048];
    int n = tarvo::text::vformat(buffer, sizeof buffer, format, args);
    if (n < 0) return;  // encoding error: dropped
    std::size_t len = std::strlen(buffer);
    // n is the full length the message wanted, not what fitted: 2047 characters still fit beside
    // the terminator, 2048 are cut. In a cut text a final newline belongs to the middle of the
    // message, so it stays.
    bool cut = static_cast<std::size_t>(n) >= sizeof buffer;
    if (!cut && len > 0 && buffer[len - 1] == '\n') buffer[--len] = '\0';
    std::string text(buffer, len);
    if (!zk::global_manager_holder()) {
        emitAlone(o, type, text);
        return;
    }
    switch (type) {
        case HgLogType::kInfo: tarvo::log_i(text); break;
        case HgLogType::kWarning: tarvo::log_w(text); break;
        default: tarvo::log_e(text); break;
    }
}

}  // namespace

bool hgUserLogEnabled(const HgLogOptions& log_options) { return logEnabled(log_options); }

void hgUserLog(const HgLogOptions& log_options, HgLogType type, const char* format, ...) {
    if (!logEnabled(log_options)) return;
    va_list args;
    va_start(args, format);
    emit(log_options, type, format, args);
    va_end(args);
}

void hgDevLog(const HgLogOptions& log_options, HgLogType type, const char* format, ...) {
    if (!logEnabled(log_options)) return;
    // A missing level pointer counts as 0, and level 0 silences every developer message, errors
    // included.
    int level = log_options.log_dev_level ? *log_options.log_dev_level : 0;
    if (level == 0) return;
    if ((type == HgLogType::kDetailed || type == HgLogType::kVerbose) && level < static_cast<int>(type)) return;
    va_list args;
    va_start(args, format);
    emit(log_options, type, format, args);
    va_end(args);
}

std::array<char, 32> hgValueToString(double value, double tolerance) {
    std::array<char, 32> out{};
    int digits;
    if (std::isinf(std::fabs(value))) {
        digits = 1;
    } else {
        double m = std::fmax(std::fabs(value), tolerance);
        // Counts the digits from the leading one down to the tolerance, which must be above zero.
        // For 1234.5 and 0.001 the sum is about 6.09 + 0.999, so 7 digits; for 0.5 it is about
        // 2.70 + 0.999, so 3. A value no larger than the tolerance gives 0 digits and prints as
        // "0".
        digits = static_cast<int>(std::log10(m / tolerance) + (1.0 - tolerance));
    }
    if (digits == 0) {
        out[0] = '0';
    } else if (digits >= 1 && digits <= 15) {
        tarvo::text::format(out.data(), out.size(), "%.*g", digits, value);
    } else {
        // The longest such text, like -1.797693134862316e+308, has 23 characters and fits the 32.
        tarvo::text::format(out.data(), out.size(), "%.16g", value);
    }
    return out;
}

void hgWriteString(FILE* file, const HgLogOptions& log_options, const std::string& text) {
    if (!file) return;
    // Standard output goes through the log so that the options can mute it; the 2048-byte limit
    // and the dropped newline then apply. Other files get the bytes unchanged.
    if (file == stdout) {
        hgUserLog(log_options, HgLogType::kInfo, "%s", text.c_str());
    } else {
        std::fwrite(text.data(), 1, text.size(), file);
    }
}

std::string hgFormatString(const char* format, ...) {
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    tarvo::text::vformat(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer);
}

std::string hgBoolToText(bool value) { return value ? "true" : "false"; }

std::string hgEscapeUnderscores(std::string text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        // Puts a backslash before each underscore, so a_b becomes a\_b.
        if (c == '_') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}
