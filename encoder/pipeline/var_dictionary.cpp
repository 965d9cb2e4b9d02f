/*
 * Keeps the declared arrays and gives every element a business number and a text such as x[1,2]. A
 * declaration passes through all checks of name, dimensions, total size and text width before a
 * record is stored; only then are its elements entered in the shared mapping. Numbers form one
 * contiguous block per variable in declaration order, so each block starts where the previous ones
 * end. A refused declaration leaves its reason in last_refusal_, which the next attempt clears.
 */
#include "encoder/pipeline/var_dictionary.h"

#include <cstdio>

#include "cnf/var_mapping.h"
#include "framework/logs/log.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

namespace {
constexpr const char* kAdd = "zk::enc::var_dictionary::add_new_variable";
}

// Appends the bracketed index to the name already in text, for example "[2,0]" for two dimensions.
// All nine positions are checked against the shape, including those that are not printed. On a
// false return text is unchanged, because it is assigned only after the length test.
bool var_specification::append_index_text(static_string_t<120>& text, const std::uint32_t (&index)[9]) const {
    if (scalar) {
        if (text.size() + 2 > static_string_t<120>::capacity) return false;
        std::string joined = text.str();
        joined += "[]";
        text = joined;
        return true;
    }
    for (std::size_t k = 0; k < 9; ++k) {
        if (index[k] >= shape.get_dim(k)) return false;
    }
    char buffer[160];
    std::size_t n = 0;
    buffer[n++] = '[';
    for (std::uint64_t k = 0; k < dimension(); ++k) {
        n += static_cast<std::size_t>(std::snprintf(buffer + n, sizeof buffer - n, k ? ",%u" : "%u", index[k]));
        // Stopping at 150 of the 160 bytes leaves room for the closing bracket and for the next
        // number with its comma.
        if (n >= 150) return false;
    }
    buffer[n++] = ']';
    if (text.size() + n > static_string_t<120>::capacity) return false;
    std::string joined = text.str();
    joined.append(buffer, n);
    text = joined;
    return true;
}

var_dictionary::var_dictionary() : mapping_(std::make_shared<var_mapping>()) {}

// Doubles as the first free business number: after a 2 by 3 array and an array of 4 elements it
// returns 10, the start of the next block.
std::uint64_t var_dictionary::business_total() const {
    std::uint64_t total = 0;
    for (const auto& r : records_) total += r.shape.get_item_count();
    return total;
}

const var_specification* var_dictionary::find(std::string_view name) const {
    for (const auto& r : records_) {
        if (r.name.view() == name) return &r;
    }
    return nullptr;
}

// An empty string means the dimensions are acceptable. An empty list passes too, since it declares
// a scalar.
std::string dimension_refusal(std::string_view name, const std::vector<int>& dims) {
    if (dims.size() > 9) {
        return "Variable <" + std::string(name) + "> has " + std::to_string(dims.size()) +
               " dimensions; at most 9 are allowed";
    }
    for (std::size_t i = 0; i < dims.size(); ++i) {
        if (dims[i] < 1) {
            return "Dimension " + std::to_string(i) + " of variable <" + std::string(name) + "> has size " +
                   std::to_string(dims[i]) + "; every size must be at least 1";
        }
    }
    return {};
}

