#pragma once
// Cardinality networks: the first k outputs y_0..y_{k-1} of a sorter of the
// inputs, y_i meaning "at least i+1 inputs are true" (upward clauses: inputs
// force outputs; downward clauses: outputs force inputs). An output 0 is constant false.
#include <cstdint>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"

namespace PBL::Sorting {

enum Impl_Dir : std::int32_t { INPUT_TO_OUTPUT = 0, OUTPUT_TO_INPUT = 1, BOTH = 2 };

using Lits = std::vector<std::int32_t>;

// All routines clear `output` first; inputs must not alias it.
void sort(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux, Lits& output, Impl_Dir dir);
void recursive_sort(std::int64_t k, std::int64_t split, const Lits& input, ClauseDatabase& db, AuxVarManager& aux,
                    Lits& output, Impl_Dir dir);
void recursive_sort_best_split(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux,
                               Lits& output, Impl_Dir dir);
void sequential_counter(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux, Lits& output,
                        Impl_Dir dir);
void direct_sort(std::int64_t k, const Lits& input, ClauseDatabase& db, AuxVarManager& aux, Lits& output);
void merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux, Lits& output,
           Impl_Dir dir);
void recursive_merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux,
                     Lits& output, Impl_Dir dir);
void direct_merge(std::int64_t k, const Lits& a, const Lits& b, ClauseDatabase& db, AuxVarManager& aux, Lits& output);
void comparator(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, ClauseDatabase& db, Impl_Dir dir);
void max_comparator(std::int32_t a, std::int32_t b, std::int32_t c, ClauseDatabase& db, Impl_Dir dir);

// Clause counts of trial runs, remembered process-wide (the direction is not part of the key).
std::int64_t split_cost(std::int64_t k, std::int64_t n, std::int64_t split, Impl_Dir dir);
std::int64_t merge_cost(std::int64_t k, std::int64_t na, std::int64_t nb, Impl_Dir dir);
std::int64_t sort_cost(std::int64_t k, std::int64_t n, Impl_Dir dir);
// Number of trial runs made so far in this process.
std::int64_t trial_run_count();

}  // namespace PBL::Sorting
