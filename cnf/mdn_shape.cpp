/*
 * Derives the item count, dimension and row-major strides of a shape, and turns a tuple of indexes
 * into a flat position. Each constructor fills sizes_ and then runs build(), whose results
 * get_pos, is_equal and the text functions read, so a change to sizes_ needs another build(). The
 * free functions at the end describe an array as text and raise the error for element overflow.
 */
#include "cnf/mdn_array.h"

#include <stdexcept>
#include <string>

#include "framework/text/ring_format.h"

namespace zk::math {

mdn_shape::mdn_shape() {
    for (std::uint32_t i = 0; i < max_dimension; ++i) sizes_[i] = 1;
    build();
}

mdn_shape::mdn_shape(const std::uint32_t (&sizes)[max_dimension]) {
    for (std::uint32_t i = 0; i < max_dimension; ++i) sizes_[i] = sizes[i];
    build();
}

mdn_shape::mdn_shape(const std::vector<std::uint32_t>& nine_sizes) {
    for (std::uint32_t i = 0; i < max_dimension; ++i) sizes_[i] = i < nine_sizes.size() ? nine_sizes[i] : 1;
    build();
}

// Sizes 2, 3, 4 followed by ones give item_count_ 24, dimension_ 3 and strides 12, 4, 1, then
// zeros. A 1 between larger sizes still counts as a dimension: 2, 1, 3 gives dimension_ 3 and
// strides 3, 3, 1.
void mdn_shape::build() {
    item_count_ = 1;
    bool saturated = false, has_zero = false;
    std::uint32_t last = 0;  // last position with a size > 1
    for (std::uint32_t i = 0; i < max_dimension; ++i) {
        if (sizes_[i] == 0) has_zero = true;
        // After the first overflow the product means nothing, so multiplying stops. The loop still
        // runs on, because a later size of 0 must win over saturation and make the count 0.
        if (!saturated && __builtin_mul_overflow(item_count_, static_cast<std::uint64_t>(sizes_[i]), &item_count_))
            saturated = true;
        if (sizes_[i] > 1) last = i;
    }
    if (has_zero) item_count_ = 0;
    else if (saturated) item_count_ = UINT64_MAX;  // no array of that size can be made
    // With no size above 1, last is still 0, so the dimension is at least 1.
    dimension_ = last + 1;
    std::uint64_t stride = 1;
    for (std::uint32_t k = max_dimension; k > 0; --k) {
        const std::uint32_t i = k - 1;
        if (i > last) {
            strides_[i] = 0;
            continue;
        }
        strides_[i] = static_cast<std::uint32_t>(stride);
        stride *= sizes_[i];
    }
}

bool mdn_shape::get_pos(std::uint64_t& pos, const std::uint32_t (&indexes)[max_dimension]) const {
    pos = 0;
    // Each index is tested against its own size, since the sum alone can't show a bad one: in a 2
    // x 3 shape [0, 3] would give position 3, which belongs to [1, 0].
    for (std::uint32_t i = 0; i < max_dimension; ++i)
        if (indexes[i] >= sizes_[i]) return false;
    std::uint64_t p = 0;
    for (std::uint32_t i = 0; i < max_dimension; ++i)
        p += static_cast<std::uint64_t>(indexes[i]) * strides_[i];
    pos = p;
    return p < item_count_;
}

std::vector<std::uint32_t> mdn_shape::get_shape_info() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < max_dimension && sizes_[i] > 1; ++i) out.push_back(sizes_[i]);
    return out;
}

// Strides aren't compared because build() derives them from the sizes.
bool mdn_shape::is_equal(const mdn_shape& other) const {
    if (dimension_ != other.dimension_ || item_count_ != other.item_count_) return false;
    for (std::uint32_t i = 0; i < max_dimension; ++i)
        if (sizes_[i] != other.sizes_[i]) return false;
    return true;
}

namespace {
std::string join_list(const std::uint32_t* values, std::uint64_t count) {
    std::string s;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i) s += ", ";
        s += std::to_string(values[i]);
    }
    // The cut comes before the brackets are added, so a long list still ends with "]".
    if (s.size() > 120) s.resize(120);
    return "[" + s + "]";
}
}  // namespace

const char* mdn_shape::sizes_text() const { return ring_format("%s", join_list(sizes_, dimension_)).c_str(); }

const char* mdn_shape::strides_text() const { return ring_format("%s", join_list(strides_, dimension_)).c_str(); }

// Entries of 0 or less keep the default: {4, 0, 2} with default 1 gives 4, 1, 2, 1 and so on. An
// empty list, or one longer than max_dimension, is ignored as a whole.
std::vector<std::uint32_t> mdn_shape::create_shape(const std::vector<std::int32_t>& sizes,
                                                   std::uint32_t default_size) {
    std::vector<std::uint32_t> out(max_dimension, default_size);
    if (!sizes.empty() && sizes.size() <= max_dimension)
        for (std::size_t i = 0; i < sizes.size(); ++i)
            if (sizes[i] > 0) out[i] = static_cast<std::uint32_t>(sizes[i]);
    return out;
}

const char* mdn_array_text(const mdn_shape& shape, std::size_t item_size, std::uint64_t full_size,
                           std::size_t data_size) {
    const std::string sizes = shape.sizes_text();
    const std::string strides = shape.strides_text();
    return ring_format(
               "{dimension = %llu, item_size = %zu, item_count = %llu, full_size = %llu, data_size = %zu}; shape = %s; "
               "strides = %s",
               static_cast<unsigned long long>(shape.get_dimension()), item_size,
               static_cast<unsigned long long>(shape.get_item_count()), static_cast<unsigned long long>(full_size),
               data_size, sizes, strides)
        .c_str();
}

// The message promises an unchanged array, so a caller has to detect the overflow before it stores
// a result.
void mdn_array_overflow(std::size_t pos, long long a, char op, long long b, std::size_t item_size) {
    const unsigned bits = static_cast<unsigned>(8 * item_size);
    const char* name = item_size == 1 ? "mdn_array_s8" : item_size == 4 ? "mdn_array_int" : "mdn_array_t";
    throw std::overflow_error(std::string(name) + ": " + std::to_string(a) + " " + op + " " + std::to_string(b) +
                              " at position " + std::to_string(pos) + " is outside the signed " +
                              std::to_string(bits) + "-bit range of the elements; the array is unchanged");
}

}  // namespace zk::math
