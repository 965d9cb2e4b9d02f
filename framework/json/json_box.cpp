#include "framework/json/json_box.h"

#include <charconv>
#include <climits>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/logs/log.h"
#include "framework/util/text_utils.h"

namespace zk {
namespace {

using L = logs::level_type;
constexpr auto kCore = logs::category_type::core;

// Whole text is an optional '-' and decimal digits that fit in int32.
bool whole_text_int(const std::string& text, int& out) {
    if (text.empty() || text[0] == '+') return false;
    int value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

json_box::json_box() : root_(std::make_unique<value_t>(nullptr)) {}

json_box::json_box(const std::string& text) { parse(text); }

json_box::json_box(const json_box& other)
    : root_(other.root_ ? std::make_unique<value_t>(*other.root_) : nullptr), source_(other.source_) {}

json_box& json_box::operator=(const json_box& other) {
    if (this != &other) {
        root_ = other.root_ ? std::make_unique<value_t>(*other.root_) : nullptr;
        source_ = other.source_;
    }
    return *this;
}

json_box::json_box(json_box&&) noexcept = default;
json_box& json_box::operator=(json_box&&) noexcept = default;

json_box::~json_box() { clear(); }

bool json_box::parse(const std::string& text) {
    clear();
    value_t parsed = value_t::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        ZK_LOG(L::error, kCore, "zk::json_box::parse", "JSON format error! Message: %s", text);
        return false;
    }
    root_ = std::make_unique<value_t>(std::move(parsed));
    source_ = text;
    return true;
}

void json_box::clear() {
    root_.reset();
    std::string().swap(source_);
}

bool json_box::check_root() const {
    if (root_) return true;
    ZK_LOG(L::error, kCore, "zk::json_box::check", "Json system is invalid!");
    return false;
}

bool json_box::check(const std::string& key) const {
    if (!check_root()) return false;
    const value_t& r = *root_;
    if (!r.is_object() || r.find(key) == r.end()) {
        ZK_LOG(L::warning, kCore, "zk::json_box::check", "Json: key <%s> not found!", key);
        return false;
    }
    if (r.find(key)->is_null()) {
        ZK_LOG(L::warning, kCore, "zk::json_box::check", "Json: key <%s> is null!", key);
        return false;
    }
    return true;
}

bool json_box::get_key_list(std::vector<std::string>& out) const {
    out.clear();
    if (!check_root()) return false;
    if (root_->is_object()) {
        for (auto it = root_->begin(); it != root_->end(); ++it) out.push_back(it.key());
    } else if (root_->is_array()) {
        for (std::size_t i = 0; i < root_->size(); ++i) out.push_back(std::to_string(i));
    } else if (!root_->is_null()) {
        out.emplace_back();
    }
    return !out.empty();
}

bool json_box::get_string(const std::string& key, std::string& out) const {
    if (!check(key)) return false;
    const value_t& v = *std::as_const(*root_).find(key);
    if (!v.is_string()) {
        ZK_LOG(L::warning, kCore, "zk::json_box::get_string", "Json: type of key <%s> is not string!", key);
        return false;
    }
    out = v.get<std::string>();
    return true;
}

bool json_box::get_int(const std::string& key, int& out) const {
    if (!check(key)) return false;
    const value_t& v = *std::as_const(*root_).find(key);
    if (v.is_number_unsigned()) {
        // Saturate instead of narrowing, so that the caller's bounds apply.
        auto u = v.get<std::uint64_t>();
        out = u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        auto s = v.get<std::int64_t>();
        out = s > INT_MAX ? INT_MAX : (s < INT_MIN ? INT_MIN : static_cast<int>(s));
        return true;
    }
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        if (whole_text_int(text, out)) return true;
        ZK_LOG(L::warning, kCore, "zk::json_box::get_int", "Json: in key <%s> value <%s> is not integer!", key, text);
        return false;
    }
    ZK_LOG(L::warning, kCore, "zk::json_box::get_int", "Json: type of key <%s> is not integer!", key);
    return false;
}

bool json_box::get_double(const std::string& key, double& out) const {
    if (!check(key)) return false;
    const value_t& v = *std::as_const(*root_).find(key);
    if (v.is_number_float()) {
        out = v.get<double>();
        return true;
    }
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        if (text_to_double_exact(text, out)) return true;
        ZK_LOG(L::warning, kCore, "zk::json_box::get_double", "Json: in key <%s> value <%s> is not double!", key, text);
        return false;
    }
    ZK_LOG(L::warning, kCore, "zk::json_box::get_double", "Json: type of key <%s> is not double!", key);
    return false;
}

bool json_box::get_bool(const std::string& key, bool& out) const {
    if (!check(key)) return false;
    const value_t& v = *std::as_const(*root_).find(key);
    if (v.is_boolean()) {
        out = v.get<bool>();
        return true;
    }
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        if (util::text_to_bool(text, out)) return true;
        ZK_LOG(L::warning, kCore, "zk::json_box::get_bool", "Json: in key <%s> value <%s> is not boolean!", key, text);
        return false;
    }
    ZK_LOG(L::warning, kCore, "zk::json_box::get_bool", "Json: type of key <%s> is not boolean!", key);
    return false;
}

bool json_box::set_string(const std::string& key, const std::string& value) {
    if (!check_root()) return false;
    (*root_)[key] = value;
    return true;
}

bool json_box::set_int(const std::string& key, int value) {
    if (!check_root()) return false;
    (*root_)[key] = value;
    return true;
}

bool json_box::set_double(const std::string& key, double value) {
    if (!check_root()) return false;
    (*root_)[key] = value;
    return true;
}

bool json_box::set_bool(const std::string& key, bool value) {
    if (!check_root()) return false;
    (*root_)[key] = value;
    return true;
}

bool json_box::set_int_array(const std::string& key, const std::vector<int>& values) {
    if (!check_root()) return false;
    value_t arr = value_t::array();
    for (int v : values) arr.push_back(v);
    (*root_)[key] = std::move(arr);
    return true;
}

void json_box::push_back(const json_box& other) {
    if (!root_ || !other.root_) {
        ZK_LOG(L::error, kCore, "zk::json_box::push_back", "Json system is invalid!");
        return;
    }
    value_t copy = *other.root_;
    root_->push_back(std::move(copy));
}

void json_box::add_child(const std::string& name, const json_box& other) {
    if (!root_ || !other.root_) {
        ZK_LOG(L::error, kCore, "zk::json_box::add_child", "Json system is invalid!");
        return;
    }
    value_t copy = *other.root_;
    (*root_)[name] = std::move(copy);
}

bool json_box::get_dump(std::string& out) const {
    if (!check_root()) return false;
    try {
        out = root_->dump(4);
    } catch (const nlohmann::json::exception& e) {
        ZK_LOG(L::error, kCore, "zk::json_box::get_dump", "Json dump error: %s", e.what());
        return false;
    }
    return !out.empty();
}

}  // namespace zk
