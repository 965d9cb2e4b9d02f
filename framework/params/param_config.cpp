// The parameter manager's ".cfg" file and JSON configuration operations.
#include <vector>

#include "framework/config/config_file.h"
#include "framework/fs/file_system.h"
#include "framework/json/json_box.h"
#include "framework/logs/log.h"
#include "framework/params/param_manager.h"

namespace zk::store {
namespace {

constexpr auto kWarn = logs::level_type::warning;
constexpr auto kError = logs::level_type::error;
constexpr auto kInfo = logs::level_type::info;
constexpr auto kCore = logs::category_type::core;

}  // namespace

param_manager::param_manager() : file_system_(&fs::standalone_file_system()) {}

// A null argument selects the standalone file system, so file_system_ is never null and the other
// methods use it unchecked. The pointer is kept as given: the object behind it must outlive its
// use here.
void param_manager::set_file_system(fs::i_file_system* file_system) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_system_ = file_system ? file_system : &fs::standalone_file_system();
}

bool param_manager::load_config_file(const std::string& path) {
    // The path is remembered even when the load fails, and config_file_exists later tests this
    // same path.
    config_path_ = path;
    return parse_config_file();
}

bool param_manager::config_file_exists() const { return file_system_->check_access(config_path_, 0); }

bool param_manager::parse_config_file() {
    // mutex_ is a plain std::mutex held through the whole parse. get_inverse_param and
    // set_value_from_string are called under it, so neither may lock it, or the thread would
    // deadlock with itself.
    std::lock_guard<std::mutex> lock(mutex_);
    const char* fn = "zk::store::param_manager::parse_config_file";
    // A missing file is an ordinary outcome and returns false without a log line, unlike the read
    // failures below.
    if (!file_system_->check_access(config_path_, 0)) return false;
    std::shared_ptr<fs::i_file> f = file_system_->open_read_file(config_path_);
    if (!f || f->get_file_size() == 0) {
        ZK_LOG(kWarn, kCore, fn, "Unable to open and read CFG file: <%s>", config_path_);
        return false;
    }
    std::string text;
    if (!f->read_all(text)) {
        ZK_LOG(kWarn, kCore, fn, "Unable to read all bytes from file: <%s>", config_path_);
        return false;
    }
    f.reset();
    // Cleared only once the text is in memory, so a failed load keeps the raw texts of the earlier
    // one. Parameter values are not reset: a parameter the new file does not name keeps its
    // current value.
    raw_values_.clear();
    // A line that sets nothing is named: "key value" or "key: value" look like settings.
    const config::line_handler unread = [&](const std::string& line) {
        ZK_LOG(kWarn, kCore, fn, "CFG file <%s>: line <%s> sets no parameter (a setting reads: name = value).",
               config_path_, line);
    };
    config::scan_config_text(
        text,
        [this](const std::string& key, const std::string& value) {
            param p = get_inverse_param(key);
            // Id 0 means the name was not found. The raw text is recorded only for a setting that
            // was accepted, so a read-only parameter named in the file leaves no entry.
            if (p != 0 && set_value_from_string(p, value)) raw_values_[key] = value;
        },
        &unread);
    // Reading the file is what counts as loaded: the answer is true even if none of its lines set
    // a parameter.
    config_loaded_ = true;
    return true;
}

// Expects the caller to hold mutex_. It appends to out without clearing it but restarts lines at
// 0, so the result tells whether this call added a line, not whether out holds text.
bool param_manager::append_config_lines(std::string& out, const param_set& ids, bool all, bool with_description,
                                        int& lines) {
    lines = 0;
    for (const auto& [p, d] : registry_) {
        // Id 0 is the placeholder row and is not a real setting. With all false, an empty ids
        // selects nothing.
        if (p == 0 || (!all && !ids.count(p))) continue;
        std::string value;
        switch (d.type) {
            case value_type::string: {
                const std::string& v = get_string(p);
                if (!config::can_write_string(v)) {
                    ZK_LOG(kWarn, kCore, "zk::store::param_manager::save_values_in_config_str",
                           "String value of parameter <%s>(%d) holds a line break or a double quote and is not "
                           "saved.",
                           d.key, p);
                    // This continues the for loop, not just the switch, so neither the key nor a
                    // line end is written and lines does not count the row.
                    continue;
                }
                value = "\"" + v + "\"";
                break;
            }
            case value_type::boolean: value = get_bool(p) ? "true" : "false"; break;
            case value_type::integer: value = std::to_string(get_int(p)); break;
            case value_type::real: value = config::write_double(get_double(p)); break;
            default:
                ZK_LOG(kWarn, kCore, "zk::store::param_manager::save_values_in_config_str",
                       "Unable to get value for unregistered parameter <%s>(%d)", d.key, p);
                break;
        }
        // For key "depth", integer value 5 and description "Search depth" the line reads: depth =
        // 5, a tab, then # Search depth.
        out += d.key;
        out += " = ";
        out += value;
        if (with_description) {
            out += "\t# ";
            out += d.description;
        }
        out += '\n';
        ++lines;
    }
    return lines > 0;
}

