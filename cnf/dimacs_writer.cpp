// Saving clause storages as DIMACS CNF / WCNF text files.
#include <charconv>
#include <cmath>

#include "cnf/cnf_log.h"
#include "cnf/cnf_storage.h"
#include "cnf/cnf_support.h"
#include "framework/util/time_utils.h"
#include "cnf/var_mapping.h"
#include "framework/text/ring_format.h"

namespace zk {

using logs::level_type;

namespace {

// The longest value, -2147483648, takes 11 characters, so the 16-byte buffer always suffices and
// the conversion result needs no check.
void append_int(std::string& line, std::int32_t v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
}

// Weight field of a soft line: "h" for the hard and the maximum weight, the
// integer for whole weights, otherwise a fixed-point text that reads back as
// the same double.
std::string soft_weight_text(double w) {
    if (w == hard_weight || w == max_weight) return "h";
    char buf[400];
    if (w - std::trunc(w) == 0.0) {
        if (w < hard_weight) {
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(w));
            return std::string(buf, r.ptr);
        }
        // Whole weights not below hard_weight are printed by "%.0f", which writes all digits
        // without an exponent and needs no cast to an integer type.
        std::snprintf(buf, sizeof buf, "%.0f", w);
        return buf;
    }
    // Six decimals are tried first and kept only if they parse back to the same double: 2.5 gives
    // "2.500000". For 1.0/3 the text "0.333333" reads back as another number, so the shortest
    // exact fixed form, "0.3333333333333333", is used instead.
    auto r = std::to_chars(buf, buf + sizeof buf, w, std::chars_format::fixed, 6);
    double back = 0.0;
    std::from_chars(buf, r.ptr, back);
    if (back == w) return std::string(buf, r.ptr);
    r = std::to_chars(buf, buf + sizeof buf, w, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

// Runs all refusals before the file is opened, so a rejected save does not touch the disk. After
// that it writes header, prefatory values, hard clauses and soft clauses in this order. True means
// that the file was closed and the number of clause lines equals clause_count_; on a mismatch the
// file stays behind, although the result is false.
bool cnf_storage::save_to_file(const std::string& file_name, input_data_format format,
                               const std::shared_ptr<var_mapping>& mapping) const {
    constexpr const char* fn = "zk::cnf_storage::save_to_file";
    if (file_name.empty()) {
        ZK_CNF_LOG(level_type::warning, fn, "File name for CNF saving is empty.");
        return false;
    }
    if (is_empty()) {
        ZK_CNF_LOG(level_type::warning, fn,
                   "CNF storage is empty {vars(%llu) or clauses(%llu), or input_lits(%zu) is zero}.",
                   static_cast<unsigned long long>(variable_count_), static_cast<unsigned long long>(clause_count_),
                   input_lits_.size());
        return false;
    }
    // Only a warning: the save goes on and produces a plain CNF file.
    if (format_ == input_data_format::cnf && format == input_data_format::wcnf)
        ZK_CNF_LOG(level_type::warning, fn, "This CNF storage does not have weight format (WCNF). File: <%s>",
                   file_name);
    // Both the storage and the request must be WCNF. This one flag then decides the extension, the
    // "p" line, the "h" prefix and whether soft clauses are written.
    const bool weighted = format_ == input_data_format::wcnf && format == input_data_format::wcnf;
    // Soft clauses have no place in a plain CNF file: refuse rather than write another formula.
    const auto* self_weighted = dynamic_cast<const wcnf_storage*>(this);
    if (!weighted && self_weighted && self_weighted->get_soft_clauses_count() != 0) {
        ZK_CNF_LOG(level_type::warning, fn, "WCNF storage with %llu soft clauses cannot be saved as CNF. File: <%s>",
                   static_cast<unsigned long long>(self_weighted->get_soft_clauses_count()), file_name);
        return false;
    }
    // The extension is always appended, never replaced: "a" becomes "a.cnf", and "a.cnf" becomes
    // "a.cnf.cnf".
    const std::string path = file_name + (weighted ? ".wcnf" : ".cnf");
    std::shared_ptr<fs::i_file> file = cnf_support::open_write_file(path);
    if (!file || !file->is_opened()) {
        ZK_CNF_LOG(level_type::warning, fn, "Failed to open CNF file <%s> for writing", path);
        return false;
    }
    const std::int64_t start = zk::get_run_time_mks();
    // The counts come from the storage before any clause is written, for example "p cnf 3 2" for
    // three variables and two clauses. The lines really written are therefore counted and compared
    // with clause_count_ at the end.
    std::string header = "c name " + model_name_ + "\n" + (weighted ? "p wcnf" : "p cnf") + " " +
                         std::to_string(variable_count_) + " " + std::to_string(clause_count_) + "\n";
    if (!cnf_support::write_text(*file, header)) {
        ZK_CNF_LOG(level_type::error, fn, "Cannot write header in CNF file: <%s>", path);
        return false;
    }
    save_prefatory_values(file);
    const std::size_t hard = save_hard_clauses(file, weighted, mapping);
    const std::size_t soft = weighted ? save_soft_clauses(file) : 0;
    const std::size_t total = hard + soft;
    if (!file->close()) {
        ZK_CNF_LOG(level_type::error, fn, "Cannot close CNF file: <%s>", path);
        return false;
    }
    if (total != clause_count_)
        ZK_CNF_LOG(level_type::warning, fn, "Number of saved in file clauses(%zu) != number of initial clauses(%llu)",
                   total, static_cast<unsigned long long>(clause_count_));
    // A negative difference is logged as 0, since the cast to an unsigned type would turn it into
    // a huge duration.
    const std::int64_t elapsed = zk::get_run_time_mks() - start;
    ZK_CNF_LOG(level_type::info, fn, " CNF file saved : <%s> (clauses = %zu; time = %s)", path, total,
               zk::duration_to_string(static_cast<std::uint64_t>(elapsed < 0 ? 0 : elapsed)));
    return total == clause_count_;
}

// Writes the values as one comment line without a closing zero: 4 and -7 give "c pf 4 -7 ". Having
// no values counts as success and adds no line.
bool cnf_storage::save_prefatory_values(const std::shared_ptr<fs::i_file>& file) const {
    if (prefatory_values_.empty()) return true;
    std::string line = "c pf ";
    for (std::int32_t v : prefatory_values_) {
        append_int(line, v);
        line += ' ';
    }
    line += '\n';
    return cnf_support::write_text(*file, line);
}

// Walks the flat literal list, in which a 0 closes each clause, and writes one line per 0. With
// `weighted`, the list 1 -2 0 3 0 becomes "h 1 -2 0" and "h 3 0", and the result is 2. Two zeros
// in a row give an empty clause, which is written and counted too.
std::size_t cnf_storage::save_hard_clauses(const std::shared_ptr<fs::i_file>& file, bool weighted,
                                           const std::shared_ptr<var_mapping>& mapping) const {
    if (input_lits_.empty()) return 0;
    // Names need both a mapping and the storage's switch; the inverse map is fetched only then.
    const bool names = mapping && show_var_mapping_;
    std::vector<std::string> inverse;
    if (names) inverse = mapping->get_inverse_map();
    std::string line = weighted ? "h " : "", comment;
    line.reserve(128);
    std::size_t written = 0;
    for (std::size_t i = 0; i < input_lits_.size(); ++i) {
        const std::int32_t v = input_lits_[i];
        if (v != 0) {
            append_int(line, v);
            line += ' ';
            if (names) {
                // Widened to 64 bits before the sign change, because negating the smallest 32-bit
                // value would overflow.
                std::uint64_t a = v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                                        : static_cast<std::uint64_t>(v);
                // A variable beyond the inverse map gets no name, so the trailing comment may list
                // fewer entries than the clause has literals.
                if (a < inverse.size()) {
                    if (v < 0) comment += '~';
                    comment += inverse[static_cast<std::size_t>(a)];
                    comment += ' ';
                }
            }
            continue;
        }
        line += '0';
        if (names) {
            line += " \t# ";
            line += comment;
        }
        line += '\n';
        if (!cnf_support::write_text(*file, line)) {
            ZK_CNF_LOG(level_type::error, "zk::cnf_storage::save_hard_clauses",
                       "Cannot write line of clauses indices [%zu] into CNF file: <%s>", i, file->get_file_name());
            // A failed write yields 0, not the number of lines already written, which do stay in
            // the file.
            return 0;
        }
        ++written;
        line = weighted ? "h " : "";
        comment.clear();
    }
    // Literals after the last 0 are still in `line` here and are not written, so they are missing
    // from the file as well as from the count.
    if (input_lits_.back() != 0)
        ZK_CNF_LOG(level_type::warning, "zk::cnf_storage::save_hard_clauses", "Last input variable(%d) must be zero.",
                   input_lits_.back());
    return written;
}

// Writes weight, literals and a closing 0 for each soft clause: weight 3 with literals 1 and -2
// gives "3 1 -2 0" while 3 is below weight_limit_.
std::size_t wcnf_storage::save_soft_clauses(const std::shared_ptr<fs::i_file>& file) const {
    std::size_t written = 0;
    std::string line;
    // A soft clause whose weight reaches the storage's weight limit is hard
    // to the solvers; the header carries no top, so its line is marked hard
    // ("h"), or the file read back would make it soft.
    for (const soft_clause& c : soft_clauses_) {
        line = c.weight >= weight_limit_ ? std::string("h") : soft_weight_text(c.weight);
        line += ' ';
        for (std::int32_t v : c.lits) {
            append_int(line, v);
            line += ' ';
        }
        line += "0\n";
        // Stops at the first failed write, so the result counts only the lines written in full
        // before it.
        if (!cnf_support::write_text(*file, line)) break;
        ++written;
    }
    return written;
}

}  // namespace zk
