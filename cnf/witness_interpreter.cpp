/*
 * Translates a solver's witness back into arrays of values for named variables.
 * build_mapping_tables splits the mapped names into base name and indexes and creates one node per
 * solver index; apply_witness puts 0 or 1 into the nodes; get_var_values gathers the nodes of one
 * base name into an array. The flags tables_built_ and witness_applied_ enforce this order, and a
 * new build requires the witness to be applied again.
 */
#include "cnf/witness_interpreter.h"

#include <new>
#include <stdexcept>

#include "cnf/cnf_log.h"
#include "framework/text/ring_format.h"

namespace zk::wit {

using logs::level_type;

namespace {

std::string join_indexes(const std::vector<std::int32_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(v[i]);
    }
    return s;
}

bool is_trim_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Indexes 1 and 2 with name number 3 and value 1 read "[1, 2]<3>=1". The cut applies to the index
// list alone, so the number and the value still follow a long list.
const char* index_node::to_string() const {
    std::string joined = join_indexes(indexes);
    if (joined.size() > 120) joined.resize(120);
    return ring_format("[%s]<%d>=%d", joined, name_number, static_cast<int>(value)).c_str();
}

bool witness_interpreter::check_auxiliary_var_name(const std::string& name) const {
    for (const std::string& a : aux_names_)
        if (a == name) return true;
    return false;
}

// The auxiliary names go as well, so they must be supplied again before a build that is to leave
// them out.
void witness_interpreter::clear_maps() {
    name_table_.clear();
    node_map_.clear();
    var_table_.clear();
    aux_names_.clear();
}

void witness_interpreter::reset_data() {
    mapping_.reset();
    clear_maps();
    tables_built_ = witness_applied_ = false;
}

// Splits "x[1, 2]" into base "x" and indexes 1 and 2. False means the name isn't an indexed
// variable or, with only_main_vars, that its base is auxiliary; base and indexes may be partly
// filled by then.
bool witness_interpreter::parse_var_name(const std::string& name, bool only_main_vars, std::string& base,
                                         std::vector<std::int32_t>& indexes) const {
    indexes.clear();
    base.clear();
    // The shortest useful form, such as "x[1]", has four characters.
    if (name.size() <= 3) return false;
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::size_t open = name.find('[', first);
    if (open == std::string::npos) return false;
    std::size_t b = first, e = open;
    while (b < e && is_trim_char(name[b])) ++b;
    while (e > b && is_trim_char(name[e - 1])) --e;
    base = name.substr(b, e - b);
    if (base.empty()) return false;
    if (only_main_vars && check_auxiliary_var_name(base)) return false;

    std::size_t close = name.find(']', open + 1);
    const std::size_t list_end = close != std::string::npos ? close : name.size() - 1;
    std::size_t p = open + 1;
    while (p < list_end) {
        std::size_t comma = name.find(',', p);
        const std::size_t token_end = (comma == std::string::npos || comma > list_end) ? list_end : comma;
        std::size_t s = p, t = token_end;
        while (s < t && (name[s] == ' ' || name[s] == '\t')) ++s;
        while (t > s && (name[t - 1] == ' ' || name[t - 1] == '\t')) --t;
        // A blank token ends the list but keeps what was read before it: "x[1, ]" gives the single
        // index 1, while "x[ ]" gives none and the name is refused.
        if (s == t) break;
        // Read backwards: digits accumulate, '-' negates and ends, anything else ends.
        std::int64_t value = 0, power = 1;
        bool big = false;
        // "-12" is read as 2, then 12, then -12. Reading from the end means that text in front of
        // the digits, as in "a12", just stops the loop with 12.
        for (std::size_t k = t; k > s; --k) {
            const char c = name[k - 1];
            if (c >= '0' && c <= '9') {
                if (c != '0' && big) {
                    value = INT32_MAX;  // saturates; such an index never fits a shape
                } else if (!big) {
                    value += (c - '0') * power;
                    if (value > INT32_MAX) value = INT32_MAX;
                }
                // power stops growing at 10^10, so neither it nor value can overflow 64 bits
                // however long the digit string is. Beyond that point a nonzero digit saturates
                // the value, while leading zeros leave it alone.
                if (power > 1000000000LL) big = true; else power *= 10;
            } else {
                if (c == '-') value = -value;
                break;
            }
        }
        indexes.push_back(static_cast<std::int32_t>(value));
        // A comma at or after list_end isn't a separator of this list, so the token just read was
        // the last.
        if (comma == std::string::npos || comma >= list_end) break;
        p = comma + 1;
    }
    return !indexes.empty();
}

// A solver index belongs to one name. When a second name arrives with the same key, the first node
// stays, a warning is logged and var_table_ gets no entry for the newcomer.
bool witness_interpreter::add_to_node_map(std::int32_t key, const std::vector<std::int32_t>& indexes,
                                          std::int32_t name_number, const std::string& base_name) {
    auto it = node_map_.find(key);
    if (it != node_map_.end()) {
        auto nt = name_table_.find(it->second.name_number);
        const std::string existing_name = nt != name_table_.end() ? nt->second : std::string();
        const std::string existing_text = it->second.to_string();
        ZK_CNF_LOG(level_type::warning, "zk::wit::witness_interpreter::add_to_node_map",
                   "Witness interpreter: such key (%d) for var <%s>(%d) with indexes [%s] already found in index node "
                   "map: %s, var(%s)",
                   key, base_name, name_number, join_indexes(indexes), existing_text, existing_name);
        return false;
    }
    node_map_.emplace(key, index_node(indexes, name_number));
    var_record& rec = var_table_[base_name];
    rec.keys.push_back(key);
    if (indexes.size() <= math::mdn_shape::max_dimension) {
        // Names with one base may have different numbers of indexes; the positions added here
        // start at size 1.
        if (rec.dims.size() < indexes.size()) rec.dims.resize(indexes.size(), 1);
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            // A size is the largest index plus one: x[0, 4] and x[2, 1] together give dims 3 and
            // 5. The sum is made in 64 bits because a saturated index of INT32_MAX plus one
            // doesn't fit in 32, and a negative index never raises a size above its starting 1.
            const std::int64_t want = static_cast<std::int64_t>(indexes[i]) + 1;
            if (want > rec.dims[i]) rec.dims[i] = static_cast<std::int32_t>(want > INT32_MAX ? INT32_MAX : want);
        }
    }
    return true;
}

