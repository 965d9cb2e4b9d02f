#pragma once
// Vectors of expressions used as bit vectors, element 0 least significant.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "bxpr/expr.h"

namespace bxpr {

class Array;
using array_t = std::unique_ptr<Array>;
using array_pair_t = std::pair<array_t, array_t>;

class Array {
public:
    Array() = default;
    explicit Array(const exprs_t& xs) : items(xs) {}
    Array(std::initializer_list<expr_t> xs) : items(xs) {}

    std::size_t size() const { return items.size(); }
    exprs_t::const_iterator begin() const { return items.begin(); }
    exprs_t::const_iterator end() const { return items.end(); }

    // Negative indices count from the end once; other out-of-range indices select element 0.
    // An empty array has no element: get_item and set_item throw std::out_of_range.
    // A slice end equal to the length stays the length; a start after the end
    // throws std::length_error.
    const expr_t& get_item(std::int32_t index) const;
    void set_item(std::int32_t index, const expr_t& e);
    exprs_t get_slice(std::int32_t start, std::int32_t stop) const;
    std::string to_string() const;

    // Element by element; std::invalid_argument when an element has no result.
    array_t invert() const;
    array_t simplify() const;
    array_t compose(const var2expr_t& var2expr) const;
    array_t restrict_(const point_t& point) const;
    array_t restrict2(const vars_t& xs, const std::vector<const_t>& cs) const;

    array_t or_(const Array& other) const;
    array_t and_(const Array& other) const;
    array_t xor_(const Array& other) const;
    array_t plus(const Array& other) const;
    array_t mul(std::uint64_t n) const;
    array_t zext(std::uint64_t n) const;
    // Throws std::out_of_range on an empty array.
    array_t sext(std::uint64_t n) const;
    // (shifted, shifted out); throws std::out_of_range when ci is longer than the array.
    array_pair_t lsh(const Array& ci) const;
    // (shifted out, shifted); throws std::out_of_range when ci is longer than the array.
    array_pair_t rsh(const Array& ci) const;
    // (shifted out, shifted); throws std::out_of_range when n exceeds the length.
    array_pair_t arsh(std::uint64_t n) const;
    bool equiv(const Array& other) const;

    expr_t or_reduce() const;
    expr_t nor_reduce() const;
    expr_t and_reduce() const;
    expr_t nand_reduce() const;
    expr_t xor_reduce() const;
    expr_t xnor_reduce() const;

    exprs_t items;  // element k is bit k
};

array_t operator~(const Array& a);
array_t operator|(const Array& a, const Array& b);
array_t operator&(const Array& a, const Array& b);
array_t operator^(const Array& a, const Array& b);
array_t operator+(const Array& a, const Array& b);
array_t operator*(const Array& a, std::uint64_t n);
array_t operator*(std::uint64_t n, const Array& a);

}  // namespace bxpr
