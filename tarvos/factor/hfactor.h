#pragma once
// LU factorisation of a simplex basis matrix with Forrest-Tomlin updates.
//
// The basis matrix B has one column per basic position k: column v of the
// constraint matrix when v = basic_index[k] < num_col, else the unit column of
// row v - num_col. INVERT finds a pivot row for every position so that, with
// rows and positions permuted, B = L U (L unit lower, U upper triangular).
// Pivots are taken in the order: logicals and unit columns, column and row
// singletons, then a threshold Markowitz search over the kernel. A rank
// deficient basis gets the logicals of the rows without pivots in place of the
// positions without pivots.
//
// FTRAN solves B x = a (L then row etas then U); BTRAN solves x^T B = a^T.
// Each update appends one U column (the spike) and one row eta.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/factor/hvector.h"

// Factor clock slots of a TimerClocks record, in definition order.
enum FactorClock : int {
    FactorInvert = 0,
    FactorInvertSimple,
    FactorInvertKernel,
    FactorInvertDeficient,
    FactorInvertFinish,
    FactorFtran,
    FactorFtranLower,
    FactorFtranLowerAPF,
    FactorFtranLowerDse,
    FactorFtranLowerSps,
    FactorFtranLowerHyper,
    FactorFtranUpper,
    FactorFtranUpperFT,
    FactorFtranUpperMPF,
    FactorFtranUpperDse,
    FactorFtranUpperSps0,
    FactorFtranUpperSps1,
    FactorFtranUpperSps2,
    FactorFtranUpperHyper0,
    FactorFtranUpperHyper1,
    FactorFtranUpperHyper2,
    FactorFtranUpperHyper3,
    FactorFtranUpperHyper4,
    FactorFtranUpperHyper5,
    FactorFtranUpperPF,
    FactorBtran,
    FactorBtranLower,
    FactorBtranLowerDse,
    FactorBtranLowerSps,
    FactorBtranLowerHyper,
    FactorBtranLowerAPF,
    FactorBtranUpper,
    FactorBtranUpperPF,
    FactorBtranUpperDse,
    FactorBtranUpperSps,
    FactorBtranUpperHyper,
    FactorBtranUpperFT,
    FactorBtranUpperMPS,
    FactorReinvert,
    FactorNumClock
};

// A timer and the indices of clocks in it.
struct TimerClocks {
    HgTimer* timer_pointer_ = nullptr;  // the timer holding the clocks
    std::vector<int> clock_;            // clock index of each slot
};

// The pivot sequence of a full-rank build, replayed by the next build when `use` is set.
struct HgRefactorInfo {
    bool use = false;                  // the next build replays the sequence
    std::vector<int> pivot_row;        // pivot row, in pivot order
    std::vector<int> pivot_var;        // variable pivoted
    std::vector<int8_t> pivot_type;    // 0 logical, 2 row singleton, 3 column singleton or unit column, 4 kernel
    double build_synthetic_tick = 0;   // tick of the build that recorded the sequence
    void clear() {
        use = false;
        build_synthetic_tick = 0;
        pivot_row.clear();
        pivot_var.clear();
        pivot_type.clear();
    }
};

// Saved copy of the factor's arrays.
struct HgInvertibleRepresentation {
    std::vector<int> lower_pivot_row;
    std::vector<int> lower_position_of_row;
    std::vector<int> lower_start;
    std::vector<int> lower_index;
    std::vector<double> lower_value;
    std::vector<int> lower_row_start;
    std::vector<int> lower_row_index;
    std::vector<double> lower_row_value;
    std::vector<int> upper_position_of_row;
    std::vector<int> upper_pivot_row;
    std::vector<double> upper_pivot_value;
    std::vector<int> upper_start;
    std::vector<int> upper_end;
    std::vector<int> upper_index;
    std::vector<double> upper_value;
    std::vector<int> upper_row_start;
    std::vector<int> upper_row_end;
    std::vector<int> upper_row_spare;
    std::vector<int> upper_row_index;
    std::vector<double> upper_row_value;
    std::vector<int> eta_start;
    std::vector<int> eta_index;
    std::vector<double> eta_value;
    std::vector<int> eta_pivot_row;
    std::vector<double> eta_pivot_value;

    HgInvertibleRepresentation() = default;
    HgInvertibleRepresentation(const HgInvertibleRepresentation&) = default;
    HgInvertibleRepresentation& operator=(const HgInvertibleRepresentation&) = default;
    HgInvertibleRepresentation(HgInvertibleRepresentation&&) = default;
    // Takes over the other's storage; moving a record into itself changes nothing.
    HgInvertibleRepresentation& operator=(HgInvertibleRepresentation&& other) noexcept;
};