bool witness_interpreter::build_mapping_tables(bool only_main_vars) {
    constexpr const char* fn = "zk::wit::witness_interpreter::build_mapping_tables";
    tables_built_ = false;
    if (!mapping_) {
        ZK_CNF_LOG(level_type::error, fn, "Variable mapping is null.");
        return false;
    }
    std::string base;
    std::vector<std::int32_t> indexes;
    for (const auto& [name, index] : mapping_->get_var_map()) {
        if (!parse_var_name(name, only_main_vars, base, indexes)) continue;
        // Index 0 has no place in a witness, whose element i belongs to variable i + 1, and a key
        // must fit a signed 32-bit literal.
        if (index == 0 || index > static_cast<std::uint64_t>(INT32_MAX)) continue;
        const std::int32_t key = static_cast<std::int32_t>(index);
        // 0 stands for "not found", which works because the numbers given below start at 1.
        std::int32_t number = 0;
        // The table is keyed by number, so finding a base name means scanning it; the cost per
        // mapped name grows with the number of distinct bases.
        for (const auto& [n, text] : name_table_)
            if (text == base) {
                number = n;
                break;
            }
        if (number == 0) {
            number = static_cast<std::int32_t>(name_table_.size()) + 1;
            name_table_[number] = base;
        }
        // The result is ignored on purpose of the loop: a clash costs that one name, and the
        // remaining names are still added.
        add_to_node_map(key, indexes, number, base);
    }
    // One usable name is enough for success, as names that can't be parsed are skipped without a
    // message.
    tables_built_ = !node_map_.empty();
    witness_applied_ = false;
    if (tables_built_)
        ZK_CNF_LOG(level_type::info, fn,
                   "wit interpreter : Building variable mapping tables was completed successfully (only main vars = "
                   "%s).",
                   only_main_vars ? "true" : "false");
    else
        ZK_CNF_LOG(level_type::error, fn, "wit interpreter : Building variable mapping tables failed.");
    return tables_built_;
}

