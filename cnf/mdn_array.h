#pragma once
// Dense arrays of up to nine dimensions in row-major order.
//
// A shape holds nine sizes (unused dimensions have size 1). Its strides are
// the row-major strides over every position up to the last size greater than
// 1, so each index tuple inside the sizes has a position of its own, also
// when a size of 1 stands before or between larger sizes.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace zk::math {

class mdn_shape {
public:
    static constexpr std::uint32_t max_dimension = 9;
    using sizes_type = std::uint32_t[max_dimension];

    mdn_shape();  // nine sizes of 1
    explicit mdn_shape(const std::uint32_t (&sizes)[max_dimension]);
    explicit mdn_shape(const std::vector<std::uint32_t>& nine_sizes);  // missing sizes are 1

    std::uint64_t get_dimension() const { return dimension_; }
    std::uint64_t get_item_count() const { return item_count_; }
    static std::uint32_t get_max_dimension() { return max_dimension; }
    std::uint32_t get_dim(std::size_t i) const { return i < max_dimension ? sizes_[i] : 0; }
    std::uint32_t get_stride(std::size_t i) const { return i < max_dimension ? strides_[i] : 0; }
    bool check_dim(std::size_t i, std::uint32_t value) const { return i < max_dimension && value < sizes_[i]; }
    // Row-major offset of the nine indexes; false when an index is outside its size.
    bool get_pos(std::uint64_t& pos, const std::uint32_t (&indexes)[max_dimension]) const;
    // Sizes from position 0 while they are greater than 1.
    std::vector<std::uint32_t> get_shape_info() const;
    bool is_equal(const mdn_shape& other) const;
    // "[s0, s1, ...]" of the first `dimension` sizes / strides, in rotating text slots.
    const char* sizes_text() const;
    const char* strides_text() const;

    // Nine sizes, all `default_size`; entries 1..9 of `sizes` that are > 0 replace them.
    static std::vector<std::uint32_t> create_shape(const std::vector<std::int32_t>& sizes, std::uint32_t default_size);

private:
    void build();

    std::uint32_t sizes_[max_dimension];    // size per dimension; 1 when unused
    std::uint64_t dimension_ = 1;           // positions up to the last size > 1 (at least 1)
    std::uint64_t item_count_ = 1;          // product of the nine sizes
    std::uint32_t strides_[max_dimension];  // row-major strides of the dimensions in use; 0 beyond
};

// Throws std::overflow_error: "a op b" at element `pos` leaves the range of
// a signed integer of `item_size` bytes.
[[noreturn]] void mdn_array_overflow(std::size_t pos, long long a, char op, long long b, std::size_t item_size);

template <typename T, typename = void>
class mdn_array_t {
    static_assert(std::is_arithmetic_v<T>, "mdn_array_t holds numbers");

public:
    using value_type = T;
    using index_type = std::uint32_t[mdn_shape::max_dimension];

    explicit mdn_array_t(const mdn_shape& shape)
        : data_(static_cast<std::size_t>(shape.get_item_count()), T(0)),
          shape_(shape),
          full_size_(shape.get_item_count() * sizeof(T)) {}

    std::uint64_t get_item_count() const { return shape_.get_item_count(); }
    std::uint64_t get_dimension() const { return shape_.get_dimension(); }
    static constexpr std::size_t get_item_size() { return sizeof(T); }
    std::uint64_t get_full_size() const { return full_size_; }
    const mdn_shape& get_shape() const { return shape_; }
    const std::vector<T>& get_data() const { return data_; }
    T* data() { return data_.data(); }

    void clear() { set_all(T(0)); }
    void set_all(T value) {
        if constexpr (sizeof(T) == 1) {
            if (!data_.empty()) std::memset(data_.data(), static_cast<unsigned char>(value), data_.size());
        } else {
            for (T& x : data_) x = value;
        }
    }

    T get_by_pos(std::uint64_t pos) const { return pos < data_.size() ? data_[static_cast<std::size_t>(pos)] : T(0); }
    bool set_by_pos(T value, std::uint64_t pos) {
        if (pos >= data_.size()) return false;
        data_[static_cast<std::size_t>(pos)] = value;
        return true;
    }

