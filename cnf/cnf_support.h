#pragma once
// What the CNF data subsystem takes from its surroundings: the two framework
// switches a storage reads at construction, parameter lookup by key, the
// file system and the log-file path.
#include <memory>
#include <string>

#include "framework/fs/i_file.h"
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

// Files opened through the framework's file system; empty when not opened.
std::shared_ptr<fs::i_file> open_read_file(const std::string& path);
std::shared_ptr<fs::i_file> open_write_file(const std::string& path);
// The text as the whole file, through the published file system (or the fallback).
bool write_str_to_file(const std::string& path, const std::string& text);

// Reads the whole file; false when it cannot be opened, is empty or is not
// read completely (`opened` tells which). `out` is emptied first.
bool read_whole_file(const std::string& path, std::string& out, bool& opened);

// Writes the whole text in one call; true when every byte was written.
inline bool write_text(fs::i_file& file, const std::string& text) {
    return file.write_buf(text.data(), text.size()) == text.size();
}

// Path of the published log manager's log file (without ".log"); empty
// when there is none.
std::string log_file_path();

}  // namespace zk::cnf_support
