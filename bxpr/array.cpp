/*
 * Implements bit-vector operations on arrays of shared expressions. Apart from set_item, the
 * methods leave their operands alone and build new arrays whose elements may point to the same
 * expression nodes. Transforms of single elements go through map_items, which rejects missing
 * results, and pairwise operators go through zip_items, which accepts unequal lengths. Shifts
 * return two arrays, and their order differs: lsh puts the shifted vector first, rsh and arsh the
 * bits shifted out. Reductions hand the whole element list to the builders, and the operators at
 * the end forward to the methods.
 */
#include "bxpr/array.h"

#include <stdexcept>

#include "bxpr/builders.h"
#include "framework/logs/log.h"

namespace bxpr {

namespace {

// Logs the failure and then throws, so callers can use it as a guard with no return after it. The
// value is unsigned: an index of -1 is reported as 18446744073709551615.
[[noreturn]] void fail_range(const char* function, const char* what, std::uint64_t value, std::size_t size) {
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::core, function,
           "%s: %s %llu out of range for an array of %zu elements", function, what,
           static_cast<unsigned long long>(value), size);
    throw std::out_of_range(std::string(function) + ": " + what + " " + std::to_string(value) +
                            " out of range for an array of " + std::to_string(size) + " elements");
}

// Maps an index to a valid position and never fails. For size 4, -1 gives 3 and -4 gives 0, while
// -5, 4 and 7 all fall back to 0. The size must not be zero, since position 0 would not exist
// either; callers check that first.
std::size_t normalise(std::int32_t index, std::size_t size) {
    const std::int32_t n = static_cast<std::int32_t>(size);
    std::int64_t i = index;
    if (i < 0) i += n;
    if (i < 0 || i >= n) i = 0;
    return static_cast<std::size_t>(i);
}

// Length of an array extended by n elements; throws when it cannot be represented.
std::size_t extended_size(const char* function, std::size_t size, std::uint64_t n) {
    // Comparing n with the remaining room avoids computing size + n before it is known not to
    // wrap.
    if (n > exprs_t().max_size() - size) throw std::length_error(std::string(function) + ": result too long");
    return size + static_cast<std::size_t>(n);
}

// Every element of an array is an expression: an element whose operation has
// no result (a bare node of an abstract class) fails the whole operation.
template <typename F>
array_t map_items(const char* function, const exprs_t& items, F f) {
    // The result is built apart from the source, so a throw halfway discards the partial array and
    // leaves the source as it was.
    auto out = std::make_unique<Array>();
    out->items.resize(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The callbacks dereference their element, so the source must hold no null pointers; the
        // check below concerns results only.
        out->items[k] = f(items[k]);
        if (!out->items[k])
            throw std::invalid_argument(std::string(function) + ": element " + std::to_string(k) +
                                        " has no result");
    }
    return out;
}

// Combines the common prefix and copies the rest of the longer operand unchanged. [a0, a1, a2]
// with [b0] gives [f(a0, b0), a1, a2]. The tail is not combined with zero, so even for AND the
// upper elements survive.
template <typename F>
array_t zip_items(const exprs_t& a, const exprs_t& b, F f) {
    auto out = std::make_unique<Array>();
    const std::size_t m = std::min(a.size(), b.size());
    const exprs_t& longer = a.size() >= b.size() ? a : b;
    out->items.resize(longer.size());
    for (std::size_t k = 0; k < m; ++k) out->items[k] = f(a[k], b[k]);
    for (std::size_t k = m; k < longer.size(); ++k) out->items[k] = longer[k];
    return out;
}

}  // namespace

// The returned reference points into items and lasts only until that vector is resized or
// destroyed.
const expr_t& Array::get_item(std::int32_t index) const {
    // This check must come before normalise, which would turn any index into 0 for an empty array.
    if (items.empty()) fail_range("bxpr::Array::get_item", "index", static_cast<std::uint64_t>(index), 0);
    return items[normalise(index, items.size())];
}

// Replaces the pointer in this array only; other arrays holding the old expression keep it. An
// index out of range writes element 0.
void Array::set_item(std::int32_t index, const expr_t& e) {
    if (items.empty()) fail_range("bxpr::Array::set_item", "index", static_cast<std::uint64_t>(index), 0);
    items[normalise(index, items.size())] = e;
}