// Log options that own their three settings, so that moving a factor keeps them valid.
struct HFactorLogOptions : HgLogOptions {
    bool own_output_flag = false;
    bool own_log_to_console = true;
    int own_log_dev_level = 0;
    HFactorLogOptions() { point(); }
    HFactorLogOptions(const HFactorLogOptions& other) : HgLogOptions(other) { takeSettings(other); }
    HFactorLogOptions& operator=(const HFactorLogOptions& other) {
        HgLogOptions::operator=(other);
        takeSettings(other);
        return *this;
    }
    void takeSettings(const HFactorLogOptions& other) {
        own_output_flag = other.own_output_flag;
        own_log_to_console = other.own_log_to_console;
        own_log_dev_level = other.own_log_dev_level;
        point();
    }
    void point() {
        output_flag = &own_output_flag;
        log_to_console = &own_log_to_console;
        log_dev_level = &own_log_dev_level;
    }
};

class HFactor {
public:

    // Store dimensions, matrix and basic-index arrays (borrowed) and the pivot
    // settings; size every array from a bound on the basis matrix entries.
    void configure(int num_col, int num_row, int num_basic, const int* a_start, const int* a_index,
                   const double* a_value, int* basic_index, double pivot_threshold, double pivot_tolerance,
                   int debug_level, const HgLogOptions* log_options);
    // Build the factor of basic_index. Returns 0 (full rank), the deficiency
    // after repair, or with num_basic < num_row the deficiency among the columns given.
    // Post: basic_index[r] is the variable pivoted on row r.
    int invert(TimerClocks* clocks = nullptr);

