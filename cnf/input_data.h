#pragma once
// Input files of one algorithm: CNF, solution and parameter-space (PCS)
// paths, their whole texts once read, and the parameter region read from a
// PCS text.
//
// A PCS line: name, blank, "{" values "}", "[" default "]"; for example
// "eliminate_rounds {1, 2, 4} [2]". Lines starting with '#' or "//" and
// lines of one or two characters are ignored.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/params/param_desc.h"

namespace zk {

struct region_unit {
    store::param param = 0;            // registered parameter id
    std::int32_t default_value = 0;    // starting value
    std::vector<std::int32_t> values;  // allowed values, in the order written
};

struct region_data {
    std::vector<region_unit> units;  // in the order of the PCS lines
};

// Resolves a full parameter key to its id and description; false when unknown.
using param_resolver = std::function<bool(const std::string& key, store::param& id, store::param_desc& desc)>;

class input_data {
public:
    input_data();
    virtual ~input_data();

    bool read_cnf_data_from_file();
    bool read_solution_from_file();
    bool read_region_from_file(const std::string& path);
    // Rebuilds the region from the PCS text; keys are prefix + name, resolved
    // by the process parameter manager (or by `resolver` when given).
    bool parse_pcs_data(const std::string& prefix);
    bool parse_pcs_data(const std::string& prefix, const param_resolver& resolver);

    const std::string& get_cnf_file_name() const { return cnf_path_; }
    void set_cnf_file_name(const std::string& path) { cnf_path_ = path; }
    const std::string& get_solution_file_name() const { return solution_path_; }
    void set_solution_file_name(const std::string& path) { solution_path_ = path; }
    const std::string& get_pcs_file_name() const { return pcs_path_; }

    const std::string& get_cnf_data() const { return cnf_text_; }
    std::string& get_cnf_data() { return cnf_text_; }
    void set_cnf_data(const std::string& text) { cnf_text_ = text; }
    const std::string& get_solution_data() const { return solution_text_; }
    std::string& get_solution_data() { return solution_text_; }
    const std::string& get_pcs_data() const { return pcs_text_; }
    void set_pcs_data(const std::string& text) { pcs_text_ = text; }

    const std::shared_ptr<region_data>& get_region() const { return region_; }

protected:
    std::string cnf_path_;       // CNF or WCNF file
    std::string solution_path_;  // solution (witness) file
    std::string pcs_path_;       // PCS file last asked for
    std::string cnf_text_;       // whole CNF text
    std::string solution_text_;  // whole solution text
    std::string pcs_text_;       // whole PCS text
    std::shared_ptr<region_data> region_;  // never empty
};

// Next line of a text split at '\n', '\r' (and NUL); line breaks, spaces and
// tabs before a line are skipped. `scan_start` receives the offset where the
// scan for the line began; false at the end of the text.
bool next_text_line(const std::string& text, std::size_t& offset, std::size_t& scan_start, std::size_t& begin,
                    std::size_t& end);

}  // namespace zk
