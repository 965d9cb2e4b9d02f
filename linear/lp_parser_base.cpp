/*
 * Loads a model file whole into memory, cuts it into lines and blank-separated words, converts
 * words to numbers, and names and writes output files. load_data fills text and creates the
 * storage; a derived reader then walks text with next_line and the word readers, and
 * finish_reading drops it. Saving goes through begin_saving, which settles the path, and
 * finish_saving, which writes what text holds by then. Reading and saving share text and storage,
 * so one object handles one of them at a time. number_error and check_name_length only log and
 * raise read_failed, so a reader can carry on to later lines.
 */
#include "linear/lp_parser_base.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "framework/app/manager_holder.h"
#include "framework/logs/log_manager.h"
#include "framework/fs/file_system.h"
#include "framework/text/byte_text.h"
#include "framework/util/path_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;

// Folds only ASCII letters and ignores the locale, so "INF" matches "inf" while bytes outside A-Z
// must be identical.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

std::string to_lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string to_upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// The result is a view into the caller's characters and lives only as long as they do. Text made
// of blanks alone gives an empty view.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool lp_parser_base::find_word(std::string_view line, std::size_t& pos, std::size_t& b, std::size_t& e) const {
    if (pos >= line.size()) return false;
    b = pos;
    while (b < line.size() && is_blank(line[b])) ++b;
    // The comment character counts only at the start of a word: with '#', "a#b" is one word, while
    // "a #b" ends after "a".
    if (b >= line.size() || line[b] == comment_char) return false;
    e = b + 1;
    while (e < line.size() && !is_blank(line[e])) ++e;
    pos = e;
    return true;
}

bool lp_parser_base::parse_number_word(std::string_view w, double& value) {
    value = 0;
    if (w.empty()) return false;
    bool negative = false;
    std::string_view body = w;
    // The sign is removed here so that it also works for inf, and because from_chars takes a
    // leading '-' but no '+'.
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return false;
    if (iequals(body, "inf") || iequals(body, "infinity")) {
        value = negative ? -lp::infinity : lp::infinity;
        return true;
    }
    // Only digits, one point and one exponent part; from_chars does the rounding.
    char c0 = body[0];
    // from_chars would itself accept "nan" or a second minus sign, so a body such as "-5" left
    // over from "+-5" has to be stopped before the call.
    if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return false;
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Magnitudes beyond the double range are infinite; tiny ones are zero.
        bool big = false;
        for (char c : body) {
            if (c == 'e' || c == 'E') break;
            if (c >= '1' && c <= '9') { big = true; break; }
        }
        auto epos = body.find_first_of("eE");
        bool neg_exp = epos != std::string_view::npos && epos + 1 < body.size() && body[epos + 1] == '-';
        v = (big && !neg_exp) ? lp::infinity : 0.0;
    } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
        return false;
    }
    if (std::isnan(v)) return false;
    value = negative ? -v : v;
    return true;
}

// Once a word is found, pos moves past it even when it turns out to be malformed. value is 0 after
// every failure, and error_desc is written only for a bad word, not when the line has run out.
bool lp_parser_base::read_int(std::int32_t& value, std::string_view line, std::size_t& pos) {
    value = 0;
    std::size_t b = 0, e = 0;
    if (!find_word(line, pos, b, e)) return false;
    std::string_view w = line.substr(b, e - b);
    std::int64_t v = 0;
    bool neg = false;
    std::size_t i = 0;
    if (w[0] == '-') { neg = true; i = 1; }
    bool ok = i < w.size();
    for (; ok && i < w.size(); ++i) {
        char c = w[i];
        if (c < '0' || c > '9') { ok = false; break; }
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v small enough that the next multiplication cannot
        // overflow 64 bits, however long the word is. The limit is one above the largest positive
        // value so that -2147483648 still passes; the check after the loop refuses 2147483648
        // without a minus.
        if (v > 2147483648LL) ok = false;
    }
    if (ok && !neg && v > 2147483647LL) ok = false;
    if (!ok) {
        position.error_desc = "Integer parsing error";
        position.second = b;
        return false;
    }
    value = static_cast<std::int32_t>(neg ? -v : v);
    return true;
}

