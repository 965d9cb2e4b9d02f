/*
 * Loads the CNF, solution and PCS texts whole into memory and turns the PCS text into a parameter
 * region. Reading and parsing are separate steps: the readers only fill the text members, and
 * parse_pcs_data works on whatever PCS text is held, whether read from a file or set directly. The
 * three readers share one helper and differ in path, target string and messages. Parsing splits
 * the text with next_text_line and skips lines it cannot use instead of failing.
 */
#include "cnf/input_data.h"

#include "cnf/cnf_log.h"
#include "cnf/cnf_support.h"
#include "framework/util/path_utils.h"
#include "framework/util/text_utils.h"
#include "framework/text/ring_format.h"

namespace zk {

using logs::level_type;

input_data::input_data() : region_(std::make_shared<region_data>()) {}

input_data::~input_data() = default;

// Call repeatedly with the same `offset`, which is moved to the end of each line found. For
// "ab\r\n\n c" the first call gives begin 0 and end 2, the second begin 6 and end 7. Blanks at the
// end of a line stay in it. When nothing is left, `begin` and `end` keep their old values.
bool next_text_line(const std::string& text, std::size_t& offset, std::size_t& scan_start, std::size_t& begin,
                    std::size_t& end) {
    scan_start = offset;
    const std::size_t n = text.size();
    std::size_t i = offset;
    while (i < n && (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t' || text[i] == '\0')) ++i;
    if (i >= n) {
        offset = n;
        return false;
    }
    begin = i;
    while (i < n && text[i] != '\n' && text[i] != '\r' && text[i] != '\0') ++i;
    end = i;
    offset = i;
    return true;
}

namespace {

// The first text is printed as it stands; the other three are formats that receive the path.
struct read_messages {
    const char* empty_path;
    const char* not_opened;
    const char* opened;
    const char* not_all_read;
};

// An empty path returns before `out` is touched, so an earlier text survives. An empty file takes
// the "not opened" branch, and an incomplete read returns false without clearing `out`.
bool read_text_file(const char* fn, const std::string& path, std::string& out, const read_messages& m) {
    if (path.empty()) {
        ZK_CNF_LOG(level_type::error, fn, "%s", m.empty_path);
        return false;
    }
    bool opened = false;
    const bool all = cnf_support::read_whole_file(path, out, opened);
    if (!opened) {
        out.clear();
        ZK_CNF_LOG(level_type::warning, fn, m.not_opened, path);
        return false;
    }
    ZK_CNF_LOG(level_type::notice, fn, m.opened, path);
    if (!all) {
        ZK_CNF_LOG(level_type::warning, fn, m.not_all_read, path);
        return false;
    }
    return !out.empty();
}

}  // namespace

bool input_data::read_cnf_data_from_file() {
    return read_text_file("zk::input_data::read_cnf_data_from_file", cnf_path_, cnf_text_,
                          {"Input CNF path is empty.", "Unable to open and read CNF file: <%s>",
                           "CNF file opened successfully: <%s>", "Unable to read all data from CNF file: <%s>"});
}

bool input_data::read_solution_from_file() {
    return read_text_file("zk::input_data::read_solution_from_file", solution_path_, solution_text_,
                          {"Input Solution path is empty.", "Unable to open and read solution file: <%s>",
                           "Solution file opened successfully: <%s>",
                           "Unable to read all data from solution file: <%s>"});
}

bool input_data::read_region_from_file(const std::string& path) {
    // The stored path is replaced even by an empty one, while pcs_text_ then keeps its earlier
    // content.
    pcs_path_.clear();
    if (!path.empty()) pcs_path_ = path;
    return read_text_file("zk::input_data::read_region_from_file", pcs_path_, pcs_text_,
                          {"Input PCS path is empty.", "Unable to open and read PCS file: <%s>",
                           "PCS file opened successfully: <%s>", "Unable to read all data from PCS file: <%s>"});
}

bool input_data::parse_pcs_data(const std::string& prefix) {
    return parse_pcs_data(prefix, [](const std::string& key, store::param& id, store::param_desc& desc) {
        return cnf_support::resolve_param(key, id, desc);
    });
}

bool input_data::parse_pcs_data(const std::string& prefix, const param_resolver& resolver) {
    if (pcs_text_.empty()) {
        ZK_CNF_LOG(level_type::warning, "zk::input_data::parse_pcs_data", "PCS data is empty.");
        return false;
    }
    // The units are cleared inside the shared object, so holders of the pointer from get_region
    // see the new content. Empty PCS text has returned above and leaves the old region in place.
    region_->units.clear();
    std::size_t offset = 0, scan = 0, b = 0, e = 0;
    while (next_text_line(pcs_text_, offset, scan, b, e)) {
        // Also guarantees that line[0] and line[1] exist for the comment test below.
        if (e - b < 3) continue;
        const std::string line = pcs_text_.substr(b, e - b);
        if (line[0] == '#' || (line[0] == '/' && line[1] == '/')) continue;
        const std::size_t name_end = line.find_first_of(" \t");
        if (name_end == std::string::npos) continue;
        const std::string name = line.substr(0, name_end);
        // The key is looked up for every line that names a parameter, before
        // its values and default are cut out: an unknown name is reported
        // (by the parameter manager) also on a line that is skipped later.
        store::param id = 0;
        store::param_desc desc;
        if (!resolver || !resolver(prefix + name, id, desc) || id == 0) continue;
        // Each search starts after the previous match, so the braces must precede the brackets; a
        // missing or empty pair skips the line.
        const std::size_t lb = line.find('{', name_end);
        if (lb == std::string::npos) continue;
        const std::size_t rb = line.find('}', lb + 1);
        if (rb == std::string::npos || rb == lb + 1) continue;
        const std::size_t ls = line.find('[', rb + 1);
        if (ls == std::string::npos) continue;
        const std::size_t rs = line.find(']', ls + 1);
        if (rs == std::string::npos || rs == ls + 1) continue;
        const std::string values_text = line.substr(lb + 1, rb - lb - 1);
        const std::string default_text = line.substr(ls + 1, rs - ls - 1);
        region_unit unit;
        unit.param = id;
        // For a boolean the written values are ignored and the region gets 0 and 1, but the braces
        // must still be there and not be empty.
        if (desc.type == store::value_type::boolean) {
            unit.values = {0, 1};
            unit.default_value = util::string_to_bool(default_text) ? 1 : 0;
        } else {
            std::string compact;
            for (char c : values_text)
                if (c != ' ') compact += c;
            std::size_t p = 0;
            bool first = true;
            while (true) {
                const std::size_t comma = compact.find(',', p);
                const std::string token = compact.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
                // Empty tokens are dropped except the first: "1,,4" gives two values. A list of
                // spaces alone still passes one empty token to to_int, so `values` is never empty.
                if (!token.empty() || first) unit.values.push_back(util::to_int(token));
                first = false;
                if (comma == std::string::npos) break;
                p = comma + 1;
            }
            unit.default_value = util::to_int(default_text);
        }
        region_->units.push_back(std::move(unit));
    }
    // False when no line produced a unit; the region is then empty.
    return !region_->units.empty();
}

}  // namespace zk
