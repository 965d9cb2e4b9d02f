/*
 * Loads a coordinate matrix file into the storage of a linear model in one pass over the loaded
 * text. load_data must succeed first; the loop then takes the first usable line as the size line
 * and the later ones as entries. Rows and columns get generated names and are created when the
 * first entry line arrives, before any add_cell call. A bad size line stops the parse at once,
 * while a bad entry is reported and skipped, and the checks after the loop decide the result.
 */
#include "linear/mtx_parser.h"

#include <cstdio>

#include "framework/util/time_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr const char* kParse = "zk::linear::mtx_parser::parse_file_data";
}  // namespace

mtx_parser::mtx_parser() {
    format_name = "MTX";
    comment_char = '%';
}

bool mtx_parser::save_data_to_file(const std::string& file_name) {
    ZK_LOG(level_type::error, kCat, "zk::linear::mtx_parser::save_data_to_file", "Unable to save data to %s file : %s",
           format_name, file_name);
    return false;
}

bool mtx_parser::parse_file_data(const std::string& file_name) {
    stopwatch watch;
    watch.start();
    if (!load_data(file_name)) return false;
    position.reset();
    bool header = false, sized = false;
    std::size_t R = 0, C = 0, N = 0;
    std::size_t offset = 0, line_start = 0;
    std::string_view line;
    while (next_line(offset, line, line_start)) {
        // Leading blanks of a line are dropped.
        std::size_t b = 0;
        while (b < line.size() && is_blank(line[b])) ++b;
        // line_start moves together with the trimmed view, so position.first still gives the
        // offset of the first non-blank character and the error paths can add pos to it.
        line_start += b;
        line.remove_prefix(b);
        position.line_number += 1;
        position.first = line_start;
        position.second = 0;
        position.line = line;
        // The shortest entry, "1 1", has three characters, so a shorter line holds no data.
        if (line.size() <= 2) continue;
        if (line.size() == 1) continue;
        if (line[0] == '/' && line[1] == '/') continue;
        if (line[0] == comment_char) {
            // The field name is looked for after the comment character and one separator. In "%
            // name: abc" the word starts at 2, the colon at 6 and the blank at 7 are stepped over,
            // and "abc" is logged from 8. The name is only logged, not stored in the model.
            std::size_t f = 2;
            if (line.size() >= f + 4 && line.substr(f, 4) == "name") {
                std::size_t v = f + 4;
                if (v < line.size() && line[v] == ':') ++v;
                if (v < line.size() && line[v] == ' ') ++v;
                ZK_LOG(level_type::info, kCat, kParse, "Field <name> from %s file: <%s>", format_name,
                       std::string(line.substr(v)));
            }
            continue;
        }
        std::size_t pos = 0;
        if (!header) {
            // Zeros make the error message show 0 for a count that could not be read.
            std::int32_t v[3] = {0, 0, 0};
            static const char* const what[] = {"rows", "columns", "cells"};
            for (int i = 0; i < 3; ++i) {
                // Each count must be at least 1, so a matrix without rows, columns or entries is
                // refused here.
                if (!read_int(v[i], line, pos) || v[i] < 1) {
                    position.first += pos;
                    ZK_LOG(level_type::error, kCat, kParse,
                           "%s format parsing error: incorrect number of %s (%d). \t__ Info: %s", format_name, what[i],
                           v[i], position.to_string(true));
                    return false;
                }
            }
            R = static_cast<std::size_t>(v[0]);
            C = static_cast<std::size_t>(v[1]);
            N = static_cast<std::size_t>(v[2]);
            // A header count never sizes more than the text can hold.
            if (R > text.size() || C > text.size()) {
                ZK_LOG(level_type::error, kCat, kParse,
                       "%s format parsing error: matrix size {%d, %d} is beyond what the file can describe. \t__ Info: %s",
                       format_name, v[0], v[1], position.to_string(true));
                return false;
            }
            header = true;
            continue;
        }
        // Sizing waits for the first line after the size line and runs once. A file that ends
        // after its size line therefore creates no rows or columns here.
        if (!sized) {
            storage->resize_rows(R);
            char name[32];
            for (std::size_t i = 0; i < R; ++i) {
                // Generated names count from 0, while the file counts from 1: the entry "1 1"
                // lands in row_0 and x_0.
                std::snprintf(name, sizeof name, "row_%zd", i);
                storage->rows[i].name.assign(name);
            }
            storage->reserve_columns(C);
            for (std::size_t j = 0; j < C; ++j) {
                std::snprintf(name, sizeof name, "x_%zd", j);
                storage->add_column(lp::name_t(name));
            }
            // The declared count is only a hint for the reservation and is capped by the text
            // length: 1000000000 entries declared in a 2000-byte file reserve room for 2000 cells.
            storage->reserve_cells(std::min(N + 1, text.size()));
            sized = true;
        }
        std::int32_t i = 0, j = 0;
        // File indexes start at 1 and storage indexes at 0, so an index of 0 is refused here. The
        // upper limit is left to add_cell.
        if (!read_int(i, line, pos) || i - 1 < 0) {
            position.first += pos;
            ZK_LOG(level_type::warning, kCat, kParse, "%s format parsing error: incorrect row index (%d). \t__ Info: %s",
                   format_name, i - 1, position.to_string(true));
            continue;
        }
        if (!read_int(j, line, pos) || j - 1 < 0) {
            position.first += pos;
            ZK_LOG(level_type::warning, kCat, kParse,
                   "%s format parsing error: incorrect column index (%d). \t__ Info: %s", format_name, j - 1,
                   position.to_string(true));
            continue;
        }
        // A line with two indexes only is a pattern entry and counts as 1. A value that is present
        // but malformed takes the err branch instead and drops the entry.
        double v = 1.0;
        bool err = false;
        if (!read_number(v, line, pos, err)) {
            v = 1.0;
        } else if (err) {
            number_error("entry");
            continue;
        }
        // A refused cell is logged and the loop goes on, so one run reports every such line.
        if (!storage->add_cell(lp::cell_t{static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(j - 1), v})) {
            position.first += pos;
            ZK_LOG(level_type::warning, kCat, kParse,
                   "%s format parsing error: incorrect row or column indexes [%d, %d]. Matrix resolution = {%d, %d} "
                   "\t__ Info: %s",
                   format_name, i - 1, j - 1, static_cast<int>(R), static_cast<int>(C), position.to_string(true));
        }
    }
    watch.stop();
    // The declared entry count is checked against the storage; without a size line the expected
    // count is 0.
    const bool count_ok = storage->check_cell_count(header ? N : 0, position.error_desc);
    if (!count_ok)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format parsing warning: %s", format_name, position.error_desc);
    const bool invalid = storage->has_invalid_column();
    if (invalid || !count_ok)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format: invalid column infos (column names are empty)",
               format_name);
    finish_reading(kParse, "", watch, file_name, false);
    // Success needs a matching count, valid column names, no read failure and a non-empty model.
    // finish_reading runs before this, also when the result is false.
    return count_ok && !invalid && !read_failed && !storage->is_empty();
}

}  // namespace zk::linear