bool var_dictionary::add_new_variable(std::string_view name, const std::vector<int>& dims) {
    last_refusal_.clear();
    if (name.empty()) {
        last_refusal_ = "the variable name is empty";
        return false;
    }
    if (const std::string reason = dimension_refusal(name, dims); !reason.empty()) {
        ZK_LOG(level_type::warning, category_type::encd, kAdd, "%s! No new variable will be added.", reason);
        last_refusal_ = reason;
        return false;
    }
    if (name.size() > static_string_t<120>::capacity) {
        ZK_LOG(level_type::warning, category_type::encd, kAdd,
               "Variable name <%s...> is longer than %zu characters! No new variable will be added.",
               std::string(name.substr(0, 40)), static_string_t<120>::capacity);
        last_refusal_ = "variable name <" + std::string(name.substr(0, 40)) + "...> is longer than " +
                        std::to_string(static_string_t<120>::capacity) + " characters";
        return false;
    }
    if (find(name)) {
        ZK_LOG(level_type::warning, category_type::encd, kAdd,
               "Variable name <%s> already exists! No new variable will be added.", std::string(name));
        last_refusal_ = "variable name <" + std::string(name) + "> already exists";
        return false;
    }
    // Unused dimensions have size 1, so they neither change the element count nor allow any index
    // but 0.
    std::uint32_t sizes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    if (dims.size() <= 9) {
        for (std::size_t i = 0; i < dims.size(); ++i) {
            if (dims[i] > 0) sizes[i] = static_cast<std::uint32_t>(dims[i]);
        }
    }
    std::uint64_t elements = 1;
    for (std::uint32_t s : sizes) {
        elements *= s;
        // Stops multiplying as soon as the limit is passed, since a full product could wrap
        // around: four sizes of 65536 multiply to 2^64, which is 0 in 64 bits and would look
        // acceptable.
        if (elements > max_business_vars) break;
    }
    // The limit covers all variables together and is inclusive: a declaration that reaches it
    // exactly is still accepted.
    if (elements + business_total() > max_business_vars) {
        ZK_LOG(level_type::warning, category_type::encd, kAdd,
               "Variable <%s> has too many elements (at most %llu business variables in all)! No new variable will be "
               "added.",
               std::string(name), static_cast<unsigned long long>(max_business_vars));
        last_refusal_ = "variable <" + std::string(name) + "> has too many elements (at most " +
                        std::to_string(max_business_vars) + " business variables in all)";
        return false;
    }
    var_specification record;
    record.name = name;
    record.scalar = dims.empty();
    record.declared_dimensions = static_cast<std::uint32_t>(dims.size());
    record.shape = math::mdn_shape(sizes);
    // Element names must fit the stored width: the longest is the last one.
    {
        // The largest index in each dimension has the most digits, so sizes 10 and 100 are tested
        // with "[9,99]". If this text fits, so does that of each other element, and add_to_mapping
        // does not run out of width halfway through.
        std::uint32_t last[9] = {};
        for (std::size_t k = 0; k < 9; ++k) last[k] = sizes[k] - 1;
        static_string_t<120> probe(name);
        if (!record.append_index_text(probe, last)) {
            ZK_LOG(level_type::warning, category_type::encd, kAdd,
                   "Element names of variable <%s> are longer than %zu characters! No new variable will be added.",
                   std::string(name), static_string_t<120>::capacity);
            last_refusal_ = "element names of variable <" + std::string(name) + "> are longer than " +
                            std::to_string(static_string_t<120>::capacity) + " characters";
            return false;
        }
    }
    // Must be taken before push_back, because business_total would otherwise count the new record
    // too and shift its block by its own size.
    record.first_index = business_total();
    records_.push_back(record);
    if (add_to_mapping(records_.back())) return true;
    last_refusal_ = "the elements of variable <" + std::string(name) + "> could not be mapped";
    return false;
}

bool var_dictionary::add_to_mapping(const var_specification& record) {
    const std::uint64_t count = record.shape.get_item_count();
    // the shape's own dimensions; the declared ones after them have size 1, index 0
    const std::uint64_t dims = record.shape.get_dimension();
    // Splits each position into indexes by dividing by the strides in turn. With strides 3 and 1,
    // position 5 gives index 1 with rest 2, then index 2 with rest 0, so the element is [1,2] and
    // gets the number first_index + 5. A rest left at the end means the strides do not describe
    // the position, and the mapping stops there.
    for (std::uint64_t p = 0; p < count; ++p) {
        std::uint32_t index[9] = {};
        std::uint64_t rest = p;
        for (std::uint64_t k = 0; k < dims; ++k) {
            const std::uint32_t stride = record.shape.get_stride(k);
            if (stride == 0) return false;
            index[k] = static_cast<std::uint32_t>(rest / stride);
            rest -= static_cast<std::uint64_t>(stride) * index[k];
        }
        if (rest != 0) return false;
        static_string_t<120> text(record.name.view());
        if (!record.append_index_text(text, index)) return false;
        mapping_->add_var(text.str(), record.first_index + p);
    }
    return true;
}

}  // namespace zk::enc