// The return value says only whether a word was there, so callers must test error before using
// value, which is 0 for a malformed word.
bool lp_parser_base::read_number(double& value, std::string_view line, std::size_t& pos, bool& error) {
    value = 0;
    error = false;
    std::size_t b = 0, e = 0;
    if (!find_word(line, pos, b, e)) return false;
    if (!parse_number_word(line.substr(b, e - b), value)) {
        error = true;
        value = 0;
        position.error_desc = "Number parsing error";
        position.second = b;
    }
    return true;
}

// Empty lines are never returned: "a\n\nb" yields "a" and then "b". line points into text, so it
// becomes invalid as soon as text is changed or released.
bool lp_parser_base::next_line(std::size_t& offset, std::string_view& line, std::size_t& line_start) const {
    const std::size_t n = text.size();
    while (offset < n && (text[offset] == '\n' || text[offset] == '\r')) ++offset;
    if (offset >= n || text[offset] == '\0') {
        offset = n;
        return false;
    }
    std::size_t e = offset;
    while (e < n && text[e] != '\n' && text[e] != '\r' && text[e] != '\0') ++e;
    line_start = offset;
    line = std::string_view(text).substr(offset, e - offset);
    // Moving offset to the end after a NUL makes the next call return false, even if more bytes
    // follow.
    offset = (e < n && text[e] == '\0') ? n : e;
    return true;
}

bool lp_parser_base::check_name_length(std::string_view word) {
    if (word.size() <= lp::name_t::capacity) return true;
    read_failed = true;
    ZK_LOG(level_type::error, kCat, "zk::linear::lp_parser_base::check_name_length",
           "%s format: name <%s> is longer than %d characters and is refused. \t__ Info: %s", format_name,
           std::string(word), static_cast<int>(lp::name_t::capacity), position.to_string(true));
    return false;
}

void lp_parser_base::number_error(std::string_view where) {
    read_failed = true;
    ZK_LOG(level_type::error, kCat, "zk::linear::lp_parser_base::number_error",
           "%s format parsing error: malformed number in %s. \t__ Info: %s", format_name, std::string(where),
           position.to_string(true));
}

bool lp_parser_base::load_data(const std::string& file_name) {
    constexpr const char* fn = "zk::linear::lp_parser_base::load_data";
    // The flag belongs to one read; without this reset, an error in an earlier file would fail the
    // next one too.
    read_failed = false;
    if (file_name.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "File name is empty");
        return false;
    }
    // A new object is made rather than clearing the old one, so whoever still shares the storage
    // of an earlier read keeps that model unchanged.
    storage = std::make_shared<lp::lp_storage>();
    if (!storage) {
        ZK_LOG(level_type::error, kCat, fn, "Unable to create LP storage from file <%s>", file_name);
        return false;
    }
    storage->file_name = file_name;
    std::string name;
    util::get_file_name(file_name, name);
    util::remove_extension(name);
    // The file name without folder and extension serves as the model name until something else
    // sets it.
    if (!name.empty()) storage->model_name = name;

    text.clear();
    bool complete = false;
    std::uint64_t size = 0;
    // With a manager holder present, files go through its file system; otherwise standard streams
    // are used. An empty file is refused on both paths.
    holder_ptr h = global_manager_holder();
    if (h) {
        std::shared_ptr<fs::i_file> f = h->get_file_system().open_read_file(file_name);
        if (!f || !f->is_opened() || (size = f->get_file_size()) == 0) {
            ZK_LOG(level_type::warning, kCat, fn, "Unable to open and read file: <%s>", file_name);
            return false;
        }
        ZK_LOG(level_type::notice, kCat, fn, "File opened successfully: <%s>", file_name);
        complete = f->read_all(text);
    } else {
        std::ifstream in(file_name, std::ios::binary);
        if (!in) {
            ZK_LOG(level_type::warning, kCat, fn, "Unable to open and read file: <%s>", file_name);
            return false;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        complete = !in.bad();
        size = text.size();
        if (size == 0) {
            ZK_LOG(level_type::warning, kCat, fn, "Unable to open and read file: <%s>", file_name);
            return false;
        }
    }
    if (!complete || text.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Unable to read all data from file: <%s>", file_name);
        position.error_desc = "Unable to read all data from file";
        return false;
    }
    ZK_LOG(level_type::info, kCat, fn, "Reading data from file: <%s>. File size = %zd bytes. Begin data:\n%s",
           file_name, text.size(), zk::byte_safe_text(std::string_view(text).substr(0, 256)));
    return true;
}

