#pragma once
// What the CNF data subsystem takes from its surroundings: the two framework
// switches a storage reads at construction, parameter lookup by key, and
// whole-file reading and line writing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/params/param_desc.h"

namespace zk::cnf_support {

// Framework switches read by storages at construction: "clean clauses after
// copying" (id 22) and "show variable names when saving" (id 23). False while
// no manager holder is published.
bool param_clean_clauses();
bool param_show_var_mapping();

// Id and description of a registered parameter key; false when unknown or
// when no manager holder is published.
bool resolve_param(const std::string& key, store::param& id, store::param_desc& desc);

// Reads the whole file; false when it cannot be opened, is empty or is not
// read completely (`opened` tells which). `out` is emptied first.
bool read_whole_file(const std::string& path, std::string& out, bool& opened);

// A file opened for writing; every write is one call, whose byte count is
// returned. Closed (and the close checked) by `close` or on destruction.
class out_file {
public:
    out_file() = default;
    ~out_file();
    out_file(const out_file&) = delete;
    out_file& operator=(const out_file&) = delete;

    bool open(const std::string& path);
    std::size_t write_buf(const char* data, std::size_t size);
    std::size_t write_buf(const std::string& text) { return write_buf(text.data(), text.size()); }
    bool close();
    const std::string& get_file_name() const { return path_; }

private:
    std::FILE* file_ = nullptr;  // open stream, null when closed
    std::string path_;           // path given to open
};

}  // namespace zk::cnf_support