// The end bound equal to the length (after wrapping a negative bound) stays the
// length, so a slice can reach the last element.
exprs_t Array::get_slice(std::int32_t start, std::int32_t stop) const {
    const std::int64_t n = static_cast<std::int32_t>(items.size());
    // With four elements, (1, 4) gives elements 1 to 3 and (1, -1) gives 1 and 2. A stop of 9
    // normalises to 0, so (0, 9) is empty and (1, 9) throws. An empty array gives an empty slice
    // for any bounds.
    const std::int64_t wrapped = stop < 0 ? stop + n : stop;
    const std::size_t s = items.empty() ? 0 : normalise(start, items.size());
    const std::size_t e = wrapped == n ? static_cast<std::size_t>(n) : normalise(stop, items.size());
    if (s > e) throw std::length_error("vector too long");
    return exprs_t(items.begin() + static_cast<std::ptrdiff_t>(s), items.begin() + static_cast<std::ptrdiff_t>(e));
}

std::string Array::to_string() const {
    std::string out = "(";
    // The separator follows each element, the last one too, so two elements print as "(a, b, )". A
    // null element leaves just its separator.
    for (const auto& x : items) {
        if (x) x->op_lsh(out);
        out += ", ";
    }
    out += ")";
    return out;
}

array_t Array::invert() const {
    return map_items("bxpr::Array::invert", items, [](const expr_t& x) { return x->invert(); });
}
array_t Array::simplify() const {
    return map_items("bxpr::Array::simplify", items, [](const expr_t& x) { return x->simplify(); });
}
array_t Array::compose(const var2expr_t& var2expr) const {
    return map_items("bxpr::Array::compose", items, [&](const expr_t& x) { return x->compose(var2expr); });
}
array_t Array::restrict_(const point_t& point) const {
    return map_items("bxpr::Array::restrict", items, [&](const expr_t& x) { return x->restrict_(point); });
}
array_t Array::restrict2(const vars_t& xs, const std::vector<const_t>& cs) const {
    point_t p;
    // Variables and constants are paired by position; surplus entries of the longer list are
    // ignored.
    const std::size_t m = std::min(xs.size(), cs.size());
    for (std::size_t i = 0; i < m; ++i) p.emplace(xs[i], cs[i]);
    return restrict_(p);
}

// The pairwise operators build plain nodes without simplifying them; call simplify() on the result
// for that.
array_t Array::or_(const Array& other) const {
    return zip_items(items, other.items, [](const expr_t& a, const expr_t& b) { return a | b; });
}
array_t Array::and_(const Array& other) const {
    return zip_items(items, other.items, [](const expr_t& a, const expr_t& b) { return a & b; });
}
array_t Array::xor_(const Array& other) const {
    return zip_items(items, other.items, [](const expr_t& a, const expr_t& b) { return a ^ b; });
}

// Concatenates with this array at the low end: [a0, a1] plus [b0] is [a0, a1, b0], so the other
// operand supplies the more significant bits.
array_t Array::plus(const Array& other) const {
    auto out = std::make_unique<Array>();
    out->items.reserve(items.size() + other.items.size());
    out->items.insert(out->items.end(), items.begin(), items.end());
    out->items.insert(out->items.end(), other.items.begin(), other.items.end());
    return out;
}

array_t Array::mul(std::uint64_t n) const {
    auto out = std::make_unique<Array>();
    if (items.empty()) return out;  // n copies of nothing, at once for any n
    // Dividing the maximum avoids overflow in n * items.size(). The early return above keeps the
    // divisor from being zero.
    if (n > out->items.max_size() / items.size())
        throw std::length_error("bxpr::Array::mul: result too long");
    out->items.reserve(static_cast<std::size_t>(n) * items.size());
    for (std::uint64_t j = 0; j < n; ++j) out->items.insert(out->items.end(), items.begin(), items.end());
    return out;
}

array_t Array::zext(std::uint64_t n) const {
    auto out = std::make_unique<Array>(items);
    // Zeros are added at the most significant end: [a0, a1] extended by 2 becomes [a0, a1, 0, 0].
    out->items.resize(extended_size("bxpr::Array::zext", items.size(), n), zero());
    return out;
}

array_t Array::sext(std::uint64_t n) const {
    // An empty array has no sign element to copy, so this throws even when n is 0.
    if (items.empty()) fail_range("bxpr::Array::sext", "sign element of count", n, 0);
    auto out = std::make_unique<Array>(items);
    // The fill value is taken from this array, not from out, so growing out cannot invalidate the
    // reference.
    out->items.resize(extended_size("bxpr::Array::sext", items.size(), n), items.back());
    return out;
}

