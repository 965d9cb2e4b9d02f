#pragma once
// One JSON value (insertion-ordered objects) behind a non-throwing interface.
//
// Failures are logged (category core) and reported as false; getters leave
// their out argument unchanged when they fail. A box without a root is
// invalid and every operation on it fails with "Json system is invalid!".
// Setters on a root that is neither an object nor null, and push_back on a
// root that is neither an array nor null, raise the library's type error.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zk {

class json_box {
public:
    using value_t = nlohmann::ordered_json;

    json_box();                                   // valid, null root
    explicit json_box(const std::string& text);   // parse(text)
    json_box(const json_box& other);              // deep copy
    json_box& operator=(const json_box& other);
    json_box(json_box&&) noexcept;
    json_box& operator=(json_box&&) noexcept;
    ~json_box();

    // Clears the box, then parses text; false (invalid box) on a format error.
    bool parse(const std::string& text);
    // Frees the root (the box becomes invalid) and empties the source text.
    void clear();
    bool is_valid() const { return root_ != nullptr; }
    const std::string& get_source() const { return source_; }

    // Object member names, array indexes as "0", "1", ..., or one empty text
    // for a plain value; true when out is not empty.
    bool get_key_list(std::vector<std::string>& out) const;

    bool get_string(const std::string& key, std::string& out) const;
    bool get_int(const std::string& key, int& out) const;
    bool get_double(const std::string& key, double& out) const;
    bool get_bool(const std::string& key, bool& out) const;

    bool set_string(const std::string& key, const std::string& value);
    bool set_int(const std::string& key, int value);
    bool set_double(const std::string& key, double value);
    bool set_bool(const std::string& key, bool value);
    bool set_int_array(const std::string& key, const std::vector<int>& values);

    // Appends a copy of other's root to this array (a null root becomes one).
    void push_back(const json_box& other);
    // root[name] = a copy of other's root.
    void add_child(const std::string& name, const json_box& other);

    // Root serialised with an indentation of 4; true when out is not empty.
    bool get_dump(std::string& out) const;

    // Direct access for builders; null when invalid.
    value_t* root() { return root_.get(); }
    const value_t* root() const { return root_.get(); }

private:
    bool check(const std::string& key) const;
    bool check_root() const;

    std::unique_ptr<value_t> root_;  // null = invalid box
    std::string source_;             // text of the last successful parse
};

}  // namespace zk
