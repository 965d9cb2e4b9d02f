#pragma once
// Allocator of fresh auxiliary variables with reuse of freed ones.
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

class AuxVarManager {
public:
    std::int32_t next_var;                                  // next never-used variable
    std::set<std::int32_t> freed_variables;                 // given back for reuse; smallest reused first
    std::vector<std::int32_t>* remembered_variables = nullptr;  // caller-owned record of handed-out variables, or null
    bool exhausted = false;  // a variable was asked for when none was left (2^31 - 1 handed out again)

    explicit AuxVarManager(std::int32_t first_var) : next_var(first_var) {}
    virtual ~AuxVarManager() = default;

    std::int32_t get_variable() {
        std::int32_t v;
        if (!freed_variables.empty()) {
            v = *freed_variables.begin();
            freed_variables.erase(freed_variables.begin());
        } else if (next_var == std::numeric_limits<std::int32_t>::max()) {
            // No variable is left above: the last one is handed out again and the
            // manager is marked exhausted, so the caller can refuse the encoding
            // (a wrapped count would hand out 0 and negative numbers).
            exhausted = true;
            v = next_var;
        } else {
            v = next_var++;
        }
        if (remembered_variables) remembered_variables->push_back(v);
        return v;
    }
    void free_variable(std::int32_t v) { freed_variables.insert(v); }
    void free_variables(std::int32_t from, std::int32_t to) {
        for (std::int64_t v = from; v <= to; ++v) freed_variables.insert(static_cast<std::int32_t>(v));
    }
    void free_variables2(const std::vector<std::int32_t>& vars) { freed_variables.insert(vars.begin(), vars.end()); }
    std::int32_t get_biggest_returned_aux_var() const { return next_var - 1; }
    void start_remember_returned_variables(std::vector<std::int32_t>* record) { remembered_variables = record; }
    void stop_rememer_returned_variables() { remembered_variables = nullptr; }
    void reset_aux_vars_to(std::int32_t v) {
        next_var = v;
        freed_variables.erase(freed_variables.lower_bound(v), freed_variables.end());
    }
};