    T get(const index_type& idx) const {
        std::uint64_t pos = 0;
        return shape_.get_pos(pos, idx) ? data_[static_cast<std::size_t>(pos)] : T(0);
    }
    bool set(T value, const index_type& idx) {
        std::uint64_t pos = 0;
        if (!shape_.get_pos(pos, idx)) return false;
        data_[static_cast<std::size_t>(pos)] = value;
        return true;
    }
    T get_by_index(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, std::uint32_t i3, std::uint32_t i4,
                   std::uint32_t i5, std::uint32_t i6, std::uint32_t i7, std::uint32_t i8) const {
        const index_type idx = {i0, i1, i2, i3, i4, i5, i6, i7, i8};
        return get(idx);
    }
    bool set_by_index(T value, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, std::uint32_t i3,
                      std::uint32_t i4, std::uint32_t i5, std::uint32_t i6, std::uint32_t i7, std::uint32_t i8) {
        const index_type idx = {i0, i1, i2, i3, i4, i5, i6, i7, i8};
        return set(value, idx);
    }

    bool same_shape(const mdn_array_t& other) const {
        return shape_.is_equal(other.shape_) && full_size_ == other.full_size_;
    }
    bool is_equal(const mdn_array_t& other) const {
        if (!same_shape(other)) return false;
        if constexpr (std::is_integral_v<T>) {
            return data_.size() == other.data_.size() &&
                   (data_.empty() || std::memcmp(data_.data(), other.data_.data(), data_.size() * sizeof(T)) == 0);
        } else {
            if (data_.size() != other.data_.size()) return false;
            for (std::size_t i = 0; i < data_.size(); ++i)
                if (!(data_[i] == other.data_[i])) return false;
            return true;
        }
    }
    bool copy_from(const mdn_array_t& other) {
        if (!same_shape(other)) return false;
        if (&other != this) data_ = other.data_;
        return true;
    }
    // add, sub and mul change every element or, when an integer result
    // would leave the element range, none: they throw std::overflow_error
    // naming the first such element. Float results follow IEEE arithmetic.
    bool add(const mdn_array_t& other) {
        if (!same_shape(other)) return false;
        combine_all(other.data_, '+');
        return true;
    }
    bool sub(const mdn_array_t& other) {
        if (!same_shape(other)) return false;
        combine_all(other.data_, '-');
        return true;
    }
    bool swap(mdn_array_t& other) {
        if (&other == this) return true;
        if (!same_shape(other)) return false;
        data_.swap(other.data_);
        return true;
    }
    void mul(T factor) {
        if constexpr (std::is_integral_v<T>) {
            T r;
            for (std::size_t i = 0; i < data_.size(); ++i)
                if (__builtin_mul_overflow(data_[i], factor, &r)) throw_overflow(i, data_[i], '*', factor);
            for (T& x : data_) x = static_cast<T>(x * factor);
        } else {
            for (T& x : data_) x = x * factor;
        }
    }

    // Summary of the shape in a rotating text slot.
    const char* to_string() const;

private:
    // Element-wise a op b over the whole array; b may be this array's own data.
    void combine_all(const std::vector<T>& b, char op) {
        if constexpr (std::is_integral_v<T>) {
            T r;
            for (std::size_t i = 0; i < data_.size(); ++i) {
                const bool out = op == '+' ? __builtin_add_overflow(data_[i], b[i], &r)
                                           : __builtin_sub_overflow(data_[i], b[i], &r);
                if (out) throw_overflow(i, data_[i], op, b[i]);
            }
            for (std::size_t i = 0; i < data_.size(); ++i)
                data_[i] = static_cast<T>(op == '+' ? data_[i] + b[i] : data_[i] - b[i]);
        } else {
            for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = op == '+' ? data_[i] + b[i] : data_[i] - b[i];
        }
    }
    [[noreturn]] static void throw_overflow(std::size_t pos, T a, char op, T b) {
        mdn_array_overflow(pos, static_cast<long long>(a), op, static_cast<long long>(b), sizeof(T));
    }

    std::vector<T> data_;      // item_count elements, row-major
    mdn_shape shape_;          // copied at construction, never changed
    std::uint64_t full_size_;  // item_count * sizeof(T), bytes
};

// Summary text of an array (shared by every element type).
const char* mdn_array_text(const mdn_shape& shape, std::size_t item_size, std::uint64_t full_size,
                           std::size_t data_size);

template <typename T, typename V>
const char* mdn_array_t<T, V>::to_string() const {
    return mdn_array_text(shape_, sizeof(T), full_size_, data_.size());
}

using mdn_array_s8 = mdn_array_t<signed char>;
using mdn_array_int = mdn_array_t<int>;
using mdn_array_float = mdn_array_t<float>;
using mdn_array_double = mdn_array_t<double>;

}  // namespace zk::math
