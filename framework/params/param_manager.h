#pragma once
// The process-wide registry of parameters: tables, current values, checks
// (kind, read-only flag, bounds with clamping), name lookup, printing,
// snapshots, the ".cfg" reader/writer and JSON configuration messages.
//
// Only the bulk operations (parse_config_file, set_values_from_json,
// get_values_json, save_values_in_config_str, print_values) hold the mutex;
// tables are registered before solver threads run.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "framework/params/param_desc.h"
#include "framework/params/param_store.h"

namespace zk::fs {
class i_file_system;
}

namespace zk::store {

using param_set = std::set<param>;
using raw_value_map = std::map<std::string, std::string>;

class i_param_manager {
public:
    virtual bool init() = 0;
    virtual bool merge_map(const param_table& rows) = 0;
    virtual bool load_config_file(const std::string& path) = 0;
    virtual const std::string& get_config_file() const = 0;
    virtual const raw_value_map& get_raw_params() const = 0;
    virtual bool has_value(param p, value_type t) const = 0;
    virtual param get_inverse_param(const std::string& name) const = 0;
    virtual const std::string& get_param_name(param p) const = 0;
    virtual const param_desc& get_param_desc(param p) const = 0;
    virtual const std::string& get_string(param p) const = 0;
    virtual bool get_bool(param p) const = 0;
    virtual int get_int(param p) const = 0;
    virtual int get_int_value(param p) const = 0;
    virtual double get_double(param p) const = 0;
    virtual bool set_string(param p, const std::string& value) = 0;
    virtual bool set_bool(param p, bool value) = 0;
    virtual bool set_int(param p, int value) = 0;
    virtual bool set_double(param p, double value) = 0;
    virtual bool set_default_value(param p) = 0;
    virtual void set_default_values() = 0;
    virtual bool get_value_text(param p, std::string& out) const = 0;
    virtual bool config_file_exists() const = 0;
    virtual bool is_debug_mode() const = 0;
    virtual bool is_config_loaded() const = 0;
    virtual void print_statistics() const = 0;
    virtual void print_values(bool with_description) = 0;
    virtual void print_value(param p) const = 0;
    virtual unsigned set_values_from_json(const std::string& json) = 0;
    virtual bool get_values_json(std::string& out, bool with_description, const param_set& ids, bool all) = 0;
    virtual bool get_values_json(std::string& out, bool with_description) = 0;
    virtual bool save_values_in_config_str(std::string& out, const param_set& ids, bool all,
                                           bool with_description) = 0;
    virtual bool save_config_file(const std::string& path, bool with_description, const param_set& ids,
                                  bool all) = 0;
    virtual unsigned set_values_from_map(const raw_value_map& pairs) = 0;
    virtual std::shared_ptr<param_store> create_param_store(std::function<bool(param)> filter) = 0;
    virtual ~i_param_manager() = default;
};

class param_manager final : public i_param_manager {
public:
    param_manager();
    ~param_manager() override = default;
    param_manager(const param_manager&) = delete;
    param_manager& operator=(const param_manager&) = delete;

    // Registers the placeholder row "un-known" under id 0.
    bool init() override;
    // Registers new rows with their defaults; ids already known keep their row.
    bool merge_map(const param_table& rows) override;
    bool load_config_file(const std::string& path) override;
    const std::string& get_config_file() const override { return config_path_; }
    const raw_value_map& get_raw_params() const override { return raw_values_; }
    bool has_value(param p, value_type t) const override;
    param get_inverse_param(const std::string& name) const override;
    const std::string& get_param_name(param p) const override;
    const param_desc& get_param_desc(param p) const override;
    const std::string& get_string(param p) const override;
    bool get_bool(param p) const override;
    int get_int(param p) const override;
    int get_int_value(param p) const override { return get_int(p); }
    double get_double(param p) const override;
    bool set_string(param p, const std::string& value) override;
    bool set_bool(param p, bool value) override;
    bool set_int(param p, int value) override;
    bool set_double(param p, double value) override;
    bool set_default_value(param p) override;
    void set_default_values() override;
    bool get_value_text(param p, std::string& out) const override;
    bool config_file_exists() const override;
    bool is_debug_mode() const override { return debug_; }
    bool is_config_loaded() const override { return config_loaded_; }
    void print_statistics() const override;
    void print_values(bool with_description) override;
    void print_value(param p) const override;
    unsigned set_values_from_json(const std::string& json) override;
    bool get_values_json(std::string& out, bool with_description, const param_set& ids, bool all) override;
    bool get_values_json(std::string& out, bool with_description) override;
    bool save_values_in_config_str(std::string& out, const param_set& ids, bool all,
                                   bool with_description) override;
    bool save_config_file(const std::string& path, bool with_description, const param_set& ids,
                          bool all) override;
    unsigned set_values_from_map(const raw_value_map& pairs) override;
    std::shared_ptr<param_store> create_param_store(std::function<bool(param)> filter) override;

    // Sets a value from its text without the read-only check of the setters
    // but refusing read-only parameters (the ".cfg" and argument-map path).
    bool set_value_from_string(param p, const std::string& text);
    // One printed line of a parameter (at most 2042 characters).
    void format_value_line(param p, const param_desc& d, std::string& line, bool with_description) const;
    std::size_t registered_count() const { return registry_.size(); }
    // The file system that reads and writes ".cfg" files; the holder gives its
    // own. Null restores the standalone one.
    void set_file_system(fs::i_file_system* file_system);

private:
    bool check_param(param p, value_type t, bool quiet) const;
    bool check_setting_param(param p, value_type t, param_desc& d, bool check_read_only) const;
    bool set_string_internal(param p, const std::string& value, bool check_read_only);
    bool set_bool_internal(param p, bool value, bool check_read_only);
    bool set_int_internal(param p, int value, bool check_read_only);
    bool set_double_internal(param p, double value, bool check_read_only);
    bool set_default_value_for(param p, const param_desc& d);
    bool set_inverse_value_for(param p, const param_desc& d);
    bool parse_config_file();
    bool append_config_lines(std::string& out, const param_set& ids, bool all, bool with_description,
                             int& lines);

    mutable std::mutex mutex_;      // held for the whole of each bulk operation
    std::string config_path_;       // set by load_config_file
    bool config_loaded_ = false;    // a ".cfg" file was read; never cleared
    bool debug_ = false;            // no operation sets it
    param_table registry_;          // rows by ascending id; only added
    std::map<std::string, param> names_;  // name -> first id registered under it
    raw_value_map raw_values_;      // pairs applied from ".cfg" files and argument maps
    param_store values_;            // current values
    fs::i_file_system* file_system_;  // never null; not owned
};

}  // namespace zk::store
