#pragma once
// The user callback of a solver object: the function, its user data, one
// switch per callback type and the two records exchanged on every call.
//
// invoke never lets an exception of the user function escape into the
// engine: the exception is kept, the holder asks the engine to stop (as a
// user interrupt would), and the object's caller re-raises it after the
// engine call has returned.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "tarvos/base/hg_log.h"

enum HgCallbackType : int {
    kCallbackMin = 0,
    kCallbackLogging = 0,
    kCallbackSimplexInterrupt = 1,
    kCallbackIpmInterrupt = 2,
    kCallbackMipSolution = 3,
    kCallbackMipImprovingSolution = 4,
    kCallbackMipLogging = 5,
    kCallbackMipInterrupt = 6,
    kCallbackMipGetCutPool = 7,
    kCallbackMipDefineLazyConstraints = 8,
    kCallbackMipUserSolution = 9,
    kCallbackMax = 9,
    kNumCallbackType = 10,
};

inline constexpr double kHgCallbackInf = std::numeric_limits<double>::infinity();

struct HgCallbackDataOut {
    int log_type = -1;                         // log message type
    double running_time = -1;                  // seconds since the run started
    int simplex_iteration_count = -1;
    int ipm_iteration_count = -1;
    int pdhg_iteration_count = -1;
    double objective_function_value = -kHgCallbackInf;
    std::int64_t mip_node_count = -1;
    std::int64_t mip_lp_iteration_count = 0;   // kept by both resets
    double mip_primal_bound = kHgCallbackInf;  // in the model's sense
    double mip_dual_bound = -kHgCallbackInf;
    double mip_gap = -1;                       // +inf without a primal bound
    const double* mip_solution = nullptr;      // num_col_ values of the reported solution
    int mip_solution_size = 0;                 // number of values behind mip_solution
    int cut_pool_num_col = 0;
    int cut_pool_num_cut = 0;
    int cut_pool_num_nz = 0;
    const int* cut_pool_start = nullptr;       // cut_pool_num_cut + 1 row starts
    const int* cut_pool_index = nullptr;
    const double* cut_pool_value = nullptr;
    const double* cut_pool_lower = nullptr;
    const double* cut_pool_upper = nullptr;
    int user_solution_origin = 0;              // stage 0 .. 6 asking for a user solution

};

struct HgCallbackDataIn {
    int user_interrupt = 0;                // nonzero asks the engine to stop
    const double* user_solution = nullptr; // num_col_ values proposed, or null
};

class HgCallback {
public:
    // The owning solver's stop request (see Tarvos::requestStop), read where
    // the limits are checked; null when there is none. clear keeps it.
    const std::atomic<bool>* stop_request = nullptr;
    bool stopRequested() const { return stop_request && stop_request->load(std::memory_order_relaxed); }

    HgUserCallbackFunction user_callback;             // empty when none is set
    void* user_callback_data = nullptr;               // handed back on every call
    std::array<bool, kNumCallbackType> active{};      // one switch per type
    HgCallbackDataOut data_out;
    HgCallbackDataIn data_in;

    void clear();
    void clearDataOut();
    // True when the user asked to interrupt; calls nothing for an inactive type.
    // An exception of the user function is kept and read as an interrupt.
    bool invoke(int callback_type, const std::string& message);

    // The exception a user function threw during the last engine call, if any.
    bool hasKeptException() const { return static_cast<bool>(kept_exception_); }
    // Hands the kept exception over to the caller and forgets it.
    std::exception_ptr takeKeptException();
    void keepException(std::exception_ptr e);

private:
    std::exception_ptr kept_exception_;  // first exception thrown by the user function
};