bool param_manager::save_values_in_config_str(std::string& out, const param_set& ids, bool all,
                                              bool with_description) {
    std::lock_guard<std::mutex> lock(mutex_);
    int lines = 0;
    return append_config_lines(out, ids, all, with_description, lines);
}

bool param_manager::save_config_file(const std::string& path, bool with_description, const param_set& ids, bool all) {
    const char* fn = "zk::store::param_manager::save_config_file";
    std::string text = "# configuration parameters\n";
    int lines = 0;
    {
        // The lock covers only the building of the text; the file is written after it is released,
        // so slow output does not block other users of the mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        append_config_lines(text, ids, all, with_description, lines);
    }
    // The text already holds its heading, so the line count decides whether there is anything to
    // save. Testing it before the open leaves an existing file at this path untouched when nothing
    // was selected.
    if (lines == 0) {
        ZK_LOG(kWarn, kCore, fn, "Value map for Config string is empty. Filtered parameter count = <%d>",
               static_cast<int>(ids.size()));
        return false;
    }
    std::shared_ptr<fs::i_file> f = file_system_->open_write_file(path);
    if (!f || !f->is_opened()) {
        ZK_LOG(kWarn, kCore, fn, "Cannot open for writing config file: <%s>", path);
        return false;
    }
    // The close is checked too: bytes still buffered may fail to reach the disk there.
    bool written = f->write_buf(text.data(), text.size()) == text.size();
    // close() stands on the left so that it runs even after a short write; with the operands
    // swapped, && would skip it.
    written = f->close() && written;
    if (!written) {
        ZK_LOG(kError, kCore, fn, "Cannot write parameters in config file: <%s>", path);
        return false;
    }
    ZK_LOG(kInfo, kCore, fn, "Parameter values (count = %d) have been successfully written to config file: <%s>", lines,
           path);
    return true;
}

unsigned param_manager::set_values_from_json(const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    json_box box;
    if (json.empty() || !box.parse(json)) {
        ZK_LOG(kError, kCore, "zk::store::param_manager::set_values_from_json",
               "JSON format parsing error: json box error in <set values from json>. (Message size = %d)",
               static_cast<int>(json.size()));
        return 0;
    }
    std::vector<std::string> keys;
    box.get_key_list(keys);
    unsigned count = 0;
    for (const std::string& key : keys) {
        const param_desc* row = nullptr;
        param id = 0;
        // Searching the registry directly avoids the extra warning get_inverse_param would log for
        // an unknown name. The test for id 0 keeps the placeholder's key from matching a member.
        for (const auto& [p, d] : registry_) {
            if (p != 0 && d.key == key) {
                row = &d;
                id = p;
                break;
            }
        }
        if (!row) {
            // A misspelt name would otherwise leave the parameter as it was
            // without a word, while the message reports success for the rest.
            ZK_LOG(kWarn, kCore, "zk::store::param_manager::set_values_from_json",
                   "JSON member <%s> is not a registered parameter: its value is not applied.", key);
            continue;
        }
        bool stored = false;
        switch (row->type) {
            case value_type::string: {
                std::string v;
                stored = box.get_string(key, v) && set_string_internal(id, v, false);
                break;
            }
            case value_type::boolean: {
                bool v = false;
                stored = box.get_bool(key, v) && set_bool_internal(id, v, false);
                break;
            }
            case value_type::integer: {
                int v = 0;
                stored = box.get_int(key, v) && set_int_internal(id, v, false);
                break;
            }
            case value_type::real: {
                double v = 0.0;
                stored = box.get_double(key, v) && set_double_internal(id, v, false);
                break;
            }
        }
        // A number outside the row's bounds is clamped by the setter and still counts; a string
        // below its minimum or a NaN is refused and does not. raw_values_ is not touched by this
        // path.
        if (stored) ++count;
    }
    return count;
}

bool param_manager::get_values_json(std::string& out, bool with_description, const param_set& ids, bool all) {
    std::lock_guard<std::mutex> lock(mutex_);
    json_box box;
    for (const auto& [p, d] : registry_) {
        if (p == 0 || (!all && !ids.count(p))) continue;
        switch (d.type) {
            case value_type::string: box.set_string(d.key, get_string(p)); break;
            case value_type::boolean: box.set_bool(d.key, get_bool(p)); break;
            case value_type::integer: box.set_int(d.key, get_int(p)); break;
            case value_type::real: box.set_double(d.key, get_double(p)); break;
        }
        // The description becomes a member of its own: key "depth" also yields "depth_desc". If
        // such a dump is passed to set_values_from_json, these members are reported as
        // unregistered unless a parameter has that very key.
        if (with_description) box.set_string(d.key + "_desc", d.description);
    }
    out.clear();
    box.get_dump(out);
    return !out.empty();
}

bool param_manager::get_values_json(std::string& out, bool with_description) {
    // With all set to true the empty id set is never consulted.
    return get_values_json(out, with_description, param_set(), true);
}

}  // namespace zk::store
