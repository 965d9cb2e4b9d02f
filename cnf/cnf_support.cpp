#include "cnf/cnf_support.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "framework/text/ring_format.h"

namespace zk::cnf_support {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_sep(char c) { return c == '/' || c == '\\'; }
void lower_ascii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}
std::size_t name_position(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_sep(path[i - 1])) return i;
    return 0;
}
}  // namespace

void trim(std::string& text) {
    std::size_t b = 0;
    while (b < text.size() && is_blank(text[b])) ++b;
    if (b == text.size()) return;
    std::size_t e = text.size();
    while (e > b && is_blank(text[e - 1])) --e;
    text = text.substr(b, e - b);
}

int to_int(std::string text) {
    trim(text);
    std::size_t i = 0;
    bool neg = false;
    if (i < text.size() && text[i] == '-') {
        neg = true;
        ++i;
    }
    std::int64_t v = 0;
    bool any = false, overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (!overflow) {
            v = v * 10 + (text[i] - '0');
            if (v > 2147483648LL || (!neg && v > 2147483647LL)) overflow = true;
        }
    }
    if (!any || overflow) return 0;
    return static_cast<int>(neg ? -v : v);
}

double string_to_double(const std::string& text) {
    std::string s = text;
    trim(s);
    double v = 0.0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc()) return 0.0;
    return v;
}

bool string_to_bool(std::string text) {
    lower_ascii(text);
    trim(text);
    return text == "true" || text == "1" || text == "yes" || text == "y";
}

bool get_file_name(const std::string& path, std::string& out) {
    out = path.substr(name_position(path));
    return !out.empty();
}

void remove_extension(std::string& path) {
    std::size_t np = name_position(path);
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < np + 1) return;
    path.resize(dot);
}

bool get_extension(const std::string& path, std::string& out) {
    std::size_t np = name_position(path);
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < np + 1 || dot + 1 >= path.size()) {
        out.clear();
        return false;
    }
    out = path.substr(dot + 1);
    lower_ascii(out);
    return true;
}

std::string weight_to_string(double weight) {
    constexpr double hard = 9223372036854775808.0;
    constexpr double max = 18446744073709551616.0;
    char buf[64];
    if (weight == hard) return "hard_weight";
    if (weight == max) return "weight_max";
    if (!std::isfinite(weight) || weight - std::trunc(weight) != 0.0) {
        std::snprintf(buf, sizeof buf, "%f", weight);
    } else if (weight >= -hard && weight < hard) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(weight));
    } else if (weight >= 0 && weight < max) {
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(weight));
    } else {
        std::snprintf(buf, sizeof buf, "%.0f", weight);
    }
    std::string s(buf);
    if (s.size() > 27) s.resize(27);
    return s;
}

std::string duration_to_string(std::uint64_t d) {
    std::uint64_t s = d / 1000000, m = s / 60;
    double value;
    const char* unit;
    if (m > 3) {
        value = static_cast<double>(d) / 60e6;
        unit = "min";
    } else if (s > 1) {
        value = static_cast<double>(d) / 1e6;
        unit = "sec";
    } else if (d / 1000 > 1) {
        value = static_cast<double>(d) / 1e3;
        unit = "ms";
    } else {
        value = static_cast<double>(d);
        unit = "mks";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f (%s)", value, unit);
    return buf;
}

std::int64_t run_time_mks() {
    using clock = std::chrono::steady_clock;
    static const clock::time_point base = clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - base).count();
}

bool param_clean_clauses() { return false; }
bool param_show_var_mapping() { return false; }

bool read_whole_file(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    opened = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0) return false;
    opened = true;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), size);
    if (in.gcount() != size) {
        out.resize(static_cast<std::size_t>(in.gcount()));
        return false;
    }
    return true;
}

out_file::~out_file() { close(); }

bool out_file::open(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

std::size_t out_file::write_buf(const char* data, std::size_t size) {
    if (!file_ || size == 0) return 0;
    return std::fwrite(data, 1, size, file_);
}

bool out_file::close() {
    if (!file_) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace zk::cnf_support

namespace zk::cnf_support {
bool resolve_param(const std::string&, store::param&, store::param_desc&) { return false; }
}  // namespace zk::cnf_support