// The shift distance is the length of ci. Shifting [a0, a1, a2, a3] with ci = [c0] gives [c0, a0,
// a1, a2] and shifts out [a3].
array_pair_t Array::lsh(const Array& ci) const {
    const std::size_t p = items.size(), b = ci.items.size();
    // Without this check p - b would wrap below and index far outside the array.
    if (b > p) fail_range("bxpr::Array::lsh", "shift-in length", b, p);
    auto y = std::make_unique<Array>();
    auto co = std::make_unique<Array>();
    y->items.resize(p);
    co->items.resize(b);
    for (std::size_t k = 0; k < b; ++k) y->items[k] = ci.items[k];
    for (std::size_t k = b; k < p; ++k) y->items[k] = items[k - b];
    for (std::size_t k = 0; k < b; ++k) co->items[k] = items[p - b + k];
    return {std::move(y), std::move(co)};
}

// Shifts toward element 0 by the length of ci and fills the top from ci. [a0, a1, a2, a3] with
// [c0] shifts out [a0] and leaves [a1, a2, a3, c0].
array_pair_t Array::rsh(const Array& ci) const {
    const std::size_t p = items.size(), b = ci.items.size();
    if (b > p) fail_range("bxpr::Array::rsh", "shift-in length", b, p);
    auto co = std::make_unique<Array>();
    auto y = std::make_unique<Array>();
    co->items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(b));
    y->items.resize(p);
    for (std::size_t k = 0; k + b < p; ++k) y->items[k] = items[k + b];
    for (std::size_t k = 0; k < b; ++k) y->items[p - b + k] = ci.items[k];
    return {std::move(co), std::move(y)};
}

// Like rsh, but the top is filled with copies of the last element, the sign bit. [a0, a1, a2, a3]
// by 2 shifts out [a0, a1] and leaves [a2, a3, a3, a3].
array_pair_t Array::arsh(std::uint64_t n) const {
    const std::size_t p = items.size();
    if (n > p) fail_range("bxpr::Array::arsh", "count", n, p);
    const std::size_t m = static_cast<std::size_t>(n);
    auto co = std::make_unique<Array>();
    auto y = std::make_unique<Array>();
    co->items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(m));
    y->items.resize(p);
    for (std::size_t k = 0; k + m < p; ++k) y->items[k] = items[k + m];
    // For an empty array the count can only be 0, so this loop does not run and p - 1 is never
    // used.
    for (std::size_t k = p - m; k < p; ++k) y->items[k] = items[p - 1];
    return {std::move(co), std::move(y)};
}

// Compares position by position. Arrays of different lengths are unequal even if the extra
// elements are zero, two empty arrays are equal, and a null element on this side makes the result
// false.
bool Array::equiv(const Array& other) const {
    if (items.size() != other.items.size()) return false;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (!items[k] || !items[k]->equiv(other.items[k])) return false;
    return true;
}

// The bxpr:: qualifier is required because the member functions of the same name hide the
// builders. For an empty array the builders supply the result: the operator's identity for OR and
// AND, zero for XOR.
expr_t Array::or_reduce() const { return bxpr::or_(items); }
expr_t Array::nor_reduce() const { return bxpr::or_(items)->invert(); }
expr_t Array::and_reduce() const { return bxpr::and_(items); }
expr_t Array::nand_reduce() const { return bxpr::and_(items)->invert(); }
expr_t Array::xor_reduce() const { return bxpr::xor_(items); }
expr_t Array::xnor_reduce() const { return bxpr::xor_(items)->invert(); }

array_t operator~(const Array& a) { return a.invert(); }
array_t operator|(const Array& a, const Array& b) { return a.or_(b); }
array_t operator&(const Array& a, const Array& b) { return a.and_(b); }
array_t operator^(const Array& a, const Array& b) { return a.xor_(b); }
array_t operator+(const Array& a, const Array& b) { return a.plus(b); }
array_t operator*(const Array& a, std::uint64_t n) { return a.mul(n); }
array_t operator*(std::uint64_t n, const Array& a) { return a.mul(n); }

// Expression sums and products yield arrays.
std::unique_ptr<Array> BaseExpr::plus(const expr_t& other) const {
    // shared_from_this requires that the expression is already owned by a shared pointer. The sum
    // is the two-element array [this, other], not a logical OR.
    return std::make_unique<Array>(exprs_t{shared_from_this(), other});
}
std::unique_ptr<Array> BaseExpr::mul(std::uint64_t n) const {
    // The product repeats the expression: x * 3 is [x, x, x].
    return Array(exprs_t{shared_from_this()}).mul(n);
}
std::unique_ptr<Array> BaseExpr::operator+(const expr_t& other) const { return plus(other); }
std::unique_ptr<Array> BaseExpr::operator*(std::uint64_t n) const { return mul(n); }

}  // namespace bxpr
