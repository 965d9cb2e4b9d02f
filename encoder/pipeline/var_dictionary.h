#pragma once
// The business variables of one formula encoder: the declared arrays, their
// shapes and the dense block of solver indexes each occupies, and the
// variable mapping with one name "x[i,j]" per element.
//
// Indexes start at 0 with dummy_var[0] (declared first by the encoder), so
// business variables are numbered from 1; arrays follow in declaration order,
// elements in row-major order. With N the business total, auxiliary variables
// start at index N.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cnf/mdn_array.h"
#include "encoder/front/mission.h"
#include "framework/text/static_string.h"

namespace zk {
class var_mapping;
}

namespace zk::enc {

struct var_specification {
    static_string_t<120> name;   // array name
    math::mdn_shape shape;        // nine sizes, dimension count, element count, strides
    std::uint64_t first_index = 0;  // solver index of element 0
    bool scalar = false;          // declared without dimensions: one element, "name[]", written name()
    // Dimensions as declared. The shape counts its dimensions up to the last size above 1, so an
    // array declared [2, 1] would read as one of two elements; its elements are x[i,0] all the same.
    std::uint32_t declared_dimensions = 0;

    std::uint64_t dimension() const { return scalar ? 0 : declared_dimensions; }

    // Appends "[i0,i1,...]" (dimension count entries) to text; false when an
    // index lies outside the shape or the text would pass 120 characters.
    bool append_index_text(static_string_t<120>& text, const std::uint32_t (&index)[9]) const;
    // Row-major position of the nine indexes inside the array; false outside the shape.
    bool get_inner_serial_index(const std::uint32_t (&index)[9], std::uint64_t& position) const {
        return shape.get_pos(position, index);
    }
};

// Most business variables one encoder declares (one mapping name each).
constexpr std::uint64_t max_business_vars = std::uint64_t{1} << 26;

// Why an array of that shape cannot be declared (a size below 1, more than
// nine dimensions); empty when it can.
std::string dimension_refusal(std::string_view name, const std::vector<int>& dims);

class var_dictionary : public name_registry {
public:
    var_dictionary();

    // Declares an array. False without a message for an empty name, an empty
    // dimension list or a zero size; with a warning for a duplicate name or a
    // name or element text longer than 120 characters (refused, never cut).
    bool add_new_variable(std::string_view name, const std::vector<int>& dims);
    // Why the last refused add_new_variable was refused; empty after one that declared.
    const std::string& last_refusal() const { return last_refusal_; }
    bool add_to_mapping(const var_specification& record);

    std::shared_ptr<var_mapping> get_var_mapping() const { return mapping_; }
    // Sum of the element counts of all records, dummy_var included.
    std::uint64_t business_total() const;
    const var_specification* find(std::string_view name) const;
    const std::vector<var_specification>& records() const { return records_; }

    bool has_name(std::string_view name) const override { return find(name) != nullptr; }

private:
    std::vector<var_specification> records_;  // declared arrays in declaration order
    std::shared_ptr<var_mapping> mapping_;   // shared with Python and the compilers
    std::string last_refusal_;
};

}  // namespace zk::enc
