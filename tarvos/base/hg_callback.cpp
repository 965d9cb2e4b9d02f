/*
 * Runs the user function for the active callback types and turns its interrupt flag or an
 * exception into a true result, keeping the first exception until takeKeptException hands it over
 * and so lets calls resume.
 */
#include "tarvos/base/hg_callback.h"

void HgCallback::clear() {
    // An exception already kept survives this reset.
    user_callback = nullptr;
    user_callback_data = nullptr;
    active.fill(false);
    clearDataOut();
    data_in.user_interrupt = 0;
    data_in.user_solution = nullptr;
}

void HgCallback::clearDataOut() {
    const std::int64_t lp_iterations = data_out.mip_lp_iteration_count;
    data_out = HgCallbackDataOut();
    data_out.mip_lp_iteration_count = lp_iterations;
}

bool HgCallback::invoke(int callback_type, const std::string& message) {
    if (!user_callback) return false;
    // As unsigned, -1 becomes 4294967295, so one comparison rejects negative types as well as
    // those above 9 before active is indexed.
    if (static_cast<unsigned>(callback_type) > static_cast<unsigned>(kCallbackMax)) return false;
    if (!active[callback_type]) return false;
    // Once the user function has failed it is not called again in this engine call.
    if (kept_exception_) return true;
    const std::string text = message;
    try {
        user_callback(callback_type, text, &data_out, &data_in, user_callback_data);
    } catch (...) {
        keepException(std::current_exception());
        data_in.user_interrupt = 1;
        return true;
    }
    return data_in.user_interrupt != 0;
}

std::exception_ptr HgCallback::takeKeptException() {
    std::exception_ptr e = kept_exception_;
    kept_exception_ = nullptr;
    return e;
}

void HgCallback::keepException(std::exception_ptr e) {
    if (!kept_exception_) kept_exception_ = std::move(e);
}