    void ftran(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    // FTRAN of two different vectors of dimension num_row: each ends as ftran
    // leaves it (values, list, packed copy, ticks); the plain triangular
    // loops of both are made in one pass over the positions. No clocks.
    // With b_in_row_order false, b's list may be left in the solve's own order
    // where the re-index would sort it (the same positions, so the same count).
    void ftranPair(HVector& a, double density_a, HVector& b, double density_b, bool b_in_row_order = true) const;
    void btran(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void ftranLower(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void ftranUpper(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void btranUpper(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void btranLower(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;

    // Forrest-Tomlin update after basis change(s) leaving row(s) iRow; aq and ep
    // carry packed copies from solves with pack_flag set. A chain through aq->next is a batch.
    void update(HVector* aq, HVector* ep, int* iRow, int* hint);

    HgInvertibleRepresentation getInvert() const;
    void setInvert(const HgInvertibleRepresentation& invert);

    // Results of the last build.
    double build_synthetic_tick = 0;        // estimated work of the last build
    // Counts every change of the representation (configure, build, update,
    // restore): equal counts mean the solves give the same results.
    std::uint64_t generation = 0;
    int rank_deficiency = 0;                // positions without a pivot in the last build
    std::vector<int> row_with_no_pivot;     // rank_deficiency rows without a pivot
    std::vector<int> col_with_no_pivot;     // paired positions without a pivot
    std::vector<int> var_with_no_pivot;     // variable each such position held, -1 beyond num_basic
    HgRefactorInfo refactor_info;           // pivot sequence of the last full-rank build
    int basis_matrix_num_el = 0;            // entries of the basis matrix
    int invert_num_el = 0;                  // num_row + L and U entries
    int kernel_dim = 0;                     // positions that entered the kernel, less rank_deficiency
    int kernel_num_el = 0;                  // sum over kernel rows of count + 1

    // Inputs and settings.
    int num_row = 0;
    int num_col = 0;
    int num_basic = 0;
    double reciprocal_num_row = 0;
    const int* matrix_start = nullptr;      // num_col + 1, borrowed
    const int* matrix_index = nullptr;      // borrowed
    const double* matrix_value = nullptr;   // borrowed
    int* basic_index = nullptr;             // num_basic, borrowed; rewritten by the build
    double pivot_threshold = 0.1;           // in [8e-4, 0.5]
    double pivot_tolerance = 1e-10;         // in [0, 1]
    // Seconds the kernel may be expected to take; invert answers -1 when the
    // kernel's projected time (elapsed time scaled by the work left) passes it.
    double build_time_limit = std::numeric_limits<double>::infinity();
    int debug_level = 0;
    HFactorLogOptions log_options;          // developer messages; owns its settings
    int basis_capacity = 0;                 // bound on the basis matrix entries
    // Set by an owner that has dropped every use of the present factor: the
    // next configure need not copy the L, U and eta arrays it grows.
    bool factor_arrays_unused = false;

    // Factor representation; L and U store row numbers.
    std::vector<int> lower_position_of_row;   // row -> L position
    std::vector<int> lower_pivot_row;         // L position -> row
    std::vector<int> lower_start;             // num_row + 1
    std::vector<int> lower_index;
    std::vector<double> lower_value;
    std::vector<int> lower_row_start;         // num_row + 1
    std::vector<int> lower_row_index;
    std::vector<double> lower_row_value;
    // The first L position with an entry in its column or in its row (num_row
    // when L has none): no position below it is written by a solve with L,
    // and none writes. Set with L (invertFinish, setInvert).
    int lower_empty_prefix = 0;
    std::vector<int> upper_position_of_row;   // row -> active U position
    std::vector<int> upper_pivot_row;         // U position -> row, -1 when retired
    std::vector<double> upper_pivot_value;
    // Whether a U pivot may be huge: infinite, a NaN or above 1e290 in
    // magnitude, so that a value above tiny divided by it might give +-0.0
    // (or a subnormal flushed to zero). Found by a scan of the pivots when a
    // build ends or a representation is set, kept by the updates, and true
    // whenever the pivots are not known.
    bool upper_pivot_huge = true;
    static bool hugePivot(double pivot) { return !(std::fabs(pivot) <= 1e290); }
    std::vector<int> upper_start;
    std::vector<int> upper_end;
    std::vector<int> upper_index;
    std::vector<double> upper_value;
    std::vector<int> upper_row_start;
    std::vector<int> upper_row_end;
    std::vector<int> upper_row_spare;
    std::vector<int> upper_row_index;
    std::vector<double> upper_row_value;
    std::vector<double> eta_pivot_value;
    std::vector<int> eta_pivot_row;
    std::vector<int> eta_start;               // one more than the etas, starts with 0
    std::vector<int> eta_index;
    std::vector<double> eta_value;

    // Work arrays of the build.
    int nwork = 0;                            // positions in the work list
    std::vector<int> iwork;
    std::vector<double> dwork;                // num_row, zero between updates
    std::vector<int> basis_copy_var;
    std::vector<int> basis_copy_start;
    std::vector<int> basis_copy_index;
    std::vector<double> basis_copy_value;
    std::vector<int> position_pivot_row;      // pivot row of each position, -1 while none

    // Kernel of the build (active submatrix by columns with values, by rows as pattern).
    std::vector<int> kernel_col_var;
    std::vector<int> kernel_col_start;
    std::vector<int> kernel_col_space;
    std::vector<int> kernel_col_active;
    std::vector<int> kernel_col_inactive;
    std::vector<int> kernel_col_index;
    std::vector<double> kernel_col_value;
    std::vector<double> kernel_col_min_pivot;
    std::vector<int> kernel_row_start;
    std::vector<int> kernel_row_space;
    std::vector<int> kernel_row_count;
    std::vector<int> kernel_row_index;
    // Per pattern element: the offset of the row's entry among the column's
    // active entries when the element was written. Entries move inside a
    // column, so a reader checks the offset and looks further only when it
    // no longer holds.
    std::vector<int> kernel_row_offset;
    std::vector<int> row_count_before;
    std::vector<int> pivot_col_rows;
    std::vector<int8_t> pivot_col_mark;
    std::vector<double> pivot_col_multiplier;
    std::vector<int> col_count_head;
    std::vector<int> col_count_next;
    std::vector<int> col_count_prev;
    std::vector<int> row_count_head;
    std::vector<int> row_count_next;
    std::vector<int> row_count_prev;

    int reinvert();
    int invertKernel();
    void removeKernelColumn(int k);

private:
    void invertSimple();
    void clearFactorArrays();
    void kernelSetup();
    void buildRankDeficiency();
    void markSingC();
    void invertFinish();
    void sizeKernelArrays();
    void closeL() { lower_start.push_back(static_cast<int>(lower_index.size())); }
    void closeU() { upper_start.push_back(static_cast<int>(upper_index.size())); }
    void unitPivot(int k, int r, int type);
    void singletonPivot(int k, int r, double pivot, int type);
    void colLink(int j, int count);
    void colUnlink(int j);
    void rowLink(int i, int count);
    void rowUnlink(int i);
    void rowPatternRemove(int r, int j);
    void rowPatternAppend(int r, int j, int offset);
    int activeOffset(int j, int i, int& hint) const;
    
    void reportFragment(const char* text) const;
    void reportIntVector(const char* title, const int* v, int n) const;
    void debugReportRankDeficiency(int id) const;
    void debugReportSubmatrix() const;
    void debugReportMarkSingC(int id) const;
    void updateFT(HVector* aq, HVector* ep, int iRow);
    void updateBatch(HVector* aq, HVector* ep, int* iRow);
    void removeUpperRowFromColumns(int p, int r);
    void removeUpperColumnFromRows(int p, int r);
    void addUpperColumnToRows(int col_start, int col_end, int r);
    void plainUpper(HVector& rhs, const int* start, const int* end, const int* entry_index,
                    const double* entry_value, bool backwards) const;
    // Returns whether b lists a value that is +-0.0.
    bool plainUpperPair(HVector& a, HVector& b) const;
    // The two stages of ftranUpper: the row etas (with the packed copy), then the U solve.
    void ftranUpperEtas(HVector& rhs) const;
    void ftranUpperSolve(HVector& rhs, double expected_density, TimerClocks* clocks) const;
    void ftranRowEtas(HVector& rhs) const;
    void ftranRowEtasPair(HVector& a, HVector& b) const;
    void btranRowEtas(HVector& rhs) const;
    void hyperSparseSolve(HVector& rhs, const int* lookup, const int* pivot_row, const double* pivot_value,
                          const int* start, const int* end, const int* entry_index, const double* entry_value) const;
    void setLowerEmptyPrefix();
};