// out_path is both input and output: an empty one falls back to the log file's name, and it is
// rewritten only on success. For example, "m.lp" with model "a/b" and extension "mps" becomes
// "m.lp_(a_b)_out.mps".
bool lp_parser_base::basic_saving_to_file(std::string& out_path, const std::string& extension) {
    constexpr const char* fn = "zk::linear::lp_parser_base::basic_saving_to_file";
    std::string name = out_path;
    if (name.empty()) {
        holder_ptr h = global_manager_holder();
        if (h) name = h->get_log_manager().get_log_file();
    }
    if (name.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Log file name is empty! Unable to create file name for <%s>.",
               extension);
        return false;
    }
    if (!storage || storage->is_empty()) {
        ZK_LOG(level_type::error, kCat, fn, "LP storage for <%s> file is empty! (saving to file: <%s>)", extension,
               name);
        return false;
    }
    if (storage->model_name.empty())
        ZK_LOG(level_type::warning, kCat, fn, "Model name from <%s> saving is empty!", extension);
    // The model name comes from file contents: it never adds folders to the path.
    std::string model = storage->model_name;
    for (char& c : model)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    out_path = name + "_(" + model + ")_out." + extension;
    return true;
}

bool lp_parser_base::begin_saving(std::string& path, const std::string& extension, stopwatch& watch) {
    watch.start();
    if (!basic_saving_to_file(path, extension)) return false;
    // storage is known to be non-null here, since basic_saving_to_file has refused a missing or
    // empty one.
    storage->file_name = path;
    return true;
}

// Needs a non-null storage. The watch is const and cannot be stopped here, so the logged duration
// is what it had accumulated before the call.
void lp_parser_base::finish_reading(const char* function, const char* end_tag, const stopwatch& watch,
                                    const std::string& file_name, bool log_storage) {
    // The size is taken first because the message below reports it after text has been emptied.
    const std::size_t size = text.size();
    text.clear();
    // clear alone keeps the capacity, so shrink_to_fit asks for the memory of a possibly large
    // file to be given back.
    text.shrink_to_fit();
    ZK_LOG(level_type::notice, kCat, function, "%s parser%s: parsed <%zd> cells (data size = %zd). Parsing duration = %s",
           format_name, end_tag, storage->cells.size(), size,
           duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    if (log_storage) ZK_LOG(level_type::info, kCat, function, "LP storage: %s", storage->to_string());
    if (read_failed)
        ZK_LOG(level_type::error, kCat, function, "%s file <%s> has malformed or unsupported data; the read fails.",
               format_name, file_name);
}

bool lp_parser_base::finish_saving(const std::string& path, stopwatch& watch, const char* function, bool release) {
    // On a failed write the watch is not stopped and text is kept, even when release is set.
    if (!write_text_file(path, text, function)) return false;
    watch.stop();
    const std::size_t size = text.size();
    if (release) {
        text.clear();
        text.shrink_to_fit();
    }
    ZK_LOG(level_type::info, kCat, function, "%s data [size = %zd] successfully saved to file <%s>. Saving duration = %s",
           format_name, size, path, duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    return true;
}

bool lp_parser_base::write_text_file(const std::string& path, const std::string& content, const char* function) {
    holder_ptr h = global_manager_holder();
    bool ok = false;
    if (h) {
        ok = h->get_file_system().write_str_to_file(path, content);
    } else {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            // Buffered data may reach the disk only on close, so the stream state is tested
            // afterwards; a full disk could otherwise pass as success.
            out.close();
            ok = !out.fail();
        }
    }
    if (!ok) ZK_LOG(level_type::error, kCat, function, "Cannot write %s data in file: <%s>", format_name, path);
    else saved_file_name = path;
    return ok;
}

}  // namespace zk::linear