bool witness_interpreter::apply_witness(const std::shared_ptr<witness_data>& witness) {
    constexpr const char* fn = "zk::wit::witness_interpreter::apply_witness";
    if (!witness || witness->get_variable_count() == 0 || witness->get_witness().empty()) {
        ZK_CNF_LOG(level_type::warning, fn, "Witness data is empty");
        return false;
    }
    const std::vector<std::int32_t>& lits = witness->get_witness();
    // This check is what permits the direct lookup below: it guarantees that the literal of
    // variable k lies at position k - 1.
    if (!witness->check_witness()) {
        ZK_CNF_LOG(level_type::warning, fn, "Witness data is incorrect");
        return false;
    }
    if (!tables_built_) {
        ZK_CNF_LOG(level_type::info, fn, "Witness interpreter does not have variable mapping tables and cannot use them.");
        return false;
    }
    for (auto& [key, node] : node_map_) {
        const std::int64_t p = static_cast<std::int64_t>(key) - 1;
        if (p >= 0 && p < static_cast<std::int64_t>(lits.size())) {
            // Key 3 reads position 2, where the literal 3 gives 1 and -3 gives 0.
            node.value = lits[static_cast<std::size_t>(p)] > 0 ? 1 : 0;
        } else {
            ZK_CNF_LOG(level_type::warning, fn, "Key(%d) and index(%lld) in index node map {size = %zu} are incorrect.",
                       key, static_cast<long long>(p), lits.size());
        }
    }
    // A key outside the witness was merely logged above. This second pass decides the result, and
    // a single node holding neither 0 nor 1 makes the call fail.
    bool all = !node_map_.empty();
    for (const auto& [key, node] : node_map_)
        if (node.value != 0 && node.value != 1) {
            all = false;
            break;
        }
    if (!all) {
        ZK_CNF_LOG(level_type::warning, fn, "Index node map check is incorrect.");
        return false;
    }
    witness_applied_ = true;
    return true;
}

// Expects the bare base name, "x" and not "x[1]". If x[0, 1] is true and x[1, 0] is false, the
// result is a 2 x 2 array with 1 and 0 at those places and -1 at the other two.
std::shared_ptr<math::mdn_array_s8> witness_interpreter::get_var_values(const std::string& name) const {
    constexpr const char* fn = "zk::wit::witness_interpreter::get_var_values";
    if (!witness_applied_) {
        ZK_CNF_LOG(level_type::error, fn, "Values in index node map were empty or incorrect.");
        return nullptr;
    }
    if (check_auxiliary_var_name(name)) {
        ZK_CNF_LOG(level_type::warning, fn, "<%s> is auxiliary variable name. No result will be returned.", name);
        return nullptr;
    }
    auto rec_it = var_table_.find(name);
    if (rec_it == var_table_.end()) {
        ZK_CNF_LOG(level_type::warning, fn, "This variable name <%s> was not found. No result will be returned.", name);
        return nullptr;
    }
    const var_record& rec = rec_it->second;
    constexpr std::size_t nd = math::mdn_shape::max_dimension;
    // Positions beyond the variable's own dimensions keep size 1, matching the index 0 that idx
    // holds there.
    std::uint32_t sizes[nd] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    if (!rec.dims.empty() && rec.dims.size() <= nd)
        for (std::size_t i = 0; i < rec.dims.size(); ++i)
            if (rec.dims[i] > 0) sizes[i] = static_cast<std::uint32_t>(rec.dims[i]);
    const math::mdn_shape shape(sizes);
    std::shared_ptr<math::mdn_array_s8> array;
    // Sizes follow the largest index, so x[2000000000] alone asks for two billion elements. Both
    // exceptions leave array null, which turns a failed allocation into a logged error and a null
    // result.
    try {
        array = std::make_shared<math::mdn_array_s8>(shape);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!array) {
        ZK_CNF_LOG(level_type::error, fn, "There is not enough memory to create <mdn_array_s8> for <%s> variable.", name);
        return nullptr;
    }
    // -1 marks an element that no mapped variable fills, distinct from the values 0 and 1.
    array->set_all(-1);
    std::size_t count = 0;
    for (std::int32_t key : rec.keys) {
        auto it = node_map_.find(key);
        if (it == node_map_.end()) continue;
        const index_node& node = it->second;
        std::uint32_t idx[nd] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (!node.indexes.empty() && node.indexes.size() <= nd)
            for (std::size_t i = 0; i < node.indexes.size(); ++i)
                if (node.indexes[i] > 0) idx[i] = static_cast<std::uint32_t>(node.indexes[i]);
        array->set(static_cast<signed char>(node.value), idx);
        ++count;
    }
    // Gaps are reported but don't fail the call. Names counted from 1 produce this warning as a
    // matter of course: x[1] and x[2] make an array of 3 elements, of which 2 are filled.
    if (count != array->get_item_count())
        ZK_CNF_LOG(level_type::warning, fn, "Not all elements of mdn_array_t for variable <%s> were filled (%zu of %llu).",
                   name, count, static_cast<unsigned long long>(array->get_item_count()));
    return array;
}

}  // namespace zk::wit
